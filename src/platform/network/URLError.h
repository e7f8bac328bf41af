// The URL-loading error domain and the one table that turns libcurl's
// results into its codes.
#pragma once

#include <string>

#include "platform/foundation/Error.h"

namespace ns {

inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";

enum URLErrorCode : int {
    URLErrorUnknown = -1,
    URLErrorCancelled = -999,
    URLErrorBadURL = -1000,
    URLErrorTimedOut = -1001,
    URLErrorUnsupportedURL = -1002,
    URLErrorCannotFindHost = -1003,
    URLErrorCannotConnectToHost = -1004,
    URLErrorNetworkConnectionLost = -1005,
    URLErrorHTTPTooManyRedirects = -1007,
    URLErrorNotConnectedToInternet = -1009,
    URLErrorUserCancelledAuthentication = -1012,
    URLErrorCannotDecodeContentData = -1016,
    URLErrorDataLengthExceedsMaximum = -1103,
    URLErrorSecureConnectionFailed = -1200,
    URLErrorServerCertificateUntrusted = -1202,
};

// The URL-loading code for a libcurl result code (CURLcode as an int);
// URLErrorUnknown for results without a closer meaning.
int urlErrorCodeForCurlResult(int curlCode);
// The platform's text for a URL-loading code ("The request timed out.").
std::string urlErrorDescription(int code);
// An autoreleased error of the URL-loading domain for `url`.
Error* urlError(int code, const std::string& url, const std::string& detail = {});

}  // namespace ns
