/*
 * Implements the value model. PTDecimal keeps numbers as normalised digits and an exponent, parses
 * JSON number text and formats it back without exponents. PTValue stores its kinds in a variant
 * whose index is the Kind; its strict accessors throw on the wrong kind. describe builds the "%@"
 * text recursively, quoting nested strings. PTDictionary keeps entries in a vector and adds a hash
 * index only above kLinearLimit entries, rebuilding that index when positions shift.
 */
#include "promo/PTValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <stdexcept>

#include "platform/foundation/Clock.h"

// --- PTDecimal --------------------------------------------------------------

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Exponents far beyond any double are clamped, which keeps the sums below
// from overflowing; the range check refuses them anyway.
constexpr std::int64_t kExponentClamp = std::int64_t{1} << 40;

std::int64_t clampExponent(std::int64_t e) { return std::clamp(e, -kExponentClamp, kExponentClamp); }

// Example: digits "001200", exponent 0. The leading zeros go, giving "1200"; last is 1, so the
// exponent grows by 4 - 1 - 1 = 2 and digits become "12". All zeros give canonical zero, with the
// sign cleared so "-0" equals "0".
void normalise(PTDecimal& d) {
    std::size_t first = d.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        d.digits.clear();
        d.exponent = 0;
        d.negative = false;
        return;
    }
    d.digits.erase(0, first);
    std::size_t last = d.digits.find_last_not_of('0');
    d.exponent = clampExponent(d.exponent + static_cast<std::int64_t>(d.digits.size() - 1 - last));
    d.digits.resize(last + 1);
}

// The value's scientific exponent: the power of ten of its first digit.
std::int64_t scientificExponent(const PTDecimal& d) {
    // Example: 1.5 is digits "15", exponent -1, so the result is 0.
    return d.exponent + static_cast<std::int64_t>(d.digits.size()) - 1;
}

// Builds "0.<digits>e<sci+1>" so strtod does the rounding. For 1.5 that is "0.15e1".
double toDouble(const PTDecimal& d) {
    if (d.isZero()) return 0.0;
    // Forty significant digits decide a double's rounding in every case that
    // matters here.
    std::string text = d.negative ? "-0." : "0.";
    text.append(d.digits, 0, std::min<std::size_t>(d.digits.size(), 40));
    text += 'e';
    text += std::to_string(scientificExponent(d) + 1);
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace

// Accepts an optional '-', then at least one digit, an optional '.' with at least one digit, and
// an optional exponent with an optional sign. Empty text and a leading '+' give nothing.
std::optional<PTDecimal> PTDecimal::fromString(std::string_view text) {
    PTDecimal d;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        d.negative = true;
        ++i;
    }
    std::size_t intStart = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    if (i == intStart) return std::nullopt;
    d.digits.assign(text.substr(intStart, i - intStart));
    if (i < text.size() && text[i] == '.') {
        std::size_t fracStart = ++i;
        while (i < text.size() && isDigit(text[i])) ++i;
        if (i == fracStart) return std::nullopt;
        d.digits.append(text.substr(fracStart, i - fracStart));
        d.exponent = -static_cast<std::int64_t>(i - fracStart);
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        std::size_t expStart = i;
        std::int64_t e = 0;
        while (i < text.size() && isDigit(text[i])) {
            // Saturating while reading keeps a long run of exponent digits from overflowing e.
            e = std::min<std::int64_t>(e * 10 + (text[i] - '0'), kExponentClamp);
            ++i;
        }
        if (i == expStart) return std::nullopt;
        d.exponent = clampExponent(d.exponent + (negativeExponent ? -e : e));
    }
    // Any trailing character, including whitespace, rejects the whole text.
    if (i != text.size()) return std::nullopt;
    normalise(d);
    if (!d.isZero()) {
        std::int64_t sci = scientificExponent(d);
        // A cheap bound before strtod. Values inside it can still overflow to infinity or
        // underflow to zero, which the next check catches.
        if (sci > 400 || sci < -400) return std::nullopt;
        double v = toDouble(d);
        if (std::isinf(v) || v == 0.0) return std::nullopt;
    }
    return d;
}

PTDecimal PTDecimal::fromInteger(std::int64_t value) {
    PTDecimal d;
    d.negative = value < 0;
    // Through the unsigned magnitude, so the most negative value works too.
    std::uint64_t magnitude = d.negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    d.digits = std::to_string(magnitude);
    normalise(d);
    return d;
}

