// ZAttributedString / ZMutableAttributedString: text with attributes over
// ranges, walked run by run by the TrueType layout (TrueTypeStringDrawing.h)
// and kept by the font label view. Operation names and range semantics are
// the platform's attributed strings'; text is UTF-16, so indices and ranges
// count UTF-16 units.
//
// Runs: each ZAttributeRun covers the characters from its index up to the
// next run's index (the last one up to the length). Always: at least one
// run, the first at index 0, indices strictly increasing, every run but the
// first of an empty string covering at least one character, and no two
// neighbours with equal attributes (they are merged after every change).
//
// Attributes are a dictionary of name -> value (plist::Value): a ZFont, a
// colour (a UIColor as uikit::UIColorObject, or a CGColor), an integer.
// Values are compared as the platform's isEqual: would: ZFonts by font and
// size, colours of one kind by components (a UIColor never equals a
// CGColor), other objects by identity, plain values by value.
//
//   auto* s = ns::make<ZMutableAttributedString>(u"Runway 27", &attrs);   // +1
//   s->addAttribute(ZUnderlineStyleAttributeName, 1, NSMakeRange(0, 6));
//   s->drawInRect(CGRectMake(0, 0, 200, 40));
//
// Errors: an index or range outside the string raises ns::Exception
// "NSRangeException" (reasons below) or fails an assertion (mutations, whose
// range check is an internal parameter check); nothing is changed then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Range.h"
#include "platform/foundation/Ref.h"
#include "platform/plist/KeyedArchive.h"
#include "platform/plist/Value.h"

using ZAttributes = ns::plist::Dictionary;

// The attribute names (each string is its own name).
extern const std::string ZFontAttributeName;             // a ZFont
extern const std::string ZForegroundColorAttributeName;  // a colour; black when absent
extern const std::string ZBackgroundColorAttributeName;  // a colour; clear when absent
extern const std::string ZUnderlineStyleAttributeName;   // a number; 0 none, anything else a single line

// Enumeration options (the platform's values).
enum : unsigned {
    NSAttributedStringEnumerationReverse = 1u << 1,
    NSAttributedStringEnumerationLongestEffectiveRangeNotRequired = 1u << 20,
};

// Equality of attribute values and dictionaries, as described above.
bool ZAttributeValuesEqual(const ns::plist::Value& a, const ns::plist::Value& b);
bool ZAttributesEqual(const ZAttributes& a, const ZAttributes& b);

class ZAttributeRun : public ns::Object, public ns::Coding {
public:
    // +0.
    static ZAttributeRun* attributeRunWithIndex(std::uint32_t index, const ZAttributes* attributes);
    // Index 0, no attributes.
    bool init();
    // Keeps its own copy of the attributes (none when null).
    bool init(std::uint32_t index, const ZAttributes* attributes);

    std::uint32_t index() const { return index_; }
    const ZAttributes& attributes() const { return attributes_; }
    ZAttributes& mutableAttributes() { return attributes_; }

    // The same index and equal attributes.
    bool isEqual(const ZAttributeRun* other) const;
    ns::Object* copy() const override;
    // "<ZAttributeRun: 0x... index=3 attributes={name=value ...}>".
    std::string description() const override;

    // Archive keys "index" and "attributes".
    std::string archiveClassName() const override { return "ZAttributeRun"; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    bool initWithCoder(ns::KeyedUnarchiver& coder) override;

private:
    std::uint32_t index_ = 0;
    ZAttributes attributes_;
};

class ZMutableAttributedString;

class ZAttributedString : public ns::Object, public ns::Coding {
public:
    using Runs = std::vector<ns::Ref<ZAttributeRun>>;
    using AttributesBlock = std::function<void(const ZAttributes& attributes, NSRange range, bool& stop)>;
    using AttributeBlock = std::function<void(const ns::plist::Value& value, NSRange range, bool& stop)>;

    // The empty string with no attributes.
    bool init();
    // One run (0, attributes); attributes may be null.
    bool init(std::u16string_view string, const ZAttributes* attributes = nullptr);
    bool init(std::string_view utf8, const ZAttributes* attributes = nullptr);
    // Copies the text and the runs. Asserts "Invalid parameter not satisfying: attr != nil".
    bool initWithAttributedString(const ZAttributedString* attr);

    const std::u16string& u16string() const { return buffer_; }
    std::string string() const;
    std::size_t length() const { return buffer_.size(); }
    // The run array ("attributes").
    const Runs& attributeRuns() const { return runs_; }

    // An immutable string gives itself (+1); a mutable one a new immutable copy.
    ns::Object* copy() const override;
    // +1.
    ZMutableAttributedString* mutableCopy() const;
    // Equal text and equal runs.
    bool isEqualToAttributedString(const ZAttributedString* other) const;
    bool isEqual(const ZAttributedString* other) const { return isEqualToAttributedString(other); }

