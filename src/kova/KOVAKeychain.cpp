/*
 * Maps keychain items and searches onto attribute dictionaries for the platform's SecItem calls. A
 * KOVAKeychainItem keeps one item's attributes, its class and its secret under kSecValueData. A
 * KOVAKeychainQuery copies an item's attributes without the secret and adds match options.
 * KOVAKeychain's static calls copy a query's dictionary, adjust its return keys and pass it to
 * SecItemCopyMatching, SecItemAdd, SecItemUpdate or SecItemDelete, wrapping each found attribute
 * dictionary in a new KOVAKeychainItem. Each failing keychain call logs descriptionForError's text
 * for its status.
 */
#include "kova/KOVAKeychain.h"

#include <algorithm>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/security/Keychain.h"

using namespace ns::security;

namespace {

// Turns an ItemClass number into its kSecClass value, or nullptr for numbers outside 0 to 4.
const char* classValue(int itemClass) {
    switch (itemClass) {
        case KOVAKeychainItem::GenericPassword: return kSecClassGenericPassword;
        case KOVAKeychainItem::InternetPassword: return kSecClassInternetPassword;
        case KOVAKeychainItem::Certificate: return kSecClassCertificate;
        case KOVAKeychainItem::Key: return kSecClassKey;
        case KOVAKeychainItem::Identity: return kSecClassIdentity;
        default: return nullptr;
    }
}

// Accepts a bool, a real or an integer: any nonzero number is true, and a missing key or a value
// of another type, such as a string, is false. Example: 0.5 is true through the real branch.
bool readFlag(const ns::plist::Dictionary& d, const char* key) {
    auto it = d.find(key);
    if (it == d.end()) return false;
    if (it->second.isBool()) return it->second.asBool();
    if (it->second.isReal()) return it->second.asReal() != 0.0;  // any real, however large
    if (it->second.isNumber()) return it->second.toInteger() != 0;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- item

KOVAKeychainItem* KOVAKeychainItem::item() { return ns::create<KOVAKeychainItem>(); }

KOVAKeychainItem* KOVAKeychainItem::itemWithDictionary(const ns::plist::Dictionary& dictionary) {
    return ns::create<KOVAKeychainItem>(dictionary);
}

// clear() writes the defaults, so a fresh item already holds the generic-password kSecClass, an
// empty account, an empty description and an empty value.
bool KOVAKeychainItem::init() {
    dictionary_.clear();
    clear();
    return true;
}

// itemClass_ keeps its GenericPassword default and is not read from the dictionary's kSecClass, so
// itemClass() may differ from the stored class.
bool KOVAKeychainItem::init(const ns::plist::Dictionary& dictionary) {
    dictionary_ = dictionary;
    return true;
}

// After the clear exactly four keys are put back; the value is present but empty, not absent.
void KOVAKeychainItem::clear() {
    dictionary_.clear();
    setItemClass(GenericPassword);
    setAccount(std::string());
    setItemDescription(std::string());
    setValue(ns::plist::Data{});
}

// itemClass_ changes even when classValue gives nullptr; the dictionary then keeps its earlier
// kSecClass.
void KOVAKeychainItem::setItemClass(int itemClass) {
    itemClass_ = itemClass;
    if (const char* v = classValue(itemClass)) dictionary_[kSecClass] = v;
}

void KOVAKeychainItem::setObject(const ns::plist::Value& value, const std::string& key) {
    if (value.isNull()) dictionary_.erase(key);
    else dictionary_[key] = value;
}

// A key holding another type reads as absent, like a missing one.
std::optional<std::string> KOVAKeychainItem::text(const char* key) const {
    auto it = dictionary_.find(key);
    if (it == dictionary_.end() || !it->second.isString()) return std::nullopt;
    return it->second.asString();
}

void KOVAKeychainItem::setText(const char* key, std::optional<std::string> v) {
    if (v) dictionary_[key] = std::move(*v);
    else dictionary_.erase(key);
}

std::optional<ns::plist::Data> KOVAKeychainItem::bytes(const char* key) const {
    auto it = dictionary_.find(key);
    if (it == dictionary_.end() || !it->second.isData()) return std::nullopt;
    return it->second.asData();
}

// nullopt removes the key, so absent data and empty data stay distinct.
void KOVAKeychainItem::setBytes(const char* key, std::optional<ns::plist::Data> v) {
    if (v) dictionary_[key] = std::move(*v);
    else dictionary_.erase(key);
}

std::optional<ns::plist::Date> KOVAKeychainItem::date(const char* key) const {
    auto it = dictionary_.find(key);
    if (it == dictionary_.end() || !it->second.isDate()) return std::nullopt;
    return it->second.asDate();
}

bool KOVAKeychainItem::flag(const char* key) const { return readFlag(dictionary_, key); }

std::optional<ns::plist::Data> KOVAKeychainItem::value() const { return bytes(kSecValueData); }
void KOVAKeychainItem::setValue(std::optional<ns::plist::Data> v) { setBytes(kSecValueData, std::move(v)); }

// Copies the bytes as they are, without checking the encoding.
std::optional<std::string> KOVAKeychainItem::stringValue() const {
    auto v = value();
    if (!v) return std::nullopt;
    return std::string(v->begin(), v->end());
}

// An empty string stores empty data; only nullopt removes kSecValueData.
void KOVAKeychainItem::setStringValue(std::optional<std::string> v) {
    if (!v) return setValue(std::nullopt);
    setValue(ns::plist::Data(v->begin(), v->end()));
}

std::string KOVAKeychainItem::description() const {
    return ns::format("<%@ = %@ | %@>", className(), addressString(), ns::plist::Value(dictionary_).debugString());
}

// ---------------------------------------------------------------- query

KOVAKeychainQuery* KOVAKeychainQuery::query() { return ns::create<KOVAKeychainQuery>(); }

KOVAKeychainQuery* KOVAKeychainQuery::queryWithItem(KOVAKeychainItem* item) { return ns::create<KOVAKeychainQuery>(item); }

bool KOVAKeychainQuery::init(KOVAKeychainItem* item) {
    matchItem(item);
    return true;
}

// A null item adds nothing. The item's keys overwrite the query's, and kSecValueData is skipped,
// so the query matches on attributes alone and never carries the secret.
void KOVAKeychainQuery::matchItem(KOVAKeychainItem* item) {
    if (!item) return;
    for (const auto& [key, value] : item->dictionary()) {
        if (key != kSecValueData) dictionary_[key] = value;
    }
}

// The three limit setters share kSecMatchLimit, so the last one called wins.
void KOVAKeychainQuery::matchOne() { dictionary_[kSecMatchLimit] = kSecMatchLimitOne; }
void KOVAKeychainQuery::matchUnlimited() { dictionary_[kSecMatchLimit] = kSecMatchLimitAll; }
void KOVAKeychainQuery::matchLimit(int limit) { dictionary_[kSecMatchLimit] = limit; }
void KOVAKeychainQuery::matchValidOnDate(ns::plist::Date date) { dictionary_[kSecMatchValidOnDate] = date; }
void KOVAKeychainQuery::matchSubject(const std::string& subject) { dictionary_[kSecMatchSubjectContains] = subject; }
void KOVAKeychainQuery::matchEmailAddess(const std::string& address) {
    dictionary_[kSecMatchEmailAddressIfPresent] = address;
}
void KOVAKeychainQuery::matchIssuers(const ns::plist::Array& issuers) { dictionary_[kSecMatchIssuers] = issuers; }
void KOVAKeychainQuery::matchItemList(const ns::plist::Array& items) { dictionary_[kSecMatchItemList] = items; }

bool KOVAKeychainQuery::flag(const char* key) const { return readFlag(dictionary_, key); }

// ---------------------------------------------------------------- keychain

ns::plist::Value KOVAKeychain::getItemsMatching(KOVAKeychainQuery* query) {
    if (!query) return {};
    // A copy, so the caller's query keeps its own return settings.
    ns::plist::Dictionary q = query->dictionary();
    // Asking for data and attributes without references makes each result a dictionary that the
    // wrap lambda can turn into an item; these override the query's own return flags.
    q[kSecReturnData] = true;
    q[kSecReturnAttributes] = true;
    q[kSecReturnRef] = false;
    q[kSecReturnPersistentRef] = false;
    ns::plist::Value found;
    OSStatus status = SecItemCopyMatching(q, &found);
    if (status != errSecSuccess) {
        ns::Log("Keychain query failed: %@", descriptionForError(status));
        return {};
    }
    ns::plist::Array items;
    // Wraps one result as a new KOVAKeychainItem holding its dictionary; anything else returns
    // false.
    auto wrap = [&](const ns::plist::Value& v) {
        if (!v.isDictionary()) return false;
        items.emplace_back(static_cast<ns::Object*>(KOVAKeychainItem::itemWithDictionary(v.asDictionary())));
        return true;
    };
    // One match comes back as a single value, several as an array. all_of stops at the first
    // non-dictionary and the whole result is dropped: for [dict, dict, data] the answer is Null,
    // not two items.
    bool ok = found.isArray() ? std::all_of(found.asArray().begin(), found.asArray().end(), wrap) : wrap(found);
    if (!ok) {
        ns::Log("Keychain query returned unkown result");
        return {};
    }
    return ns::plist::Value(std::move(items));
}

int KOVAKeychain::addItem(KOVAKeychainItem* item) {
    // A null item gives errSecParam without reaching the keychain or the log.
    if (!item) return errSecParam;
    OSStatus status = SecItemAdd(item->dictionary());
    if (status != errSecSuccess) ns::Log("Keychain addition failed: %@", descriptionForError(status));
    return status;
}

int KOVAKeychain::updateItems(KOVAKeychainQuery* query, KOVAKeychainItem* item) {
    if (!query || !item) return errSecParam;
    ns::plist::Dictionary q = query->dictionary();
    // The return keys belong to searches; removing them leaves only what selects the items.
    for (const char* k : {kSecReturnData, kSecReturnAttributes, kSecReturnRef, kSecReturnPersistentRef}) q.erase(k);
    // The class belongs to the query, not to the change; the item keeps it.
    ns::plist::Dictionary changes = item->dictionary();
    changes.erase(kSecClass);
    OSStatus status = SecItemUpdate(q, changes);
    if (status != errSecSuccess) ns::Log("Keychain update failed: %@", descriptionForError(status));
    return status;
}

int KOVAKeychain::deleteItems(KOVAKeychainQuery* query) {
    if (!query) return errSecParam;
    ns::plist::Dictionary q = query->dictionary();
    // Same removal as in updateItems.
    for (const char* k : {kSecReturnData, kSecReturnAttributes, kSecReturnRef, kSecReturnPersistentRef}) q.erase(k);
    OSStatus status = SecItemDelete(q);
    if (status != errSecSuccess) ns::Log("Keychain deletion failed: %@", descriptionForError(status));
    return status;
}

// Texts for a fixed set of statuses; any other status is formatted with its number.
std::string KOVAKeychain::descriptionForError(int status) {
    switch (status) {
        case 0: return "No error.";
        case -4: return "Function or operation not implemented.";
        case -50: return "One or more parameters passed to the function were not valid.";
        case -108: return "Failed to allocate memory.";
        case -25291: return "No trust results are available.";
        case -25299: return "The item already exists.";
        case -25300: return "The item cannot be found.";
        case -25308: return "Interaction with the Security Server is not allowed.";
        case -26275: return "Unable to decode the provided data.";
        default: return ns::format("Unkown keychain error '%i'", status);
    }
}
