/*
 * Places the help bubble beside a point with its text, and binds the layout's picture and label
 * outlets after those of the base control.
 */
#include "game/play/PopupView.h"

#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UINibOwner.h"

void PopupView::placeAt(CGPoint point, std::string const& text)
{
    setCenter(CGPointMake(point.x + 62, point.y));
    if (label_)
        label_->setText(text);
}

void PopupView::nibBindings(uikit::NibBindings& bindings)
{
    uikit::UIControl::nibBindings(bindings);
    bindings.outlet("backgroundImageView", backgroundImageView_);
    bindings.outlet("label", label_);
}

void PopupView::registerClass()
{
    // The check means repeated calls register the class only once.
    if (!uikit::ClassRegistry::isRegistered("PopupView"))
        uikit::ClassRegistry::registerClass<PopupView>("PopupView");
}