    // The position in the run array of the run covering the index (bisection).
    std::size_t indexOfEffectiveAttributeRunForIndex(std::size_t index) const;

    // The covering run's attributes (a copy) and, when asked, its range.
    // Index >= length: NSRangeException "index beyond range of attributed string".
    ZAttributes attributesAtIndex(std::size_t index, NSRange* effectiveRange) const;
    // The range clipped to `limit`; a limit past the length: NSRangeException
    // "rangeLimit beyond range of attributed string".
    ZAttributes attributesAtIndex(std::size_t index, NSRange* longestEffectiveRange, NSRange limit) const;
    // One attribute (Null when absent) and the covering run's range.
    ns::plist::Value attribute(const std::string& name, std::size_t index, NSRange* effectiveRange) const;
    // The range widened over neighbouring runs with an equal value (two absent
    // values are equal), inside `limit`.
    ns::plist::Value attribute(const std::string& name, std::size_t index, NSRange* longestEffectiveRange,
                               NSRange limit) const;

    // +0. A range ending past the length: NSRangeException "range was outisde
    // of the attributed string".
    ZAttributedString* attributedSubstringFromRange(NSRange range) const;

    // Each run meeting the range (in order, or from the last with
    // NSAttributedStringEnumerationReverse), with its range clipped to the
    // given one; setting `stop` ends the walk. A range past the length:
    // NSRangeException "range beyond range of attributed string".
    void enumerateAttributesInRange(NSRange range, unsigned options, const AttributesBlock& block) const;
    // Runs that have the attribute: one call per run with
    // NSAttributedStringEnumerationLongestEffectiveRangeNotRequired, else one
    // per stretch of neighbouring runs with equal values.
    void enumerateAttribute(const std::string& name, NSRange range, unsigned options, const AttributeBlock& block) const;

    // Each run's text in double quotes and its attributes in braces.
    std::string description() const override;

    // Archive keys "buffer" and "attributes" (the runs). Decoding refuses run
    // arrays that break the invariants above.
    std::string archiveClassName() const override { return "ZAttributedString"; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    bool initWithCoder(ns::KeyedUnarchiver& coder) override;

    // ---- Drawing (ZAttributedStringDrawing.cpp): per-run font, colours and
    // underline; the defaults of TrueTypeStringDrawing.h. Sizes are rounded up.
    CGSize size() const;
    CGSize sizeConstrainedToSize(CGSize size) const;
    CGSize sizeConstrainedToSize(CGSize size, int lineBreakMode) const;
    CGSize sizeConstrainedToSize(CGSize size, int lineBreakMode, int numberOfLines) const;
    // Into the current context (cg::currentContext); the size drawn.
    CGSize drawAtPoint(CGPoint point) const;
    CGSize drawAtPoint(CGPoint point, float width, int lineBreakMode) const;
    CGSize drawInRect(CGRect rect) const;
    CGSize drawInRect(CGRect rect, int lineBreakMode) const;
    CGSize drawInRect(CGRect rect, int lineBreakMode, int alignment) const;
    CGSize drawInRect(CGRect rect, int lineBreakMode, int alignment, int numberOfLines) const;

protected:
    ~ZAttributedString() override = default;
    // Run position -> the run's range.
    NSRange rangeOfRun(std::size_t position) const;
    void checkIndex(std::size_t index) const;

    std::u16string buffer_;
    Runs runs_;
};

class ZMutableAttributedString : public ZAttributedString {
public:
    ns::Object* copy() const override;

    void setAttributes(const ZAttributes* attributes, NSRange range);
    void addAttribute(const std::string& name, const ns::plist::Value& value, NSRange range);
    void addAttributes(const ZAttributes& attributes, NSRange range);
    void removeAttribute(const std::string& name, NSRange range);

    // The new characters take the inserted string's runs.
    void replaceCharactersInRange(NSRange range, const ZAttributedString* string);
    // The new characters carry no attributes.
    void replaceCharactersInRange(NSRange range, std::u16string_view string);
    void replaceCharactersInRange(NSRange range, std::string_view utf8);
    void insertAttributedString(const ZAttributedString* string, std::size_t index);
    void appendAttributedString(const ZAttributedString* string);
    void deleteCharactersInRange(NSRange range);
    void setAttributedString(const ZAttributedString* string);

    std::string archiveClassName() const override { return "ZMutableAttributedString"; }
    std::vector<std::string> archiveClassChain() const override {
        return {"ZMutableAttributedString", "ZAttributedString", "NSObject"};
    }

private:
    // Splits runs so that one starts at each end of the range; the run
    // positions [first, first + count) then cover exactly the range.
    std::pair<std::size_t, std::size_t> splitRuns(NSRange range);
    std::size_t splitAt(std::size_t index);
    void mergeEqualNeighbours();
    void replace(NSRange range, std::u16string_view text, const Runs* runs);
};
