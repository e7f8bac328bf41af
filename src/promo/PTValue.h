// PTValue: the cross-promotion client's value model, shared by its JSON
// codec, its query strings and its template engine.
//
// Kinds: null (the null object, "<null>"), boolean, number (an exact decimal,
// as parsed), string (UTF-8), array, dictionary (keys in insertion order: the
// order JSON text, query strings and templates see), date and colour. "No
// value at all" (nil) is an empty std::optional<PTValue>; its description is
// "(null)".
//
// Values have plain value semantics. Strings, numbers, arrays and
// dictionaries share their storage between copies until one of them is
// changed (copy on write), so copying any value, a whole context included,
// costs next to nothing, and a renderer that changes its copy never touches
// the caller's. A value may be
// copied and read from several threads at once; one value object is changed
// by one thread at a time.
//
//   PTValue ctx = PTDictionary{{"name", "ann"}, {"items", PTArray{1, 2, 3}}};
//   if (const PTValue* n = ctx.find("name")) use(n->description());
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

// An exact decimal number: digits x 10^exponent with a sign. Kept normalised
// (no leading or trailing zeros in `digits`; zero has no digits and is never
// negative), so equal numbers compare equal whatever text they came from.
struct PTDecimal {
    bool negative = false;
    std::string digits;        // significant decimal digits, "" for zero
    std::int64_t exponent = 0;

    // The number in JSON number syntax (sign, digits, fraction, exponent).
    // Nothing when the text is not such a number or its value lies outside
    // the range of a double (its magnitude above the largest double, or so
    // small that a double would hold only zero).
    static std::optional<PTDecimal> fromString(std::string_view text);
    static PTDecimal fromInteger(std::int64_t value);
    // The shortest decimal that reads back as `value`; nothing for NaN and
    // the infinities.
    static std::optional<PTDecimal> fromDouble(double value);

    bool isZero() const { return digits.empty(); }
    // Plain positional notation, never an exponent, never locale-dependent:
    // "100000", "-1.5", "0.001", "0".
    std::string stringValue() const;
    double doubleValue() const;
    // Truncated toward zero, saturating at the limits of the type.
    std::int64_t longLongValue() const;
    std::int32_t intValue() const;

    bool operator==(const PTDecimal&) const = default;
};

// A point in time: seconds since 2001-01-01 00:00:00 UTC.
struct PTDate {
    double sinceReferenceDate = 0;
    static PTDate now();  // the process wall clock (fakeable in tests)
    bool operator==(const PTDate&) const = default;
};

// A colour with components 0..1. An RGB colour uses red, green and blue; a
// grey colour (not in an RGB colour space) uses `red` as its white level.
struct PTColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool rgb = true;
    static PTColor grey(double white, double alpha = 1) { return PTColor{white, white, white, alpha, false}; }
    bool operator==(const PTColor&) const = default;
};

class PTValue;
using PTArray = std::vector<PTValue>;
class PTDictionary;

// Copy-on-write storage of a container: copies share one box; the first
// change through a copy that shares its box gives that copy a box of its own.
template <class T> class PTShared {
public:
    PTShared();
    explicit PTShared(T value);
    PTShared(const PTShared& other) noexcept;
    PTShared(PTShared&& other) noexcept;
    PTShared& operator=(PTShared other) noexcept;
    ~PTShared();

    const T& get() const;
    T& mutate();
    bool sharesWith(const PTShared& other) const { return box_ == other.box_; }

private:
    struct Box;
    Box* box_;
};

class PTValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Dictionary, Date, Color };

    PTValue() = default;  // the null object
    PTValue(std::nullptr_t) {}
    PTValue(bool b) : v_(b) {}
    PTValue(int i) : PTValue(PTDecimal::fromInteger(i)) {}
    PTValue(long i) : PTValue(PTDecimal::fromInteger(i)) {}
    PTValue(long long i) : PTValue(PTDecimal::fromInteger(i)) {}
    PTValue(unsigned i) : PTValue(PTDecimal::fromInteger(i)) {}
    PTValue(PTDecimal d);
    PTValue(const char* s) : PTValue(std::string(s)) {}
    PTValue(std::string s);
    PTValue(std::string_view s) : PTValue(std::string(s)) {}
    PTValue(PTArray a);
    PTValue(PTDictionary d);
    PTValue(PTDate d) : v_(d) {}
    PTValue(PTColor c) : v_(c) {}
    // A number from a double; NaN and the infinities give the null object.
    static PTValue number(double d);

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isString() const { return kind() == Kind::String; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDictionary() const { return kind() == Kind::Dictionary; }
    bool isDate() const { return kind() == Kind::Date; }
    bool isColor() const { return kind() == Kind::Color; }
    bool isContainer() const { return isArray() || isDictionary(); }

    // Strict accessors; each requires its kind (checked, throws
    // std::logic_error otherwise).
    bool asBool() const;
    const PTDecimal& asNumber() const;
    const std::string& asString() const;
    const PTArray& asArray() const;
    const PTDictionary& asDictionary() const;
    PTDate asDate() const;
    PTColor asColor() const;
    // Changeable access to a container (it stops sharing its storage).
    PTArray& mutableArray();
    PTDictionary& mutableDictionary();

    // The value in a dictionary under `key`; nullptr otherwise.
    const PTValue* find(std::string_view key) const;

    // The platform's "%@" text: strings as they are, numbers in plain
    // decimal notation, booleans "1" / "0", the null object "<null>", dates
    // "2001-01-01 00:00:00 +0000", colours "UIDeviceRGBColorSpace 1 0.5 0 1",
    // arrays and dictionaries in the old property-list style, indented by
    // four spaces per level.
    std::string description() const;
    // The name the platform gives the class of this kind ("NSDate", ...).
    const char* className() const;

    // Kinds never mix: the boolean true is not the number 1. Dictionaries
    // compare without regard to key order.
    bool operator==(const PTValue& other) const;

private:
    // Every kind that can be large is shared, so copying any value is cheap.
    std::variant<std::monostate, bool, PTShared<PTDecimal>, PTShared<std::string>, PTShared<PTArray>,
                 PTShared<PTDictionary>, PTDate, PTColor>
        v_;
};

// "%@" of a value that may be nil.
std::string PTDescription(const std::optional<PTValue>& value);

// A dictionary that keeps its keys in insertion order. Setting an existing
// key replaces its value in place.
class PTDictionary {
public:
    using Entry = std::pair<std::string, PTValue>;

    PTDictionary() = default;
    PTDictionary(std::initializer_list<Entry> entries);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const PTValue* find(std::string_view key) const;
    PTValue* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    void set(std::string key, PTValue value);
    // Removes the key (later keys keep their order); false when absent.
    bool remove(std::string_view key);

    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }
    const std::vector<Entry>& entries() const { return entries_; }

    bool operator==(const PTDictionary& other) const;

private:
    // Small dictionaries are searched in order; larger ones keep an index.
    static constexpr std::size_t kLinearLimit = 8;
    std::size_t indexOf(std::string_view key) const;  // size() when absent
    void rebuildIndex();

    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> index_;  // empty up to kLinearLimit entries
};

// --- PTShared ---------------------------------------------------------------

template <class T> struct PTShared<T>::Box {
    std::atomic<long> refs{1};
    T value;
    explicit Box(T v) : value(std::move(v)) {}
};

template <class T> PTShared<T>::PTShared() : box_(new Box(T{})) {}
template <class T> PTShared<T>::PTShared(T value) : box_(new Box(std::move(value))) {}
template <class T> PTShared<T>::PTShared(const PTShared& other) noexcept : box_(other.box_) {
    box_->refs.fetch_add(1, std::memory_order_relaxed);
}
// A moved-from copy keeps sharing the box, so it stays a valid value.
template <class T> PTShared<T>::PTShared(PTShared&& other) noexcept : PTShared(static_cast<const PTShared&>(other)) {}
template <class T> PTShared<T>& PTShared<T>::operator=(PTShared other) noexcept {
    std::swap(box_, other.box_);
    return *this;
}
template <class T> PTShared<T>::~PTShared() {
    if (box_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete box_;
}
template <class T> const T& PTShared<T>::get() const { return box_->value; }
template <class T> T& PTShared<T>::mutate() {
    // Only this copy holds the box when the count is 1: nobody else can add a
    // reference, and the acquire load orders the last other holder's reads
    // before our writes.
    if (box_->refs.load(std::memory_order_acquire) != 1) {
        Box* shared = box_;
        box_ = new Box(shared->value);
        if (shared->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete shared;
    }
    return box_->value;
}
