/*
 * Implements attributed strings as a UTF-16 buffer plus an ordered list of ZAttributeRun. Each run
 * holds the index of its first character and an attributes dictionary, and covers text up to the
 * next run's index or the buffer's end. Reads find the run for an index by binary search and clip
 * its range to the request. Mutations split runs at the range edges, edit the runs in between,
 * then merge equal neighbours. Replacement rebuilds the runs for the new text and shifts later
 * ones. Archiving stores the text as UTF-8 plus the run array; decoding checks the run invariants
 * before taking copies.
 */
#include "truetype/ZAttributedString.h"

#include <algorithm>
#include <limits>

#include "platform/coregraphics/CGColor.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/uikit/UIColorObject.h"
#include "truetype/ZFont.h"
#include "truetype/ZText.h"

using ns::plist::Value;

const std::string ZFontAttributeName = "ZFontAttributeName";
const std::string ZForegroundColorAttributeName = "ZForegroundColorAttributeName";
const std::string ZBackgroundColorAttributeName = "ZBackgroundColorAttributeName";
const std::string ZUnderlineStyleAttributeName = "ZUnderlineStyleAttributeName";

namespace {

// Decoding needs the classes registered; any program that uses attributed
// strings links this file.
const bool registered = [] {
    // This runs during static initialization, before any decode in this program can look these
    // names up.
    ns::registerArchivableClass<ZAttributeRun>("ZAttributeRun");
    ns::registerArchivableClass<ZAttributedString>("ZAttributedString");
    ns::registerArchivableClass<ZMutableAttributedString>("ZMutableAttributedString");
    return true;
}();

// Every range and index check in this file reports failure by throwing an NSRangeException.
[[noreturn]] void rangeError(const char* reason) { throw ns::Exception("NSRangeException", reason); }

// Gives the text form of a value for the description output: null as "(null)", booleans as 1 or 0,
// reals through %g, and objects through their own description.
std::string describe(const Value& v) {
    switch (v.type()) {
    case ns::plist::Type::Null: return "(null)";
    case ns::plist::Type::Boolean: return v.asBool() ? "1" : "0";
    case ns::plist::Type::Integer: return std::to_string(v.asInteger());
    case ns::plist::Type::Real: return ns::format("%g", v.asReal());
    case ns::plist::Type::String: return v.asString();
    case ns::plist::Type::Object: return v.asObject()->description();
    default: return v.debugString();
    }
}

// One past the last index of the range, so {3, 4} ends at 7.
std::size_t endOf(NSRange r) { return r.location + r.length; }

}  // namespace

// Two objects are equal when they are the same pointer, or when the first is a ZFont, CGColor or
// UIColorObject and its isEqual accepts the second. The second is cast to the first's class, so a
// mismatched kind arrives as null. Any other object kinds are equal only by identity.
bool ZAttributeValuesEqual(const Value& a, const Value& b) {
    if (a.isObject() && b.isObject()) {
        ns::Object* x = a.asObject();
        ns::Object* y = b.asObject();
        if (x == y) return true;
        if (auto* f = dynamic_cast<ZFont*>(x)) return f->isEqual(dynamic_cast<ZFont*>(y));
        if (auto* c = dynamic_cast<CGColor*>(x)) return c->isEqual(dynamic_cast<CGColor*>(y));
        if (auto* c = dynamic_cast<uikit::UIColorObject*>(x)) return c->isEqual(dynamic_cast<uikit::UIColorObject*>(y));
        return false;
    }
    // Numbers compare by value, whatever their kind (1, 1.0 and true are equal).
    if (a.isNumber() && b.isNumber()) return a.toDouble() == b.toDouble();
    // Any other mix, including an object against a non-object, falls to the plain value
    // comparison.
    return a == b;
}

// Walks both dictionaries in step after checking their sizes. It therefore relies on equal key
// sets iterating in the same order.
bool ZAttributesEqual(const ZAttributes& a, const ZAttributes& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !ZAttributeValuesEqual(i->second, j->second)) return false;
    return true;
}

