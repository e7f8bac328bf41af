/*
 * Turns the alert panel into a bottom sheet. The sheet is its own alert delegate and numbers its
 * buttons destructive, then others, then cancel. It sits 4 points above the layer's bottom edge
 * and forwards each click to the sheet delegate.
 */
#include "platform/uikit/UIActionSheet.h"

#include <cmath>

namespace uikit {

bool UIActionSheet::init(const std::string& title, UIActionSheetDelegate* delegate,
                         const std::optional<std::string>& cancelButtonTitle,
                         const std::optional<std::string>& destructiveButtonTitle,
                         const std::vector<std::string>& otherButtonTitles) {
    if (!UIAlertView::init(title, "", this)) return false;
    sheetDelegate_ = delegate;
    if (destructiveButtonTitle) destructiveButtonIndex_ = addButtonWithTitle(*destructiveButtonTitle);
    for (const auto& t : otherButtonTitles) addButtonWithTitle(t);
    // Cancel is added last and then marked, so with two other titles and no destructive one it is
    // button 2.
    if (cancelButtonTitle) setCancelButtonIndex(addButtonWithTitle(*cancelButtonTitle));
    return true;
}

void UIActionSheet::layoutInLayer(CGRect layerBounds) {
    UIAlertView::layoutInLayer(layerBounds);
    const CGSize s = bounds().size;
    // Example: a layer 480 high and a sheet 200 high give a centre y of 480 - 100 - 4 = 376.
    setCenter(CGPointMake(std::round(layerBounds.origin.x + layerBounds.size.width / 2),
                          std::round(layerBounds.origin.y + layerBounds.size.height - s.height / 2 - 4)));
}

void UIActionSheet::alertViewClickedButtonAtIndex(UIAlertView*, int index) {
    ns::Ref<UIActionSheet> keep(this);
    if (sheetDelegate_) sheetDelegate_->actionSheetClickedButtonAtIndex(this, index);
}

}  // namespace uikit
