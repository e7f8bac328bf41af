#include "platform/plist/Value.h"

#include "platform/foundation/Clock.h"

#include <cmath>
#include <cstdio>

namespace ns::plist {

Date Date::now() { return Date{ns::absoluteTimeNow()}; }

// The texts follow the Type enumerators; the return after the switch covers a value cast outside
// the enum.
const char* describe(Type type) {
    switch (type) {
    case Type::Null: return "null";
    case Type::Boolean: return "a boolean";
    case Type::Integer: return "an integer";
    case Type::Real: return "a real";
    case Type::String: return "a string";
    case Type::Data: return "data";
    case Type::Date: return "a date";
    case Type::Array: return "an array";
    case Type::Dictionary: return "a dictionary";
    case Type::Uid: return "an archive reference";
    case Type::Object: return "an object";
    }
    return "an unknown value";
}

namespace {

// Never returns; builds messages such as "expected an integer, found a string".
[[noreturn]] void wrongType(Type wanted, Type found) {
    throw Error(std::string("expected ") + describe(wanted) + ", found " + describe(found));
}

}  // namespace

// A null pointer leaves v_ at its default, Null (variant index 0), rather than storing an empty
// Ref.
Value::Value(ns::Object* object) {
    if (object) v_ = ns::Ref<ns::Object>(object);
}

// The kind check runs before std::get, so std::get cannot throw bad_variant_access here; a
// mismatch surfaces as Error instead.
#define VELMORA_PLIST_GET(T, kind)             \
    if (type() != Type::kind) wrongType(Type::kind, type()); \
    return std::get<T>(v_)

bool Value::asBool() const { VELMORA_PLIST_GET(bool, Boolean); }
std::int64_t Value::asInteger() const { VELMORA_PLIST_GET(std::int64_t, Integer); }
double Value::asReal() const { VELMORA_PLIST_GET(double, Real); }
const std::string& Value::asString() const { VELMORA_PLIST_GET(std::string, String); }
const Data& Value::asData() const { VELMORA_PLIST_GET(Data, Data); }
Date Value::asDate() const { VELMORA_PLIST_GET(Date, Date); }
const Array& Value::asArray() const { VELMORA_PLIST_GET(Array, Array); }
Array& Value::asArray() { VELMORA_PLIST_GET(Array, Array); }
const Dictionary& Value::asDictionary() const { VELMORA_PLIST_GET(Dictionary, Dictionary); }
Dictionary& Value::asDictionary() { VELMORA_PLIST_GET(Dictionary, Dictionary); }
Uid Value::asUid() const { VELMORA_PLIST_GET(Uid, Uid); }
// Written out by hand because the stored alternative is a Ref, and the raw pointer is returned
// through get().
ns::Object* Value::asObject() const {
    if (type() != Type::Object) wrongType(Type::Object, type());
    return std::get<ns::Ref<ns::Object>>(v_).get();
}

#undef VELMORA_PLIST_GET

// Booleans give 0 or 1. A real is truncated toward zero first, so 3.9 gives 3 and -3.9 gives -3,
// while 1e19 throws.
std::int64_t Value::toInteger() const {
    switch (type()) {
    case Type::Boolean: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer: return std::get<std::int64_t>(v_);
    case Type::Real: {
        const double d = std::trunc(std::get<double>(v_));
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            throw Error("the real number does not fit an integer");
        return static_cast<std::int64_t>(d);
    }
    default: throw Error(std::string("expected a number, found ") + describe(type()));
    }
}

double Value::toDouble() const {
    switch (type()) {
    case Type::Boolean: return std::get<bool>(v_) ? 1.0 : 0.0;
    // Integers beyond 2^53 in magnitude are rounded to the nearest double.
    case Type::Integer: return static_cast<double>(std::get<std::int64_t>(v_));
    case Type::Real: return std::get<double>(v_);
    default: throw Error(std::string("expected a number, found ") + describe(type()));
    }
}

const Value* Value::find(std::string_view key) const {
    if (!isDictionary()) return nullptr;
    const auto& dict = std::get<Dictionary>(v_);
    // Dictionary uses std::less<>, so this lookup takes the string_view without building a
    // std::string.
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : &it->second;
}

std::size_t Value::size() const {
    if (isArray()) return std::get<Array>(v_).size();
    if (isDictionary()) return std::get<Dictionary>(v_).size();
    return 0;
}

bool Value::operator==(const Value& other) const {
    if (type() != other.type()) return false;
    // Objects compare by the pointer they hold. Everything else uses variant equality, which
    // recurses into containers; reals compare with ==, so a NaN never equals itself.
    if (isObject()) return asObject() == other.asObject();
    return v_ == other.v_;
}

std::string Value::debugString() const {
    char buf[64];
    switch (type()) {
    case Type::Null: return "null";
    case Type::Boolean: return asBool() ? "true" : "false";
    case Type::Integer: return std::to_string(asInteger());
    // %.17g keeps enough digits to tell doubles apart. The "r" suffix marks a real, so 1.0 renders
    // as "1r", not "1".
    case Type::Real: std::snprintf(buf, sizeof buf, "%.17g", asReal()); return std::string(buf) + "r";
    case Type::String: return "\"" + asString() + "\"";
    case Type::Data: return "<" + std::to_string(asData().size()) + " bytes>";
    case Type::Date: std::snprintf(buf, sizeof buf, "date(%.3f)", asDate().sinceReferenceDate); return buf;
    case Type::Uid: return "uid(" + std::to_string(asUid().value) + ")";
    case Type::Object: return asObject()->description();
    case Type::Array: {
        std::string s = "[";
        // A length of 1 means only the opening bracket is there yet, so the first element gets no
        // separator.
        for (const auto& v : asArray()) s += (s.size() > 1 ? ", " : "") + v.debugString();
        return s + "]";
    }
    case Type::Dictionary: {
        std::string s = "{";
        for (const auto& [k, v] : asDictionary()) s += (s.size() > 1 ? ", " : "") + ("\"" + k + "\": ") + v.debugString();
        return s + "}";
    }
    }
    // Reached only when the type lies outside the enum.
    return "?";
}

}  // namespace ns::plist
