/*
 * Builds GET requests for one host in lower case, with percent-encoded path and query, and
 * attaches a Basic authorization header taken from optional login credentials. The credentials
 * cache their header value until a setter changes the username or password. requestWithPath with
 * parameters builds the query text, gets the plain request from the single-path overload and
 * appends the query to its URL, so the query is never run through escapePath.
 */
#include "kova/KOVARequestFactory.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "kova/KOVABase64.h"
#include "platform/foundation/Format.h"
#include "platform/network/CredentialStorage.h"

// ---------------------------------------------------------------- credentials

bool KOVALoginCredentials::init(std::string username, std::string password) {
    username_ = std::move(username);
    password_ = std::move(password);
    return true;
}

void KOVALoginCredentials::setUsername(std::string username) {
    // The cache is dropped only when the value really changes, so setting the same name keeps it.
    if (username != username_) cachedAuthString_.reset();
    username_ = std::move(username);
}

void KOVALoginCredentials::setPassword(std::string password) {
    if (password != password_) cachedAuthString_.reset();
    password_ = std::move(password);
}

const std::string& KOVALoginCredentials::authString() {
    // Built on first use from the current values, e.g. user "a", password "b" gives "Basic " plus
    // the Base64 of "a:b".
    if (!cachedAuthString_) cachedAuthString_ = "Basic " + KOVABase64::encode(ns::format("%@:%@", username_, password_));
    return *cachedAuthString_;
}

// ---------------------------------------------------------------- factory

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool isUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

void appendEscaped(std::string& out, unsigned char c) {
    static const char digits[] = "0123456789ABCDEF";
    out += '%';
    // The high nibble, then the low one: a space (0x20) becomes "%20", "&" becomes "%26".
    out += digits[c >> 4];
    out += digits[c & 15];
}

}  // namespace

bool KOVARequestFactory::init(std::string host) {
    // Stored lower case, so eraseCredentials compares hosts and description prints them in that
    // form.
    host_ = lower(std::move(host));
    return true;
}

void KOVARequestFactory::setHost(std::string host) { host_ = lower(std::move(host)); }

std::string KOVARequestFactory::escapeQueryComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) out += ch;
        else appendEscaped(out, c);
    }
    return out;
}

std::string KOVARequestFactory::escapePath(std::string_view path) {
    // RFC 3986 path characters plus "?" (a path may bring its own query),
    // and "%" where it starts an escape already.
    static const std::string_view allowed = "-._~!$&'()*+,;=:@/?";
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        auto c = static_cast<unsigned char>(path[i]);
        if (std::isalnum(c) || (c < 128 && allowed.find(static_cast<char>(c)) != std::string_view::npos)) out += path[i];
        else if (c == '%' && i + 2 < path.size() + 0 && isHex(path[i + 1]) && isHex(path[i + 2])) out += '%';
        else appendEscaped(out, c);
    }
    return out;
}

std::string KOVARequestFactory::textForm(const ns::plist::Value& value) {
    switch (value.type()) {
        case ns::plist::Type::String: return value.asString();
        case ns::plist::Type::Integer: return std::to_string(value.asInteger());
        case ns::plist::Type::Boolean: return value.asBool() ? "1" : "0";
        case ns::plist::Type::Real: {
            char buf[64];
            // to_chars without a precision gives the shortest text that reads back as the same
            // double, e.g. 0.1 gives "0.1".
            auto r = std::to_chars(buf, buf + sizeof buf, value.asReal());
            return std::string(buf, r.ptr);
        }
        case ns::plist::Type::Null: return "";
        // Any other type, such as arrays or dictionaries, falls back to its debug text.
        default: return value.debugString();
    }
}

std::string KOVARequestFactory::urlWithPath(std::string_view path) const {
    return std::string(useSSL_ ? "https" : "http") + "://" + host_ + escapePath(path);
}

ns::URLRequest* KOVARequestFactory::requestWithPath(std::string_view path) {
    ns::URLRequest* request = ns::URLRequest::requestWithURL(urlWithPath(path), cachePolicy_, timeout_);
    if (credentials_) request->setValue(credentials_->authString(), "Authorization");
    return request;
}

ns::URLRequest* KOVARequestFactory::requestWithPath(std::string_view path, const KOVAParameters& parameters) {
    std::string query;
    for (const auto& [key, value] : parameters) {
        // The first pair opens the query with "?" and each later one adds "&"; no parameters give
        // no "?".
        query += query.empty() ? "?" : "&";
        query += escapeQueryComponent(key);
        query += '=';
        query += escapeQueryComponent(textForm(value));
    }
    ns::URLRequest* request = requestWithPath(path);
    request->setURL(request->url() + query);
    return request;
}

void KOVARequestFactory::eraseCredentials() {
    auto& storage = ns::URLCredentialStorage::shared();
    for (const auto& space : storage.protectionSpaces()) {
        // Only protection spaces whose host equals the lower-case host of the factory are cleared.
        if (space.host != host_) continue;
        for (const auto& credential : storage.credentialsForProtectionSpace(space)) storage.removeCredential(credential, space);
    }
}

std::string KOVARequestFactory::description() const {
    return ns::format("<%@ = %@ | %@://%@>", className(), addressString(), useSSL_ ? "https" : "http", host_);
}