// ---- ZAttributeRun ----------------------------------------------------------------------------

ZAttributeRun* ZAttributeRun::attributeRunWithIndex(std::uint32_t index, const ZAttributes* attributes) {
    return ns::create<ZAttributeRun>(index, attributes);
}

// A default run starts at 0 with no attributes.
bool ZAttributeRun::init() { return init(0, nullptr); }

bool ZAttributeRun::init(std::uint32_t index, const ZAttributes* attributes) {
    index_ = index;
    // The run keeps its own copy of the dictionary, and a null pointer gives an empty one.
    attributes_ = attributes ? *attributes : ZAttributes{};
    return true;
}

bool ZAttributeRun::isEqual(const ZAttributeRun* other) const {
    return other && other->index_ == index_ && ZAttributesEqual(attributes_, other->attributes_);
}

// The copy carries the same index and a copy of the attributes taken by init.
ns::Object* ZAttributeRun::copy() const { return ns::make<ZAttributeRun>(index_, &attributes_); }

std::string ZAttributeRun::description() const {
    std::string pairs;
    for (const auto& [key, value] : attributes_) {
        if (!pairs.empty()) pairs += ' ';
        pairs.append(key).append("=").append(describe(value));
    }
    return ns::format("<%@: %p index=%lu attributes={%@}>", className(), static_cast<const void*>(this),
                      static_cast<unsigned long>(index_), pairs);
}

void ZAttributeRun::encodeWithCoder(ns::KeyedArchiver& coder) const {
    coder.encodeInt(index_, "index");
    coder.encodeObject(attributes_, "attributes");
}

bool ZAttributeRun::initWithCoder(ns::KeyedUnarchiver& coder) {
    const std::int64_t index = coder.decodeInt("index");
    // The index must fit the 32-bit run index. A negative or larger value fails the decode instead
    // of wrapping.
    if (index < 0 || index > std::numeric_limits<std::uint32_t>::max()) return false;
    Value attributes = coder.decodeObject("attributes");
    // A missing attributes entry decodes as null and gives an empty dictionary. Any value that is
    // not a dictionary fails the decode.
    if (!attributes.isNull() && !attributes.isDictionary()) return false;
    index_ = std::uint32_t(index);
    attributes_ = attributes.isDictionary() ? attributes.asDictionary() : ZAttributes{};
    return true;
}

// ---- ZAttributedString: creation and reading ---------------------------------------------------

bool ZAttributedString::init() { return init(std::u16string_view{}, nullptr); }

bool ZAttributedString::init(std::u16string_view string, const ZAttributes* attributes) {
    buffer_.assign(string);
    runs_.clear();
    // Even empty text gets one run at 0. Every reader relies on runs_ never being empty.
    runs_.push_back(ns::adopt(ns::make<ZAttributeRun>(0u, attributes)));
    return true;
}

bool ZAttributedString::init(std::string_view utf8, const ZAttributes* attributes) {
    return init(std::u16string_view(ztext::utf16(utf8)), attributes);
}

bool ZAttributedString::initWithAttributedString(const ZAttributedString* attr) {
    NS_ASSERT(attr != nullptr, "Invalid parameter not satisfying: attr != nil");
    buffer_ = attr->buffer_;
    runs_.clear();
    // Runs are copied one by one, so later edits to either string's runs never reach the other.
    for (const auto& run : attr->runs_) runs_.push_back(ns::adopt(static_cast<ZAttributeRun*>(run->copy())));
    return true;
}

std::string ZAttributedString::string() const { return ztext::utf8(buffer_); }

// An immutable string never changes, so its copy is the same object with one more retain.
ns::Object* ZAttributedString::copy() const { return const_cast<ZAttributedString*>(this)->retain(); }

ZMutableAttributedString* ZAttributedString::mutableCopy() const {
    auto* copy = new ZMutableAttributedString();
    copy->initWithAttributedString(this);
    return copy;
}

