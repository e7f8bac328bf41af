// UISearchBar: a search field on a tinted bar, with an optional Cancel
// button at its right.
//
//   auto bar = ns::adopt(ns::make<uikit::UISearchBar>(CGRectMake(0, 0, 480, 44)));
//   bar->setPlaceholder("Search");
//   bar->setTintColor(uikit::UIColor::blackColor());
//   bar->setShowsCancelButton(true, /*animated*/ true);
//   bar->setDelegate(this);   // not retained
//
// The field is a UITextField: a tap (or becomeFirstResponder) starts
// editing, typed text and Backspace edit it and tell the delegate
// searchBarTextDidChange, Return (with text in the field: the search key
// is off while it is empty) tells searchBarSearchButtonClicked, the
// Cancel button searchBarCancelButtonClicked. setText does not tell the
// delegate. There is no on-screen keyboard.
//
// The bar draws itself (background, field, magnifier, Cancel) with cairo;
// imageOfBar() gives the same drawing with the text or placeholder in it as
// a picture, which ad banners take of a bar that is never on screen.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Ref.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIDrawnView.h"
#include "platform/uikit/UITextField.h"

namespace uikit {

class UISearchBar;

class UISearchBarDelegate {
public:
    virtual ~UISearchBarDelegate() = default;
    virtual void searchBarTextDidChange(UISearchBar* searchBar, const std::string& text) {}
    virtual void searchBarSearchButtonClicked(UISearchBar* searchBar) {}
    virtual void searchBarCancelButtonClicked(UISearchBar* searchBar) {}
};

class UISearchBar : public UIDrawnView, private UITextFieldDelegate {
public:
    static constexpr float kFieldHeight = 31, kMargin = 6, kCancelWidth = 58, kTextInsetLeft = 26, kTextInsetRight = 8,
                           kCancelAnimation = 0.3f;

    bool init();
    bool init(CGRect frame);

    const std::string& text() const { return field_->text(); }
    void setText(const std::string& text);
    const std::string& placeholder() const { return field_->placeholder(); }
    void setPlaceholder(const std::string& placeholder);
    // nullopt: the platform's blue-grey.
    std::optional<UIColor> tintColor() const { return tint_; }
    void setTintColor(std::optional<UIColor> tint);
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool shows) { setShowsCancelButton(shows, false); }
    // Animated: the field narrows or widens over 0.3 s.
    void setShowsCancelButton(bool shows, bool animated);
    // 0 default, 1 no, 2 yes / 0 none, 1 words, 2 sentences, 3 all: kept,
    // nothing corrects or capitalises here.
    int autocorrectionType() const { return autocorrectionType_; }
    void setAutocorrectionType(int type) { autocorrectionType_ = type; }
    int autocapitalizationType() const { return autocapitalizationType_; }
    void setAutocapitalizationType(int type) { autocapitalizationType_ = type; }
    UISearchBarDelegate* delegate() const { return delegate_; }
    void setDelegate(UISearchBarDelegate* delegate) { delegate_ = delegate; }

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // Whether the field is being edited.
    bool isEditing() const { return field_->isEditing(); }

    // The parts (tests, pictures).
    UITextField* textField() const { return field_.get(); }
    UIButton* cancelButton() const { return cancel_.get(); }
    CGRect fieldRect() const;
    CGRect cancelRect() const;
    UIColor effectiveTint() const;

    // The bar as drawn, with its text (or placeholder), at `scale`.
    ns::Ref<UIImage> imageOfBar(float scale = 1) const;

    void drawRect(UIGraphicsContext& g, CGRect rect) override;
    void layoutSubviews() override;

protected:
    ~UISearchBar() override;

private:
    void drawBar(UIGraphicsContext& g, bool withText) const;
    void textChanged();
    void cancelTapped();
    bool textFieldShouldReturn(UITextField* field) override;
    CGRect textRect() const;

    ns::Ref<UITextField> field_;
    ns::Ref<UIButton> cancel_;
    std::optional<UIColor> tint_;
    bool showsCancel_ = false;
    int autocorrectionType_ = 0, autocapitalizationType_ = 2;
    UISearchBarDelegate* delegate_ = nullptr;  // not retained
};

}  // namespace uikit
