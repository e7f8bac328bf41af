// UITextField: one line of editable text.
//
// A tap makes it the first responder (editing); the keys then edit it at its
// end: typed text inserts, Backspace removes the last character, a paste
// inserts the clipboard's text as one edit, Return asks the delegate's
// textFieldShouldReturn. Every edit first asks the delegate's
// shouldChangeCharactersInRange with the range (in characters) it replaces
// and the replacement; a refused edit changes nothing. Line breaks and other
// control characters in typed or pasted text are dropped. Editing ends when
// the field resigns (or another responder takes over, or the field leaves
// the window): textFieldDidEndEditing. There is no on-screen keyboard.
#pragma once

#include <string>

#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UILabel.h"

namespace uikit {

class UITextField;

class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField* field) { return true; }
    virtual void textFieldDidBeginEditing(UITextField* field) {}
    virtual bool textFieldShouldEndEditing(UITextField* field) { return true; }
    virtual void textFieldDidEndEditing(UITextField* field) {}
    virtual bool textFieldShouldChangeCharactersInRange(UITextField* field, NSRange range,
                                                        const std::string& replacement) {
        return true;
    }
    virtual bool textFieldShouldReturn(UITextField* field) { return true; }
};

class UITextField : public UIControl {
public:
    bool init();
    bool init(CGRect frame);

    const std::string& text() const { return text_; }
    // Sets the text without asking the delegate.
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    const UIFont& font() const { return font_; }
    void setFont(const UIFont& font);
    UIColor textColor() const { return textColor_; }
    void setTextColor(UIColor color);
    UITextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(UITextAlignment alignment);
    UITextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(UITextBorderStyle style);
    // Not retained.
    UITextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(UITextFieldDelegate* delegate) { delegate_ = delegate; }
    bool isEditing() const { return editing_; }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void insertNewline() override;
    void paste(const std::string& text) override;

    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
    void layoutSubviews() override;
    void drawContent(UIRenderer& renderer) override;
    bool applyLayoutAttribute(const std::string& name, const std::string& value, LayoutContext& ctx) override;

protected:
    void firstResponderRoleEnded() override;

private:
    // Replaces `range` with the text when the delegate allows; true when done.
    bool edit(NSRange range, const std::string& replacement);
    void updateLabel();

    std::string text_;
    std::string placeholder_;
    UIFont font_ = UIFont::systemFontOfSize(17);
    UIColor textColor_ = UIColor::blackColor();
    UITextAlignment alignment_ = UITextAlignment::Left;
    UITextBorderStyle borderStyle_ = UITextBorderStyle::None;
    UITextFieldDelegate* delegate_ = nullptr;  // not retained
    bool editing_ = false;
    ns::Ref<UILabel> label_;
};

}  // namespace uikit