bool ZAttributedString::isEqualToAttributedString(const ZAttributedString* other) const {
    if (!other) return false;
    if (other == this) return true;
    if (buffer_ != other->buffer_ || runs_.size() != other->runs_.size()) return false;
    for (std::size_t i = 0; i < runs_.size(); ++i)
        if (!runs_[i]->isEqual(other->runs_[i].get())) return false;
    return true;
}

// Binary search keeping runs_[lo] starting at or before index, with hi past the candidates. For
// runs at 0, 5 and 9 and index 7: mid 1 starts at 5, so lo becomes 1; mid 2 starts at 9, so hi
// becomes 2; the result is run 1. An index past the text lands in the last run.
std::size_t ZAttributedString::indexOfEffectiveAttributeRunForIndex(std::size_t index) const {
    std::size_t lo = 0, hi = runs_.size();
    while (lo + 1 < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const std::size_t start = runs_[mid]->index();
        if (index < start) hi = mid;
        else if (index == start) return mid;
        else lo = mid;
    }
    return lo;
}

NSRange ZAttributedString::rangeOfRun(std::size_t position) const {
    const std::size_t start = runs_[position]->index();
    // The last run ends at the buffer's end. The length is clamped to 0 so the lone run of an
    // empty string gives {0, 0}.
    const std::size_t end = position + 1 < runs_.size() ? runs_[position + 1]->index() : buffer_.size();
    return NSMakeRange(start, end > start ? end - start : 0);
}

void ZAttributedString::checkIndex(std::size_t index) const {
    // Reading is only valid inside the text, so any index of an empty string throws.
    if (index >= buffer_.size()) rangeError("index beyond range of attributed string");
}

ZAttributes ZAttributedString::attributesAtIndex(std::size_t index, NSRange* effectiveRange) const {
    checkIndex(index);
    const std::size_t run = indexOfEffectiveAttributeRunForIndex(index);
    // The effective range is this run's own extent. Neighbours with equal attributes are not
    // joined, which is also what mergeEqualNeighbours keeps rare.
    if (effectiveRange) *effectiveRange = rangeOfRun(run);
    return runs_[run]->attributes();
}

ZAttributes ZAttributedString::attributesAtIndex(std::size_t index, NSRange* longest, NSRange limit) const {
    checkIndex(index);
    // The limit must lie inside the text. The run's range is then clipped to it, giving an empty
    // range if they do not overlap.
    if (!NSRangeEndsBy(limit, buffer_.size())) rangeError("rangeLimit beyond range of attributed string");
    const std::size_t run = indexOfEffectiveAttributeRunForIndex(index);
    if (longest) {
        const NSRange r = rangeOfRun(run);
        const std::size_t start = std::max(r.location, limit.location);
        const std::size_t end = std::min(endOf(r), endOf(limit));
        *longest = NSMakeRange(start, end > start ? end - start : 0);
    }
    return runs_[run]->attributes();
}

Value ZAttributedString::attribute(const std::string& name, std::size_t index, NSRange* effectiveRange) const {
    checkIndex(index);
    const std::size_t run = indexOfEffectiveAttributeRunForIndex(index);
    if (effectiveRange) *effectiveRange = rangeOfRun(run);
    auto found = runs_[run]->attributes().find(name);
    return found == runs_[run]->attributes().end() ? Value() : found->second;
}

