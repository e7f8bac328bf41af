// UITableViewCell: one row of a table. A white view with a text label (and
// a detail label, by style), a reuse identifier, and a selected look (blue or
// grey behind white text). Cells from a layout file put their own subviews on
// the cell.
#pragma once

#include <string>

#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

namespace uikit {

class UITableViewCell : public UIView {
public:
    bool init();
    bool init(UITableViewCellStyle style, const std::string& reuseIdentifier);

    UITableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(const std::string& identifier) { reuseIdentifier_ = identifier; }

    // The view the labels sit in (fills the cell).
    UIView* contentView() const { return contentView_.get(); }
    UILabel* textLabel() const { return textLabel_.get(); }
    // Null in the default style.
    UILabel* detailTextLabel() const { return detailTextLabel_.get(); }

    UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(UITableViewCellSelectionStyle style) { selectionStyle_ = style; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    // Called before the table hands the cell out again.
    virtual void prepareForReuse() {}
    // Whether a one-point line is drawn along the bottom (the table's choice).
    void setShowsSeparator(bool shows, UIColor color);

    void layoutSubviews() override;
    void drawContent(UIRenderer& renderer) override;
    bool applyLayoutAttribute(const std::string& name, const std::string& value, LayoutContext& ctx) override;

private:
    void updateLabels();
    UITableViewCellStyle style_ = UITableViewCellStyle::Default;
    std::string reuseIdentifier_;
    ns::Ref<UIView> contentView_;
    ns::Ref<UILabel> textLabel_;
    ns::Ref<UILabel> detailTextLabel_;
    UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyle::Blue;
    bool selected_ = false;
    bool highlighted_ = false;
    bool separator_ = false;
    UIColor separatorColor_ = UIColor::colorWithWhite(0.88f, 1);
};

}  // namespace uikit
