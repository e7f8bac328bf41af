/*
 * Keeps a dictionary of property-list values behind one mutex, loads it once in the constructor
 * and writes it through to its file after each change. setObject encodes the new contents before
 * adopting them, so a value that cannot be encoded throws and leaves the store unchanged;
 * removeObject and synchronize encode again through writeLocked. saveLocked is the only function
 * that writes the file and clears dirty_, and an empty file_ marks a store that lives in memory
 * only. Each typed getter converts the copy returned by objectForKey, so it holds the lock only
 * during that lookup.
 */
#include "platform/bundle/UserDefaults.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/bundle/Home.h"
#include "platform/foundation/Log.h"
#include "platform/plist/AtomicFile.h"
#include "platform/plist/PropertyList.h"

namespace ns {

namespace fs = std::filesystem;

std::string UserDefaults::standardFilePath() {
    const fs::path dir = fs::path(home::applicationSupportPath()) / "Preferences";
    std::error_code ec;
    // The error is ignored: if the folder is still missing, the first save fails and is reported
    // then.
    fs::create_directories(dir, ec);
    return (dir / "com.tarnel.Velmora.plist").string();
}

UserDefaults& UserDefaults::standard() {
    // A function-local static, built once even when several threads call this first; if the home
    // cannot be made, the store gets an empty path and stays in memory.
    static UserDefaults instance([] {
        try {
            return standardFilePath();
        } catch (const std::exception& e) {
            // No home to keep them in: the defaults live in memory this run.
            home::reportSaveFailure("user defaults", e.what());
            return std::string();
        }
    }());
    return instance;
}

// load runs before the object is shared, so it touches values_ without the mutex.
UserDefaults::UserDefaults(std::string file) : file_(std::move(file)) { load(); }

void UserDefaults::load() {
    if (file_.empty()) return;
    std::error_code ec;
    plist::removeStaleTemporaries(file_);  // left by a writer killed mid-save
    // A missing file is not damage: the store starts empty and nothing is logged.
    if (!fs::exists(file_, ec)) return;
    try {
        plist::Value v = plist::readFile(file_);
        // A root that is not a dictionary is handled like a parse error.
        if (!v.isDictionary()) throw plist::Error(std::string("the root is ") + plist::describe(v.type()));
        values_ = std::move(v.asDictionary());
    } catch (const plist::Error& e) {
        Log("User defaults %s are damaged (%s); starting empty", file_, e.what());
        // The file is moved aside so the next save cannot overwrite what it held; a failed rename
        // is ignored through ec.
        fs::rename(file_, file_ + ".damaged", ec);
    }
}

plist::Value UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // A copy is returned, so the caller holds nothing inside values_ once the lock is released.
    return it == values_.end() ? plist::Value() : it->second;
}

namespace {
// A null is allowed only at the top level, where setObject treats it as removal; items of arrays
// and dictionaries are checked recursively with nested set.
void checkStorable(const plist::Value& v, bool nested = false) {
    if (nested && v.isNull()) throw plist::Error("cannot store null inside a user-defaults value");
    if (v.isObject()) throw plist::Error("cannot store an object in the user defaults");
    if (v.isUid()) throw plist::Error("cannot store an archive reference in the user defaults");
    if (v.isArray())
        for (const auto& item : v.asArray()) checkStorable(item, true);
    if (v.isDictionary())
        for (const auto& [k, item] : v.asDictionary()) checkStorable(item, true);
}
}  // namespace

void UserDefaults::setObject(const plist::Value& value, std::string_view key) {
    if (value.isNull()) {
        removeObject(key);
        return;
    }
    // Checked before locking; a refused value throws before the store is touched.
    checkStorable(value);
    std::lock_guard lock(mutex_);
    // The new contents are encoded before they are taken: a value the file
    // cannot hold (a NUL inside a text or key, a date out of range) is refused
    // here, rather than kept in memory where it would make every later save
    // fail and so lose all later changes.
    plist::Value next(values_);
    next.asDictionary().insert_or_assign(std::string(key), value);
    // This throws plist::Error for contents the file format cannot hold, before values_ changes.
    const std::vector<std::uint8_t> bytes = plist::write(next, plist::Format::Xml);
    values_ = std::move(next.asDictionary());
    dirty_ = true;
    // The bytes already encoded are saved directly, so the dictionary is not encoded twice; a
    // failed write is reported and leaves dirty_ true for synchronize.
    saveLocked(bytes);
}