Value ZAttributedString::attribute(const std::string& name, std::size_t index, NSRange* longest, NSRange limit) const {
    checkIndex(index);
    if (!NSRangeEndsBy(limit, buffer_.size())) rangeError("rangeLimit beyond range of attributed string");
    // A run without the attribute yields a null value. Two such runs compare equal through
    // ZAttributeValuesEqual, so they join like runs with equal values.
    auto valueOf = [&](std::size_t run) {
        auto found = runs_[run]->attributes().find(name);
        return found == runs_[run]->attributes().end() ? Value() : found->second;
    };
    const std::size_t run = indexOfEffectiveAttributeRunForIndex(index);
    const Value value = valueOf(run);
    if (longest) {
        std::size_t first = run, last = run;
        // Grows left while the current run still starts after the limit's start and the previous
        // run's value matches. It grows right the same way while the current run ends before the
        // limit's end, then clips the result to the limit.
        while (first > 0 && rangeOfRun(first).location > limit.location && ZAttributeValuesEqual(valueOf(first - 1), value))
            --first;
        while (last + 1 < runs_.size() && endOf(rangeOfRun(last)) < endOf(limit) &&
               ZAttributeValuesEqual(valueOf(last + 1), value))
            ++last;
        const std::size_t start = std::max(rangeOfRun(first).location, limit.location);
        const std::size_t end = std::min(endOf(rangeOfRun(last)), endOf(limit));
        *longest = NSMakeRange(start, end > start ? end - start : 0);
    }
    return value;
}

// The run holding the start maps to index 0, and later runs shift down by the start. With runs at
// 0, 5 and 9 and range {7, 4}, the result has runs at 0 and 2. The loop stops at the first run
// starting at or after 11.
ZAttributedString* ZAttributedString::attributedSubstringFromRange(NSRange range) const {
    if (!NSRangeEndsBy(range, buffer_.size())) rangeError("range was outisde of the attributed string");
    auto* sub = ns::create<ZAttributedString>();
    sub->buffer_ = buffer_.substr(range.location, range.length);
    sub->runs_.clear();
    const std::size_t end = endOf(range);
    // A range starting at the text's end cannot be searched, so it takes the last run. The
    // do-while gives every substring at least one run, even when it is empty.
    std::size_t run = range.location < buffer_.size() ? indexOfEffectiveAttributeRunForIndex(range.location) : runs_.size() - 1;
    do {
        const std::size_t start = runs_[run]->index();
        const std::uint32_t at = std::uint32_t(start > range.location ? start - range.location : 0);
        sub->runs_.push_back(ns::adopt(ns::make<ZAttributeRun>(at, &runs_[run]->attributes())));
        ++run;
    } while (run < runs_.size() && runs_[run]->index() < end);
    return sub;
}

void ZAttributedString::enumerateAttributesInRange(NSRange range, unsigned options, const AttributesBlock& block) const {
    if (!NSRangeEndsBy(range, buffer_.size())) rangeError("range beyond range of attributed string");
    // An empty range visits nothing. This also keeps endOf(range) - 1 below from underflowing.
    if (range.length == 0) return;
    const std::size_t first = indexOfEffectiveAttributeRunForIndex(range.location);
    const std::size_t last = indexOfEffectiveAttributeRunForIndex(endOf(range) - 1);
    auto visit = [&](std::size_t run) {
        const NSRange r = rangeOfRun(run);
        const std::size_t start = std::max(r.location, range.location), end = std::min(endOf(r), endOf(range));
        bool stop = false;
        // The block may change nothing here (the string is immutable to it);
        // it gets its own copy of the attributes all the same.
        const ZAttributes attributes = runs_[run]->attributes();
        // Each report is one run clipped to the range. Equal neighbouring runs are reported
        // separately.
        block(attributes, NSMakeRange(start, end - start), stop);
        return stop;
    };
    if (options & NSAttributedStringEnumerationReverse) {
        // Counting down with run-- > first stops correctly even when first is 0, without wrapping
        // an unsigned index.
        for (std::size_t run = last + 1; run-- > first;)
            if (visit(run)) return;
    } else {
        for (std::size_t run = first; run <= last; ++run)
            if (visit(run)) return;
    }
}