std::optional<PTDecimal> PTDecimal::fromDouble(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    // Covers -0.0 as well, which becomes positive zero.
    if (value == 0.0) return PTDecimal{};
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return std::nullopt;
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    // to_chars writes "1e+300"; the JSON form has no '+' after the 'e'.
    std::string json(text);
    // Round-trips through fromString, so the result is normalised and range-checked like parsed
    // text.
    if (auto plus = json.find("e+"); plus != std::string::npos) json.erase(plus + 1, 1);
    return fromString(json);
}

// Examples: "1" exp 5 gives "100000"; "15" exp -1 splits at n + exponent = 1, giving "1.5"; "1"
// exp -3 gives "0." plus 3 - 1 = 2 zeros plus "1", which is "0.001".
std::string PTDecimal::stringValue() const {
    if (isZero()) return "0";
    std::string out = negative ? "-" : "";
    const auto n = static_cast<std::int64_t>(digits.size());
    if (exponent >= 0) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent), '0');
    } else if (-exponent < n) {
        out.append(digits, 0, static_cast<std::size_t>(n + exponent));
        out += '.';
        out.append(digits, static_cast<std::size_t>(n + exponent), std::string::npos);
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - n), '0');
        out += digits;
    }
    return out;
}

double PTDecimal::doubleValue() const { return toDouble(*this); }

// The digit at position k stands for 10^(sci - k). The loop takes positions 0..sci, pads with
// zeros past the stored digits and drops fractional ones, which truncates. With sci at most 18
// there are at most 19 digits, which fits in uint64.
std::int64_t PTDecimal::longLongValue() const {
    if (isZero()) return 0;
    std::int64_t sci = scientificExponent(*this);
    if (sci < 0) return 0;
    if (sci >= 19) return negative ? INT64_MIN : INT64_MAX;
    // At most 19 integer digits: accumulate in unsigned, then saturate.
    std::uint64_t magnitude = 0;
    for (std::int64_t k = 0; k <= sci; ++k) {
        unsigned digit = k < static_cast<std::int64_t>(digits.size()) ? static_cast<unsigned>(digits[static_cast<std::size_t>(k)] - '0') : 0;
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        // -2^63 is exactly representable and comes out right; larger magnitudes saturate.
        return magnitude > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    return magnitude > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(magnitude);
}

std::int32_t PTDecimal::intValue() const {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(longLongValue(), INT32_MIN, INT32_MAX));
}

// --- PTDate, PTColor --------------------------------------------------------

PTDate PTDate::now() { return PTDate{ns::absoluteTimeNow()}; }

namespace {

// Converts reference-date seconds to Unix seconds. floor sends negative fractions to the earlier
// second, so -0.5 prints as 23:59:59 of the day before. The 1e15 bound keeps the conversion to
// time_t in range.
std::string dateDescription(PTDate d) {
    double unix = d.sinceReferenceDate + ns::kAbsoluteTimeIntervalSince1970;
    if (!std::isfinite(unix) || std::fabs(unix) > 1e15) return "(invalid date)";
    std::time_t t = static_cast<std::time_t>(std::floor(unix));
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return "(invalid date)";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d +0000", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// The shortest text that reads back as v; never locale-dependent.
std::string shortReal(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("nan");
}

std::string colorDescription(const PTColor& c) {
    // A grey colour prints its white level, kept in red, and its alpha.
    if (!c.rgb) return "UIDeviceWhiteColorSpace " + shortReal(c.red) + " " + shortReal(c.alpha);
    return "UIDeviceRGBColorSpace " + shortReal(c.red) + " " + shortReal(c.green) + " " + shortReal(c.blue) + " " +
           shortReal(c.alpha);
}

// Strings inside an array or dictionary description are quoted unless they
// consist of letters, digits and a few punctuation marks only.
std::string nestedString(const std::string& s) {
    // An empty string is never plain, so it prints as "".
    bool plain = !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == '.' || c == '$' ||
               c == '/' || c == ':' || c == '-';
    });
    if (plain) return s;
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    out += '"';
    return out;
}

void describe(const PTValue& v, std::size_t indent, bool nested, std::string& out);

