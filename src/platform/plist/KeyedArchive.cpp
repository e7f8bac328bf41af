/*
 * Encodes plist::Value trees into keyed-archive dictionaries and decodes them back.
 * KeyedArchiver::add walks a value depth first, appends each object to the flat objects_ list and
 * returns its index as a Uid; strings, class records and archivable objects are shared by index. A
 * Coding object fills its record through the encode calls while current_ points at it.
 * KeyedUnarchiver checks the archive header, then decodeIndex and decodeRecord resolve Uids
 * recursively under depth, node, byte and cycle guards, and rebuild registered classes through the
 * name-to-factory registry. Both classes save current_ and depth_ before each nested object and
 * restore them afterwards, so field calls land in the innermost record.
 */
#include "platform/plist/KeyedArchive.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "platform/foundation/Ref.h"
#include "platform/plist/AtomicFile.h"

namespace ns {

using plist::Array;
using plist::Dictionary;
using plist::Type;
using plist::Uid;
using plist::Value;

namespace {

// Written into every archive; decodeArchive refuses an archive whose "$archiver" or "$version"
// differs from these.
constexpr const char* kArchiver = "NSKeyedArchiver";
constexpr std::int64_t kVersion = 100000;
// Decoded values of one archive, counting every copy of a shared one.
constexpr std::size_t kMaxDecodedNodes = 250'000;
// Data and text of one archive, counting every copy of a shared one.
constexpr std::size_t kMaxDecodedBytes = 64u * 1024 * 1024;

// The lock and the registry are function-local statics, so they are built on first use and
// registration from other static initialisers does not depend on translation-unit order.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, CodingFactory>& registry() {
    static std::map<std::string, CodingFactory> r;
    return r;
}

// Returns a copy of the factory so the lock is released before the factory runs; an empty function
// means the name is unregistered, which callers test by converting it to bool.
CodingFactory factoryFor(const std::string& name) {
    std::lock_guard lock(registryMutex());
    auto it = registry().find(name);
    return it == registry().end() ? CodingFactory{} : it->second;
}

[[noreturn]] void bad(const std::string& why) { throw ArchiveError("bad keyed archive: " + why); }

}  // namespace

std::vector<std::string> Coding::archiveClassChain() const { return {archiveClassName(), "NSObject"}; }

// Registering a name again replaces its earlier factory.
void registerArchivableClassFactory(const std::string& name, CodingFactory factory) {
    std::lock_guard lock(registryMutex());
    registry()[name] = std::move(factory);
}

bool isArchivableClassRegistered(const std::string& name) { return static_cast<bool>(factoryFor(name)); }

// ---------------------------------------------------------------------------
// Encoding

KeyedArchiver::KeyedArchiver() { objects_.push_back(Value("$null")); }

// A fresh archiver per call keeps the sharing tables empty at the start. For example, archiving
// the string "a" gives "$objects" ["$null", "a"] and a "$top" root of Uid 1.
Value KeyedArchiver::archive(const Value& root) {
    KeyedArchiver archiver;
    const Uid top = archiver.add(root, 0);
    return Dictionary{
        {"$archiver", kArchiver},
        {"$version", kVersion},
        {"$top", Dictionary{{"root", top}}},
        {"$objects", std::move(archiver.objects_)},
    };
}

std::vector<std::uint8_t> KeyedArchiver::archivedData(const Value& root, plist::Format format) {
    return plist::write(archive(root), format);
}

void KeyedArchiver::archiveRootObject(const Value& root, const std::filesystem::path& path, plist::Format format) {
    plist::writeFileAtomically(path, archivedData(root, format));
}

// Class records are shared by name, and the first chain given for a name is the one stored. Two
// arrays therefore point at one NSArray class record.
Uid KeyedArchiver::classRef(const std::string& name, const std::vector<std::string>& chain) {
    auto it = classes_.find(name);
    if (it != classes_.end()) return Uid{it->second};
    Array classes(chain.begin(), chain.end());
    objects_.push_back(Dictionary{{"$classname", name}, {"$classes", std::move(classes)}});
    const auto index = objects_.size() - 1;
    classes_[name] = index;
    return Uid{index};
}

// Appends the finished record and returns its index. Its children and its class record were added
// before it, so they sit at lower indexes.
Uid KeyedArchiver::addRecord(Dictionary record, int depth) {
    objects_.push_back(std::move(record));
    return Uid{objects_.size() - 1};
}

