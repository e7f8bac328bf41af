/*
 * Builds error objects and turns them into text. An error's description is the
 * localized-description text entry when it has one, otherwise a sentence made from the domain and
 * code. description() wraps that text together with the domain and code. Key lookups go through
 * maps with transparent comparators, so a string_view key is compared without building a
 * std::string.
 */
#include "platform/foundation/Error.h"

#include "platform/foundation/Format.h"

namespace ns {

const std::string* ErrorInfo::findText(std::string_view key) const {
    auto it = texts_.find(key);
    return it == texts_.end() ? nullptr : &it->second;
}

Object* ErrorInfo::findObject(std::string_view key) const {
    auto it = objects_.find(key);
    return it == objects_.end() ? nullptr : it->second.get();
}

// The new error is handed to autoreleased(), so the caller owns no reference (+0) and must retain
// it to keep it past the current pool.
Error* Error::errorWithDomain(std::string domain, std::int64_t code, ErrorInfo userInfo) {
    auto* e = new Error();
    e->domain_ = std::move(domain);
    e->code_ = code;
    e->userInfo_ = std::move(userInfo);
    return autoreleased(e);
}

std::string Error::localizedDescription() const {
    if (const auto* t = userInfo_.findText(kLocalizedDescriptionKey)) return *t;
    // For example, domain "Net" with code 404 gives "The operation couldn't be completed. (Net
    // error 404.)".
    return format("The operation couldn't be completed. (%@ error %lld.)", domain_, static_cast<long long>(code_));
}

std::string Error::text(std::string_view key) const {
    const auto* t = userInfo_.findText(key);
    return t ? *t : std::string();
}

std::string Error::description() const {
    return format("Error Domain=%@ Code=%lld \"%@\"", domain_, static_cast<long long>(code_), localizedDescription());
}

}  // namespace ns
