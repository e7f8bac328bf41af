// KOVAPreferences: the process-wide typed key/value store of user settings
// and one-time flags, kept in "preferences.plist" in the Documents directory.
//
//   KOVAPreferences* prefs = KOVAPreferences::instance();
//   bool sound = prefs->getBoolPreference("SoundOn", true);
//   prefs->setBoolValue(false, "SoundOn");        // memory only
//   prefs->flush();                                // the file, atomically
//
// Values are property-list values (ns::plist::Value). Setters store numbers
// as numbers of their type (a bool as a boolean); nothing reaches the file
// until flush(), which also runs when a store is destroyed.
//
// Typed getters read whatever is stored: booleans, integers and reals
// convert among themselves (integers narrow by wrapping, as the platform's
// number objects do; reals saturate), and strings are read as numbers from
// their leading text (" 12abc" is 12, "3.9" read as an int is 3, "YES" and
// "true" are true). A value that is neither a number nor a string counts as
// absent: the plain getter gives zero, the getter with a default the default.
//
// A file that cannot be read as a dictionary is logged and moved aside to
// "preferences.plist.damaged"; the store then starts empty and works as
// usual, so nothing it held is overwritten and settings can be saved again.
//
// Any thread may call the store: each get, set and remove is atomic. flush()
// takes a snapshot under the lock and writes it outside the lock; flushes
// are serialised, so the file never goes back to an older snapshot.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/plist/Value.h"

class KOVAPreferences : public ns::Object {
public:
    static constexpr const char* FILE_NAME = "preferences.plist";

    // The shared store (+0), created on first use from "preferences.plist"
    // in documentsPath(); it lives for the process. Safe from any thread.
    static KOVAPreferences* instance();

    // The user's Documents directory, created when missing. Also the home of
    // the resume file and of the pending-score queue. Throws
    // ns::Exception("HomeUnavailable") when it cannot be created (the store
    // itself then works in memory and says so when it flushes).
    static std::string documentsPath();

    // Use instance(). A store made by hand and sent init() logs a warning,
    // goes away and hands back the shared store, retained (+1).
    KOVAPreferences() = default;
    KOVAPreferences* init();

    // Sets this object up as a store on `filePath` (created empty when
    // missing, its folder too). instance() uses it; tests use it through
    // preferencesWithFile(). Always succeeds: a store that cannot read or
    // write its file still works in memory.
    bool initWithFile(const std::string& filePath);

    // Test support. An independent store on `filePath` (autoreleased),
    // as a second process would see the file.
    static KOVAPreferences* preferencesWithFile(const std::string& filePath);
    // Drops the shared store (it flushes as it goes); the next instance()
    // reads the file again, as a restart would.
    static void resetSharedInstanceForTesting();

    // YES when the file did not exist when the store was created.
    bool isFirstRun() const { return firstRun_; }
    const std::string& filePath() const { return filePath_; }

    // Writes the whole store to the file atomically. A failure is logged and
    // leaves the previous file whole; the result says whether it worked.
    bool flush();

    // The stored value, or Null when the key is absent.
    ns::plist::Value getPreference(std::string_view key) const;
    // The stored value, or `defaultValue` when the key is absent.
    ns::plist::Value getPreference(std::string_view key, const ns::plist::Value& defaultValue) const;
    // Stores a copy; Null removes the key. Values a property list cannot
    // hold (objects, archive references, nulls inside containers) are
    // refused with ns::plist::Error and leave the store unchanged.
    void setValue(const ns::plist::Value& value, std::string_view key);
    void removePreference(std::string_view key);

    bool getBoolPreference(std::string_view key) const;
    bool getBoolPreference(std::string_view key, bool defaultValue) const;
    void setBoolValue(bool value, std::string_view key);

    std::int16_t getShortPreference(std::string_view key) const;
    std::int16_t getShortPreference(std::string_view key, std::int16_t defaultValue) const;
    void setShortValue(std::int16_t value, std::string_view key);

    std::uint16_t getUnsignedShortPreference(std::string_view key) const;
    std::uint16_t getUnsignedShortPreference(std::string_view key, std::uint16_t defaultValue) const;
    void setUnsignedShortValue(std::uint16_t value, std::string_view key);

    std::int32_t getIntPreference(std::string_view key) const;
    std::int32_t getIntPreference(std::string_view key, std::int32_t defaultValue) const;
    void setIntValue(std::int32_t value, std::string_view key);

    std::uint32_t getUnsignedIntPreference(std::string_view key) const;
    std::uint32_t getUnsignedIntPreference(std::string_view key, std::uint32_t defaultValue) const;
    void setUnsignedIntValue(std::uint32_t value, std::string_view key);

    // The platform's integer types of the stored file's format: 32 bits.
    std::int32_t getIntegerPreference(std::string_view key) const;
    std::int32_t getIntegerPreference(std::string_view key, std::int32_t defaultValue) const;
    void setIntegerValue(std::int32_t value, std::string_view key);

    std::uint32_t getUnsignedIntegerPreference(std::string_view key) const;
    std::uint32_t getUnsignedIntegerPreference(std::string_view key, std::uint32_t defaultValue) const;
    void setUnsignedIntegerValue(std::uint32_t value, std::string_view key);

    std::int32_t getLongPreference(std::string_view key) const;
    std::int32_t getLongPreference(std::string_view key, std::int32_t defaultValue) const;
    void setLongValue(std::int32_t value, std::string_view key);

    std::uint32_t getUnsignedLongPreference(std::string_view key) const;
    std::uint32_t getUnsignedLongPreference(std::string_view key, std::uint32_t defaultValue) const;
    void setUnsignedLongValue(std::uint32_t value, std::string_view key);

    std::int64_t getLongLongPreference(std::string_view key) const;
    std::int64_t getLongLongPreference(std::string_view key, std::int64_t defaultValue) const;
    void setLongLongValue(std::int64_t value, std::string_view key);

    std::uint64_t getUnsignedLongLongPreference(std::string_view key) const;
    std::uint64_t getUnsignedLongLongPreference(std::string_view key, std::uint64_t defaultValue) const;
    void setUnsignedLongLongValue(std::uint64_t value, std::string_view key);

    float getFloatPreference(std::string_view key) const;
    float getFloatPreference(std::string_view key, float defaultValue) const;
    void setFloatValue(float value, std::string_view key);

    double getDoublePreference(std::string_view key) const;
    double getDoublePreference(std::string_view key, double defaultValue) const;
    void setDoubleValue(double value, std::string_view key);

    // A stored number reads as its decimal text. Absent (or not a string or
    // number): nullopt, or the default.
    std::optional<std::string> getStringPreference(std::string_view key) const;
    std::string getStringPreference(std::string_view key, const std::string& defaultValue) const;
    // nullopt removes the key.
    void setStringValue(std::optional<std::string> value, std::string_view key);

    std::string description() const override;

protected:
    ~KOVAPreferences() override;

private:
    template <class T> std::optional<T> typed(std::string_view key) const;

    std::string filePath_;
    bool firstRun_ = false;
    bool initialised_ = false;
    mutable std::mutex preferencesLock_;  // guards preferences_
    std::mutex flushLock_;                // one flush at a time, in order
    ns::plist::Dictionary preferences_;
};
