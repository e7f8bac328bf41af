/*
 * Turns libcurl result codes into URL-loading error codes, gives each code its fixed description
 * text, and builds domain errors from a code and URL. urlError takes its description from
 * urlErrorDescription, so a code and its text always stay paired.
 */
#include "platform/network/URLError.h"

#include <curl/curl.h>

namespace ns {

// The int is read as a CURLcode; any result without a case, CURLE_OK included, comes back as
// URLErrorUnknown (-1).
int urlErrorCodeForCurlResult(int curlCode) {
    switch (static_cast<CURLcode>(curlCode)) {
        case CURLE_URL_MALFORMAT:
            return URLErrorBadURL;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return URLErrorUnsupportedURL;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return URLErrorCannotFindHost;
        case CURLE_COULDNT_CONNECT:
            return URLErrorCannotConnectToHost;
        case CURLE_OPERATION_TIMEDOUT:
            return URLErrorTimedOut;
        // Empty replies, send or receive failures, a truncated body, HTTP/2 errors and malformed
        // server replies all mean the same thing to a caller: -1005, the connection was lost.
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_WEIRD_SERVER_REPLY:
            return URLErrorNetworkConnectionLost;
        case CURLE_TOO_MANY_REDIRECTS:
            return URLErrorHTTPTooManyRedirects;
        // Failures to set up or shut down TLS give -1200, while the certificate-verification
        // results below give -1202.
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_USE_SSL_FAILED:
            return URLErrorSecureConnectionFailed;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return URLErrorServerCertificateUntrusted;
        case CURLE_BAD_CONTENT_ENCODING:
            return URLErrorCannotDecodeContentData;
        case CURLE_FILESIZE_EXCEEDED:
            return URLErrorDataLengthExceedsMaximum;
        // A transfer stopped from inside a libcurl callback is reported as a cancellation, -999.
        case CURLE_ABORTED_BY_CALLBACK:
            return URLErrorCancelled;
        default:
            return URLErrorUnknown;
    }
}

// Codes without a case, URLErrorUnknown among them, get "unknown error"; -1009 and -1012 have
// texts even though no libcurl result maps to them.
std::string urlErrorDescription(int code) {
    switch (code) {
        case URLErrorCancelled: return "cancelled";
        case URLErrorBadURL: return "bad URL";
        case URLErrorTimedOut: return "The request timed out.";
        case URLErrorUnsupportedURL: return "unsupported URL";
        case URLErrorCannotFindHost: return "A server with the specified hostname could not be found.";
        case URLErrorCannotConnectToHost: return "Could not connect to the server.";
        case URLErrorNetworkConnectionLost: return "The network connection was lost.";
        case URLErrorHTTPTooManyRedirects: return "too many HTTP redirects";
        case URLErrorNotConnectedToInternet: return "The Internet connection appears to be offline.";
        case URLErrorUserCancelledAuthentication: return "The user cancelled the authentication.";
        case URLErrorCannotDecodeContentData: return "cannot decode raw data";
        case URLErrorDataLengthExceedsMaximum: return "resource exceeds maximum size";
        case URLErrorSecureConnectionFailed: return "An SSL error has occurred and a secure connection to the server cannot be made.";
        case URLErrorServerCertificateUntrusted: return "The certificate for this server is invalid.";
        default: return "unknown error";
    }
}

// The URL is stored under both the failing-URL-string key and the URL key.
Error* urlError(int code, const std::string& url, const std::string& detail) {
    ErrorInfo info;
    info.text(kLocalizedDescriptionKey, urlErrorDescription(code));
    info.text(kURLErrorFailingURLStringKey, url);
    info.text(kURLErrorKey, url);
    // An empty detail adds no underlying-description entry.
    if (!detail.empty()) info.text("NSUnderlyingErrorDescription", detail);
    return Error::errorWithDomain(kURLErrorDomain, code, std::move(info));
}

}  // namespace ns
