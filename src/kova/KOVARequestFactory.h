// KOVARequestFactory: GET requests for one fixed host.
//
//   auto* f = ns::make<KOVARequestFactory>("Scores.example:8443");   // stored lower case
//   ns::URLRequest* r = f->requestWithPath("/Lumo/rest/scores/top/25",
//                                          {{"level", "3"}, {"alias", "Ana & Bo"}});
//   // https://scores.example:8443/Lumo/rest/scores/top/25?level=3&alias=Ana%20%26%20Bo
//
// Query keys and values are percent-encoded (RFC 3986: letters, digits and
// "-._~" stay), so a space, "&" or "=" in a value arrives intact; the path
// keeps its "/" and only bytes a URL cannot carry (spaces, controls,
// non-ASCII, a "%" that starts no escape, ...) are encoded in it. Check
// values are computed over the raw values, before this encoding.
//
// KOVALoginCredentials add "Authorization: Basic <base64 of user:password>"
// to every request of a factory that has them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/network/URL.h"
#include "platform/plist/Value.h"

class KOVALoginCredentials : public ns::Object {
public:
    bool init() { return true; }
    bool init(std::string username, std::string password);

    const std::string& username() const { return username_; }
    void setUsername(std::string username);
    const std::string& password() const { return password_; }
    void setPassword(std::string password);
    // "Basic " + Base64 of the UTF-8 bytes of "user:password"; made once and
    // kept until a setter changes a value.
    const std::string& authString();

private:
    std::string username_;
    std::string password_;
    std::optional<std::string> cachedAuthString_;
};

// Query parameters in the order they are given (the order is not
// significant to the servers).
using KOVAParameters = std::vector<std::pair<std::string, ns::plist::Value>>;

class KOVARequestFactory : public ns::Object {
public:
    static constexpr double kDefaultTimeout = 20.0;

    bool init() { return init(std::string()); }
    bool init(std::string host);

    const std::string& host() const { return host_; }
    void setHost(std::string host);
    bool useSSL() const { return useSSL_; }
    void setUseSSL(bool useSSL) { useSSL_ = useSSL; }
    double timeout() const { return timeout_; }
    void setTimeout(double seconds) { timeout_ = seconds; }
    unsigned cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(unsigned policy) { cachePolicy_ = policy; }
    KOVALoginCredentials* loginCredentials() const { return credentials_.get(); }
    void setLoginCredentials(KOVALoginCredentials* credentials) { credentials_ = credentials; }

    // scheme://host + path (the path's unsafe bytes encoded).
    std::string urlWithPath(std::string_view path) const;
    // A new request (autoreleased) with the factory's cache policy, time-out
    // and, with credentials, the "Authorization" field. GET, no body.
    ns::URLRequest* requestWithPath(std::string_view path);
    // The same with "?k=v&k=v" appended, keys and values percent-encoded.
    ns::URLRequest* requestWithPath(std::string_view path, const KOVAParameters& parameters);

    // Removes from the shared credential storage every credential of every
    // protection space of this factory's host.
    void eraseCredentials();

    // The text form of a parameter value: strings as they are, integers in
    // decimal, reals in their shortest form, booleans as "1" / "0".
    static std::string textForm(const ns::plist::Value& value);
    // RFC 3986 percent-encoding of everything but unreserved characters.
    static std::string escapeQueryComponent(std::string_view text);
    // Encodes only the bytes a URL path cannot carry as they are.
    static std::string escapePath(std::string_view path);

    std::string description() const override;

private:
    std::string host_;
    bool useSSL_ = true;
    double timeout_ = kDefaultTimeout;
    unsigned cachePolicy_ = 0;
    ns::Ref<KOVALoginCredentials> credentials_;
};
