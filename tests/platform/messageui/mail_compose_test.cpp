// The mail composer: it exists only where the desktop has a hand-over tool
// (xdg-email, else xdg-open) on the PATH; presented, it gives the message to
// that tool as one "mailto:" address and tells its delegate the outcome.
// The tools here are stand-ins that record their arguments.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "UIKitTestSupport.h"
#include "platform/foundation/Log.h"
#include "platform/messageui/MFMailComposeViewController.h"
#include "support/ChildDescriptors.h"
#include "support/MailProgram.h"

namespace {

struct Delegate : MFMailComposeViewControllerDelegate {
    struct Result {
        MFMailComposeViewController* controller;
        MFMailComposeResult result;
        std::string error;  // the error's description, "" without one
    };
    std::vector<Result> results;
    void mailComposeControllerDidFinish(MFMailComposeViewController* controller, MFMailComposeResult result,
                                        ns::Error* error) override {
        results.push_back({controller, result, error ? error->localizedDescription() : ""});
        if (error) {
            EXPECT_EQ(error->domain(), MFMailComposeErrorDomain);
        }
        controller->parentViewController()->dismissModalViewControllerAnimated(false);
    }
};

class MessageUIMail : public UIKitTest {
protected:
    // Runs the main loop (the tool is another process: real time) until the
    // condition holds or 30 s have passed.
    bool runUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < end) ns::RunLoop::main().runOnce(0.1);
        return done();
    }

    // A composer of the message, presented by a screen in a headless window.
    ns::Ref<MFMailComposeViewController> present(Delegate& delegate, const std::string& subject,
                                                 const std::string& body, bool html = false) {
        if (!presenter_) {
            EXPECT_NE(makeWindow(), nullptr);
            makeLandscapeRoot();
            presenter_ = ns::adopt(ns::make<uikit::UIViewController>());
            root_->addSubview(presenter_->view());
            uikit::UIViewController::sendWillAppear(presenter_.get(), false);
            uikit::UIViewController::sendDidAppear(presenter_.get(), false);
        }
        auto mail = ns::adopt(ns::make<MFMailComposeViewController>());
        EXPECT_TRUE(mail);
        if (!mail) return mail;
        mail->setToRecipients({"ana@example.org", "bo@example.org"});
        mail->setCcRecipients({"cy@example.org"});
        mail->setSubject(subject);
        mail->setMessageBody(body, html);
        mail->setMailComposeDelegate(&delegate);
        presenter_->presentModalViewController(mail.get(), false);
        return mail;
    }

    void TearDown() override {
        presenter_ = nullptr;
        UIKitTest::TearDown();
    }

    ns::Ref<uikit::UIViewController> presenter_;
};

TEST_F(MessageUIMail, TheComposerExistsOnlyWhereAHandOverToolIsOnThePath) {
    testsupport::ScratchDir empty("no-tools");
    {
        testsupport::ScopedEnv path("PATH", empty.path().string());
        EXPECT_FALSE(MFMailComposeViewController::canSendMail());
        EXPECT_EQ(ns::make<MFMailComposeViewController>(), nullptr);
    }
    {
        // Only xdg-open: the address is its one argument.
        testsupport::MailProgram open("xdg-open");
        EXPECT_TRUE(MFMailComposeViewController::canSendMail());
        auto mail = ns::adopt(ns::make<MFMailComposeViewController>());
        ASSERT_TRUE(mail);
        mail->setToRecipients({"ana@example.org"});
        EXPECT_EQ(mail->handOverCommand(), (std::vector<std::string>{open.tool(), "mailto:ana@example.org"}));
    }
    {
        testsupport::MailProgram email("xdg-email");
        std::ofstream(email.folder() / "bin" / "xdg-open") << "#!/bin/sh\n";  // not executable: not a tool
        auto mail = ns::adopt(ns::make<MFMailComposeViewController>());
        ASSERT_TRUE(mail);
        mail->setSubject("Hi");
        EXPECT_EQ(mail->handOverCommand(), (std::vector<std::string>{email.tool(), "--utf8", "mailto:?subject=Hi"}));
        // The current folder (an empty or relative PATH entry) is never searched.
        testsupport::ScopedEnv path("PATH", ":bin:.");
        std::error_code ec;
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(email.folder(), ec);
        EXPECT_EQ(MFMailComposeViewController::findOnPath("xdg-email"), "");
        std::filesystem::current_path(email.folder() / "bin", ec);
        EXPECT_EQ(MFMailComposeViewController::findOnPath("xdg-email"), "");
        std::filesystem::current_path(previous, ec);
    }
}