void ZAttributedString::enumerateAttribute(const std::string& name, NSRange range, unsigned options,
                                           const AttributeBlock& block) const {
    if (!NSRangeEndsBy(range, buffer_.size())) rangeError("range beyond range of attributed string");
    if (range.length == 0) return;
    const std::size_t first = indexOfEffectiveAttributeRunForIndex(range.location);
    const std::size_t last = indexOfEffectiveAttributeRunForIndex(endOf(range) - 1);
    // The stretches to report: runs with the attribute, joined with equal
    // neighbours unless the longest range is not required.
    struct Stretch {
        Value value;
        std::size_t start, end;
    };
    std::vector<Stretch> stretches;
    // Joining is on unless the caller sets the longest-range-not-required option.
    const bool join = !(options & NSAttributedStringEnumerationLongestEffectiveRangeNotRequired);
    for (std::size_t run = first; run <= last; ++run) {
        auto found = runs_[run]->attributes().find(name);
        // Runs lacking the attribute are skipped, so no block call covers them.
        if (found == runs_[run]->attributes().end()) continue;
        const NSRange r = rangeOfRun(run);
        const std::size_t start = std::max(r.location, range.location), end = std::min(endOf(r), endOf(range));
        // A stretch only extends when the next run starts exactly where it ended. A skipped run in
        // between therefore starts a new stretch even if the values match.
        if (join && !stretches.empty() && stretches.back().end == start &&
            ZAttributeValuesEqual(stretches.back().value, found->second))
            stretches.back().end = end;
        else
            stretches.push_back({found->second, start, end});
    }
    const bool reverse = options & NSAttributedStringEnumerationReverse;
    for (std::size_t k = 0; k < stretches.size(); ++k) {
        // Stretches are always built front to back, and the reverse option only changes the order
        // in which they are reported.
        const Stretch& s = stretches[reverse ? stretches.size() - 1 - k : k];
        bool stop = false;
        block(s.value, NSMakeRange(s.start, s.end - s.start), stop);
        if (stop) return;
    }
}

std::string ZAttributedString::description() const {
    std::string out;
    for (std::size_t run = 0; run < runs_.size(); ++run) {
        const NSRange r = rangeOfRun(run);
        std::string pairs;
        for (const auto& [key, value] : runs_[run]->attributes()) {
            if (!pairs.empty()) pairs += ", ";
            pairs.append(key).append(": ").append(describe(value));
        }
        if (!out.empty()) out += ' ';
        out += '"';
        // Each run's text is shown in quotes, followed by its attributes in braces.
        out += ztext::utf8(std::u16string_view(buffer_).substr(r.location, r.length));
        out.append("\" {").append(pairs).append("}");
    }
    return out;
}

void ZAttributedString::encodeWithCoder(ns::KeyedArchiver& coder) const {
    // The text is archived as UTF-8 and converted back to UTF-16 on decoding.
    coder.encodeObject(string(), "buffer");
    ns::plist::Array runs;
    for (const auto& run : runs_) runs.emplace_back(run);
    coder.encodeObject(std::move(runs), "attributes");
}

bool ZAttributedString::initWithCoder(ns::KeyedUnarchiver& coder) {
    const Value buffer = coder.decodeObject("buffer");
    const Value runs = coder.decodeObject("attributes");
    // Text must be a string with at least one run. Nothing is assigned until every run passes, so
    // a failed decode leaves the object as it was.
    if (!buffer.isString() || !runs.isArray() || runs.asArray().empty()) return false;
    std::u16string text = ztext::utf16(buffer.asString());
    Runs decoded;
    for (const Value& v : runs.asArray()) {
        auto* run = v.object<ZAttributeRun>();
        if (!run) return false;
        const std::size_t index = run->index();
        // The invariants: first at 0, strictly increasing, each covering text.
        if (decoded.empty() ? index != 0 : (index <= decoded.back()->index() || index >= text.size())) return false;
        // Runs may be shared with other decoded objects: take copies.
        decoded.push_back(ns::adopt(static_cast<ZAttributeRun*>(run->copy())));
    }
    buffer_ = std::move(text);
    runs_ = std::move(decoded);
    return true;
}

