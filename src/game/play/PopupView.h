// PopupView: the help bubble of the game screen, loaded from the layout
// "Popup": a background picture and a label; a press on it (touch-up-inside)
// sends its action to the game screen, which hides it.
#pragma once

#include <string>

#include "platform/coregraphics/CGGeometry.h"
#include "platform/uikit/UIControl.h"

namespace uikit {
class UIImageView;
class UILabel;
}  // namespace uikit

class PopupView : public uikit::UIControl {
public:
    using uikit::UIControl::init;
    // Makes the class known to the layout loader (once).
    static void registerClass();

    // Centre = the point moved 62 to the right; the label shows the text.
    void placeAt(CGPoint point, std::string const& text);

    uikit::UIImageView* backgroundImageView() const { return backgroundImageView_.get(); }
    uikit::UILabel* label() const { return label_.get(); }

    void nibBindings(uikit::NibBindings& bindings) override;

private:
    ns::Ref<uikit::UIImageView> backgroundImageView_;
    ns::Ref<uikit::UILabel> label_;
};
