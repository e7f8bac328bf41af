// URLs, requests and responses of the URL-loading stand-in.
//
//   auto* request = ns::URLRequest::requestWithURL("http://127.0.0.1:8080/a?b=c");
//   request->setTimeoutInterval(20.0);
//   request->setValue("Basic ...", "Authorization");
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"

namespace ns {

// An absolute URL split into its parts (only what the services need).
struct URL {
    std::string scheme;  // lower case
    std::string host;    // as written, without brackets
    int port = -1;       // -1: the scheme's default
    std::string path;    // "/" when empty
    std::string query;   // after "?", without it; empty when none

    // nullopt when `text` is not an absolute http(s)-style URL.
    static std::optional<URL> parse(std::string_view text);
    int effectivePort() const;
};

// Case-insensitive header names, as HTTP has them.
struct HeaderNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using HeaderFields = std::map<std::string, std::string, HeaderNameLess>;

enum class URLRequestCachePolicy : unsigned {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
};

class URLRequest : public Object {
public:
    static constexpr double kDefaultTimeout = 60.0;

    // Autoreleased (+0), GET, the default cache policy and time-out.
    static URLRequest* requestWithURL(std::string url);
    static URLRequest* requestWithURL(std::string url, unsigned cachePolicy, double timeoutInterval);

    const std::string& url() const { return url_; }
    void setURL(std::string url) { url_ = std::move(url); }
    const std::string& httpMethod() const { return method_; }
    void setHTTPMethod(std::string method) { method_ = std::move(method); }
    unsigned cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(unsigned policy) { cachePolicy_ = policy; }
    // The longest the connection may stay idle (no bytes arriving), seconds.
    double timeoutInterval() const { return timeout_; }
    void setTimeoutInterval(double seconds) { timeout_ = seconds; }

    const HeaderFields& allHTTPHeaderFields() const { return headers_; }
    // Empty string: no such field.
    std::string valueForHTTPHeaderField(const std::string& field) const;
    void setValue(const std::string& value, const std::string& field);

    Object* copy() const override;
    std::string description() const override;

private:
    URLRequest() = default;
    std::string url_;
    std::string method_ = "GET";
    unsigned cachePolicy_ = 0;
    double timeout_ = kDefaultTimeout;
    HeaderFields headers_;
};

class HTTPURLResponse : public Object {
public:
    // Autoreleased (+0).
    static HTTPURLResponse* responseWithURL(std::string url, int statusCode, HeaderFields headers,
                                           std::int64_t expectedContentLength);

    // The URL of the final response (after redirects).
    const std::string& url() const { return url_; }
    int statusCode() const { return status_; }
    const HeaderFields& allHeaderFields() const { return headers_; }
    // The length the server announced; -1 when unknown.
    std::int64_t expectedContentLength() const { return expected_; }

    // The usual short text of a status code ("not found", "internal server
    // error"), "server error" / "client error" / ... for codes without one.
    static std::string localizedStringForStatusCode(int statusCode);

    std::string description() const override;

private:
    HTTPURLResponse() = default;
    std::string url_;
    int status_ = 0;
    HeaderFields headers_;
    std::int64_t expected_ = -1;
};

}  // namespace ns