// ---- ZMutableAttributedString -----------------------------------------------------------------

ns::Object* ZMutableAttributedString::copy() const {
    // Copying a mutable string gives an immutable snapshot with its own runs.
    auto* copy = new ZAttributedString();
    copy->initWithAttributedString(this);
    return copy;
}

// Returns the position of the run that starts at index, inserting one with copied attributes if
// needed. With runs at 0 and 5, splitAt(3) inserts a run at 3 and returns 1. An index at or past
// the end returns runs_.size(), one past the last run.
std::size_t ZMutableAttributedString::splitAt(std::size_t index) {
    if (index >= buffer_.size()) return runs_.size();
    const std::size_t run = indexOfEffectiveAttributeRunForIndex(index);
    if (runs_[run]->index() == index) return run;
    runs_.insert(runs_.begin() + std::ptrdiff_t(run + 1),
                 ns::adopt(ns::make<ZAttributeRun>(std::uint32_t(index), &runs_[run]->attributes())));
    return run + 1;
}

std::pair<std::size_t, std::size_t> ZMutableAttributedString::splitRuns(NSRange range) {
    NS_ASSERT(NSRangeEndsBy(range, buffer_.size()), "Invalid parameter not satisfying: NSMaxRange(range) <= [_buffer length]");
    // The start is split first. The end split then sees the updated list, so the difference counts
    // exactly the runs inside the range, and 0 for an empty range.
    const std::size_t first = splitAt(range.location);
    const std::size_t end = splitAt(endOf(range));
    return {first, end - first};
}

void ZMutableAttributedString::mergeEqualNeighbours() {
    // Compacts in place, and the first run is always kept. A run equal to the last kept one is
    // dropped, so the merged run keeps the earlier start index.
    std::size_t out = 1;
    for (std::size_t i = 1; i < runs_.size(); ++i) {
        if (ZAttributesEqual(runs_[i]->attributes(), runs_[out - 1]->attributes())) continue;
        runs_[out++] = runs_[i];
    }
    runs_.resize(out);
}

void ZMutableAttributedString::setAttributes(const ZAttributes* attributes, NSRange range) {
    auto [first, count] = splitRuns(range);
    for (std::size_t i = first; i < first + count; ++i)
        runs_[i]->mutableAttributes() = attributes ? *attributes : ZAttributes{};
    mergeEqualNeighbours();
}

void ZMutableAttributedString::addAttribute(const std::string& name, const Value& value, NSRange range) {
    auto [first, count] = splitRuns(range);
    // Each run in the range is edited separately, since they may differ in other keys. The merge
    // afterwards joins those that became equal.
    for (std::size_t i = first; i < first + count; ++i) runs_[i]->mutableAttributes()[name] = value;
    mergeEqualNeighbours();
}

void ZMutableAttributedString::addAttributes(const ZAttributes& attributes, NSRange range) {
    auto [first, count] = splitRuns(range);
    for (std::size_t i = first; i < first + count; ++i)
        for (const auto& [key, value] : attributes) runs_[i]->mutableAttributes()[key] = value;
    mergeEqualNeighbours();
}

void ZMutableAttributedString::removeAttribute(const std::string& name, NSRange range) {
    auto [first, count] = splitRuns(range);
    for (std::size_t i = first; i < first + count; ++i) runs_[i]->mutableAttributes().erase(name);
    mergeEqualNeighbours();
}

