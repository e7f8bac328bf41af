#include "platform/security/Keychain.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/bundle/Home.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/plist/AtomicFile.h"
#include "platform/plist/PropertyList.h"

namespace fs = std::filesystem;

namespace ns::security {

// ---------------------------------------------------------------- certificates

Certificate* Certificate::createWithData(const plist::Data& der) {
    if (der.empty() || der.size() > 1024 * 1024) return nullptr;
    const unsigned char* p = der.data();
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (!x) return nullptr;
    if (p != der.data() + der.size()) {  // trailing bytes: not one certificate
        X509_free(x);
        return nullptr;
    }
    auto* cert = new Certificate();
    cert->der_ = der;
    if (BIO* bio = BIO_new(BIO_s_mem())) {
        X509_NAME_print_ex(bio, X509_get_subject_name(x), 0, XN_FLAG_RFC2253);
        char* text = nullptr;
        long len = BIO_get_mem_data(bio, &text);
        if (text && len > 0) cert->subject_.assign(text, static_cast<std::size_t>(len));
        BIO_free(bio);
    }
    auto toUnix = [](const ASN1_TIME* t) {
        std::tm tm{};
        if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return 0.0;
        return static_cast<double>(timegm(&tm));
    };
    cert->notBefore_ = toUnix(X509_get0_notBefore(x));
    cert->notAfter_ = toUnix(X509_get0_notAfter(x));
    X509_free(x);
    return cert;
}

bool Certificate::isValidAt(double unixTime) const { return notBefore_ <= unixTime && unixTime <= notAfter_; }

std::string Certificate::description() const {
    return format("<%@ = %@ | %@>", className(), addressString(), subject_);
}

// ---------------------------------------------------------------- the store

namespace {

std::mutex storeMutex;  // one operation of this process at a time

// The items of homes whose keychain file could not be written (a read-only
// or full home, a file-size limit, no folder at all), by the home's name:
// they live here for the rest of the run, as every other store carries on
// in memory, until a later write of the file succeeds. A damaged file that
// could not be moved aside is never written over: its home stays in memory.
// Guarded by storeMutex.
struct UnsavedStore {
    plist::Array items;
    bool keepFile = false;
};

std::map<std::string, UnsavedStore>& unsavedStores() {
    static auto* stores = new std::map<std::string, UnsavedStore>;  // lives for the process
    return *stores;
}

std::string homeName() {
    try {
        return home::rootPathName();
    } catch (const std::exception&) {
        return {};  // no home at all: one store in memory for the run
    }
}

// The store's folder; none when the home cannot be made (a read-only file
// system): the keychain then starts empty and keeps what it is given in
// memory.
std::optional<fs::path> folder() {
    try {
        return fs::path(home::applicationSupportPath()) / "Keychain";
    } catch (const std::exception& e) {
        home::reportSaveFailure("the keychain", e.what());
        return std::nullopt;
    }
}

// Holds the store for one operation: the process lock and an advisory lock
// on "keychain.lock" beside the file (other processes on the same home).
class StoreLock {
public:
    StoreLock() : guard_(storeMutex), home_(homeName()), folder_(folder()) {
        if (!folder_) return;
        std::error_code ec;
        fs::create_directories(*folder_, ec);
        ::chmod(folder_->c_str(), 0700);
        fd_ = ::open((*folder_ / "keychain.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_);  // releases the flock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // The store's file, or none without a home.
    std::optional<fs::path> file() const {
        if (!folder_) return std::nullopt;
        return *folder_ / "keychain.plist";
    }
    // The items kept in memory for this home, or null while the file is
    // current.
    const plist::Array* unsaved() const {
        auto& stores = unsavedStores();
        auto it = stores.find(home_);
        return it == stores.end() ? nullptr : &it->second.items;
    }
    // Whether the file may be written (not when it is a damaged one that
    // could not be moved aside).
    bool mayWriteFile() const {
        auto it = unsavedStores().find(home_);
        return it == unsavedStores().end() || !it->second.keepFile;
    }
    // From now on the home's items live in memory (until a write succeeds;
    // with `keepFile`, for the rest of the run).
    void keepInMemory(plist::Array items, bool keepFile = false) const {
        UnsavedStore& store = unsavedStores()[home_];
        store.items = std::move(items);
        store.keepFile = store.keepFile || keepFile;
    }
    void fileIsCurrent() const { unsavedStores().erase(home_); }

private:
    std::lock_guard<std::mutex> guard_;
    std::string home_;
    std::optional<fs::path> folder_;
    int fd_ = -1;
};

struct Store {
    plist::Array items;
};

bool isKnownClass(const std::string& c) {
    return c == kSecClassGenericPassword || c == kSecClassInternetPassword || c == kSecClassCertificate ||
           c == kSecClassKey || c == kSecClassIdentity;
}

// Why an item of the file cannot be used, or nothing when it can: an item
// must be a dictionary with a known class and, as its value, bytes; a
// certificate's bytes must be one DER certificate.
std::optional<std::string> unreadable(const plist::Value& item) {
    if (!item.isDictionary()) return std::string("an item that is not a dictionary");
    const plist::Value* cls = item.find(kSecClass);
    if (!cls || !cls->isString()) return std::string("an item without a class");
    const std::string& c = cls->asString();
    if (!isKnownClass(c)) return "an item of the unknown class \"" + c + "\"";
    const plist::Value* data = item.find(kSecValueData);
    if (data && !data->isData()) return "a " + c + " item whose value is not bytes";
    if (c == kSecClassCertificate) {
        if (!data) return std::string("a certificate item without its bytes");
        Ref<Certificate> cert = adopt(Certificate::createWithData(data->asData()));
        if (!cert) return std::string("a certificate item whose bytes are no certificate");
    }
    return std::nullopt;
}

// Copies a file that cannot be read (whole or in part) to "<file>.damaged",
// replacing an older one, so nothing of it is lost. False when it could not
// be kept.
bool keepAside(const fs::path& file, const fs::path& aside, bool move, std::error_code& ec) {
    if (move) {
        fs::rename(file, aside, ec);
    } else {
        try {
            plist::writeFileAtomically(aside, plist::readFileBytes(file));
            ::chmod(aside.c_str(), 0600);
        } catch (const std::exception& e) {
            ec = std::make_error_code(std::errc::io_error);
            Log("Keychain store %@ cannot be copied to %@: %@", file.string(), aside.string(), e.what());
        }
    }
    return !ec;
}

OSStatus save(const StoreLock& lock, const Store& store);

Store load(const StoreLock& lock) {
    if (const plist::Array* unsaved = lock.unsaved()) return Store{*unsaved};
    const std::optional<fs::path> path = lock.file();
    if (!path) return {};
    const fs::path& file = *path;
    std::error_code ec;
    if (!fs::exists(file, ec)) return {};
    fs::path aside = file;
    aside += ".damaged";
    Store store;
    std::vector<std::string> skipped;
    try {
        plist::Value root = plist::readFile(file);
        const plist::Value* items = root.find("items");
        if (!items || !items->isArray()) throw plist::Error("no item list");
        for (const auto& item : items->asArray()) {
            if (auto why = unreadable(item))
                skipped.push_back(*why);
            else
                store.items.push_back(item);
        }
    } catch (const std::exception& e) {
        // Nothing of it can be read: it is moved aside and a new store starts.
        if (keepAside(file, aside, true, ec)) {
            Log("Keychain store %@ cannot be read (%@); it was moved to %@ and a new store started", file.string(),
                e.what(), aside.string());
        } else {
            Log("Keychain store %@ cannot be read (%@) nor moved aside (%@); starting with an empty store",
                file.string(), e.what(), ec.message());
            // Read again it would say so on every call, and written over it
            // would be lost: the store lives in memory for the run.
            home::reportSaveFailure("the keychain", "its damaged store cannot be moved aside");
            lock.keepInMemory({}, true);
        }
        return {};
    }
    if (skipped.empty()) return store;
    // Items this build cannot use (an older build's, or damaged ones) are
    // never used: the whole file is kept aside as it was, and the store goes
    // on with the items it can read.
    std::string why = skipped.front();
    if (skipped.size() > 1) why += format(" and %i more", int(skipped.size() - 1));
    if (keepAside(file, aside, false, ec)) {
        Log("Keychain store %@ holds items that cannot be read (%@); they were set aside in %@", file.string(), why,
            aside.string());
        save(lock, store);
    } else {
        // Not kept anywhere else, the file is not written over this run.
        Log("Keychain store %@ holds items that cannot be read (%@); they are left out", file.string(), why);
        home::reportSaveFailure("the keychain", "its damaged items cannot be set aside");
        lock.keepInMemory(store.items, true);
    }
    return store;
}

OSStatus save(const StoreLock& lock, const Store& store) {
    const std::optional<fs::path> file = lock.file();
    if (file && lock.mayWriteFile()) {
        try {
            plist::Dictionary root{{"version", 1}, {"items", store.items}};
            auto bytes = plist::write(plist::Value(std::move(root)), plist::Format::Binary);
            plist::writeFileAtomically(*file, bytes);
            ::chmod(file->c_str(), 0600);
            lock.fileIsCurrent();
            return errSecSuccess;
        } catch (const std::exception& e) {
            home::reportSaveFailure("the keychain", e.what());
        }
    }
    // Without a folder (or with a damaged file kept) the failure was
    // reported already. The items stay in memory for the run: the change
    // holds all the same.
    lock.keepInMemory(store.items);
    return errSecSuccess;
}

bool isOption(const std::string& key) {
    return key.rfind("m_", 0) == 0 || key.rfind("r_", 0) == 0 || key.rfind("v_", 0) == 0;
}

std::optional<std::string> classOf(const plist::Dictionary& d) {
    auto it = d.find(kSecClass);
    if (it == d.end() || !it->second.isString() || !isKnownClass(it->second.asString())) return std::nullopt;
    return it->second.asString();
}

bool flag(const plist::Dictionary& d, const char* key) {
    auto it = d.find(key);
    if (it == d.end()) return false;
    if (it->second.isBool()) return it->second.asBool();
    if (it->second.isNumber()) return it->second.toInteger() != 0;
    return false;
}

bool equalText(const std::string& a, const std::string& b, bool caseInsensitive) {
    if (!caseInsensitive) return a == b;
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The attributes that make an item unique within its class.
std::vector<const char*> identity(const std::string& cls) {
    if (cls == kSecClassGenericPassword) return {kSecAttrAccount, kSecAttrService, kSecAttrAccessGroup};
    if (cls == kSecClassInternetPassword) return {kSecAttrAccount, kSecAttrServer, kSecAttrAccessGroup};
    return {kSecValueData, kSecAttrAccessGroup};
}

bool sameIdentity(const plist::Dictionary& a, const plist::Dictionary& b, const std::string& cls) {
    for (const char* key : identity(cls)) {
        auto x = a.find(key), y = b.find(key);
        bool hasX = x != a.end(), hasY = y != b.end();
        if (hasX != hasY || (hasX && !(x->second == y->second))) return false;
    }
    return true;
}

// Replaces kSecValueRef by the certificate's bytes. False when the reference
// is not a certificate.
bool resolveValueRef(plist::Dictionary& d) {
    auto it = d.find(kSecValueRef);
    if (it == d.end()) return true;
    auto* cert = it->second.object<Certificate>();
    if (!cert) return false;
    d[kSecValueData] = cert->data();
    d.erase(kSecValueRef);
    return true;
}

struct Query {
    std::string cls;
    plist::Dictionary attributes;
    long limit = 1;  // 0: all
    bool caseInsensitive = false;
    std::optional<std::string> subject;
    std::optional<double> validOn;
};

OSStatus parseQuery(const plist::Dictionary& q, Query& out) {
    auto cls = classOf(q);
    if (!cls) return errSecParam;
    out.cls = *cls;
    for (const auto& [key, value] : q) {
        if (key == kSecClass) continue;
        if (!isOption(key)) {
            out.attributes[key] = value;
        } else if (key == kSecMatchLimit) {
            if (value.isString() && value.asString() == kSecMatchLimitAll) out.limit = 0;
            else if (value.isString() && value.asString() == kSecMatchLimitOne) out.limit = 1;
            else if (value.isInteger() && value.asInteger() > 0) out.limit = static_cast<long>(std::min<std::int64_t>(value.asInteger(), 1L << 30));
            else return errSecParam;
        } else if (key == kSecMatchCaseInsensitive) {
            out.caseInsensitive = flag(q, kSecMatchCaseInsensitive);
        } else if (key == kSecMatchSubjectContains) {
            if (!value.isString()) return errSecParam;
            out.subject = value.asString();
        } else if (key == kSecMatchValidOnDate) {
            if (value.isDate()) out.validOn = value.asDate().unixTime();
            else if (value.isNull()) out.validOn = wallNow();
            else return errSecParam;
        } else if (key == kSecMatchIssuers || key == kSecMatchEmailAddressIfPresent || key == kSecMatchItemList ||
                   key == kSecReturnPersistentRef) {
            if (key != kSecReturnPersistentRef || flag(q, kSecReturnPersistentRef)) return errSecUnimplemented;
        }
        // kSecMatchTrustedOnly: every certificate here is trusted. Other
        // return options are read by the caller; kSecValue* never match.
    }
    return errSecSuccess;
}

bool matches(const plist::Dictionary& item, const Query& q) {
    auto cls = item.find(kSecClass);
    if (cls == item.end() || !cls->second.isString() || cls->second.asString() != q.cls) return false;
    for (const auto& [key, want] : q.attributes) {
        auto it = item.find(key);
        if (it == item.end()) return false;
        if (want.isString() && it->second.isString()) {
            if (!equalText(want.asString(), it->second.asString(), q.caseInsensitive)) return false;
        } else if (!(want == it->second)) {
            return false;
        }
    }
    if (q.subject || q.validOn) {
        if (q.cls != kSecClassCertificate) return false;
        auto data = item.find(kSecValueData);
        if (data == item.end() || !data->second.isData()) return false;
        Ref<Certificate> cert = adopt(Certificate::createWithData(data->second.asData()));
        if (!cert) return false;
        if (q.subject && cert->subjectSummary().find(*q.subject) == std::string::npos) return false;
        if (q.validOn && !cert->isValidAt(*q.validOn)) return false;
    }
    return true;
}

// One found item in the form the return options ask for.
plist::Value shape(const plist::Dictionary& item, const plist::Dictionary& q) {
    bool wantData = flag(q, kSecReturnData), wantAttrs = flag(q, kSecReturnAttributes), wantRef = flag(q, kSecReturnRef);
    int wanted = int(wantData) + int(wantAttrs) + int(wantRef);
    plist::Value data;
    if (auto it = item.find(kSecValueData); it != item.end()) data = it->second;
    plist::Value ref;
    if (wantRef && data.isData()) {
        if (auto* cert = Certificate::createWithData(data.asData())) {
            ref = plist::Value(static_cast<Object*>(cert));
            cert->release();
        }
    }
    if (wanted == 1) {
        if (wantData) return data;
        if (wantRef) return ref;
    }
    plist::Dictionary out;
    if (wantAttrs) {
        out = item;
        out.erase(kSecValueData);
    }
    if (wantData && !data.isNull()) out[kSecValueData] = data;
    if (wantRef && !ref.isNull()) out[kSecValueRef] = ref;
    return plist::Value(std::move(out));
}

bool anyReturn(const plist::Dictionary& q) {
    return flag(q, kSecReturnData) || flag(q, kSecReturnAttributes) || flag(q, kSecReturnRef);
}

plist::Dictionary withoutReturnOptions(plist::Dictionary q) {
    for (const char* k : {kSecReturnData, kSecReturnAttributes, kSecReturnRef, kSecReturnPersistentRef}) q.erase(k);
    return q;
}

}  // namespace

std::string keychainPath() {
    return (fs::path(home::applicationSupportPath()) / "Keychain" / "keychain.plist").string();
}

OSStatus SecItemAdd(const plist::Dictionary& attributes, plist::Value* result) {
    auto cls = classOf(attributes);
    if (!cls) return errSecParam;
    plist::Dictionary item;
    for (const auto& [key, value] : attributes) {
        if (key.rfind("m_", 0) == 0 || key.rfind("r_", 0) == 0) continue;
        item[key] = value;
    }
    if (!resolveValueRef(item)) return errSecParam;
    if (auto it = item.find(kSecValueData); it != item.end() && !it->second.isData()) return errSecParam;
    if (*cls == kSecClassCertificate) {
        auto it = item.find(kSecValueData);
        if (it == item.end()) return errSecParam;
        Ref<Certificate> cert = adopt(Certificate::createWithData(it->second.asData()));
        if (!cert) return errSecDecode;
        if (!item.count(kSecAttrLabel)) item[kSecAttrLabel] = cert->subjectSummary();
    }
    for (const auto& [key, value] : item) {
        // Values a file cannot hold (objects, nulls) are refused up front.
        if (value.isObject() || value.isNull() || value.isUid()) return errSecParam;
    }
    plist::Date now = plist::Date::now();
    item[kSecAttrCreationDate] = now;
    item[kSecAttrModificationDate] = now;

    StoreLock lock;
    Store store = load(lock);
    for (const auto& existing : store.items) {
        if (existing.find(kSecClass)->asString() == *cls && sameIdentity(existing.asDictionary(), item, *cls))
            return errSecDuplicateItem;
    }
    store.items.push_back(item);
    OSStatus s = save(lock, store);
    if (s == errSecSuccess && result) *result = anyReturn(attributes) ? shape(item, attributes) : plist::Value();
    return s;
}

OSStatus SecItemCopyMatching(const plist::Dictionary& query, plist::Value* result) {
    Query q;
    if (OSStatus s = parseQuery(query, q); s != errSecSuccess) return s;
    StoreLock lock;
    Store store = load(lock);
    plist::Array found;
    for (const auto& item : store.items) {
        if (!matches(item.asDictionary(), q)) continue;
        found.push_back(shape(item.asDictionary(), query));
        if (q.limit && static_cast<long>(found.size()) >= q.limit) break;
    }
    if (found.empty()) return errSecItemNotFound;
    if (result) {
        if (!anyReturn(query)) *result = plist::Value();
        else if (q.limit == 1) *result = std::move(found.front());
        else *result = plist::Value(std::move(found));
    }
    return errSecSuccess;
}

OSStatus SecItemUpdate(const plist::Dictionary& query, const plist::Dictionary& attributesToUpdate) {
    Query q;
    if (anyReturn(query)) return errSecParam;
    if (OSStatus s = parseQuery(withoutReturnOptions(query), q); s != errSecSuccess) return s;
    q.limit = 0;
    plist::Dictionary changes;
    for (const auto& [key, value] : attributesToUpdate) {
        if (key == kSecClass || key.rfind("m_", 0) == 0 || key.rfind("r_", 0) == 0) return errSecParam;
        changes[key] = value;
    }
    if (!resolveValueRef(changes)) return errSecParam;
    for (const auto& [key, value] : changes) {
        if (value.isObject() || value.isNull() || value.isUid()) return errSecParam;
        if (key == kSecValueData && !value.isData()) return errSecParam;
    }
    StoreLock lock;
    Store store = load(lock);
    bool any = false;
    plist::Date now = plist::Date::now();
    for (auto& item : store.items) {
        if (!matches(item.asDictionary(), q)) continue;
        any = true;
        for (const auto& [key, value] : changes) item.asDictionary()[key] = value;
        item.asDictionary()[kSecAttrModificationDate] = now;
        // A certificate keeps being one.
        if (q.cls == kSecClassCertificate && unreadable(item)) return errSecDecode;
    }
    if (!any) return errSecItemNotFound;
    // No two items of a class may end up alike.
    for (std::size_t i = 0; i < store.items.size(); ++i) {
        for (std::size_t j = i + 1; j < store.items.size(); ++j) {
            const auto& a = store.items[i].asDictionary();
            const auto& b = store.items[j].asDictionary();
            const std::string& cls = a.find(kSecClass)->second.asString();
            if (cls == b.find(kSecClass)->second.asString() && sameIdentity(a, b, cls)) return errSecDuplicateItem;
        }
    }
    return save(lock, store);
}

OSStatus SecItemDelete(const plist::Dictionary& query) {
    Query q;
    if (anyReturn(query)) return errSecParam;
    if (OSStatus s = parseQuery(withoutReturnOptions(query), q); s != errSecSuccess) return s;
    StoreLock lock;
    Store store = load(lock);
    auto before = store.items.size();
    std::erase_if(store.items, [&](const plist::Value& item) { return matches(item.asDictionary(), q); });
    if (store.items.size() == before) return errSecItemNotFound;
    return save(lock, store);
}

std::vector<plist::Data> keychainCertificates() {
    StoreLock lock;
    Store store = load(lock);
    std::vector<plist::Data> out;
    for (const auto& item : store.items) {
        const auto& d = item.asDictionary();
        auto cls = d.find(kSecClass);
        auto data = d.find(kSecValueData);
        if (cls->second.asString() == kSecClassCertificate && data != d.end() && data->second.isData())
            out.push_back(data->second.asData());
    }
    return out;
}

}  // namespace ns::security