// Everything the message holds is percent-encoded but letters, digits and
// "-._~" (and '@' in addresses): nothing in it can end a field, start an
// option or be read by a shell. Line breaks of the body are a mail's CRLF.
TEST_F(MessageUIMail, TheMessageIsOneMailtoAddress) {
    using V = std::vector<std::string>;
    struct Case {
        V to, cc, bcc;
        std::string subject, body, url;
    };
    const Case cases[] = {
        {{"ana@example.org"}, {}, {}, "", "", "mailto:ana@example.org"},
        {{}, {}, {}, "", "", "mailto:"},
        {{"a@x.test", "b@x.test"},
         {"c@x.test"},
         {"d@x.test", "e@x.test"},
         "Hi",
         "Line",
         "mailto:a@x.test,b@x.test?cc=c@x.test&bcc=d@x.test,e@x.test&subject=Hi&body=Line"},
        {{"odd,name@x.test"}, {}, {}, "", "", "mailto:odd%2Cname@x.test"},
        {{}, {}, {}, "a&b=c?d#e%f+g", "", "mailto:?subject=a%26b%3Dc%3Fd%23e%25f%2Bg"},
        {{}, {}, {}, "--attach=/etc/passwd", "-x", "mailto:?subject=--attach%3D%2Fetc%2Fpasswd&body=-x"},
        {{}, {}, {}, "", "one\ntwo\r\nthree\rfour", "mailto:?body=one%0D%0Atwo%0D%0Athree%0D%0Afour"},
        {{},
         {},
         {},
         "\"quoted\" 'and' $(rm -rf ~) `x`",
         "",
         "mailto:?subject=%22quoted%22%20%27and%27%20%24%28rm%20-rf%20~%29%20%60x%60"},
        {{}, {}, {}, "Zürich ✈", "", "mailto:?subject=Z%C3%BCrich%20%E2%9C%88"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MFMailComposeViewController::mailtoURL(c.to, c.cc, c.bcc, c.subject, c.body), c.url) << c.url;
}

TEST_F(MessageUIMail, PresentedTheComposerHandsTheMessageOverAndReportsItSent) {
    testsupport::MailProgram program;
    Delegate delegate;
    const std::string subject = "-n \"Tower\" says: it's Zürich\nreally";
    const std::string body = "--help\nLine two with 'quotes', \"more\" & $HOME `id`\n✈ done";
    auto mail = present(delegate, subject, body);
    ASSERT_TRUE(mail);
    EXPECT_TRUE(mail->isHandingOver()) << "it starts as it appears";
    ASSERT_TRUE(runUntil([&] { return !delegate.results.empty(); }));
    ASSERT_EQ(delegate.results.size(), 1u);
    EXPECT_EQ(delegate.results[0].controller, mail.get());
    EXPECT_EQ(delegate.results[0].result, MFMailComposeResultSent);
    EXPECT_EQ(presenter_->modalViewController(), nullptr);

    const auto runs = program.runs();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].size(), 2u) << "--utf8 and the address, nothing else";
    EXPECT_EQ(runs[0][0], "--utf8");
    EXPECT_EQ(runs[0][1], mail->mailtoURL());
    auto fields = testsupport::mailtoFields(runs[0][1]);
    EXPECT_EQ(fields["to"], "ana@example.org,bo@example.org");
    EXPECT_EQ(fields["cc"], "cy@example.org");
    EXPECT_EQ(fields["subject"], subject) << "the subject arrives as it was";
    std::string lines = fields["body"];
    for (std::size_t at; (at = lines.find("\r\n")) != std::string::npos;) lines.replace(at, 2, "\n");
    EXPECT_EQ(lines, body) << "the body arrives as it was, its lines ending in CRLF";
}