void UserDefaults::removeObject(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // Removing an absent key writes nothing.
    if (it == values_.end()) return;
    values_.erase(it);
    dirty_ = true;
    writeLocked();
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    // A clean store returns true without touching the file; a dirty in-memory store returns false
    // because saveLocked refuses an empty path.
    return !dirty_ || writeLocked();
}

bool UserDefaults::writeLocked() {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = plist::write(plist::Value(values_), plist::Format::Xml);
    } catch (const plist::Error& e) {
        // An encoding failure is only logged; it is not reported as a save failure.
        Log("Cannot save user defaults: %s", e.what());
        return false;
    }
    return saveLocked(bytes);
}

bool UserDefaults::saveLocked(std::span<const std::uint8_t> bytes) {
    if (file_.empty()) return false;  // no home: reported when the store was made
    try {
        plist::writeFileAtomically(file_, bytes);
        // dirty_ is cleared only after the atomic write has completed.
        dirty_ = false;
        return true;
    } catch (const std::exception& e) {
        // Only the first failure of this store in a run is logged by reportSaveFailure.
        home::reportSaveFailure("user defaults", e.what());
        return false;
    }
}

namespace {

// Reads a number from the start of a string the way the platform's string
// conversions do: leading blanks, then a decimal number; 0 when none.
double leadingNumber(const std::string& s) {
    const char* p = s.c_str();
    char* end = nullptr;
    const double d = std::strtod(p, &end);
    // When end equals p, strtod converted nothing: "12abc" gives 12, "abc" gives 0.
    return end == p ? 0.0 : d;
}

}  // namespace

bool UserDefaults::boolForKey(std::string_view key) const {
    const plist::Value v = objectForKey(key);
    if (v.isNumber()) return v.toDouble() != 0;
    if (v.isString()) {
        std::string_view s = v.asString();
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        if (s.empty()) return false;
        const char c = s.front();
        // Only the first character is tested: "yes" and "Tomato" are true, while "NO" and "false"
        // fall through to leadingNumber and give 0; "-1" is true.
        if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
        return leadingNumber(std::string(s)) != 0;
    }
    return false;
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    const plist::Value v = objectForKey(key);
    try {
        if (v.isNumber()) return v.toInteger();
        // A string is read as a double and converted like a stored number; any conversion that
        // throws plist::Error gives 0.
        if (v.isString()) return plist::Value(leadingNumber(v.asString())).toInteger();
    } catch (const plist::Error&) {
    }
    return 0;
}

double UserDefaults::doubleForKey(std::string_view key) const {
    const plist::Value v = objectForKey(key);
    if (v.isNumber()) return v.toDouble();
    if (v.isString()) return leadingNumber(v.asString());
    return 0;
}

std::string UserDefaults::stringForKey(std::string_view key) const {
    const plist::Value v = objectForKey(key);
    if (v.isString()) return v.asString();
    // Only integers are turned into text; a real number gives an empty string.
    if (v.isInteger()) return std::to_string(v.asInteger());
    return {};
}

plist::Array UserDefaults::arrayForKey(std::string_view key) const {
    const plist::Value v = objectForKey(key);
    return v.isArray() ? v.asArray() : plist::Array{};
}

plist::Dictionary UserDefaults::dictionaryForKey(std::string_view key) const {
    const plist::Value v = objectForKey(key);
    return v.isDictionary() ? v.asDictionary() : plist::Dictionary{};
}

plist::Data UserDefaults::dataForKey(std::string_view key) const {
    const plist::Value v = objectForKey(key);
    return v.isData() ? v.asData() : plist::Data{};
}

}  // namespace ns