// Index 0 always holds "$null", so a null value needs no slot of its own. A raw Uid is refused
// because it could not be told apart from a reference.
Uid KeyedArchiver::add(const Value& value, int depth) {
    if (depth > plist::kMaxDepth) throw ArchiveError("cannot archive: values nested too deeply");
    switch (value.type()) {
    case Type::Null: return Uid{0};
    case Type::Uid: throw ArchiveError("cannot archive a raw archive reference");
    // Equal strings share one index, so a key repeated across many dictionaries is stored once.
    case Type::String: {
        auto it = strings_.find(value.asString());
        if (it != strings_.end()) return Uid{it->second};
        objects_.push_back(value);
        strings_[value.asString()] = objects_.size() - 1;
        return Uid{objects_.size() - 1};
    }
    // Booleans and numbers are not shared: each occurrence takes its own slot.
    case Type::Boolean:
    case Type::Integer:
    case Type::Real: objects_.push_back(value); return Uid{objects_.size() - 1};
    case Type::Data:
        return addRecord(Dictionary{{"$class", classRef("NSData", {"NSData", "NSObject"})}, {"NS.data", value}}, depth);
    case Type::Date:
        return addRecord(Dictionary{{"$class", classRef("NSDate", {"NSDate", "NSObject"})},
                                    {"NS.time", value.asDate().sinceReferenceDate}},
                         depth);
    // Elements are added first, one level deeper, and the record then lists their indexes under
    // "NS.objects".
    case Type::Array: {
        Array refs;
        refs.reserve(value.size());
        for (const Value& item : value.asArray()) refs.push_back(add(item, depth + 1));
        return addRecord(Dictionary{{"$class", classRef("NSArray", {"NSArray", "NSObject"})}, {"NS.objects", std::move(refs)}},
                         depth);
    }
    // Keys are archived as string objects, so they share indexes with equal string values.
    case Type::Dictionary: {
        Array keys, objects;
        for (const auto& [key, item] : value.asDictionary()) {
            keys.push_back(add(Value(key), depth + 1));
            objects.push_back(add(item, depth + 1));
        }
        return addRecord(Dictionary{{"$class", classRef("NSDictionary", {"NSDictionary", "NSObject"})},
                                    {"NS.keys", std::move(keys)},
                                    {"NS.objects", std::move(objects)}},
                         depth);
    }
    // done_ shares one instance that is reached twice. inProgress_ holds the objects whose
    // encodeWithCoder is still running; reaching one of them again is a cycle that would otherwise
    // recurse without end.
    case Type::Object: {
        const ns::Object* object = value.asObject();
        const auto* coding = dynamic_cast<const Coding*>(object);
        if (!coding) throw ArchiveError("cannot archive an object of class " + object->className());
        if (auto it = done_.find(object); it != done_.end()) return Uid{it->second};
        if (std::find(inProgress_.begin(), inProgress_.end(), object) != inProgress_.end())
            throw ArchiveError("cannot archive: " + coding->archiveClassName() + " refers back to itself");
        inProgress_.push_back(object);
        Dictionary record;
        // encode calls made from encodeWithCoder write into this local record. The outer record
        // and depth come back on both the normal path and the exception path, so a nested object
        // never leaves the parent's record pointing at a dead local.
        Dictionary* outer = std::exchange(current_, &record);
        const int outerDepth = std::exchange(depth_, depth);
        try {
            coding->encodeWithCoder(*this);
        } catch (...) {
            current_ = outer;
            depth_ = outerDepth;
            inProgress_.pop_back();
            throw;
        }
        current_ = outer;
        depth_ = outerDepth;
        inProgress_.pop_back();
        // "$class" is set after encoding. checkKey refuses '$' keys, so no field can take this
        // name.
        record["$class"] = classRef(coding->archiveClassName(), coding->archiveClassChain());
        const Uid uid = addRecord(std::move(record), depth);
        done_[object] = uid.value;
        return uid;
    }
    }
    // Reached only when the type matches none of the cases above.
    throw ArchiveError("cannot archive an unknown value kind");
}

namespace {
// The archive reserves names beginning with '$' ("$class" and the others), so such keys and the
// empty key are refused.
void checkKey(const std::string& key) {
    if (key.empty() || key[0] == '$') throw ArchiveError("invalid archive key \"" + key + "\"");
}
}  // namespace