TEST_F(MessageUIMail, AnHTMLBodyGoesAsPlainTextWithItsLinks) {
    struct Case {
        const char* html;
        const char* text;
    };
    for (Case c : {Case{"<html><body>I'm playing <a href=\"https://x.test/get?a=1&amp;b=2\">Get it</a>.</body></html>",
                        "I'm playing Get it <https://x.test/get?a=1&b=2>."},
                   Case{"<a href='https://x.test/'>https://x.test/</a>", "https://x.test/"},
                   Case{"<p>one</p><p>two</p>three<br>four<br/>", "one\ntwo\nthree\nfour\n"},
                   Case{"a &lt;b&gt; &amp; &quot;c&quot;", "a <b> & \"c\""}, Case{"no tags", "no tags"},
                   Case{"<unclosed", ""}, Case{"&unknown; &", "&unknown; &"}, Case{"<a>bare</a>", "bare"}})
        EXPECT_EQ(MFMailComposeViewController::plainText(c.html), c.text) << c.html;

    testsupport::MailProgram program("xdg-open");
    Delegate delegate;
    auto mail = present(delegate, "Check out Velmora", "<b>Get</b> <a href=\"https://x.test/v\">Velmora</a>", true);
    ASSERT_TRUE(runUntil([&] { return !delegate.results.empty(); }));
    EXPECT_EQ(delegate.results[0].result, MFMailComposeResultSent);
    const auto runs = program.runs();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].size(), 1u) << "xdg-open takes the address alone";
    EXPECT_EQ(testsupport::mailtoFields(runs[0][0])["body"], "Get Velmora <https://x.test/v>");
}

TEST_F(MessageUIMail, AToolThatFailsOrCannotStartReportsFailed) {
    struct Case {
        const char* what;
        std::string script;  // the tool's lines after recording
        const char* error;
    };
    const Case cases[] = {
        {"no mail program configured", "exit 3", "ended with status 3"},
        {"killed", "kill -9 $$", "ended by signal 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::MailProgram program("xdg-email", 0, c.script);
        Delegate delegate;
        ns::LogCapture log;
        auto mail = present(delegate, "S", "B");
        ASSERT_TRUE(runUntil([&] { return !delegate.results.empty(); }));
        EXPECT_EQ(delegate.results[0].result, MFMailComposeResultFailed);
        EXPECT_NE(delegate.results[0].error.find(c.error), std::string::npos) << delegate.results[0].error;
        EXPECT_TRUE(log.contains("The mail program did not take the message"));
        EXPECT_EQ(program.runs().size(), 1u);
    }
    {
        // A tool that cannot be executed at all.
        testsupport::MailProgram program;
        std::ofstream(program.tool()) << "#!/nonexistent/shell\n";
        Delegate delegate;
        auto mail = present(delegate, "S", "B");
        ASSERT_TRUE(runUntil([&] { return !delegate.results.empty(); }));
        EXPECT_EQ(delegate.results[0].result, MFMailComposeResultFailed);
        EXPECT_NE(delegate.results[0].error.find("could not be started"), std::string::npos)
            << delegate.results[0].error;
    }
}

// A tool that stays (it runs the mail program in the foreground) has handed
// the message over once the wait is up; it is still reaped when it ends.
TEST_F(MessageUIMail, AToolStillRunningAfterTheWaitCountsAsTaken) {
    testsupport::MailProgram program("xdg-email", 0, "echo $$ > \"$0.pid\"; exec /bin/sleep 120");
    Delegate delegate;
    auto mail = present(delegate, "S", "B");
    const std::string pidFile = program.tool() + ".pid";
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(pidFile) && std::filesystem::file_size(pidFile) > 0; }));
    EXPECT_TRUE(delegate.results.empty());
    advance(MFMailComposeViewController::kTakenAfter - 0.5);
    EXPECT_TRUE(delegate.results.empty());
    advance(1.0);
    ASSERT_EQ(delegate.results.size(), 1u);
    EXPECT_EQ(delegate.results[0].result, MFMailComposeResultSent);

    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    // Reaped by the watch: the process is gone, not a zombie.
    EXPECT_TRUE(runUntil([&] { return ::kill(pid, 0) != 0; }));
    EXPECT_EQ(delegate.results.size(), 1u) << "told once";
}

// The hand-over tool gets none of the program's descriptors: a connection
// the program holds (libcurl's sockets are not close-on-exec) is not kept
// open by the mail program.
TEST_F(MessageUIMail, TheToolHoldsOnlyStandardInputOutputAndError) {
    int connection[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, connection), 0);
    testsupport::ScratchDir dir("mail-fds");
    const auto list = dir.path() / "fds";
    testsupport::MailProgram program("xdg-email", 0, testsupport::listDescriptorsInto(list));
    Delegate delegate;
    auto mail = present(delegate, "S", "B");
    ASSERT_TRUE(runUntil([&] { return !delegate.results.empty(); }));
    EXPECT_EQ(delegate.results[0].result, MFMailComposeResultSent);
    EXPECT_EQ(testsupport::listedDescriptors(list), (std::set<int>{0, 1, 2}));
    ::close(connection[0]);
    ::close(connection[1]);
}

}  // namespace
