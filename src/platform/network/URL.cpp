/*
 * Splits URLs with libcurl's URL API and holds the plain request and response objects of URL
 * loading. URL::parse copies each part from curl and then normalises it: brackets come off an IPv6
 * host, the port becomes a number, and an empty path becomes "/". Requests and responses come from
 * autoreleasing factories. Their headers sit in a map that orders names without regard to case, so
 * lookups, setValue and erasure match any spelling of a name.
 */
#include "platform/network/URL.h"

#include <curl/curl.h>
#include <strings.h>

#include "platform/foundation/Format.h"

namespace ns {

std::optional<URL> URL::parse(std::string_view text) {
    CURLU* h = curl_url();
    if (!h) return std::nullopt;
    std::string s(text);
    URL out;
    // CURLU_NON_SUPPORT_SCHEME lets curl split schemes it cannot fetch, so parse accepts them and
    // leaves the choice of schemes to its callers.
    bool ok = curl_url_set(h, CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    // Copies one part into `into` when curl has it. A missing part fails the parse only when
    // `required`; otherwise the field keeps its default.
    auto part = [&](CURLUPart which, std::string& into, bool required) {
        char* v = nullptr;
        CURLUcode rc = curl_url_get(h, which, &v, 0);
        if (rc == CURLUE_OK && v) into = v;
        curl_free(v);
        return rc == CURLUE_OK || !required;
    };
    std::string port;
    ok = ok && part(CURLUPART_SCHEME, out.scheme, true) && part(CURLUPART_HOST, out.host, true) &&
         part(CURLUPART_PORT, port, false) && part(CURLUPART_PATH, out.path, false) &&
         part(CURLUPART_QUERY, out.query, false);
    curl_url_cleanup(h);
    if (!ok || out.host.empty()) return std::nullopt;
    // Example: "[::1]" becomes "::1". A two-character "[]" is left as it is.
    if (out.host.size() > 2 && out.host.front() == '[' && out.host.back() == ']')
        out.host = out.host.substr(1, out.host.size() - 2);
    // With no port in the text, port stays -1, so effectivePort() falls back to the scheme's
    // default.
    if (!port.empty()) out.port = std::atoi(port.c_str());
    if (out.path.empty()) out.path = "/";
    return out;
}

int URL::effectivePort() const {
    if (port >= 0) return port;
    return scheme == "https" ? 443 : 80;
}

bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const {
    // strcasecmp orders names ignoring letter case, so "content-type" and "Content-Type" are one
    // key in HeaderFields.
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

// ---------------------------------------------------------------- requests

URLRequest* URLRequest::requestWithURL(std::string url) {
    auto* r = new URLRequest();
    r->url_ = std::move(url);
    return autoreleased(r);
}

URLRequest* URLRequest::requestWithURL(std::string url, unsigned cachePolicy, double timeoutInterval) {
    // Builds on the one-argument factory, so the result is autoreleased too. The policy is stored
    // as given and is not checked against URLRequestCachePolicy.
    URLRequest* r = requestWithURL(std::move(url));
    r->cachePolicy_ = cachePolicy;
    r->timeout_ = timeoutInterval;
    return r;
}

std::string URLRequest::valueForHTTPHeaderField(const std::string& field) const {
    auto it = headers_.find(field);
    return it == headers_.end() ? std::string() : it->second;
}

void URLRequest::setValue(const std::string& value, const std::string& field) {
    // An empty value removes the field rather than storing "", which matches
    // valueForHTTPHeaderField's rule that an empty string means no field.
    if (value.empty()) headers_.erase(field);
    else headers_[field] = value;
}

Object* URLRequest::copy() const {
    // Unlike the factories, the new object is not passed through autoreleased, so the caller owns
    // it. Every field is copied, the header map by value.
    auto* r = new URLRequest();
    r->url_ = url_;
    r->method_ = method_;
    r->cachePolicy_ = cachePolicy_;
    r->timeout_ = timeout_;
    r->headers_ = headers_;
    return r;
}

std::string URLRequest::description() const { return format("<%@ = %@ | %@ %@>", className(), addressString(), method_, url_); }

// ---------------------------------------------------------------- responses

HTTPURLResponse* HTTPURLResponse::responseWithURL(std::string url, int statusCode, HeaderFields headers,
                                                  std::int64_t expectedContentLength) {
    auto* r = new HTTPURLResponse();
    r->url_ = std::move(url);
    r->status_ = statusCode;
    r->headers_ = std::move(headers);
    r->expected_ = expectedContentLength;
    return autoreleased(r);
}

// Exact codes are matched first. Any other code falls to its class by hundreds: 418 gives "client
// error", while 99 or 600 give "unknown".
std::string HTTPURLResponse::localizedStringForStatusCode(int code) {
    switch (code) {
        case 100: return "continue";
        case 101: return "switching protocols";
        case 200: return "no error";
        case 201: return "created";
        case 202: return "accepted";
        case 203: return "non-authoritative information";
        case 204: return "no content";
        case 205: return "reset content";
        case 206: return "partial content";
        case 300: return "multiple choices";
        case 301: return "moved permanently";
        case 302: return "found";
        case 303: return "see other";
        case 304: return "not modified";
        case 305: return "needs proxy";
        case 307: return "temporarily redirected";
        case 308: return "permanently redirected";
        case 400: return "bad request";
        case 401: return "unauthorized";
        case 402: return "payment required";
        case 403: return "forbidden";
        case 404: return "not found";
        case 405: return "method not allowed";
        case 406: return "unacceptable";
        case 407: return "proxy authentication required";
        case 408: return "request timed out";
        case 409: return "conflict";
        case 410: return "no longer exists";
        case 411: return "length required";
        case 412: return "precondition failed";
        case 413: return "request too large";
        case 414: return "requested URL too long";
        case 415: return "unsupported media type";
        case 416: return "requested range not satisfiable";
        case 417: return "expectation failed";
        case 429: return "too many requests";
        case 500: return "internal server error";
        case 501: return "unimplemented";
        case 502: return "bad gateway";
        case 503: return "service unavailable";
        case 504: return "gateway timed out";
        case 505: return "unsupported version";
        default: break;
    }
    if (code >= 100 && code < 200) return "informational";
    if (code >= 200 && code < 300) return "success";
    if (code >= 300 && code < 400) return "redirected";
    if (code >= 400 && code < 500) return "client error";
    if (code >= 500 && code < 600) return "server error";
    return "unknown";
}

std::string HTTPURLResponse::description() const {
    return format("<%@ = %@ | %@ %i>", className(), addressString(), url_, status_);
}

}  // namespace ns
