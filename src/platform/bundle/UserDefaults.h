// ns::UserDefaults: the user-defaults store, one property-list dictionary in
// a file.
//
// The standard store lives in
//   "<home>/Application Support/Preferences/com.tarnel.Velmora.plist"
// and is read at first use. Every change is written through at once
// (atomically); synchronize() writes again when an earlier write failed.
// A damaged file is logged, moved aside to "<file>.damaged" and the store
// starts empty, so nothing it held is overwritten. A write that fails (or a
// home that cannot be made) keeps the values in memory and is reported as a
// save failure (Home.h).
//
// Any thread may call it; each call is atomic.
//
//   auto& defaults = ns::UserDefaults::standard();
//   defaults.setObject(plist::Array{...}, "ArchivedScores");
//   plist::Array scores = defaults.arrayForKey("ArchivedScores");
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "platform/plist/Value.h"

namespace ns {

class UserDefaults {
public:
    static UserDefaults& standard();
    static std::string standardFilePath();

    // A store kept in `file` (read now when it exists).
    explicit UserDefaults(std::string file);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Null when absent.
    plist::Value objectForKey(std::string_view key) const;
    // Stores a copy; a null value removes the key. Objects cannot be stored
    // (archive them to data first), nor what a property-list file cannot
    // hold (a NUL inside a text or key, a date out of range): they throw
    // plist::Error and the store is left as it was.
    void setObject(const plist::Value& value, std::string_view key);
    void removeObject(std::string_view key);

    // Typed reads. Absent keys and values that do not convert give false, 0,
    // 0.0, "" or an empty container. Numbers convert among themselves, and
    // strings are read as numbers ("YES"/"true"/a non-zero number are true).
    bool boolForKey(std::string_view key) const;
    std::int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    std::string stringForKey(std::string_view key) const;
    plist::Array arrayForKey(std::string_view key) const;
    plist::Dictionary dictionaryForKey(std::string_view key) const;
    plist::Data dataForKey(std::string_view key) const;

    void setBool(bool value, std::string_view key) { setObject(value, key); }
    void setInteger(std::int64_t value, std::string_view key) { setObject(value, key); }
    void setDouble(double value, std::string_view key) { setObject(value, key); }
    void setString(std::string value, std::string_view key) { setObject(std::move(value), key); }

    // Writes unsaved changes; true when the file holds every change.
    bool synchronize();

    const std::string& filePath() const { return file_; }

private:
    void load();
    // Encodes the store and saves it; false (logged) when either fails.
    bool writeLocked();
    // Saves encoded contents; false (logged) when the write fails.
    bool saveLocked(std::span<const std::uint8_t> bytes);

    std::string file_;
    mutable std::mutex mutex_;
    plist::Dictionary values_;
    bool dirty_ = false;
};

}  // namespace ns
