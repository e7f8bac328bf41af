// The mail composer: none without mail (the desktop's state), and under the
// test switch a modal screen whose Send and Cancel tell the delegate.
#include "UIKitTestSupport.h"
#include "platform/messageui/MFMailComposeViewController.h"
#include "platform/uikit/UIButton.h"

namespace {

struct Delegate : MFMailComposeViewControllerDelegate {
    std::vector<std::pair<MFMailComposeViewController*, MFMailComposeResult>> results;
    void mailComposeControllerDidFinish(MFMailComposeViewController* controller, MFMailComposeResult result,
                                        ns::Error* error) override {
        EXPECT_EQ(error, nullptr);
        results.emplace_back(controller, result);
        controller->parentViewController()->dismissModalViewControllerAnimated(false);
    }
};

class MessageUIMail : public UIKitTest {
protected:
    void TearDown() override {
        MFMailComposeViewController::setCanSendMailForTesting(false);
        UIKitTest::TearDown();
    }
};

TEST_F(MessageUIMail, TheDesktopCannotSendMailAndMakesNoComposer) {
    EXPECT_FALSE(MFMailComposeViewController::canSendMail());
    EXPECT_EQ(ns::make<MFMailComposeViewController>(), nullptr);
}

TEST_F(MessageUIMail, SendAndCancelTellTheDelegateWithTheirResults) {
    MFMailComposeViewController::setCanSendMailForTesting(true);
    ASSERT_NE(makeWindow(), nullptr);
    makeLandscapeRoot();
    auto presenter = ns::adopt(ns::make<uikit::UIViewController>());
    root_->addSubview(presenter->view());
    for (auto [press, expected] :
         {std::pair{"Send", MFMailComposeResultSent}, std::pair{"Cancel", MFMailComposeResultCancelled}}) {
        SCOPED_TRACE(press);
        Delegate delegate;
        auto mail = ns::adopt(ns::make<MFMailComposeViewController>());
        ASSERT_TRUE(mail);
        mail->setSubject("Check out Velmora");
        mail->setToRecipients({"ana@example.org"});
        mail->setMessageBody("<html><body>I'm playing <b>Velmora</b> &amp; more.</body></html>", true);
        mail->setMailComposeDelegate(&delegate);
        presenter->presentModalViewController(mail.get(), false);
        ASSERT_NE(mail->view()->window(), nullptr);
        uikit::UIButton* button = std::string(press) == "Send" ? mail->sendButton() : mail->cancelButton();
        const CGRect r = button->convertRectToView(button->bounds(), button->window());
        const eagl::ScreenPoint shown =
            deviceScreen().viewToShown({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
        tap(shown.x, shown.y);
        ASSERT_EQ(delegate.results.size(), 1u);
        EXPECT_EQ(delegate.results[0].first, mail.get());
        EXPECT_EQ(delegate.results[0].second, expected);
        EXPECT_EQ(presenter->modalViewController(), nullptr);
    }
}

TEST_F(MessageUIMail, TheBodyIsShownAsPlainText) {
    struct Case {
        const char* html;
        const char* text;
    };
    for (Case c : {Case{"<html><body>I'm playing <a href=\"x\">Get it</a>.</body></html>", "I'm playing Get it."},
                   Case{"a &lt;b&gt; &amp; &quot;c&quot;", "a <b> & \"c\""}, Case{"no tags", "no tags"},
                   Case{"<unclosed", ""}, Case{"&unknown; &", "&unknown; &"}})
        EXPECT_EQ(MFMailComposeViewController::plainText(c.html), c.text) << c.html;
}

}  // namespace
