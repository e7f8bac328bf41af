/*
 * Keeps a process-wide store of property-list values keyed by string, loaded from a plist file and
 * written back as XML on demand. instance() builds the shared store lazily under a global mutex
 * and sets it up through initWithFile. initWithFile reads the file, creates it when missing, or
 * moves an unreadable one aside. Getters and setters work on an in-memory dictionary under
 * preferencesLock_, and typed getters pass the stored value through convert, which turns booleans,
 * integers, reals and strings into the requested type. flush copies the dictionary under that lock
 * and writes the copy while holding only flushLock_.
 */
#include "kova/KOVAPreferences.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>
#include <type_traits>

#include "platform/bundle/Home.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/plist/AtomicFile.h"
#include "platform/plist/PropertyList.h"

namespace fs = std::filesystem;
using ns::plist::Value;

namespace {

// Guards creation and reset of g_instance. instance() holds it through the whole first load, so
// concurrent first callers all get the same store.
std::mutex g_instanceMutex;
KOVAPreferences* g_instance = nullptr;  // owned: lives for the process

// ---- Conversions -------------------------------------------------------

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view skipBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    return s;
}

// A real into T: NaN is 0, out-of-range values stop at T's limits.
template <class T> T saturate(double d) {
    if constexpr (std::is_floating_point_v<T>) {
        // Only a finite real beyond the float range, such as 1e300 read as float, becomes an
        // infinity of its sign. For double no finite value exceeds the limit, so the result is a
        // plain cast.
        if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max()))
            return d > 0 ? std::numeric_limits<T>::infinity() : -std::numeric_limits<T>::infinity();
        return static_cast<T>(d);
    } else {
        // NaN has no integer value, so it reads as 0.
        if (std::isnan(d)) return 0;
        // Out-of-range reals clamp to T's limits: -1e20 read as int32 gives its lowest value.
        if (d <= static_cast<double>(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
        if (d >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
        // In range, the cast truncates toward zero: 3.9 gives 3 and -3.9 gives -3.
        return static_cast<T>(d);
    }
}

// The truth of a string: "YES", "true" (any case of the first letter) or a
// number whose first significant digit is not 0.
bool boolFromString(std::string_view s) {
    s = skipBlanks(s);
    if (s.empty()) return false;
    const char c = s.front();
    if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
    // After an optional sign and any leading zeros, the next character decides: " -007" is true,
    // while "0.5" and "no" are false.
    if (c == '+' || c == '-') s.remove_prefix(1);
    while (!s.empty() && s.front() == '0') s.remove_prefix(1);
    return !s.empty() && s.front() >= '1' && s.front() <= '9';
}

// The leading decimal integer of a string (0 when there is none), limited to
// T's range.
template <class T> T integerFromString(const std::string& text) {
    const char* p = text.c_str();
    while (isBlank(*p)) ++p;
    char* end = nullptr;
    // Cleared so that an ERANGE seen afterwards comes from this parse.
    errno = 0;
    if constexpr (std::is_unsigned_v<T>) {
        // Blanks were skipped first so this test sees a sign. A negative text goes to the signed
        // parse below and clamps to 0 there, as "-5" read as uint16 does.
        if (*p != '-') {
            const unsigned long long v = std::strtoull(p, &end, 10);
            if (end == p) return 0;
            // A value too large for T saturates: "99999999999" read as uint32 gives its maximum.
            if (errno == ERANGE || v > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
            return static_cast<T>(v);
        }
    }
    // strtoll clamps an overflow to the long long limits, and the checks below narrow that to T's
    // range: "40000" read as int16 gives 32767.
    const long long v = std::strtoll(p, &end, 10);
    if (end == p) return 0;
    if (v < static_cast<long long>(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
    // Skipped for uint64, whose maximum does not fit in long long. For that type only texts
    // starting with '-' get here, and they end at the lower-bound check or as 0.
    if constexpr (sizeof(T) < sizeof(long long) || std::is_signed_v<T>) {
        if (v > static_cast<long long>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    }
    return static_cast<T>(v);
}

double doubleFromString(const std::string& text) {
    const char* p = text.c_str();
    char* end = nullptr;
    const double d = std::strtod(p, &end);
    // No number at the start gives 0. strtod skips leading blanks itself and stops at the first
    // character it cannot use, so "3.9kg" is 3.9.
    return end == p ? 0.0 : d;
}

// The stored value as T; nullopt for values that are neither numbers nor
// strings. Integers narrow by wrapping (the platform's number objects do the
// same), so an unsigned 64-bit value stored as its signed bit pattern reads
// back unchanged.
template <class T> std::optional<T> convert(const Value& v) {
    if constexpr (std::is_same_v<T, bool>) {
        if (v.isBool()) return v.asBool();
        if (v.isInteger()) return v.asInteger() != 0;
        if (v.isReal()) return v.asReal() != 0.0;
        if (v.isString()) return boolFromString(v.asString());
    } else if constexpr (std::is_floating_point_v<T>) {
        if (v.isBool()) return v.asBool() ? T(1) : T(0);
        if (v.isInteger()) return static_cast<T>(v.asInteger());
        if (v.isReal()) return saturate<T>(v.asReal());
        if (v.isString()) return saturate<T>(doubleFromString(v.asString()));
    } else {
        if (v.isBool()) return v.asBool() ? T(1) : T(0);
        // Integers narrow by wrapping: 70000 read as int16 gives 4464, and -1 read as uint64 gives
        // its maximum.
        if (v.isInteger()) return static_cast<T>(v.asInteger());
        if (v.isReal()) return saturate<T>(v.asReal());
        if (v.isString()) return integerFromString<T>(v.asString());
    }
    // Any other kind of value, including the Null of an absent key, counts as absent.
    return std::nullopt;
}

std::string realText(double d) {
    char buf[64];
    // to_chars without a format gives the shortest text that reads back as the same double, such
    // as "0.1".
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

void checkStorable(const Value& v, bool nested) {
    // A top-level Null is not refused here because setValue turns it into a removal before calling
    // this.
    if (nested && v.isNull()) throw ns::plist::Error("cannot store a null inside a preference value");
    if (v.isObject()) throw ns::plist::Error("cannot store an object in the preferences");
    if (v.isUid()) throw ns::plist::Error("cannot store an archive reference in the preferences");
    if (v.isArray())
        for (const auto& item : v.asArray()) checkStorable(item, true);
    if (v.isDictionary())
        for (const auto& [k, item] : v.asDictionary()) checkStorable(item, true);
}

}  // namespace

// ---- Creation ------------------------------------------------------------

std::string KOVAPreferences::documentsPath() { return ns::home::documentsPath(); }

KOVAPreferences* KOVAPreferences::instance() {
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance) {
        // Stays empty when the Documents directory is unavailable, which leaves the store in
        // memory only.
        std::string path;
        try {
            path = (fs::path(documentsPath()) / FILE_NAME).string();
        } catch (const std::exception& e) {
            // The store still works in memory, unsaved.
            ns::Log("No Documents directory for the preferences: %s", e.what());
            ns::home::reportSaveFailure("preferences", e.what());
        }
        // Not released in normal use; only resetSharedInstanceForTesting lets it go.
        auto* prefs = new KOVAPreferences;
        prefs->initWithFile(path);
        g_instance = prefs;
    }
    return g_instance;
}

KOVAPreferences* KOVAPreferences::init() {
    ns::Log("Warning: Attempt to traditionally instantiate an object of class %@. Returning retained instance of "
            "singleton.",
            className());
    // The hand-made object goes away at once. It was never set up with a file, so its destructor
    // writes nothing.
    release();
    KOVAPreferences* shared = instance();
    // The extra retain gives the caller the +1 it expects from init, while g_instance keeps its
    // own reference.
    shared->retain();
    return shared;
}

KOVAPreferences* KOVAPreferences::preferencesWithFile(const std::string& filePath) {
    return ns::createWith<KOVAPreferences>([&](KOVAPreferences* p) { return p->initWithFile(filePath); });
}

void KOVAPreferences::resetSharedInstanceForTesting() {
    KOVAPreferences* old = nullptr;
    {
        std::lock_guard lock(g_instanceMutex);
        old = g_instance;
        g_instance = nullptr;
    }
    // Released outside the lock, so the flush run by the destructor does not hold g_instanceMutex.
    if (old) old->release();
}

bool KOVAPreferences::initWithFile(const std::string& filePath) {
    // All state is reset first, so the same object can be pointed at another file.
    filePath_ = filePath;
    initialised_ = true;
    firstRun_ = false;
    preferences_.clear();
    // With no path the store never touches the disk.
    if (filePath_.empty()) return true;

    std::error_code ec;
    const fs::path path(filePath_);
    // Errors creating the folder are ignored here; a failed write shows up later in flush.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    ns::plist::removeStaleTemporaries(path);  // left by a writer killed mid-save

    if (!fs::exists(path, ec)) {
        // A missing file marks the first run and is created at once, empty, by flush.
        firstRun_ = true;
        flush();
        return true;
    }
    try {
        Value v = ns::plist::readFile(path);
        // A readable file whose root is not a dictionary is handled like an unreadable one.
        if (!v.isDictionary()) throw ns::plist::Error(std::string("its root is ") + ns::plist::describe(v.type()));
        preferences_ = std::move(v.asDictionary());
    } catch (const ns::plist::Error& e) {
        const std::string aside = filePath_ + ".damaged";
        // Any earlier aside copy is removed so the rename has a free target; only the latest
        // damaged file is kept.
        fs::remove_all(aside, ec);
        fs::rename(path, aside, ec);
        if (ec)
            ns::Log("Preferences %s are unreadable (%s) and cannot be moved aside (%s); starting empty", filePath_,
                    e.what(), ec.message());
        else
            ns::Log("Preferences %s are unreadable (%s); moved to %s, starting empty", filePath_, e.what(), aside);
        // Writes the now-empty store so the path holds a valid file for the next load.
        flush();
    }
    return true;
}

KOVAPreferences::~KOVAPreferences() {
    // Only stores set up through initWithFile write on destruction.
    if (initialised_) flush();
}

std::string KOVAPreferences::description() const {
    std::lock_guard lock(preferencesLock_);
    return ns::format("<%@ = %@ | file = %@ | %d keys>", className(), addressString(), filePath_,
                      static_cast<int>(preferences_.size()));
}

// ---- File ----------------------------------------------------------------

bool KOVAPreferences::flush() {
    // flushLock_ is held for the whole write, so flushes finish in the order they took their
    // snapshots. preferencesLock_ is held only for the copy, so readers and writers never wait on
    // the disk.
    std::lock_guard flushing(flushLock_);
    ns::plist::Dictionary snapshot;
    {
        std::lock_guard lock(preferencesLock_);
        snapshot = preferences_;
    }
    // Without a path nothing is written, and the failure is reported on every flush.
    if (filePath_.empty()) {
        ns::home::reportSaveFailure("preferences", "no Documents directory");
        return false;
    }
    try {
        ns::plist::writeFile(filePath_, Value(std::move(snapshot)), ns::plist::Format::Xml);
        return true;
    } catch (const std::exception& e) {
        ns::home::reportSaveFailure("preferences", e.what());
        return false;
    }
}

// ---- Untyped access ------------------------------------------------------

Value KOVAPreferences::getPreference(std::string_view key) const {
    std::lock_guard lock(preferencesLock_);
    auto it = preferences_.find(key);
    // Returns a copy, so the value stays valid after the lock is released and later changes do not
    // reach it.
    return it == preferences_.end() ? Value() : it->second;
}

Value KOVAPreferences::getPreference(std::string_view key, const Value& defaultValue) const {
    std::lock_guard lock(preferencesLock_);
    auto it = preferences_.find(key);
    return it == preferences_.end() ? defaultValue : it->second;
}

void KOVAPreferences::setValue(const Value& value, std::string_view key) {
    // Null stands for removal rather than for a stored value.
    if (value.isNull()) {
        removePreference(key);
        return;
    }
    // Checked before locking, so a refused value throws with the store untouched.
    checkStorable(value, false);
    std::lock_guard lock(preferencesLock_);
    preferences_.insert_or_assign(std::string(key), value);
}

void KOVAPreferences::removePreference(std::string_view key) {
    std::lock_guard lock(preferencesLock_);
    auto it = preferences_.find(key);
    // An absent key is left as it is, with no error.
    if (it != preferences_.end()) preferences_.erase(it);
}

// ---- Typed access --------------------------------------------------------

template <class T> std::optional<T> KOVAPreferences::typed(std::string_view key) const {
    // An absent key reads as Null, which convert turns into nullopt, the same as a value of a kind
    // it cannot convert.
    return convert<T>(getPreference(key));
}

// Each use defines three methods: a getter that falls back to Type{} (0 or false), a getter with
// the caller's default, and a setter that stores a Value of that type.
#define KOVA_TYPED_PREFERENCE(Type, Get, Set)                                                  \
    Type KOVAPreferences::Get(std::string_view key) const { return typed<Type>(key).value_or(Type{}); } \
    Type KOVAPreferences::Get(std::string_view key, Type defaultValue) const {                 \
        return typed<Type>(key).value_or(defaultValue);                                         \
    }                                                                                           \
    void KOVAPreferences::Set(Type value, std::string_view key) { setValue(Value(value), key); }

KOVA_TYPED_PREFERENCE(bool, getBoolPreference, setBoolValue)
KOVA_TYPED_PREFERENCE(std::int16_t, getShortPreference, setShortValue)
KOVA_TYPED_PREFERENCE(std::uint16_t, getUnsignedShortPreference, setUnsignedShortValue)
KOVA_TYPED_PREFERENCE(std::int32_t, getIntPreference, setIntValue)
KOVA_TYPED_PREFERENCE(std::uint32_t, getUnsignedIntPreference, setUnsignedIntValue)
KOVA_TYPED_PREFERENCE(std::int32_t, getIntegerPreference, setIntegerValue)
KOVA_TYPED_PREFERENCE(std::uint32_t, getUnsignedIntegerPreference, setUnsignedIntegerValue)
KOVA_TYPED_PREFERENCE(std::int32_t, getLongPreference, setLongValue)
KOVA_TYPED_PREFERENCE(std::uint32_t, getUnsignedLongPreference, setUnsignedLongValue)
KOVA_TYPED_PREFERENCE(std::int64_t, getLongLongPreference, setLongLongValue)
KOVA_TYPED_PREFERENCE(std::uint64_t, getUnsignedLongLongPreference, setUnsignedLongLongValue)
KOVA_TYPED_PREFERENCE(float, getFloatPreference, setFloatValue)
KOVA_TYPED_PREFERENCE(double, getDoublePreference, setDoubleValue)

#undef KOVA_TYPED_PREFERENCE

std::optional<std::string> KOVAPreferences::getStringPreference(std::string_view key) const {
    const Value v = getPreference(key);
    if (v.isString()) return v.asString();
    // Booleans read as "1" or "0", integers as decimal, and reals as their shortest text, so 2.5
    // gives "2.5".
    if (v.isBool()) return std::string(v.asBool() ? "1" : "0");
    if (v.isInteger()) return std::to_string(v.asInteger());
    if (v.isReal()) return realText(v.asReal());
    return std::nullopt;
}

std::string KOVAPreferences::getStringPreference(std::string_view key, const std::string& defaultValue) const {
    return getStringPreference(key).value_or(defaultValue);
}

void KOVAPreferences::setStringValue(std::optional<std::string> value, std::string_view key) {
    // An empty optional removes the key, while an empty string is stored as a value.
    if (!value) {
        removePreference(key);
        return;
    }
    setValue(Value(std::move(*value)), key);
}
