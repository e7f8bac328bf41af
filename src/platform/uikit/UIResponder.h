// UIResponder: what receives touches and keys.
//
// Touches not handled by a responder go on to its next responder (a view's
// controller, else its superview; a controller's view's superview). Keys go
// to the one first responder of the application (a text field being edited).
// Every responder can own a layout file's objects (NibOwner).
#pragma once

#include <string>

#include "platform/foundation/Object.h"
#include "platform/uikit/UINibOwner.h"
#include "platform/uikit/UITouch.h"

namespace uikit {

class UIResponder : public ns::Object, public TouchReceiver, public NibOwner {
public:
    virtual UIResponder* nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Makes this the first responder; the one before must let go. False when
    // this cannot become it or the other will not resign.
    virtual bool becomeFirstResponder();
    // Gives up being the first responder (false when it refuses).
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;

    // Touches: by default passed on to the next responder.
    void touchesBegan(const TouchSet& touches, UIEvent* event) override;
    void touchesMoved(const TouchSet& touches, UIEvent* event) override;
    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const TouchSet& touches, UIEvent* event) override;

    // Keys of the first responder: typed text, Backspace, Return, and a paste
    // (the whole text at once).
    virtual void insertText(const std::string& text) {}
    virtual void deleteBackward() {}
    virtual void insertNewline() {}
    virtual void paste(const std::string& text) { insertText(text); }

protected:
    ~UIResponder() override;
    // Called when the application takes the first-responder role away (the
    // responder leaves the window).
    virtual void firstResponderRoleEnded() {}
    friend class UIApplication;
};

}  // namespace uikit
