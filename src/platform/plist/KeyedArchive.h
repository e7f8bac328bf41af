// Keyed archives in the platform's keyed-archiver layout.
//
// An archive is a property list (binary by default) of the form
//   { "$archiver": "NSKeyedArchiver", "$version": 100000,
//     "$top": { "root": UID }, "$objects": [ "$null", ... ] }
// where every object is stored once in "$objects" and referred to by UID.
// Strings, numbers and booleans are plain values there; dictionaries,
// arrays, data and dates are records whose "$class" refers to a class record
// { "$classname": ..., "$classes": [...] }:
//   NSDictionary / NSMutableDictionary   "NS.keys", "NS.objects" (UIDs)
//   NSArray / NSMutableArray             "NS.objects" (UIDs)
//   NSData / NSMutableData               "NS.data" (plain data is also read)
//   NSDate                               "NS.time" (seconds since 2001)
//   NSString / NSMutableString           plain string ("NS.string" is also read)
//
// The project's own classes take part through ns::Coding: encodeWithCoder
// writes their fields, and a class registered by name is rebuilt with
// initWithCoder. Decoded values come back as ns::plist::Value trees whose
// custom objects are Value::Object entries.
//
//   auto bytes = ns::KeyedArchiver::archivedData(plist::Array{score1, score2});
//   plist::Value queue = ns::KeyedUnarchiver::unarchiveObject(bytes);
//
// Decoding refuses anything malformed with ns::ArchiveError: a UID outside
// "$objects", a cycle, a wrong kind of value, an unknown class, truncated
// input, excessive nesting. It never crashes and never recurses without
// bound.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/plist/PropertyList.h"
#include "platform/plist/Value.h"

namespace ns {

class ArchiveError : public plist::Error {
public:
    using plist::Error::Error;
};

class KeyedArchiver;
class KeyedUnarchiver;

// Implemented by ns::Object subclasses that can be archived.
class Coding {
public:
    virtual ~Coding() = default;
    // The class name stored in the archive ("Score"); must be registered with
    // registerArchivableClass for decoding.
    virtual std::string archiveClassName() const = 0;
    // The "$classes" chain, most derived first; by default
    // { archiveClassName(), "NSObject" }.
    virtual std::vector<std::string> archiveClassChain() const;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
    // Reads the fields back; false (or an ArchiveError) refuses the record.
    virtual bool initWithCoder(KeyedUnarchiver& coder) = 0;
};

// Makes an owned (+1), not yet initialised object of an archivable class.
using CodingFactory = std::function<ns::Object*()>;

// Registers a class for decoding under its archive name. T derives from
// ns::Object and ns::Coding and is default-constructible:
//   ns::registerArchivableClass<Score>("Score");
void registerArchivableClassFactory(const std::string& name, CodingFactory factory);
template <class T> void registerArchivableClass(const std::string& name) {
    registerArchivableClassFactory(name, [] { return static_cast<ns::Object*>(new T()); });
}
bool isArchivableClassRegistered(const std::string& name);

class KeyedArchiver {
public:
    // The archive of `root` (any value: plain values, arrays, dictionaries,
    // archivable objects) as property-list bytes.
    static std::vector<std::uint8_t> archivedData(const plist::Value& root,
                                                  plist::Format format = plist::Format::Binary);
    // The archive as a property-list value (before serialisation).
    static plist::Value archive(const plist::Value& root);
    // Writes the archive to a file atomically; throws plist::Error on failure.
    static void archiveRootObject(const plist::Value& root, const std::filesystem::path& path,
                                  plist::Format format = plist::Format::Binary);

    // For encodeWithCoder: each call stores one field of the current object.
    void encodeObject(const plist::Value& value, const std::string& key);
    void encodeBool(bool value, const std::string& key);
    void encodeInt(std::int64_t value, const std::string& key);
    void encodeDouble(double value, const std::string& key);

private:
    KeyedArchiver();
    plist::Uid add(const plist::Value& value, int depth);
    plist::Uid classRef(const std::string& name, const std::vector<std::string>& chain);
    plist::Uid addRecord(plist::Dictionary record, int depth);

    plist::Array objects_;
    std::map<std::string, std::uint64_t> strings_;
    std::map<std::string, std::uint64_t> classes_;
    std::unordered_map<const ns::Object*, std::uint64_t> done_;
    std::vector<const ns::Object*> inProgress_;
    plist::Dictionary* current_ = nullptr;  // the record being filled by encodeWithCoder
    int depth_ = 0;
};

class KeyedUnarchiver {
public:
    // Decodes the "root" object of an archive.
    static plist::Value unarchiveObject(std::span<const std::uint8_t> bytes);
    // Decodes an archive already read as a property list.
    static plist::Value decodeArchive(const plist::Value& archive);
    static plist::Value unarchiveObjectWithFile(const std::filesystem::path& path);

    // For initWithCoder: the fields of the current object. A missing key
    // reads as null / false / 0; a field of the wrong kind throws.
    bool containsValue(const std::string& key) const;
    plist::Value decodeObject(const std::string& key);
    bool decodeBool(const std::string& key);
    std::int64_t decodeInt(const std::string& key);
    // decodeInt narrowed to 32 bits; out of range throws.
    std::int32_t decodeInt32(const std::string& key);
    double decodeDouble(const std::string& key);

private:
    explicit KeyedUnarchiver(const plist::Array& objects);
    plist::Value decodeRef(const plist::Value& ref, const char* where, int depth);
    plist::Value decodeIndex(std::uint64_t index, int depth);
    plist::Value decodeRecord(std::uint64_t index, const plist::Dictionary& record, int depth);
    const plist::Value* field(const std::string& key) const;
    void countBytes(std::size_t n);

    const plist::Array& objects_;
    std::vector<std::uint8_t> state_;  // per object: 0 new, 1 being decoded
    std::unordered_map<std::uint64_t, plist::Value> objectsDone_;  // decoded archivable objects
    std::size_t nodes_ = 0;
    std::size_t bytes_ = 0;
    const plist::Dictionary* current_ = nullptr;  // the record read by initWithCoder
    int depth_ = 0;
};

}  // namespace ns
