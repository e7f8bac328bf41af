/*
 * Keeps one line of text for a UIControl and shows it through a child UILabel, which displays the
 * placeholder in light gray while the text is empty. Every setter stores its value and calls
 * updateLabel, which pushes all display state to the label and asks for layout; layoutSubviews
 * then insets the label for the border style. Key input reaches insertText, deleteBackward and
 * paste only while editing_ is set, and all of them funnel into edit, which consults the delegate,
 * splices code points and announces the change. Editing starts in becomeFirstResponder and ends in
 * firstResponderRoleEnded, and drawContent paints the caret only in between.
 */
#include "platform/uikit/UITextField.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/uikit/NSNotificationCenter.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIRenderer.h"
#include "platform/uikit/UITextLayout.h"

namespace uikit {
namespace {

// Splits UTF-8 into code points so ranges and deletions count characters, not bytes.
std::u32string codePoints(const std::string& text) {
    const auto points = cg::decodeUTF8(text);
    return std::u32string(points.begin(), points.end());
}

// One line of text: no line breaks or other control characters, and no
// non-characters (U+FDD0 to U+FDEF, U+FFFE and U+FFFF of every plane: not
// for interchange; a score server refuses a name holding one).
std::string oneLine(const std::string& text) {
    std::u32string points = codePoints(text);
    std::erase_if(points, [](char32_t c) {
        // Masking with 0xFFFE ignores the plane: U+1FFFF gives 0xFFFE and is dropped, while
        // U+1FFFD gives 0xFFFC and stays. DEL (0x7F) goes along with the controls below 0x20.
        return c < 0x20 || c == 0x7F || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
    });
    return encodeUTF8(points);
}

// The caret's fill colour, drawn two pixels wide in drawContent.
const UIColor kCaret{0.26f, 0.42f, 0.95f, 1};

}  // namespace

bool UITextField::init() { return init(CGRectZero); }

bool UITextField::init(CGRect frame) {
    if (!UIControl::init(frame)) return false;
    label_ = ns::adopt(ns::make<UILabel>());
    label_->setBackgroundColor(UIColor::clearColor());
    addSubview(label_);
    // Sends the default font, colour and alignment to the new label; any setter that ran before
    // init skipped this because label_ was still null.
    updateLabel();
    return true;
}

void UITextField::setText(const std::string& text) {
    // Control characters are stripped here as well, so text_ never holds a line break whichever
    // way it was set.
    text_ = oneLine(text);
    updateLabel();
}

void UITextField::setPlaceholder(const std::string& placeholder) {
    placeholder_ = placeholder;
    updateLabel();
}

void UITextField::setFont(const UIFont& font) {
    font_ = font;
    updateLabel();
}

void UITextField::setTextColor(UIColor color) {
    textColor_ = color;
    updateLabel();
}

void UITextField::setTextAlignment(UITextAlignment alignment) {
    alignment_ = alignment;
    updateLabel();
}

void UITextField::setBorderStyle(UITextBorderStyle style) {
    borderStyle_ = style;
    setNeedsLayout();
}

void UITextField::updateLabel() {
    // Setters may run before init has created the label.
    if (!label_) return;
    const bool showPlaceholder = text_.empty();
    label_->setText(showPlaceholder ? placeholder_ : text_);
    label_->setTextColor(showPlaceholder ? UIColor::colorWithWhite(0.7f, 1) : textColor_);
    label_->setFont(font_);
    label_->setTextAlignment(alignment_);
    // While editing, the end of a long text (where the caret is) stays visible.
    label_->setLineBreakMode(editing_ ? UILineBreakMode::HeadTruncation : UILineBreakMode::TailTruncation);
    setNeedsLayout();
}

void UITextField::layoutSubviews() {
    const CGRect b = bounds();
    // Example: a bordered field 200 wide gives a label at x + 7 that is 200 − 14 − 2 = 184 wide;
    // the extra 2 pixels hold the 2-wide caret, which drawContent places at the label's right edge
    // for right alignment.
    const float inset = borderStyle_ == UITextBorderStyle::None ? 0.f : 7.f;
    label_->setFrame(CGRectMake(b.origin.x + inset, b.origin.y, std::max(b.size.width - 2 * inset - 2, 0.f),
                                b.size.height));
}

void UITextField::drawContent(UIRenderer& r) {
    const CGRect b = presentationBounds();
    switch (borderStyle_) {
    case UITextBorderStyle::RoundedRect:
        r.fillRoundedRect(b, 6, UIColor::whiteColor());
        r.strokeRoundedRect(b, 6, 1, UIColor::colorWithWhite(0.6f, 1));
        break;
    case UITextBorderStyle::Line:
        r.strokeRoundedRect(b, 0, 1, UIColor::blackColor());
        break;
    case UITextBorderStyle::Bezel:
        r.fillRect(b, UIColor::whiteColor());
        r.strokeRoundedRect(b, 0, 2, UIColor::colorWithWhite(0.5f, 1));
        break;
    case UITextBorderStyle::None: break;
    }
    if (!editing_) return;
    // The caret after the text.
    const CGRect lf = label_->frame();
    // The caret follows the measured text, capped at the label width so a long text puts it at the
    // label's right edge.
    const float width = text_.empty() ? 0.f : std::min(std::ceil(font_.widthOfText(text_)), lf.size.width);
    float x = lf.origin.x + width;
    // Centred text ends at (label width + text width) / 2: a 40-pixel text in a 184-pixel label
    // ends 112 pixels in.
    if (alignment_ == UITextAlignment::Center) x = lf.origin.x + (lf.size.width + width) / 2;
    else if (alignment_ == UITextAlignment::Right) x = lf.origin.x + lf.size.width;
    // The caret is as tall as a line but no taller than the field, and is centred vertically.
    const float h = std::min(font_.lineHeight(), b.size.height);
    r.fillRect(CGRectMake(x, b.origin.y + (b.size.height - h) / 2, 2, h), kCaret);
}

bool UITextField::becomeFirstResponder() {
    // Already editing: succeeds without asking the delegate again or resending EditingDidBegin.
    if (editing_) return true;
    if (!canBecomeFirstResponder()) return false;
    // Holds a reference so the field outlives delegate and action callbacks that drop the last
    // other reference to it.
    ns::Ref<UITextField> self(this);
    // The delegate is asked before the responder chain changes, so a refusal leaves the current
    // first responder in place.
    if (delegate_ && !delegate_->textFieldShouldBeginEditing(this)) return false;
    if (!UIControl::becomeFirstResponder()) return false;
    editing_ = true;
    // Text input events are turned on only when SDL's video subsystem is up.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput();
    // Switches the label to head truncation now that editing_ is set.
    updateLabel();
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    if (delegate_) delegate_->textFieldDidBeginEditing(this);
    return true;
}

bool UITextField::resignFirstResponder() {
    // Not editing: there is nothing for the delegate to veto.
    if (!editing_) return UIControl::resignFirstResponder();
    ns::Ref<UITextField> self(this);
    if (delegate_ && !delegate_->textFieldShouldEndEditing(this)) return false;
    // A true result does not clear editing_ here; that happens in firstResponderRoleEnded.
    return UIControl::resignFirstResponder();
}

void UITextField::firstResponderRoleEnded() {
    if (!editing_) return;
    ns::Ref<UITextField> self(this);
    // Cleared before the notifications so handlers see isEditing() false and the label goes back
    // to tail truncation.
    editing_ = false;
    updateLabel();
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
    if (delegate_) delegate_->textFieldDidEndEditing(this);
}

bool UITextField::edit(NSRange range, const std::string& replacement) {
    ns::Ref<UITextField> self(this);
    // A refused edit returns before anything changes, so no action or notification is sent.
    if (delegate_ && !delegate_->textFieldShouldChangeCharactersInRange(this, range, replacement)) return false;
    std::u32string points = codePoints(text_);
    // Out-of-range locations clamp to the end: with "abc", range {5, 2} becomes at 3 and length 0,
    // which is an append.
    const std::size_t at = std::min(range.location, points.size());
    const std::size_t length = std::min(range.length, points.size() - at);
    // The replacement is spliced as given; control characters are filtered in insertText and
    // setText.
    points.replace(at, length, codePoints(replacement));
    text_ = encodeUTF8(points);
    updateLabel();
    sendActionsForControlEvents(UIControlEventEditingChanged);
    // Posted after the control actions, with the field as sender.
    NSNotificationCenter::defaultCenter()->postNotificationName(UITextFieldTextDidChangeNotification, this);
    return true;
}

void UITextField::insertText(const std::string& text) {
    // Filtering first means a text made only of line breaks inserts nothing and the delegate is
    // never asked.
    const std::string clean = oneLine(text);
    if (!editing_ || clean.empty()) return;
    // Inserts at the end: the location is the current character count.
    edit(NSRange{codePoints(text_).size(), 0}, clean);
}

void UITextField::paste(const std::string& text) { insertText(text); }

void UITextField::deleteBackward() {
    if (!editing_) return;
    // Counts characters, so Backspace removes one whole code point however many bytes it takes.
    const std::size_t n = codePoints(text_).size();
    if (n == 0) return;
    edit(NSRange{n - 1, 1}, std::string());
}

void UITextField::insertNewline() {
    if (!editing_) return;
    ns::Ref<UITextField> self(this);
    // With no delegate, Return always counts as accepted.
    const bool returns = delegate_ ? delegate_->textFieldShouldReturn(this) : true;
    // Checks editing_ again, since the delegate may have ended editing during its call.
    if (returns && editing_) sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
}

void UITextField::touchesEnded(const TouchSet& touches, UIEvent* event) {
    // Read before the base call, which may finish tracking.
    const bool tracked = isTracking();
    UIControl::touchesEnded(touches, event);
    // Only a tap released inside an enabled field starts editing.
    if (tracked && isTouchInside() && isEnabled()) becomeFirstResponder();
}

bool UITextField::applyLayoutAttribute(const std::string& name, const std::string& value, LayoutContext& ctx) {
    if (name == "text") setText(value);
    else if (name == "placeholder") setPlaceholder(value);
    else if (name == "font") setFont(ctx.parseFont(value));
    else if (name == "textColor") setTextColor(ctx.parseColor(value));
    else if (name == "textAlignment") setTextAlignment(ctx.parseAlignment(value));
    else if (name == "borderStyle") {
        // An unknown border style is reported through ctx.fail and the style stays as it was, yet
        // the attribute still counts as handled.
        if (value == "none") setBorderStyle(UITextBorderStyle::None);
        else if (value == "line") setBorderStyle(UITextBorderStyle::Line);
        else if (value == "bezel") setBorderStyle(UITextBorderStyle::Bezel);
        else if (value == "roundedRect") setBorderStyle(UITextBorderStyle::RoundedRect);
        else ctx.fail("not a border style (none, line, bezel, roundedRect): '" + value + "'");
    } else return UIControl::applyLayoutAttribute(name, value, ctx);
    // True means the attribute was consumed here; other names are passed on to UIControl.
    return true;
}

}  // namespace uikit