void describeContainerEntry(const PTValue& v, std::size_t indent, std::string& out) {
    if (v.isString()) {
        out += nestedString(v.asString());
    } else {
        describe(v, indent, true, out);
    }
}

// Example: an array of 1 and "a b" gives "(\n    1,\n    \"a b\"\n)". Dictionary entries each end
// in ";", the last one included. Only a top-level string appears unquoted.
void describe(const PTValue& v, std::size_t indent, bool nested, std::string& out) {
    switch (v.kind()) {
        case PTValue::Kind::Array: {
            const PTArray& a = v.asArray();
            out += "(\n";
            for (std::size_t i = 0; i < a.size(); ++i) {
                out.append(indent + 4, ' ');
                describeContainerEntry(a[i], indent + 4, out);
                if (i + 1 < a.size()) out += ',';
                out += '\n';
            }
            out.append(indent, ' ');
            out += ')';
            return;
        }
        case PTValue::Kind::Dictionary: {
            out += "{\n";
            for (const auto& [key, value] : v.asDictionary()) {
                out.append(indent + 4, ' ');
                out += nestedString(key);
                out += " = ";
                describeContainerEntry(value, indent + 4, out);
                out += ";\n";
            }
            out.append(indent, ' ');
            out += '}';
            return;
        }
        case PTValue::Kind::String:
            out += nested ? nestedString(v.asString()) : v.asString();
            return;
        case PTValue::Kind::Null: out += "<null>"; return;
        case PTValue::Kind::Bool: out += v.asBool() ? "1" : "0"; return;
        case PTValue::Kind::Number: out += v.asNumber().stringValue(); return;
        case PTValue::Kind::Date: out += dateDescription(v.asDate()); return;
        case PTValue::Kind::Color: out += colorDescription(v.asColor()); return;
    }
}

// Being [[noreturn]] lets the accessors below end without a return.
[[noreturn]] void wrongKind(const char* wanted) { throw std::logic_error(std::string("PTValue is not a ") + wanted); }

}  // namespace

// --- PTValue ----------------------------------------------------------------

PTValue::PTValue(PTDecimal d) : v_(PTShared<PTDecimal>(std::move(d))) {}
PTValue::PTValue(std::string s) : v_(PTShared<std::string>(std::move(s))) {}
PTValue::PTValue(PTArray a) : v_(PTShared<PTArray>(std::move(a))) {}
PTValue::PTValue(PTDictionary d) : v_(PTShared<PTDictionary>(std::move(d))) {}

PTValue PTValue::number(double d) {
    auto dec = PTDecimal::fromDouble(d);
    return dec ? PTValue(std::move(*dec)) : PTValue();
}

bool PTValue::asBool() const {
    if (auto* b = std::get_if<bool>(&v_)) return *b;
    wrongKind("boolean");
}
const PTDecimal& PTValue::asNumber() const {
    if (auto* d = std::get_if<PTShared<PTDecimal>>(&v_)) return d->get();
    wrongKind("number");
}
const std::string& PTValue::asString() const {
    if (auto* s = std::get_if<PTShared<std::string>>(&v_)) return s->get();
    wrongKind("string");
}
const PTArray& PTValue::asArray() const {
    if (auto* a = std::get_if<PTShared<PTArray>>(&v_)) return a->get();
    wrongKind("array");
}
const PTDictionary& PTValue::asDictionary() const {
    if (auto* d = std::get_if<PTShared<PTDictionary>>(&v_)) return d->get();
    wrongKind("dictionary");
}
PTDate PTValue::asDate() const {
    if (auto* d = std::get_if<PTDate>(&v_)) return *d;
    wrongKind("date");
}
PTColor PTValue::asColor() const {
    if (auto* c = std::get_if<PTColor>(&v_)) return *c;
    wrongKind("colour");
}
PTArray& PTValue::mutableArray() {
    // Once this returns, other copies keep the old contents and changes through the reference
    // affect only this value.
    if (auto* a = std::get_if<PTShared<PTArray>>(&v_)) return a->mutate();
    wrongKind("array");
}
PTDictionary& PTValue::mutableDictionary() {
    if (auto* d = std::get_if<PTShared<PTDictionary>>(&v_)) return d->mutate();
    wrongKind("dictionary");
}

// Returns nullptr for a non-dictionary instead of throwing like asDictionary.
const PTValue* PTValue::find(std::string_view key) const {
    return isDictionary() ? asDictionary().find(key) : nullptr;
}

