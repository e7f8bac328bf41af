// ns::plist::Value: one property-list value with plain value semantics.
//
// The kinds are kept apart exactly as a property list keeps them: a boolean
// is never an integer, and 1.0 stays a real. Besides the property-list kinds
// a value can hold
//  - Null: "no object" (a missing key, an archive's "$null");
//  - Uid: the reference of a keyed archive ("CF$UID");
//  - Object: a reference-counted object of the project's own archivable
//    classes, which only keyed archives can store (see KeyedArchive.h).
//
//   plist::Value v = plist::Dictionary{{"SoundOn", true}, {"launchCount", 3}};
//   if (const auto* n = v.find("launchCount")) count = n->asInteger();
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

namespace ns::plist {

// Every failure of this library: malformed or hostile input, a value of the
// wrong kind, a file that cannot be read or written. what() says which.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value, std::less<>>;
using Data = std::vector<std::uint8_t>;

struct Null {
    bool operator==(const Null&) const = default;
};

// A point in time as seconds since the reference date 2001-01-01 00:00:00 UTC.
struct Date {
    // Seconds between the Unix epoch and the reference date.
    static constexpr double kReferenceToUnix = 978307200.0;
    double sinceReferenceDate = 0;

    static Date fromUnixTime(double seconds) { return Date{seconds - kReferenceToUnix}; }
    // The process wall clock (ns::absoluteTimeNow, so tests can fake it).
    static Date now();
    double unixTime() const { return sinceReferenceDate + kReferenceToUnix; }
    auto operator<=>(const Date&) const = default;
};

// An object reference inside a keyed archive: an index into "$objects".
struct Uid {
    std::uint64_t value = 0;
    auto operator<=>(const Uid&) const = default;
};

enum class Type { Null, Boolean, Integer, Real, String, Data, Date, Array, Dictionary, Uid, Object };

// "a boolean", "an integer", ...: for error messages.
const char* describe(Type type);

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(Null) {}
    Value(bool b) : v_(b) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    Value(T i) : v_(static_cast<std::int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(float f) : v_(static_cast<double>(f)) {}
    Value(const char* s) : v_(std::string(s ? s : "")) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(Date d) : v_(d) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dictionary d) : v_(std::move(d)) {}
    Value(Uid u) : v_(u) {}
    // An archivable object (retained); a null pointer gives Null.
    Value(ns::Object* object);
    template <class T> Value(const ns::Ref<T>& object) : Value(static_cast<ns::Object*>(object.get())) {}
    // Any other pointer (a const object, a void*) would silently become a
    // boolean; refuse it at compile time.
    template <class T, std::enable_if_t<!std::is_convertible_v<T*, ns::Object*> &&
                                            !std::is_same_v<std::remove_cv_t<T>, char>,
                                        int> = 0>
    Value(T*) = delete;

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Boolean; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    // Boolean, integer or real.
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isUid() const { return type() == Type::Uid; }
    bool isObject() const { return type() == Type::Object; }

    // Strict accessors: each throws Error ("expected an integer, found a
    // string") when the value is of another kind.
    bool asBool() const;
    std::int64_t asInteger() const;
    double asReal() const;
    const std::string& asString() const;
    const Data& asData() const;
    Date asDate() const;
    const Array& asArray() const;
    Array& asArray();
    const Dictionary& asDictionary() const;
    Dictionary& asDictionary();
    Uid asUid() const;
    ns::Object* asObject() const;

    // Number conversions across booleans, integers and reals (a real is
    // truncated toward zero and must fit); anything else throws Error.
    std::int64_t toInteger() const;
    double toDouble() const;

    // The object as T, or nullptr when this is no object of that class.
    template <class T> T* object() const {
        return isObject() ? dynamic_cast<T*>(std::get<ns::Ref<ns::Object>>(v_).get()) : nullptr;
    }

    // Dictionary lookup: nullptr when this is not a dictionary or has no such key.
    const Value* find(std::string_view key) const;
    // Number of elements of an array or dictionary, 0 for anything else.
    std::size_t size() const;

    // Deep equality; objects compare by identity, reals by value.
    bool operator==(const Value& other) const;

    // A short readable rendering for logs and test failures.
    std::string debugString() const;

private:
    std::variant<Null, bool, std::int64_t, double, std::string, Data, Date, Array, Dictionary, Uid,
                 ns::Ref<ns::Object>>
        v_;
};

}  // namespace ns::plist
