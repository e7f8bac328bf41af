// Server messages: KOVAMessage (one message and how it is shown),
// KOVAMessageParser (its XML reply) and KOVAMessagingService (the check at
// launch).
//
//   auto* service = ns::make<KOVAMessagingService>();
//   service->setClient(this);                      // not retained
//   service->fetchMessageForAppName("Velmora", "Brasko");
//   service->release();                            // lives until the reply
//   ...
//   void newMessage(KOVAMessage* m) override {     // main thread, valid messages only
//       m->setDelegate(this);
//       m->showInView(view, browser);
//   }
//
// A message is valid when it has a text and its action type is 0 (open the
// action link in the desktop's browser), 1 (open it in the in-app browser)
// or 2 (report it to the server and hand it to the delegate). Links only
// ever leave the game through KOVAURLOpener (http and https only).
//
// Shown, a message keeps itself alive until one of its buttons is pressed:
// confirm() or cancel() is the only way out, and only the first of them
// counts. With forceAction the action runs as the message is shown, and
// confirming does not run it again.
#pragma once

#include <optional>
#include <string>

#include "kova/KOVABaseParser.h"
#include "kova/KOVARequestFactory.h"
#include "kova/KOVAService.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

namespace uikit {
class UIView;
}
class KOVAMessageBox;
class KOVAWebView;

class KOVAMessageDelegate {
public:
    virtual ~KOVAMessageDelegate() = default;
    virtual void messageConfirmed() = 0;
    virtual void messageCancelled() = 0;
    // The message's action text (type 2), after it was reported.
    virtual void handleAction(const std::string& action) = 0;
};

class KOVAMessage : public ns::Object {
public:
    enum ActionType { OpenOutside = 0, OpenInBrowser = 1, Report = 2 };

    bool init() { return true; }

    const std::optional<std::string>& uid() const { return uid_; }
    void setUid(std::optional<std::string> v) { uid_ = std::move(v); }
    const std::optional<std::string>& action() const { return action_; }
    void setAction(std::optional<std::string> v) { action_ = std::move(v); }
    const std::optional<std::string>& confirmLabel() const { return confirmLabel_; }
    void setConfirmLabel(std::optional<std::string> v) { confirmLabel_ = std::move(v); }
    const std::optional<std::string>& cancelLabel() const { return cancelLabel_; }
    void setCancelLabel(std::optional<std::string> v) { cancelLabel_ = std::move(v); }
    const std::optional<std::string>& messageTitle() const { return messageTitle_; }
    void setMessageTitle(std::optional<std::string> v) { messageTitle_ = std::move(v); }
    const std::optional<std::string>& messageText() const { return messageText_; }
    void setMessageText(std::optional<std::string> v) { messageText_ = std::move(v); }
    int actionType() const { return actionType_; }
    void setActionType(int type) { actionType_ = type; }
    bool forceAction() const { return forceAction_; }
    void setForceAction(bool force) { forceAction_ = force; }

    KOVAMessageDelegate* delegate() const { return delegate_; }
    // Not retained.
    void setDelegate(KOVAMessageDelegate* delegate) { delegate_ = delegate; }
    // Made on first use (type 1) when none was given.
    KOVAWebView* internalBrowser() const { return internalBrowser_.get(); }
    void setInternalBrowser(KOVAWebView* browser);

    bool isActive() const { return active_; }
    bool isSelfRetained() const { return selfRetained_; }
    KOVAMessageBox* messageBox() const { return messageBox_.get(); }

    // A text, and an action type of 0, 1 or 2.
    bool isValid() const;

    // In the message box over the key window (or the given view), or in an
    // alert; each does nothing while the message is shown. Without a view
    // (no key window) nothing is shown and nothing runs: the message stays
    // unshown and does not hold itself.
    void show();
    void showUsingInternalBrowser(KOVAWebView* browser);
    void showInView(uikit::UIView* view, KOVAWebView* browser);
    void showInView(uikit::UIView* view);
    void showWithUIAlertViewUsingInternalBrowser(KOVAWebView* browser);
    void showWithUIAlertView();

    // The buttons: confirm runs the action (unless it ran when shown), then
    // tells the delegate; cancel only tells it. Either ends the showing;
    // calls after the first are ignored.
    void confirm();
    void cancel();
    // Runs the action for the action type.
    void doAction();
    // Downloads the server's redirect page for this message (device and
    // message id) into the private temporary directory; nobody reads it.
    void reportAction();

