// The values the web view stand-in deals in: requests, navigation types,
// errors, page pictures and input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace web {

// How a navigation came about (the numbering the callers store and compare).
enum class NavigationType { LinkClicked = 0, FormSubmitted = 1, BackForward = 2, Reload = 3, FormResubmitted = 4, Other = 5 };

enum class CachePolicy {
    UseProtocol = 0,
    ReloadIgnoringCache = 1,  // the cache is bypassed: the page comes from the server
    ReturnCacheElseLoad = 2,
    ReturnCacheDontLoad = 3,
};

struct Request {
    std::string url;
    CachePolicy cachePolicy = CachePolicy::UseProtocol;
    double timeout = 60.0;   // seconds without progress before the load fails with -1001
    bool redirect = false;   // a server redirect of a load already started
};

// Error domains and the codes the web view reports.
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";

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
    URLErrorBadServerResponse = -1011,
    URLErrorFileDoesNotExist = -1100,
    URLErrorDataLengthExceedsMaximum = -1103,
    URLErrorSecureConnectionFailed = -1200,
    URLErrorServerCertificateUntrusted = -1202,
    URLErrorCannotLoadFromNetwork = -2000,
};

enum WebKitErrorCode : int {
    WebKitErrorCannotShowMIMEType = 100,
    WebKitErrorCannotShowURL = 101,
    WebKitErrorFrameLoadInterruptedByPolicyChange = 102,
    WebKitErrorCannotUseRestrictedPort = 103,
};

struct Error {
    std::string domain;
    int code = 0;
    std::string description;
    std::string failingURL;
};

// The error a load failure of WebKitGTK becomes. `glibDomain` is the name of
// the GError's domain quark ("g-io-error-quark", "WebKitNetworkError", ...).
Error errorForLoadFailure(std::string_view glibDomain, int code, std::string_view message, std::string_view url);
Error urlError(int code, std::string_view url, std::string_view description = {});
// Whether a load failed because the page lost its network process (WebKit
// ended it past its memory limit, or it crashed): -1005.
bool lostNetworkProcess(std::string_view glibDomain, int code);

// Schemes that are command channels of the page scripts, never loaded.
bool isCommandScheme(std::string_view url);
// The scheme of a URL in lower case ("" when it has none).
std::string schemeOf(std::string_view url);

// A picture of the page: premultiplied RGBA rows, top row first.
struct Frame {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    std::uint64_t serial = 0;  // grows with each new picture; 0: none yet
};

enum class MouseButton { Left = 1, Middle = 2, Right = 3 };

enum Modifier : unsigned { ModShift = 1, ModControl = 2, ModAlt = 4 };

// Keys without text of their own; text goes through insertText().
enum class Key { Return, Backspace, Tab, Escape, Delete, Left, Right, Up, Down, Home, End, PageUp, PageDown, Character };

}  // namespace web
