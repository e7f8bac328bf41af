// MFMailComposeViewController: the mail composer (MessageUI stand-in).
//
// On the desktop the message goes to the desktop's mail program. The
// composer writes recipients, copies, subject and body as one "mailto:"
// address (mailtoURL: every byte but letters, digits and "-._~"
// percent-encoded, line breaks as CRLF, an HTML body as plain text with its
// links' addresses) and gives it as one argument to `xdg-email --utf8`, or,
// where there is no xdg-email, to `xdg-open`. The tool is started without a
// shell, from an argument vector, and the address begins with "mailto:", so
// nothing in the message can become an option or a command.
// canSendMail() answers whether one of the two tools is on the PATH.
//
// Presented, the composer shows the message and that it is being handed
// over. Once the tool has ended well, or still runs after kTakenAfter
// seconds (it then runs the mail program itself), the delegate hears Sent:
// the message is in the mail program. A tool that cannot be started or
// ends with another status than 0 gives Failed with an error
// (MFMailComposeErrorDomain, MFMailComposeErrorCodeSendFailed). The
// delegate dismisses the composer in both cases.
//
//   if (MFMailComposeViewController::canSendMail()) {
//       auto mail = ns::adopt(ns::make<MFMailComposeViewController>());
//       mail->setSubject("Check out Velmora");
//       mail->setMessageBody(html, true);
//       mail->setMailComposeDelegate(this);
//       presentModalViewController(mail.get(), true);
//   }
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Ref.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIViewController.h"

enum MFMailComposeResult : int {
    MFMailComposeResultCancelled = 0,
    MFMailComposeResultSaved = 1,
    MFMailComposeResultSent = 2,
    MFMailComposeResultFailed = 3,
};

inline constexpr const char* MFMailComposeErrorDomain = "MFMailComposeErrorDomain";
enum MFMailComposeErrorCode : int {
    MFMailComposeErrorCodeSaveFailed = 0,
    MFMailComposeErrorCodeSendFailed = 1,
};

class MFMailComposeViewController;

class MFMailComposeViewControllerDelegate {
public:
    virtual ~MFMailComposeViewControllerDelegate() = default;
    // The composer is done; the delegate dismisses it. `error` is null
    // unless the result is Failed.
    virtual void mailComposeControllerDidFinish(MFMailComposeViewController* controller, MFMailComposeResult result,
                                                ns::Error* error) = 0;
};

class MFMailComposeViewController : public uikit::UIViewController {
public:
    // How long a hand-over tool may run before the mail program counts as
    // having the message.
    static constexpr double kTakenAfter = 5.0;

    // Whether the desktop can take a message: xdg-email or xdg-open is on
    // the PATH.
    static bool canSendMail();

    // Null (nothing made) while canSendMail() is NO, as the platform's
    // composer gives no screen without an account.
    bool init();

    void setSubject(const std::string& subject);
    const std::string& subject() const { return subject_; }
    void setToRecipients(const std::vector<std::string>& recipients);
    const std::vector<std::string>& toRecipients() const { return to_; }
    void setCcRecipients(const std::vector<std::string>& recipients);
    const std::vector<std::string>& ccRecipients() const { return cc_; }
    void setBccRecipients(const std::vector<std::string>& recipients);
    const std::vector<std::string>& bccRecipients() const { return bcc_; }
    void setMessageBody(const std::string& body, bool isHTML);
    const std::string& messageBody() const { return body_; }
    bool isBodyHTML() const { return html_; }

    // Not retained.
    void setMailComposeDelegate(MFMailComposeViewControllerDelegate* delegate) { delegate_ = delegate; }
    MFMailComposeViewControllerDelegate* mailComposeDelegate() const { return delegate_; }

    // The message as the "mailto:" address handed to the mail program.
    std::string mailtoURL() const;
    // The hand-over's argument vector, the tool's path first
    // ({".../xdg-email", "--utf8", url} or {".../xdg-open", url}); empty
    // when neither tool is on the PATH.
    std::vector<std::string> handOverCommand() const;
    // Whether the hand-over has begun (the composer appeared) / ended.
    bool isHandingOver() const { return handingOver_; }
    bool isFinished() const { return finished_; }

    void loadView() override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) const override {
        return orientation == 3 || orientation == 4;
    }

    // The body as plain text: tags removed, the common entities decoded, a
    // link's address after its text ("Get it <https://...>").
    static std::string plainText(const std::string& html);
    // "mailto:" + the comma-joined addresses + the fields present, in the
    // order cc, bcc, subject, body.
    static std::string mailtoURL(const std::vector<std::string>& to, const std::vector<std::string>& cc,
                                 const std::vector<std::string>& bcc, const std::string& subject,
                                 const std::string& body);
    // An executable regular file named `name` in a folder of the PATH; ""
    // when there is none (empty PATH entries, the current folder, are not
    // searched).
    static std::string findOnPath(const std::string& name);

private:
    void startHandOver();
    void finish(MFMailComposeResult result, ns::Error* error);
    void refresh();

    std::string subject_;
    std::vector<std::string> to_, cc_, bcc_;
    std::string body_;
    bool html_ = false;
    bool handingOver_ = false;
    bool finished_ = false;
    MFMailComposeViewControllerDelegate* delegate_ = nullptr;  // not retained
    ns::Ref<uikit::UILabel> subjectLabel_, toLabel_, bodyLabel_, statusLabel_;
};