    std::string description() const override;

private:
    // Marks the message shown and holds it; false when it already was.
    bool beginShowing();
    // Ends the showing: the box goes, the hold is given up at the end of
    // this run-loop pass.
    void endShowing();

    std::optional<std::string> uid_, action_, confirmLabel_, cancelLabel_, messageTitle_, messageText_;
    int actionType_ = OpenOutside;
    bool forceAction_ = false;
    KOVAMessageDelegate* delegate_ = nullptr;  // not retained
    ns::Ref<KOVAWebView> internalBrowser_;
    bool active_ = false;
    bool selfRetained_ = false;
    ns::Ref<KOVAMessageBox> messageBox_;
};

// The reply: one top element "message" with the children "id",
// "action_type", "action", "cancel_label", "confirm_label", "message_title",
// "message_text" and "force_action" (values trimmed; missing ones keep their
// defaults). Each start of "message" begins a new message.
class KOVAMessageParser : public KOVABaseParser {
public:
    // The longest texts a message keeps, in bytes: what the message box and
    // its buttons can show; longer ones are cut on a character boundary.
    static constexpr std::size_t kMaxTextBytes = 2048;
    static constexpr std::size_t kMaxTitleBytes = 256;
    static constexpr std::size_t kMaxLabelBytes = 64;
    // An id or an action longer than this cannot be cut without changing
    // what it names: the reply counts as damaged.
    static constexpr std::size_t kMaxIdBytes = 256;
    static constexpr std::size_t kMaxActionBytes = 4096;

    KOVAMessage* message() const { return message_.get(); }
    // The message, or Null when the reply had none or is damaged.
    ns::plist::Value result() const override;
    // Why the reply counts as damaged (a field beyond its bound); empty
    // when it does not.
    const std::string& damage() const { return damage_; }

    void createHandlerDictionary() override;
    bool isTopElement(const std::string& elementName) const override { return elementName == "message"; }
    void parserDidStartElement(ns::XMLParser* parser, const std::string& elementName, const std::string& namespaceURI,
                               const std::string& qualifiedName,
                               const std::map<std::string, std::string>& attributes) override;

    void handleID();
    void handleActionType();
    void handleAction();
    void handleCancelLabel();
    void handleConfirmLabel();
    void handleMessageTitle();
    void handleMessageText();
    void handleForceAction();

    // The leading integer of a text (0 without one; saturated).
    static int leadingInteger(const std::string& text);
    // YES for text beginning with Y, y, T, t or a digit 1 to 9 (after
    // blanks, signs and leading zeros).
    static bool booleanValue(const std::string& text);

private:
    // The text of a field that must not be cut; records the damage when it
    // is too long.
    std::string wholeText(const char* field, std::size_t maxBytes);

    ns::Ref<KOVAMessage> message_;
    std::string damage_;
};

class KOVAMessagingClient {
public:
    virtual ~KOVAMessagingClient() = default;
    // A valid message (main thread).
    virtual void newMessage(KOVAMessage* message) = 0;
    virtual void noNewMessages() {}
    virtual void messageFetchFailedWithError(ns::Error* error) {}
};

class KOVAMessagingService : public KOVAService {
public:
    static constexpr const char* kPath = "/app_messages/message.php";
    static constexpr double kTimeout = 20.0;

    bool init() override;

    KOVAMessagingClient* client() const { return client_; }
    // Not retained.
    void setClient(KOVAMessagingClient* client) { client_ = client; }
    KOVARequestFactory* requestFactory() const { return factory_.get(); }

    // GET kPath with d (device identifier), a, g, v ("CFBundleVersion") and
    // t ("0", or "1" for a test message).
    void fetchMessageForAppName(const std::string& appName, const std::string& appGroup);
    void fetchTestMessageForAppName(const std::string& appName, const std::string& appGroup);
    void fetchMessageForUDID(const std::string& udid, const std::string& version, const std::string& appName,
                             const std::string& appGroup, bool testing);

    // Status 200 only; an unreadable reply is logged and gives no message.
    ns::plist::Value processResponse(ns::HTTPURLResponse* response, const std::vector<std::uint8_t>& data) override;
    void didFinishLoadingWithResult(const ns::plist::Value& result) override;
    void didFailWithError(ns::Error* error) override;

private:
    ns::Ref<KOVARequestFactory> factory_;
    KOVAMessagingClient* client_ = nullptr;  // not retained
};
