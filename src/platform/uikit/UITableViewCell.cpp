/*
 * Builds a cell on a 320 by 44 frame whose content view follows the cell's size and holds a bold
 * 20-point text label, plus a detail label in every style but Default. Being selected or
 * highlighted lights the labels and makes drawContent fill the background in blue or grey, unless
 * selectionStyle is None. The bottom separator line is drawn only as the table sets it through
 * setShowsSeparator. layoutSubviews places the labels by style inside a 10-point inset.
 */
#include "platform/uikit/UITableViewCell.h"

#include "platform/uikit/UINib.h"
#include "platform/uikit/UIRenderer.h"

namespace uikit {
namespace {
const UIColor kBlueSelection{0.02f, 0.45f, 0.93f, 1};
const UIColor kGraySelection{0.6f, 0.6f, 0.6f, 1};

// Labels are see-through and turn white when highlighted, so their text shows on the selection
// fill.
UILabel* cellLabel(const UIFont& font, UIColor color) {
    UILabel* label = ns::create<UILabel>();
    label->setBackgroundColor(UIColor::clearColor());
    label->setFont(font);
    label->setTextColor(color);
    label->setHighlightedTextColor(UIColor::whiteColor());
    return label;
}
}  // namespace

bool UITableViewCell::init() { return init(UITableViewCellStyle::Default, std::string()); }

bool UITableViewCell::init(UITableViewCellStyle style, const std::string& reuseIdentifier) {
    if (!UIView::init(CGRectMake(0, 0, 320, 44))) return false;
    style_ = style;
    reuseIdentifier_ = reuseIdentifier;
    setBackgroundColor(UIColor::whiteColor());
    contentView_ = ns::adopt(ns::make<UIView>(bounds()));
    contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(contentView_);
    textLabel_ = cellLabel(UIFont::boldSystemFontOfSize(20), UIColor::blackColor());
    contentView_->addSubview(textLabel_);
    if (style != UITableViewCellStyle::Default) {
        // Subtitle and Value1 get a grey detail label, Value2 a black one; only Subtitle uses 14
        // points, the others 17.
        const bool grey = style == UITableViewCellStyle::Subtitle || style == UITableViewCellStyle::Value1;
        detailTextLabel_ = cellLabel(UIFont::systemFontOfSize(style == UITableViewCellStyle::Subtitle ? 14 : 17),
                                     grey ? UIColor::grayColor() : UIColor::blackColor());
        contentView_->addSubview(detailTextLabel_);
    }
    setNeedsLayout();
    return true;
}

void UITableViewCell::setSelected(bool selected, bool) {
    // The animated flag is ignored, and setting the current value again skips the redraw.
    if (selected == selected_) return;
    selected_ = selected;
    updateLabels();
}

void UITableViewCell::setHighlighted(bool highlighted, bool) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    updateLabels();
}

void UITableViewCell::updateLabels() {
    // With selectionStyle None the labels stay unlit even while the cell is selected or
    // highlighted.
    const bool lit = (selected_ || highlighted_) && selectionStyle_ != UITableViewCellSelectionStyle::None;
    textLabel_->setHighlighted(lit);
    if (detailTextLabel_) detailTextLabel_->setHighlighted(lit);
    setNeedsDisplay();
}

void UITableViewCell::setShowsSeparator(bool shows, UIColor color) {
    separator_ = shows;
    separatorColor_ = color;
    setNeedsDisplay();
}

void UITableViewCell::layoutSubviews() {
    const CGRect b = contentView_->bounds();
    // For a 320-point-wide content view w is 300: Value1 puts the text at 10 to 190 and the
    // right-aligned detail at 130 to 310, and Value2 puts the right-aligned text at 10 to 85 and
    // the detail at 100 to 310.
    const float inset = 10, w = std::max(b.size.width - 2 * inset, 0.f);
    switch (style_) {
    case UITableViewCellStyle::Default:
        textLabel_->setFrame(CGRectMake(inset, 0, w, b.size.height));
        break;
    case UITableViewCellStyle::Subtitle:
        // At height 44 the text sits at 2 to 26.2 and the detail at 24.2 to 41.8.
        textLabel_->setFrame(CGRectMake(inset, 2, w, b.size.height * 0.55f));
        detailTextLabel_->setFrame(CGRectMake(inset, b.size.height * 0.55f, w, b.size.height * 0.4f));
        break;
    case UITableViewCellStyle::Value1:
        textLabel_->setFrame(CGRectMake(inset, 0, w * 0.6f, b.size.height));
        detailTextLabel_->setFrame(CGRectMake(inset + w * 0.4f, 0, w * 0.6f, b.size.height));
        detailTextLabel_->setTextAlignment(UITextAlignment::Right);
        break;
    case UITableViewCellStyle::Value2:
        detailTextLabel_->setFrame(CGRectMake(inset + w * 0.3f, 0, w * 0.7f, b.size.height));
        textLabel_->setFrame(CGRectMake(inset, 0, w * 0.25f, b.size.height));
        textLabel_->setTextAlignment(UITextAlignment::Right);
        break;
    }
}

void UITableViewCell::drawContent(UIRenderer& r) {
    // presentationBounds makes the fill follow bounds while they animate; the separator covers the
    // last point row, over any selection fill.
    const CGRect b = presentationBounds();
    if ((selected_ || highlighted_) && selectionStyle_ != UITableViewCellSelectionStyle::None)
        r.fillRect(b, selectionStyle_ == UITableViewCellSelectionStyle::Gray ? kGraySelection : kBlueSelection);
    if (separator_)
        r.fillRect(CGRectMake(b.origin.x, b.origin.y + b.size.height - 1, b.size.width, 1), separatorColor_);
}

// A bad selectionStyle goes to ctx.fail and still returns true; other names go to UIView.
bool UITableViewCell::applyLayoutAttribute(const std::string& name, const std::string& value, LayoutContext& ctx) {
    if (name == "reuseIdentifier") setReuseIdentifier(value);
    else if (name == "selectionStyle") {
        if (value == "none") setSelectionStyle(UITableViewCellSelectionStyle::None);
        else if (value == "blue") setSelectionStyle(UITableViewCellSelectionStyle::Blue);
        else if (value == "gray") setSelectionStyle(UITableViewCellSelectionStyle::Gray);
        else ctx.fail("not a selection style (none, blue, gray): '" + value + "'");
    } else return UIView::applyLayoutAttribute(name, value, ctx);
    return true;
}

}  // namespace uikit