std::string PTValue::description() const {
    std::string out;
    describe(*this, 0, false, out);
    return out;
}

const char* PTValue::className() const {
    switch (kind()) {
        case Kind::Null: return "NSNull";
        case Kind::Bool: return "__NSCFBoolean";
        case Kind::Number: return "NSDecimalNumber";
        case Kind::String: return "NSString";
        case Kind::Array: return "NSArray";
        case Kind::Dictionary: return "NSDictionary";
        case Kind::Date: return "NSDate";
        case Kind::Color: return "UIColor";
    }
    return "NSObject";
}

// Because numbers are normalised, 1.0 equals 1. A shared box settles container equality without
// walking the contents. Arrays compare in order; dictionaries compare ignoring order.
bool PTValue::operator==(const PTValue& other) const {
    if (kind() != other.kind()) return false;
    switch (kind()) {
        case Kind::Array: {
            const auto& a = std::get<PTShared<PTArray>>(v_);
            const auto& b = std::get<PTShared<PTArray>>(other.v_);
            return a.sharesWith(b) || a.get() == b.get();
        }
        case Kind::Dictionary: {
            const auto& a = std::get<PTShared<PTDictionary>>(v_);
            const auto& b = std::get<PTShared<PTDictionary>>(other.v_);
            return a.sharesWith(b) || a.get() == b.get();
        }
        case Kind::Null: return true;
        case Kind::Bool: return asBool() == other.asBool();
        case Kind::Number: return asNumber() == other.asNumber();
        case Kind::String: return asString() == other.asString();
        case Kind::Date: return asDate() == other.asDate();
        case Kind::Color: return asColor() == other.asColor();
    }
    return false;
}

// Distinguishes nil, "(null)", from the null object, "<null>".
std::string PTDescription(const std::optional<PTValue>& value) { return value ? value->description() : "(null)"; }

// --- PTDictionary -----------------------------------------------------------

PTDictionary::PTDictionary(std::initializer_list<Entry> entries) {
    entries_.reserve(entries.size());
    // Goes through set, so a repeated key keeps its first position and takes its last value.
    for (const auto& e : entries) set(e.first, e.second);
}

// A non-empty index means more than kLinearLimit entries. Its lookup builds a std::string from
// key.
std::size_t PTDictionary::indexOf(std::string_view key) const {
    if (!index_.empty()) {
        auto it = index_.find(std::string(key));
        return it == index_.end() ? entries_.size() : it->second;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].first == key) return i;
    return entries_.size();
}

void PTDictionary::rebuildIndex() {
    index_.clear();
    // At kLinearLimit entries or fewer the index stays empty, which sends indexOf back to the
    // linear scan.
    if (entries_.size() <= kLinearLimit) return;
    index_.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
}

const PTValue* PTDictionary::find(std::string_view key) const {
    std::size_t i = indexOf(key);
    return i == entries_.size() ? nullptr : &entries_[i].second;
}

PTValue* PTDictionary::find(std::string_view key) {
    std::size_t i = indexOf(key);
    return i == entries_.size() ? nullptr : &entries_[i].second;
}

void PTDictionary::set(std::string key, PTValue value) {
    std::size_t i = indexOf(key);
    if (i < entries_.size()) {
        entries_[i].second = std::move(value);
        return;
    }
    // This must come before the emplace_back below, which moves key away. The new entry's position
    // is the current size.
    if (!index_.empty()) index_.emplace(key, entries_.size());
    entries_.emplace_back(std::move(key), std::move(value));
    // Adding the ninth entry builds the index for the first time.
    if (index_.empty() && entries_.size() > kLinearLimit) rebuildIndex();
}

bool PTDictionary::remove(std::string_view key) {
    std::size_t i = indexOf(key);
    if (i == entries_.size()) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    // Erasing shifts every later position, so the index is rebuilt; dropping to 8 entries clears
    // it.
    rebuildIndex();
    return true;
}

bool PTDictionary::operator==(const PTDictionary& other) const {
    // Keys are unique, so equal sizes plus every key found with an equal value means the same key
    // set in any order.
    if (size() != other.size()) return false;
    for (const auto& [key, value] : entries_) {
        const PTValue* theirs = other.find(key);
        if (!theirs || !(*theirs == value)) return false;
    }
    return true;
}