// The record pointer is taken before add, which redirects current_ while a nested Coding object
// encodes.
void KeyedArchiver::encodeObject(const Value& value, const std::string& key) {
    if (!current_) throw ArchiveError("encodeObject called outside encodeWithCoder");
    checkKey(key);
    Dictionary* record = current_;
    const Uid uid = add(value, depth_ + 1);
    (*record)[key] = uid;
}

// Booleans, integers and doubles are stored inline in the record, not as separate "$objects"
// entries.
void KeyedArchiver::encodeBool(bool value, const std::string& key) {
    if (!current_) throw ArchiveError("encodeBool called outside encodeWithCoder");
    checkKey(key);
    (*current_)[key] = value;
}

void KeyedArchiver::encodeInt(std::int64_t value, const std::string& key) {
    if (!current_) throw ArchiveError("encodeInt called outside encodeWithCoder");
    checkKey(key);
    (*current_)[key] = value;
}

void KeyedArchiver::encodeDouble(double value, const std::string& key) {
    if (!current_) throw ArchiveError("encodeDouble called outside encodeWithCoder");
    checkKey(key);
    (*current_)[key] = value;
}

// ---------------------------------------------------------------------------
// Decoding

KeyedUnarchiver::KeyedUnarchiver(const Array& objects) : objects_(objects), state_(objects.size(), 0) {}

// ArchiveError derives from plist::Error, so it must be caught first and passed on unchanged; any
// other parse error gets the "not a keyed archive" prefix.
Value KeyedUnarchiver::unarchiveObject(std::span<const std::uint8_t> bytes) {
    Value archive;
    try {
        archive = plist::read(bytes);
    } catch (const ArchiveError&) {
        throw;
    } catch (const plist::Error& e) {
        throw ArchiveError(std::string("not a keyed archive: ") + e.what());
    }
    return decodeArchive(archive);
}

// Errors from readFileBytes propagate as they are; only decoding errors get the path prefix.
Value KeyedUnarchiver::unarchiveObjectWithFile(const std::filesystem::path& path) {
    const auto bytes = plist::readFileBytes(path);
    try {
        return unarchiveObject(bytes);
    } catch (const ArchiveError& e) {
        throw ArchiveError(path.string() + ": " + e.what());
    }
}

// Every header field is checked before any decoding. "$objects" must start with "$null" because
// index 0 decodes as null. The decoder refers into `archive` and lives only within this call.
Value KeyedUnarchiver::decodeArchive(const Value& archive) {
    if (!archive.isDictionary()) bad(std::string("the root is ") + plist::describe(archive.type()));
    const Value* archiver = archive.find("$archiver");
    if (!archiver || !archiver->isString() || archiver->asString() != kArchiver) bad("\"$archiver\" is not \"NSKeyedArchiver\"");
    const Value* version = archive.find("$version");
    if (!version || !version->isInteger() || version->asInteger() != kVersion) bad("\"$version\" is not 100000");
    const Value* objects = archive.find("$objects");
    if (!objects || !objects->isArray() || objects->asArray().empty()) bad("\"$objects\" is missing or empty");
    const Value& first = objects->asArray()[0];
    if (!first.isString() || first.asString() != "$null") bad("\"$objects\" does not start with \"$null\"");
    const Value* top = archive.find("$top");
    if (!top || !top->isDictionary()) bad("\"$top\" is missing");
    const Value* root = top->find("root");
    if (!root) bad("\"$top\" has no \"root\"");
    KeyedUnarchiver decoder(objects->asArray());
    return decoder.decodeRef(*root, "$top.root", 0);
}

// `where` names the field in error messages.
Value KeyedUnarchiver::decodeRef(const Value& ref, const char* where, int depth) {
    if (!ref.isUid())
        bad(std::string("expected an object reference in \"") + where + "\", found " + plist::describe(ref.type()));
    return decodeIndex(ref.asUid().value, depth);
}

