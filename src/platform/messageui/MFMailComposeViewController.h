// MFMailComposeViewController: the mail composer (MessageUI stand-in).
//
// The desktop has no mail account the game could send through, so
// canSendMail() answers NO and callers show their own notice instead. Tests
// (and nothing else) switch it on with setCanSendMailForTesting(true); the
// composer is then a plain screen showing the recipients, the subject and
// the body as text, with a Cancel and a Send button. Either button tells the
// delegate (Cancelled or Sent); nothing is sent anywhere. The screen is
// presented modally by the caller, and the delegate dismisses it.
//
//   if (MFMailComposeViewController::canSendMail()) {
//       auto* mail = ns::make<MFMailComposeViewController>();
//       mail->setSubject("Check out Velmora");
//       mail->setMessageBody(html, true);
//       mail->setMailComposeDelegate(this);
//       presentModalViewController(mail, true);
//       mail->release();
//   }
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Ref.h"
#include "platform/uikit/UIViewController.h"

namespace uikit {
class UIButton;
class UILabel;
}  // namespace uikit

enum MFMailComposeResult : int {
    MFMailComposeResultCancelled = 0,
    MFMailComposeResultSaved = 1,
    MFMailComposeResultSent = 2,
    MFMailComposeResultFailed = 3,
};

class MFMailComposeViewController;

class MFMailComposeViewControllerDelegate {
public:
    virtual ~MFMailComposeViewControllerDelegate() = default;
    // The player left the composer; the delegate dismisses it. `error` is
    // null unless the result is Failed.
    virtual void mailComposeControllerDidFinish(MFMailComposeViewController* controller, MFMailComposeResult result,
                                                ns::Error* error) = 0;
};

class MFMailComposeViewController : public uikit::UIViewController {
public:
    // Whether mail can be sent from this machine: NO on the desktop unless a
    // test switched it on.
    static bool canSendMail();
    static void setCanSendMailForTesting(bool can);

    // Null (nothing made) while canSendMail() is NO, as the platform's
    // composer gives no screen without an account.
    bool init();

    void setSubject(const std::string& subject);
    const std::string& subject() const { return subject_; }
    void setToRecipients(const std::vector<std::string>& recipients);
    const std::vector<std::string>& toRecipients() const { return to_; }
    void setMessageBody(const std::string& body, bool isHTML);
    const std::string& messageBody() const { return body_; }
    bool isBodyHTML() const { return html_; }

    // Not retained.
    void setMailComposeDelegate(MFMailComposeViewControllerDelegate* delegate) { delegate_ = delegate; }
    MFMailComposeViewControllerDelegate* mailComposeDelegate() const { return delegate_; }

    // The composer's buttons (made with the view).
    uikit::UIButton* sendButton() const { return send_.get(); }
    uikit::UIButton* cancelButton() const { return cancel_.get(); }
    void send();
    void cancel();

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) const override {
        return orientation == 3 || orientation == 4;
    }

    // The body as plain text: tags removed, the common entities decoded.
    static std::string plainText(const std::string& html);

private:
    void finish(MFMailComposeResult result);
    void refresh();

    std::string subject_;
    std::vector<std::string> to_;
    std::string body_;
    bool html_ = false;
    MFMailComposeViewControllerDelegate* delegate_ = nullptr;  // not retained
    ns::Ref<uikit::UIButton> send_, cancel_;
    ns::Ref<uikit::UILabel> subjectLabel_, toLabel_, bodyLabel_;
};
