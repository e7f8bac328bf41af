// ns::Error: a failure reported to a client as a value: a domain, a code and
// a small user-info table (texts and objects by key).
//
//   auto* e = ns::Error::errorWithDomain("com.tarnel.Service", 404,
//       ns::ErrorInfo{}.text(ns::kURLErrorKey, url).text(ns::kLocalizedDescriptionKey, "not found"));
//   e->localizedDescription();      // the description entry, or a made-up one
//
// Errors are immutable once made and may be handed between threads.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

namespace ns {

// User-info keys shared by every error domain.
inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kURLErrorKey = "NSURL";
inline constexpr const char* kURLErrorFailingURLStringKey = "NSErrorFailingURLStringKey";

// The user info of an error: texts and objects (retained) by key.
class ErrorInfo {
public:
    ErrorInfo& text(std::string key, std::string value) {
        texts_[std::move(key)] = std::move(value);
        return *this;
    }
    ErrorInfo& object(std::string key, Object* value) {
        objects_[std::move(key)] = value;
        return *this;
    }
    const std::string* findText(std::string_view key) const;
    Object* findObject(std::string_view key) const;
    std::size_t size() const { return texts_.size() + objects_.size(); }

private:
    std::map<std::string, std::string, std::less<>> texts_;
    std::map<std::string, Ref<Object>, std::less<>> objects_;
};

class Error : public Object {
public:
    // Autoreleased (+0).
    static Error* errorWithDomain(std::string domain, std::int64_t code, ErrorInfo userInfo = {});

    const std::string& domain() const { return domain_; }
    std::int64_t code() const { return code_; }
    const ErrorInfo& userInfo() const { return userInfo_; }
    // The kLocalizedDescriptionKey text, else "The operation couldn't be
    // completed. (<domain> error <code>.)".
    std::string localizedDescription() const;
    // A text entry, or "" when there is none.
    std::string text(std::string_view key) const;

    // "Error Domain=<domain> Code=<code> "<description>""
    std::string description() const override;

private:
    Error() = default;
    std::string domain_;
    std::int64_t code_ = 0;
    ErrorInfo userInfo_;
};

}  // namespace ns