// Index 0 is null and is tested before the range check. nodes_ counts every visit, repeated
// references to a shared object included, so a small archive that points at one large array many
// times still reaches kMaxDecodedNodes.
Value KeyedUnarchiver::decodeIndex(std::uint64_t index, int depth) {
    if (index == 0) return Value();
    if (index >= objects_.size())
        bad("reference " + std::to_string(index) + " outside the " + std::to_string(objects_.size()) + " objects");
    if (depth > plist::kMaxDepth) bad("objects nested too deeply");
    if (++nodes_ > kMaxDecodedNodes) bad("too many objects");
    // Only decoded archivable objects are cached, so they keep one identity; plain containers are
    // decoded again on each reference.
    if (auto it = objectsDone_.find(index); it != objectsDone_.end()) return it->second;
    // state_ is 1 while a record is being decoded, so reaching it again is a cycle. For example,
    // object 3 whose "NS.objects" holds Uid 3 is refused.
    if (state_[index] == 1) bad("reference cycle through object " + std::to_string(index));

    const Value& object = objects_[static_cast<std::size_t>(index)];
    switch (object.type()) {
    // A copy is returned for each reference, so its bytes are counted on every visit.
    case Type::String: countBytes(object.asString().size()); return object;
    case Type::Data: countBytes(object.asData().size()); return object;
    case Type::Boolean:
    case Type::Integer:
    case Type::Real:
    case Type::Date: return object;
    case Type::Dictionary: {
        state_[index] = 1;
        Value result = decodeRecord(index, object.asDictionary(), depth);
        state_[index] = 0;
        return result;
    }
    // Uids, arrays and any other kind are refused as "$objects" entries.
    default: bad("object " + std::to_string(index) + " is " + plist::describe(object.type()));
    }
}

// The class index must not be 0 or out of range. "$classes" may be absent, but if present it must
// be an array of strings. The built-in names are tested before the registry, so a factory
// registered under one of them is never used.
Value KeyedUnarchiver::decodeRecord(std::uint64_t index, const Dictionary& record, int depth) {
    const std::string at = "object " + std::to_string(index);
    auto it = record.find("$class");
    if (it == record.end()) bad(at + " has no \"$class\"");
    if (!it->second.isUid()) bad(at + ": \"$class\" is not a reference");
    const std::uint64_t classIndex = it->second.asUid().value;
    if (classIndex == 0 || classIndex >= objects_.size()) bad(at + ": class reference out of range");
    const Value& classRecord = objects_[static_cast<std::size_t>(classIndex)];
    const Value* className = classRecord.find("$classname");
    if (!className || !className->isString()) bad(at + ": its class record has no \"$classname\"");
    if (const Value* chain = classRecord.find("$classes")) {
        if (!chain->isArray()) bad(at + ": \"$classes\" is not an array");
        for (const Value& c : chain->asArray())
            if (!c.isString()) bad(at + ": \"$classes\" holds " + std::string(plist::describe(c.type())));
    }
    const std::string& name = className->asString();

    // Fetches a required record member of an exact kind, or throws naming the record, its class
    // and the key.
    auto member = [&](const char* key, Type type) -> const Value& {
        auto m = record.find(key);
        if (m == record.end()) bad(at + " (" + name + ") has no \"" + key + "\"");
        if (m->second.type() != type)
            bad(at + " (" + name + "): \"" + key + "\" is " + plist::describe(m->second.type()) + ", expected " +
                plist::describe(type));
        return m->second;
    };

    // Keys must decode to strings; for a key that appears twice, the later value wins through
    // insert_or_assign.
    if (name == "NSDictionary" || name == "NSMutableDictionary") {
        const Array& keys = member("NS.keys", Type::Array).asArray();
        const Array& values = member("NS.objects", Type::Array).asArray();
        if (keys.size() != values.size()) bad(at + ": \"NS.keys\" and \"NS.objects\" differ in length");
        Dictionary result;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            Value key = decodeRef(keys[i], "NS.keys", depth + 1);
            if (!key.isString()) bad(at + ": a dictionary key is " + plist::describe(key.type()));
            result.insert_or_assign(key.asString(), decodeRef(values[i], "NS.objects", depth + 1));
        }
        return result;
    }
    if (name == "NSArray" || name == "NSMutableArray") {
        const Array& refs = member("NS.objects", Type::Array).asArray();
        Array result;
        // The reservation is capped at 4096 entries; longer arrays grow as they are filled.
        result.reserve(std::min<std::size_t>(refs.size(), 4096));
        for (const Value& ref : refs) result.push_back(decodeRef(ref, "NS.objects", depth + 1));
        return result;
    }
    if (name == "NSData" || name == "NSMutableData") {
        const Value& data = member("NS.data", Type::Data);
        countBytes(data.asData().size());
        return data;
    }
    if (name == "NSString" || name == "NSMutableString") {
        const Value& text = member("NS.string", Type::String);
        countBytes(text.asString().size());
        return text;
    }
    // A boolean is refused even though it passes the number check.
    if (name == "NSDate") {
        auto m = record.find("NS.time");
        if (m == record.end() || !m->second.isNumber() || m->second.isBool())
            bad(at + " (NSDate) has no number \"NS.time\"");
        return plist::Date{m->second.toDouble()};
    }

    // adopt takes over the +1 reference the factory returns, so the object is released if any
    // later step throws.
    CodingFactory factory = factoryFor(name);
    if (!factory) throw ArchiveError("cannot decode an object of class \"" + name + "\"");
    ns::Ref<ns::Object> object = ns::adopt(factory());
    auto* coding = dynamic_cast<Coding*>(object.get());
    if (!coding) throw ArchiveError("class \"" + name + "\" is registered but not archivable");

    // The record becomes current so the decode calls inside initWithCoder read its fields. Every
    // exit path restores the outer record and depth.
    const Dictionary* outer = std::exchange(current_, &record);
    const int outerDepth = std::exchange(depth_, depth);
    bool ok = false;
    try {
        ok = coding->initWithCoder(*this);
    } catch (const ArchiveError&) {
        current_ = outer;
        depth_ = outerDepth;
        throw;
    } catch (const plist::Error& e) {
        // A value of the wrong kind met by the class's own accessors.
        current_ = outer;
        depth_ = outerDepth;
        // Adds the record's class and index to a plist::Error raised by the class's own accessors,
        // turning it into an ArchiveError.
        bad("the " + name + " record (" + at + "): " + e.what());
    } catch (...) {
        current_ = outer;
        depth_ = outerDepth;
        throw;
    }
    current_ = outer;
    depth_ = outerDepth;
    // initWithCoder returning false refuses the whole archive.
    if (!ok) throw ArchiveError("the " + name + " record (" + at + ") was refused");
    Value result(object);
    // Cached so later references to the same index return this same object.
    objectsDone_.emplace(index, result);
    return result;
}