// inserted is only read when text is non-empty, so deletions may pass null. Its indices are
// relative to the new text and are shifted by range.location.
void ZMutableAttributedString::replace(NSRange range, std::u16string_view text, const Runs* inserted) {
    NS_ASSERT(NSRangeEndsBy(range, buffer_.size()), "Invalid parameter not satisfying: NSMaxRange(range) <= [_buffer length]");
    NS_ASSERT(text.size() <= std::numeric_limits<std::uint32_t>::max() - (buffer_.size() - range.length),
              "Invalid parameter not satisfying: the result fits a run index");
    // The lone run of an empty string covers the empty range at 0.
    const bool wasEmpty = buffer_.empty();
    // The lone run of an empty string is treated as covering the range, so it is replaced like any
    // other run inside it.
    auto [first, count] = wasEmpty ? std::pair<std::size_t, std::size_t>{0, 1} : splitRuns(range);
    // What an emptied string keeps: the attributes where the text was.
    ns::Ref<ZAttributeRun> keep = runs_[std::min(first, runs_.size() - 1)];

    buffer_.replace(range.location, range.length, text);

    Runs replacement;
    if (!text.empty()) {
        for (const auto& run : *inserted)
            replacement.push_back(
                ns::adopt(ns::make<ZAttributeRun>(std::uint32_t(run->index() + range.location), &run->attributes())));
    }
    // Replacing empty text with empty text erases the lone run and puts the same run back.
    if (wasEmpty && text.empty()) replacement.push_back(keep);  // still empty: unchanged
    runs_.erase(runs_.begin() + std::ptrdiff_t(first), runs_.begin() + std::ptrdiff_t(first + count));
    runs_.insert(runs_.begin() + std::ptrdiff_t(first), replacement.begin(), replacement.end());

    // Later runs move by the change in length (as new runs: a run another
    // caller holds keeps its index).
    const std::ptrdiff_t delta = std::ptrdiff_t(text.size()) - std::ptrdiff_t(range.length);
    for (std::size_t i = first + replacement.size(); i < runs_.size(); ++i)
        runs_[i] = ns::adopt(ns::make<ZAttributeRun>(std::uint32_t(std::ptrdiff_t(runs_[i]->index()) + delta),
                                                     &runs_[i]->attributes()));
    // Deleting all text removes every run. The string then gets one run at 0 with the attributes
    // that were where the text was.
    if (runs_.empty())
        runs_.push_back(ns::adopt(ns::make<ZAttributeRun>(0u, &keep->attributes())));
    mergeEqualNeighbours();
}

void ZMutableAttributedString::replaceCharactersInRange(NSRange range, const ZAttributedString* string) {
    NS_ASSERT(string != nullptr, "Invalid parameter not satisfying: attrString != nil");
    // The string may be this one: work from a copy of its runs and text.
    const std::u16string text = string->u16string();
    const Runs runs = string->attributeRuns();
    replace(range, text, &runs);
}

void ZMutableAttributedString::replaceCharactersInRange(NSRange range, std::u16string_view string) {
    // Plain text gets one run with no attributes. It merges only with neighbours that also have
    // none.
    const Runs runs{ns::adopt(ns::make<ZAttributeRun>(0u, nullptr))};
    replace(range, std::u16string(string), &runs);
}

void ZMutableAttributedString::replaceCharactersInRange(NSRange range, std::string_view utf8) {
    replaceCharactersInRange(range, std::u16string_view(ztext::utf16(utf8)));
}

void ZMutableAttributedString::insertAttributedString(const ZAttributedString* string, std::size_t index) {
    replaceCharactersInRange(NSMakeRange(index, 0), string);
}

void ZMutableAttributedString::appendAttributedString(const ZAttributedString* string) {
    // Inserting at the buffer's end appends. splitAt returns past the last run, so no existing run
    // is replaced.
    replaceCharactersInRange(NSMakeRange(buffer_.size(), 0), string);
}

void ZMutableAttributedString::deleteCharactersInRange(NSRange range) {
    replace(range, std::u16string_view{}, nullptr);
}

void ZMutableAttributedString::setAttributedString(const ZAttributedString* string) {
    NS_ASSERT(string != nullptr, "Invalid parameter not satisfying: attrString != nil");
    // initWithAttributedString clears runs_ before reading the source's runs. Without this check,
    // setting a string to itself would leave it with no runs.
    if (string == this) return;
    initWithAttributedString(string);
}
