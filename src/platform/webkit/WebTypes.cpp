/*
 * Turns WebKitGTK load failures into the view's errors and reads URL schemes. errorForLoadFailure
 * picks an error code from the GLib domain name (and, for the network and GIO domains, from the
 * code too). urlError then fills in the description, falling back to describe()'s fixed text. Only
 * failures that end up as -1 keep WebKit's own message. schemeOf lowercases what comes before the
 * first colon, and isCommandScheme matches that against the command schemes.
 */
#include "platform/webkit/WebTypes.h"

#include <gio/gio.h>

#include <cctype>

namespace web {

namespace {

// Codes not listed here, URLErrorUnknown included, give "unknown error".
std::string describe(int code) {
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
        case URLErrorBadServerResponse: return "The server returned a bad response.";
        case URLErrorFileDoesNotExist: return "The requested resource does not exist.";
        case URLErrorDataLengthExceedsMaximum: return "The resource exceeds the maximum size.";
        case URLErrorSecureConnectionFailed:
            return "An SSL error has occurred and a secure connection to the server cannot be made.";
        case URLErrorServerCertificateUntrusted: return "The certificate for this server is invalid.";
        case URLErrorCannotLoadFromNetwork: return "Web pages cannot be shown here.";
        default: return "unknown error";
    }
}

// The view's own cancels come as WebKit's network error 302: a GIO cancel is
// the network layer giving the connection up.
int ioErrorCode(int code) {
    switch (code) {
        case G_IO_ERROR_CANCELLED: return URLErrorNetworkConnectionLost;
        case G_IO_ERROR_TIMED_OUT: return URLErrorTimedOut;
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_PROXY_FAILED:
        case G_IO_ERROR_HOST_UNREACHABLE: return URLErrorCannotConnectToHost;
        case G_IO_ERROR_NETWORK_UNREACHABLE: return URLErrorNotConnectedToInternet;
        case G_IO_ERROR_CONNECTION_CLOSED:
        case G_IO_ERROR_PARTIAL_INPUT:
        case G_IO_ERROR_NOT_CONNECTED: return URLErrorNetworkConnectionLost;
        case G_IO_ERROR_NOT_FOUND: return URLErrorFileDoesNotExist;
        case G_IO_ERROR_INVALID_DATA: return URLErrorBadServerResponse;
        // Any other GIO code becomes -1, so errorForLoadFailure passes GLib's message on as the
        // description.
        default: return URLErrorUnknown;
    }
}

}  // namespace

Error urlError(int code, std::string_view url, std::string_view description) {
    // An empty description takes the code's fixed text: urlError(-1001, url) is described as "The
    // request timed out.".
    return Error{kURLErrorDomain, code, description.empty() ? describe(code) : std::string(description), std::string(url)};
}

// Only code 300 under WebKitErrorDomain counts here; 300 under WebKitNetworkError is mapped
// earlier, in errorForLoadFailure's own switch.
bool lostNetworkProcess(std::string_view domain, int code) { return domain == kWebKitErrorDomain && code == 300; }

Error errorForLoadFailure(std::string_view domain, int code, std::string_view message, std::string_view url) {
    // A mapped code always gets describe()'s text; WebKit's message survives only when the code
    // falls back to -1.
    auto url_ = [&](int c) { return urlError(c, url, c == URLErrorUnknown ? message : std::string_view{}); };
    // Policy failures keep WebKit's code and message unchanged, only moved to WebKitErrorDomain.
    if (domain == "WebKitPolicyError")
        return Error{kWebKitErrorDomain, code, std::string(message), std::string(url)};
    if (domain == "WebKitNetworkError") {
        switch (code) {
            case 300: return url_(URLErrorNetworkConnectionLost);  // transport
            case 301: return url_(URLErrorUnsupportedURL);         // unknown protocol
            case 302: return url_(URLErrorCancelled);
            case 303: return url_(URLErrorFileDoesNotExist);
            default: return url_(URLErrorUnknown);
        }
    }
    if (lostNetworkProcess(domain, code)) return url_(URLErrorNetworkConnectionLost);
    if (domain == "g-io-error-quark") return url_(ioErrorCode(code));
    if (domain == "g-resolver-error-quark") return url_(URLErrorCannotFindHost);
    if (domain == "g-tls-error-quark") return url_(URLErrorSecureConnectionFailed);
    if (domain == "soup-session-error-quark") {
        // SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS = 2; the others are bad replies.
        return url_(code == 2 ? URLErrorHTTPTooManyRedirects : URLErrorBadServerResponse);
    }
    // A domain not named above gives -1 with the original message.
    return url_(URLErrorUnknown);
}

std::string schemeOf(std::string_view url) {
    std::string scheme;
    for (char c : url) {
        if (c == ':') return scheme;
        // A character other than a letter, digit, '+', '-' or '.' before the colon means no
        // scheme: "a b:c" gives "".
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return {};
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // No colon at all also means no scheme: "example.com" gives "".
    return {};
}

bool isCommandScheme(std::string_view url) {
    std::string s = schemeOf(url);
    // The comparison is on the lowercased scheme, so the URL's own case does not matter.
    return s == "portalis+sdk" || s == "adwisp";
}

}  // namespace web