// bytes_ accumulates over the whole decode, not per object.
void KeyedUnarchiver::countBytes(std::size_t n) {
    bytes_ += n;
    if (bytes_ > kMaxDecodedBytes) bad("too much data once shared objects are copied");
}

// Returns null for an absent key. Throws when no record is current, that is, outside
// initWithCoder.
const Value* KeyedUnarchiver::field(const std::string& key) const {
    if (!current_) throw ArchiveError("a decode call outside initWithCoder");
    auto it = current_->find(key);
    return it == current_->end() ? nullptr : &it->second;
}

bool KeyedUnarchiver::containsValue(const std::string& key) const { return field(key) != nullptr; }

// A missing key decodes as null. Nesting continues one level below the current record, so depth
// counts across custom objects.
Value KeyedUnarchiver::decodeObject(const std::string& key) {
    const Value* v = field(key);
    if (!v) return Value();
    return decodeRef(*v, key.c_str(), depth_ + 1);
}

namespace {
[[noreturn]] void wrongField(const std::string& key, const Value& v, const char* wanted) {
    bad("field \"" + key + "\" is " + plist::describe(v.type()) + ", expected " + wanted);
}
}  // namespace

// Integers are accepted as booleans: 2 reads as true and 0 as false.
bool KeyedUnarchiver::decodeBool(const std::string& key) {
    const Value* v = field(key);
    if (!v) return false;
    if (v->isBool()) return v->asBool();
    if (v->isInteger()) return v->asInteger() != 0;
    wrongField(key, *v, "a boolean");
}

// Reals are accepted too; a plist::Error from toInteger becomes an ArchiveError naming the field.
std::int64_t KeyedUnarchiver::decodeInt(const std::string& key) {
    const Value* v = field(key);
    if (!v) return 0;
    if (!v->isNumber()) wrongField(key, *v, "a number");
    try {
        return v->toInteger();
    } catch (const plist::Error&) {
        bad("field \"" + key + "\" does not fit an integer");
    }
}

// For example, 3000000000 passes decodeInt but is refused here.
std::int32_t KeyedUnarchiver::decodeInt32(const std::string& key) {
    const std::int64_t i = decodeInt(key);
    if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
        bad("field \"" + key + "\" does not fit 32 bits");
    return static_cast<std::int32_t>(i);
}

double KeyedUnarchiver::decodeDouble(const std::string& key) {
    const Value* v = field(key);
    if (!v) return 0;
    if (!v->isNumber()) wrongField(key, *v, "a number");
    return v->toDouble();
}

}  // namespace ns
