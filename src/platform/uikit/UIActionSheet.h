// UIActionSheet: a choice of actions rising from the bottom of the screen,
// shown above everything like an alert (UIAlertView.h: it takes every touch
// until a button is pressed).
//
//   auto sheet = ns::makeRef<uikit::UIActionSheet>("", this, "Cancel", std::nullopt,
//                                                  std::vector<std::string>{"Launch Safari", "Email link"});
//   sheet->showFromToolbar(toolbar);
//
// Buttons are numbered in the order given: the destructive one first, then
// the others, then the cancel button last. Pressing one tells the delegate
// actionSheetClickedButtonAtIndex. The delegate is not retained.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/UIAlertView.h"

namespace uikit {

class UIActionSheet;
class UIToolbar;

class UIActionSheetDelegate {
public:
    virtual ~UIActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(UIActionSheet* sheet, int index) {}
};

class UIActionSheet : public UIAlertView, private UIAlertViewDelegate {
public:
    bool init(const std::string& title, UIActionSheetDelegate* delegate,
              const std::optional<std::string>& cancelButtonTitle,
              const std::optional<std::string>& destructiveButtonTitle,
              const std::vector<std::string>& otherButtonTitles);

    UIActionSheetDelegate* sheetDelegate() const { return sheetDelegate_; }
    void setSheetDelegate(UIActionSheetDelegate* delegate) { sheetDelegate_ = delegate; }
    int destructiveButtonIndex() const { return destructiveButtonIndex_; }

    void showInView(UIView* view) { show(); }
    void showFromToolbar(UIToolbar* toolbar) { show(); }

    // Along the bottom of the layer, across its width.
    void layoutInLayer(CGRect layerBounds) override;
    // None: a sheet is a choice, Return picks nothing (Escape still
    // presses the cancel button).
    int defaultButtonIndex() const override { return -1; }
    // Only the cancel button backs out: a sheet's one other button is an
    // action.
    int backOutButtonIndex() const override { return cancelButtonIndex(); }

private:
    void alertViewClickedButtonAtIndex(UIAlertView* alert, int index) override;

    UIActionSheetDelegate* sheetDelegate_ = nullptr;  // not retained
    int destructiveButtonIndex_ = -1;
};

}  // namespace uikit
