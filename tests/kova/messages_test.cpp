// Server messages, the action report, downloads, the statistics report and
// the app-open report, against the local message server (plain HTTP on the
// loopback). Messages are shown in a bare view (no window): the box's
// buttons are pressed through their control actions.
#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "MessageRoutes.h"
#include "ServiceTestSupport.h"
#include "kova/KOVAAlert.h"
#include "kova/KOVADownloader.h"
#include "kova/KOVAMessage.h"
#include "kova/KOVAMessageBox.h"
#include "kova/KOVAServers.h"
#include "kova/KOVAStatisticsService.h"
#include "kova/KOVAURLOpener.h"
#include "kova/KOVAWebView.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/Device.h"
#include "platform/bundle/Home.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/EventPump.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIViewAnimation.h"
#include "support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using velmora::test::MessageRoutes;
using Fields = MessageRoutes::Fields;

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

std::string bundleVersion() {
    return ns::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion").asString();
}

class MessageTest : public ServiceTest, public KOVAMessagingClient, public KOVAMessageDelegate {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        routes_ = std::make_unique<MessageRoutes>(*server_);
        KOVAServers::setHostForTesting(KOVAServers::Server::Message, server_->httpHost());
        KOVAServers::setHostForTesting(KOVAServers::Server::AdWisp, server_->httpHost());
        KOVAURLOpener::setOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        view_ = ns::adopt(ns::make<uikit::UIView>(CGRectMake(0, 0, 1024, 768)));
    }
    void TearDown() override {
        runMainFor(0.3);  // boxes finish closing
        messages.clear();
        view_ = nullptr;
        KOVAURLOpener::setOpener(nullptr);
        KOVAServers::setHostForTesting(KOVAServers::Server::Message, "");
        KOVAServers::setHostForTesting(KOVAServers::Server::AdWisp, "");
        uikit::UIApplication::resetSharedApplication();
        uikit::AnimationEngine::reset();
        ns::RunLoop::main().discardAll();
        ServiceTest::TearDown();
    }

    // ---- the client and the delegate --------------------------------------------------
    void newMessage(KOVAMessage* message) override { messages.emplace_back(message); }
    void noNewMessages() override { ++none; }
    void messageFetchFailedWithError(ns::Error* error) override { failures.push_back(error->code()); }
    void messageConfirmed() override { events.push_back("confirmed"); }
    void messageCancelled() override { events.push_back("cancelled"); }
    void handleAction(const std::string& action) override { events.push_back("action " + action); }

    int outcomes() const { return int(messages.size()) + none + int(failures.size()); }

    // One message check run to its answer.
    void fetch() {
        const int before = outcomes();
        auto* service = ns::make<KOVAMessagingService>();
        service->setClient(this);
        service->fetchMessageForAppName("Velmora", "Brasko");
        service->release();  // it keeps itself alive until the reply
        ASSERT_TRUE(runMainUntil([&] { return outcomes() > before; }));
    }
    // The message the server serves with these fields, fetched and shown.
    KOVAMessage* serve(const Fields& fields) {
        routes_->setMessage(MessageRoutes::messageXML(fields));
        messages.clear();
        fetch();
        if (messages.size() != 1) return nullptr;
        KOVAMessage* m = messages[0].get();
        m->setDelegate(this);
        return m;
    }
    static void press(uikit::UIButton* button) {
        ASSERT_TRUE(button);
        button->sendActionsForControlEvents(uikit::UIControlEventTouchUpInside);
    }

    ns::AutoreleasePool pool_;
    std::unique_ptr<MessageRoutes> routes_;
    ns::Ref<uikit::UIView> view_;
    std::vector<ns::Ref<KOVAMessage>> messages;
    int none = 0;
    std::vector<long long> failures;
    std::vector<std::string> events;
    std::vector<std::string> opened;
};

using KovaMessages = MessageTest;

// Three checks in a row: a normal check with no message served, a test-message check, and a check
// by an explicit device id; none counts the first two answers and failures catches the refused
// third, so the server log holds exactly three requests.
TEST_F(KovaMessages, TheCheckAsksForThisDeviceAndGame) {
    routes_->setMessage(std::nullopt);
    fetch();
    auto service = ns::adopt(ns::make<KOVAMessagingService>());
    service->setClient(this);
    service->fetchTestMessageForAppName("Velmora", "Brasko");
    // Both the plain check and the test check end in noNewMessages because no message is set,
    // which brings none to 2.
    ASSERT_TRUE(runMainUntil([&] { return none == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !service->isActive(); }));  // idle once the network thread let go
    // Another game's name, sent as given: the server refuses it.
    service->fetchMessageForUDID("udid 1", "9.9", "Other", "Group", true);
    ASSERT_TRUE(runMainUntil([&] { return failures.size() == 1; }));
    EXPECT_EQ(failures, std::vector<long long>{400});

    // The requests come back in the order they were sent: the plain check first ("t" 0), the test
    // check second ("t" 1), the explicit check third.
    const auto log = server_->requests();
    ASSERT_EQ(log.size(), 3u);
    for (const Request& r : log) EXPECT_EQ(r.path, "/app_messages/message.php");
    EXPECT_FALSE(log[0].secure);
    EXPECT_EQ(log[0].param("d"), ns::device::uniqueIdentifier());
    EXPECT_EQ(log[0].param("a"), "Velmora");
    EXPECT_EQ(log[0].param("g"), "Brasko");
    EXPECT_EQ(log[0].param("v"), bundleVersion());
    EXPECT_EQ(log[0].param("t"), "0");
    EXPECT_EQ(log[1].param("t"), "1");
    EXPECT_EQ(log[2].param("d"), "udid 1");
    EXPECT_EQ(log[2].param("v"), "9.9");
    EXPECT_EQ(log[2].param("a"), "Other");
    EXPECT_EQ(log[2].param("g"), "Group");
    EXPECT_EQ(log[2].param("t"), "1");
}

// Each case sets the message route to a raw status and body and asserts which outcome the check
// reports; no case may deliver a message.
TEST_F(KovaMessages, RepliesWithoutAValidMessageSayNoNewMessages) {
    struct Case {
        const char* what;
        int status;
        std::string body;
        bool failure;  // messageFetchFailedWithError instead of noNewMessages
    };
    // Default Fields yield a message the client accepts, because serve() with Fields{} returns one
    // elsewhere; each of these three changes one field to make the message unusable.
    Fields type3, typeMinus1, noText;
    type3.actionType = "3";
    typeMinus1.actionType = "-1";
    noText.text = "";
    // Every 2xx reply without a usable message, 202 with a valid body included, counts as "no new
    // messages"; only 500 and 404 reach the client as failures, carrying the HTTP status as the
    // error code.
    const std::vector<Case> cases = {
        {"type 3", 200, MessageRoutes::messageXML(type3), false},
        {"type -1", 200, MessageRoutes::messageXML(typeMinus1), false},
        {"no text", 200, MessageRoutes::messageXML(noText), false},
        {"status 204", 204, "", false},
        {"status 202", 202, MessageRoutes::messageXML(Fields{}), false},
        {"no message element", 200, "<reply><text>hi</text></reply>", false},
        {"malformed", 200, "<message><message_text>unclosed", false},
        {"malformed with terminal escapes", 200, "<message>\x1b]0;owned\x07\x1b[2J<message_text>", false},
        {"malformed and long", 200, "<message><message_text>" + std::string(std::size_t{4} << 20, 'x'), false},
        {"not XML", 200, "\xff\xfe garbage", false},
        {"status 500", 500, "oops", true},
        {"status 404", 404, "", true},
    };
    // none and failures are reset per case, and the log capture is made fresh inside the loop, so
    // each case is judged only on its own fetch.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        routes_->setMessageReply(c.status, c.body);
        none = 0;
        failures.clear();
        ns::LogCapture log;
        fetch();
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(none, c.failure ? 0 : 1);
        EXPECT_EQ(failures, c.failure ? std::vector<long long>{c.status} : std::vector<long long>{});
        // Only bodies that fail to parse are logged; the cases whose names start with "malformed"
        // check that the logged copy is cleaned and bounded.
        if (std::string(c.what).starts_with("malformed")) {
            EXPECT_TRUE(log.contains("Error parsing:"));
            EXPECT_FALSE(log.contains("\x1b"));  // the body is logged without its control characters
            EXPECT_FALSE(log.contains("\x07"));
            // A long body is logged cut, with its length.
            std::size_t longest = 0;
            // No single logged line may reach 8192 bytes, even for the 4 MiB body.
            for (const std::string& line : log.lines()) longest = std::max(longest, line.size());
            EXPECT_LT(longest, 8192u);
            // Only the long case passes this: its body is 23 bytes of opening tags plus 4 << 20 =
            // 4194304 bytes, 4194327 in all, so the log must say "(4194327 bytes in all)".
            if (c.body.size() > 8192) {
                EXPECT_TRUE(log.contains("(" + std::to_string(c.body.size()) + " bytes in all)"));
            }
        }
    }

    // Nobody listening.
    KOVAServers::setHostForTesting(KOVAServers::Server::Message, "127.0.0.1:" + std::to_string(closedPort()));
    // The host now points at a loopback port from closedPort(), so the connection is refused and
    // the failure carries the URL error code rather than an HTTP status.
    failures.clear();
    fetch();
    EXPECT_EQ(failures, std::vector<long long>{ns::URLErrorCannotConnectToHost});
}

// The served fields are padded with spaces and newlines, and the asserts show which of them the
// parser trims or reduces to a number.
TEST_F(KovaMessages, TheReplyFillsTheMessage) {
    Fields f;
    f.id = "  m-42\n";
    f.actionType = " 2 (report)";
    f.action = "http://example.com/a?b=1&c=2";
    f.confirmLabel = "Show me";
    f.cancelLabel = "Later";
    f.title = "News";
    f.text = "\n  A new airport is out  \n";
    KOVAMessage* m = serve(f);
    ASSERT_TRUE(m);
    // The id loses its surrounding spaces and newline, and " 2 (report)" is read as the number 2.
    EXPECT_EQ(m->uid(), "m-42");
    EXPECT_EQ(m->actionType(), 2);
    // The action keeps its query with both "&" parameters intact.
    EXPECT_EQ(m->action(), "http://example.com/a?b=1&c=2");
    EXPECT_EQ(m->confirmLabel(), "Show me");
    EXPECT_EQ(m->cancelLabel(), "Later");
    EXPECT_EQ(m->messageTitle(), "News");
    EXPECT_EQ(m->messageText(), "A new airport is out");
    // A message whose force field is left unset does not force its action, and a message that has
    // not been shown is not active.
    EXPECT_FALSE(m->forceAction());
    EXPECT_FALSE(m->isActive());

    struct Force {
        const char* text;
        bool force;
    };
    // The spellings counted as true in this table are "yes", "True", "1", " y" and "07"; "no", "0"
    // and "false" are counted as false.
    for (const Force& c : {Force{"yes", true}, Force{"True", true}, Force{"1", true}, Force{"no", false},
                           Force{"0", false}, Force{"false", false}, Force{" y", true}, Force{"07", true}}) {
        SCOPED_TRACE(c.text);
        Fields g;
        g.forceAction = c.text;
        KOVAMessage* forced = serve(g);
        ASSERT_TRUE(forced);
        EXPECT_EQ(forced->forceAction(), c.force);
    }

    // Of two messages in one reply the last one counts.
    routes_->setMessage(
        "<messages><message><message_text>first</message_text><action_type>1</action_type>"
        "</message><message><message_text>second</message_text></message></messages>");
    // The reply holds two message elements; only the second is delivered, and its action type
    // reads 0 because the second element has none, so nothing carries over from the first.
    messages.clear();
    fetch();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->messageText(), "second");
    EXPECT_EQ(messages[0]->actionType(), 0);
}

// The labels decide the buttons: both give two buttons, with the action button confirming; one
// label gives a single button with that title, which confirms for a confirm label and cancels for
// a cancel label; no labels give one "Close" that cancels.
TEST_F(KovaMessages, ButtonsFollowTheLabels) {
    struct Case {
        std::string confirm, cancel;
        bool twoButtons;
        std::string onlyTitle;  // the one button's title
        std::string outcome;    // of pressing the action button (or the only one)
    };
    const std::vector<Case> cases = {
        {"", "", false, "Close", "cancelled"},
        {"Show me", "Later", true, "", "confirmed"},
        {"", "Dismiss", false, "Dismiss", "cancelled"},
        {"Open", "", false, "Open", "confirmed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.confirm + "/" + c.cancel);
        Fields f;
        f.action = "https://example.com/new-airport";
        f.confirmLabel = c.confirm;
        f.cancelLabel = c.cancel;
        KOVAMessage* m = serve(f);
        ASSERT_TRUE(m);
        events.clear();
        opened.clear();
        // showInView adds the message box to view_ as a subview and marks the message active until
        // a button ends it.
        m->showInView(view_.get(), nullptr);
        EXPECT_TRUE(m->isActive());
        KOVAMessageBox* box = m->messageBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->superview(), view_.get());
        // "Hello from the tower" is the text that Fields carries by default.
        EXPECT_EQ(box->messageLabel()->text(), "Hello from the tower");
        if (c.twoButtons) {
            ASSERT_TRUE(box->actionButton());
            EXPECT_EQ(box->actionButton()->titleForState(uikit::UIControlStateNormal), c.confirm);
            EXPECT_EQ(box->closeButton()->titleForState(uikit::UIControlStateNormal), c.cancel);
            press(box->actionButton());
        } else {
            EXPECT_FALSE(box->actionButton());
            EXPECT_EQ(box->closeButton()->titleForState(uikit::UIControlStateNormal), c.onlyTitle);
            press(box->closeButton());
        }
        EXPECT_EQ(events, std::vector<std::string>{c.outcome});
        // Only a confirm opens the https action, through the recording opener installed in SetUp.
        EXPECT_EQ(opened.size(), c.outcome == "confirmed" ? 1u : 0u);
        // Ending the message through a button drops its box, so messageBox() reads null afterward.
        EXPECT_FALSE(m->isActive());
        EXPECT_FALSE(m->messageBox());
    }
    // The cancel button of two cancels and runs nothing.
    Fields f;
    // A last case with two labels presses the cancel button instead of the action button.
    f.action = "https://example.com/x";
    f.confirmLabel = "Yes";
    f.cancelLabel = "No";
    KOVAMessage* m = serve(f);
    ASSERT_TRUE(m);
    events.clear();
    opened.clear();
    m->showInView(view_.get(), nullptr);
    press(m->messageBox()->closeButton());
    EXPECT_EQ(events, std::vector<std::string>{"cancelled"});
    EXPECT_TRUE(opened.empty());
}

// A shown message holds itself alive; the test drops every other holder to prove the box and the
// message survive until a button ends them, and that only the first ending counts.
TEST_F(KovaMessages, AShownMessageLivesUntilAButtonEndsItOnce) {
    Fields f;
    f.action = "https://example.com/once";
    f.confirmLabel = "Go";
    f.cancelLabel = "Later";
    KOVAMessage* shown = serve(f);
    ASSERT_TRUE(shown);
    // The test keeps its own reference so it can still inspect the message after its self-hold is
    // dropped.
    ns::Ref<KOVAMessage> m(shown);
    messages.clear();  // only the test and the message itself hold it now
    m->showInView(view_.get(), nullptr);
    m->showInView(view_.get(), nullptr);  // twice: still one box
    m->showWithUIAlertView();             // nor an alert beside it
    // Showing again, in the view or as an alert, adds nothing while the message is active: one
    // subview and no alert.
    EXPECT_EQ(view_->subviews().size(), 1u);
    EXPECT_TRUE(uikit::UIApplication::sharedApplication()->alerts().empty());
    EXPECT_TRUE(m->isSelfRetained());

    KOVAMessageBox* box = m->messageBox();
    press(box->actionButton());
    m->confirm();  // a second way out: ignored
    m->cancel();
    EXPECT_EQ(events, std::vector<std::string>{"confirmed"});
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/once"});
    // The confirm released the message's hold on itself, so only m keeps it now.
    EXPECT_FALSE(m->isSelfRetained());

    // After the close the box has left the view.
    ASSERT_TRUE(runMainUntil([&] { return view_->subviews().empty(); }));
}

// Ending a shown message from code, with no tap, must close its box as well, and the box must
// ignore taps that arrive later.
TEST_F(KovaMessages, AMessageEndedInCodeTakesItsBoxAwayWithIt) {
    Fields f;
    f.action = "https://example.com/ended";
    f.confirmLabel = "Go";
    f.cancelLabel = "Later";
    // The same sequence is run once for each way of ending the message in code.
    for (const std::string way : {"cancel", "confirm"}) {
        SCOPED_TRACE(way);
        events.clear();
        opened.clear();
        KOVAMessage* shown = serve(f);
        ASSERT_TRUE(shown);
        // The box is held outside the inner scope so it can be inspected after the message itself
        // has been freed.
        ns::Ref<KOVAMessageBox> box;
        {
            ns::AutoreleasePool pool;  // takes the message's own hold
            ns::Ref<KOVAMessage> m(shown);
            messages.clear();
            m->showInView(view_.get(), nullptr);
            box = m->messageBox();
            ASSERT_TRUE(box);
            // The message is ended while m still holds it; when the scope closes, m and the
            // drained pool free it.
            if (way == "cancel") m->cancel();
            else m->confirm();
        }  // the message is gone now
        EXPECT_EQ(events, std::vector<std::string>{way == "cancel" ? "cancelled" : "confirmed"});
        // The box is left closing, not dismissed outright, so it stays until its animation ends.
        EXPECT_TRUE(box->isClosing());
        // A late tap on either button reaches nothing.
        press(box->actionButton());
        press(box->closeButton());
        // The presses after the end add no event, and only the confirm run opened the link, once.
        EXPECT_EQ(events.size(), 1u);
        EXPECT_EQ(opened.size(), way == "confirm" ? 1u : 0u);
        ASSERT_TRUE(runMainUntil([&] { return view_->subviews().empty(); }));
        // Once the box has left the view it no longer holds itself.
        EXPECT_FALSE(box->isSelfRetained());
    }
}

// A forced action runs as soon as the message is shown in a view; a show with no view must not use
// up that run.
TEST_F(KovaMessages, AForcedActionRunsOnceWhenShown) {
    Fields f;
    f.action = "https://example.com/forced";
    f.forceAction = "YES";
    KOVAMessage* m = serve(f);
    ASSERT_TRUE(m);
    {
        // No window to show it in: it is not shown, runs nothing and does
        // not hold itself, so it can still be shown later.
        ns::LogCapture log;
        // show() with no view or window only logs and returns.
        m->show();
        EXPECT_TRUE(log.contains("no view to show it in"));
    }
    EXPECT_FALSE(m->isActive());
    EXPECT_FALSE(m->isSelfRetained());
    EXPECT_TRUE(opened.empty());
    // Showing in a view opens the forced link at once, before any button is pressed.
    m->showInView(view_.get(), nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/forced"});
    press(m->messageBox()->closeButton());  // the one "Close" button cancels
    // The cancel leaves the link opened once.
    EXPECT_EQ(opened.size(), 1u);

    // With a confirm label, the single button is titled "OK" and confirms; the forced link was
    // already opened at show, so the confirm does not open it again.
    f.confirmLabel = "OK";
    m = serve(f);
    ASSERT_TRUE(m);
    opened.clear();
    events.clear();
    m->showInView(view_.get(), nullptr);
    press(m->messageBox()->closeButton());  // confirms, without opening again
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/forced"});
    EXPECT_EQ(events, std::vector<std::string>{"confirmed"});
}

// Only an http link with action type 0 goes to the URL opener; type 1 sends the link to the
// in-game browser, and file: and javascript: links are never opened outside the game.
TEST_F(KovaMessages, OnlyWebLinksLeaveTheGame) {
    struct Case {
        const char* type;
        const char* link;
        bool opens;
    };
    for (const Case& c : {Case{"0", "http://example.com/plain", true}, Case{"1", "https://example.com/browser", false},
                          Case{"0", "file:///etc/passwd", false}, Case{"1", "file:///etc/passwd", false},
                          Case{"0", "javascript:alert(1)", false}, Case{"1", "", false}}) {
        SCOPED_TRACE(std::string(c.type) + " " + c.link);
        Fields f;
        f.actionType = c.type;
        f.action = c.link;
        f.confirmLabel = "Go";
        KOVAMessage* m = serve(f);
        ASSERT_TRUE(m);
        opened.clear();
        m->showInView(view_.get(), nullptr);
        // With only a confirm label there is one button, reached as closeButton(), and pressing it
        // confirms.
        press(m->messageBox()->closeButton());
        EXPECT_EQ(opened, c.opens ? std::vector<std::string>{c.link} : std::vector<std::string>{});
        if (std::string(c.type) == "1") {
            ASSERT_TRUE(m->internalBrowser());  // made for the link, shown in the game
            EXPECT_EQ(m->internalBrowser()->url(), c.link);
            // Only links starting with "http" are loaded into the web view; for the others the
            // browser keeps the URL but its request URL stays empty.
            const bool web = std::string(c.link).rfind("http", 0) == 0;
            EXPECT_EQ(m->internalBrowser()->webView()->request().url, web ? std::string(c.link) : std::string());
            // Dismissing the browser clears it before the next case is shown.
            m->internalBrowser()->dismiss();
        }
    }
}

// showWithUIAlertView puts the same labels into an alert: confirm at index 0, cancel at index 1.
TEST_F(KovaMessages, AnAlertOffersTheSameChoices) {
    Fields f;
    f.action = "https://example.com/alert";
    f.title = "News";
    f.confirmLabel = "Show me";
    f.cancelLabel = "Later";
    KOVAMessage* m = serve(f);
    ASSERT_TRUE(m);
    m->showWithUIAlertView();
    // alerts is a reference to the application's own list, so the later reads see the alert of the
    // second message.
    const auto& alerts = uikit::UIApplication::sharedApplication()->alerts();
    ASSERT_EQ(alerts.size(), 1u);
    uikit::UIAlertView* alert = alerts[0].get();
    EXPECT_EQ(alert->title(), "News");
    EXPECT_EQ(alert->message(), "Hello from the tower");
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Show me");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Later");
    // Index 0 holds the confirm label, so this confirms and opens the link.
    alert->pressButtonAtIndex(0);
    EXPECT_EQ(events, std::vector<std::string>{"confirmed"});
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/alert"});

    // No labels: one "Close" that cancels.
    m = serve(Fields{});
    // The first alert left the list when its button was pressed, so the single entry here is the
    // new one.
    ASSERT_TRUE(m);
    events.clear();
    m->showWithUIAlertView();
    ASSERT_EQ(alerts.size(), 1u);
    ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "Close");
    alerts[0]->pressButtonAtIndex(0);
    EXPECT_EQ(events, std::vector<std::string>{"cancelled"});
}

// The keyboard answers a message's alert as the desktop does: Escape backs
// out through the button that cancels (or the only button there is),
// Return confirms.
TEST_F(KovaMessages, EscapeCancelsAMessagesAlertAndReturnConfirms) {
    // The pump hands key events to the shared application, which routes them to the alert that is
    // showing.
    uikit::EventPump pump;
    pump.setKeyReceiver(uikit::UIApplication::sharedApplication());
    // Only the type and the key code are set; the rest of the event is zeroed.
    auto key = [&](SDL_Keycode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = code;
        pump.handleEvent(e);
    };
    struct Case {
        const char* name;
        const char* confirmLabel;
        const char* cancelLabel;
        SDL_Keycode key;
        std::vector<std::string> events;
        bool opened;
    };
    // Escape takes the cancel button when there is one, otherwise the only button; Return takes
    // the confirm button, and with no labels that is "Close", which cancels.
    const Case cases[] = {
        {"both, Escape", "Show me", "Later", SDLK_ESCAPE, {"cancelled"}, false},
        {"both, Return", "Show me", "Later", SDLK_RETURN, {"confirmed"}, true},
        {"cancel only, Escape", nullptr, "Later", SDLK_ESCAPE, {"cancelled"}, false},
        {"confirm only, Escape: its one button", "Show me", nullptr, SDLK_ESCAPE, {"confirmed"}, true},
        {"no labels, Escape: Close", nullptr, nullptr, SDLK_ESCAPE, {"cancelled"}, false},
        {"no labels, Return: Close", nullptr, nullptr, SDLK_RETURN, {"cancelled"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fields f;
        f.action = "https://example.com/keys";
        if (c.confirmLabel) f.confirmLabel = c.confirmLabel;
        if (c.cancelLabel) f.cancelLabel = c.cancelLabel;
        KOVAMessage* m = serve(f);
        ASSERT_TRUE(m);
        events.clear();
        opened.clear();
        m->showWithUIAlertView();
        ASSERT_EQ(uikit::UIApplication::sharedApplication()->alerts().size(), 1u);
        key(c.key);
        // A handled key dismisses the alert, whichever button it chose.
        EXPECT_TRUE(uikit::UIApplication::sharedApplication()->alerts().empty());
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(opened.size(), c.opened ? 1u : 0u);
        EXPECT_FALSE(m->isActive());
    }
}

// Action type 2 sends the action string to the delegate, reports to the server, and saves the
// server's reply under the temporary folder.
TEST_F(KovaMessages, AReportedActionReachesTheServerAndTheDelegate) {
    // Something left at the report's file name, even a link to a file of
    // someone else's, is replaced and never written through.
    const fs::path tmp = ns::home::temporaryPath();
    // The file the link points to lies under the scratch root, outside the temporary folder.
    const fs::path outside = root_ / "outside.txt";
    writeText(outside, "keep me");
    fs::create_symlink(outside, tmp / "redirect_result.html");

    Fields f;
    // The id holds a space and "&x=1" to show that it travels as the value of the single "m"
    // parameter.
    f.id = "m 7&x=1";
    f.actionType = "2";
    f.action = "bonus-level";
    f.confirmLabel = "Claim";
    KOVAMessage* m = serve(f);
    ASSERT_TRUE(m);
    ns::LogCapture log;
    m->showInView(view_.get(), nullptr);
    press(m->messageBox()->closeButton());
    // The delegate hears the action before the confirm, and nothing goes to the URL opener.
    EXPECT_EQ(events, (std::vector<std::string>{"action bonus-level", "confirmed"}));
    EXPECT_TRUE(opened.empty());

    // The wait ends only when the symlink has been replaced by a regular file holding the server's
    // "Thank you" reply.
    ASSERT_TRUE(runMainUntil([&] {
        return fs::is_regular_file(fs::symlink_status(tmp / "redirect_result.html")) &&
               readText(tmp / "redirect_result.html").find("Thank you") != std::string::npos;
    }));
    Request report;
    // The last redirect request is the report; an empty Request is left if none arrived.
    for (const Request& r : server_->requests())
        if (r.path == "/app_messages/redirect.php") report = r;
    EXPECT_EQ(report.param("d"), ns::device::uniqueIdentifier());
    EXPECT_EQ(report.param("m"), "m 7&x=1");  // one parameter, whatever it holds
    EXPECT_FALSE(report.find("x").has_value());
    // The file behind the old link still holds its text, so the write went to a new file and not
    // through the link.
    EXPECT_EQ(readText(outside), "keep me");
    EXPECT_TRUE(log.contains("Warning: overwriting file '"));
    // After the report the temporary folder has mode 0700 in its permission bits, for owner access
    // only.
    struct stat st {};
    ASSERT_EQ(::stat(tmp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// ---- downloads ------------------------------------------------------------------------------------

class DownloadRecorder : public KOVADownloaderObserver {
public:
    // Each finished download's path, and each failure's error code, in the order the observer was
    // told.
    std::vector<std::string> finished;
    std::vector<long long> failed;
    void downloadFinished(const std::string& path) override { finished.push_back(path); }
    void downloadFailed(ns::Error* error) override { failed.push_back(error->code()); }
};

// A finished download replaces an existing file, a second start during a download throws, and a
// failed download leaves no file behind.
TEST_F(KovaMessages, TheDownloaderReplacesTheFileAndRemovesItOnFailure) {
    DownloadRecorder seen;
    const fs::path target = root_ / "page.html";
    writeText(target, "old page");

    auto downloader = ns::adopt(ns::make<KOVADownloader>());
    downloader->setObserver(&seen);
    ns::LogCapture log;
    // The control route answers with its body parameter, so the file should end up holding "new
    // page".
    downloader->downloadFromURL(server_->httpURL("/control?body=new%20page"), target.string());
    // A start while a download is running throws and leaves the running download alone.
    EXPECT_THROW(downloader->downloadFromURL(server_->httpURL("/control?body=x"), target.string()), ns::Exception);
    ASSERT_TRUE(runMainUntil([&] { return !seen.finished.empty() || !seen.failed.empty(); }));
    EXPECT_EQ(seen.finished, std::vector<std::string>{target.string()});
    EXPECT_EQ(readText(target), "new page");
    EXPECT_TRUE(log.contains("Warning: overwriting file '" + target.string() + "'"));

    // A large reply arrives whole. (The service is idle only once the
    // network thread has let go of the finished request.)
    ASSERT_TRUE(waitUntil([&] { return !downloader->isActive(); }));
    seen.finished.clear();
    // A chunked reply of 300000 bytes must be written in full.
    downloader->downloadFromURL(server_->httpURL("/control?size=300000&chunked=1"), target.string());
    ASSERT_TRUE(runMainUntil([&] { return !seen.finished.empty() || !seen.failed.empty(); }));
    EXPECT_EQ(fs::file_size(target), 300000u);

    // A missing page: the error, and no file.
    ASSERT_TRUE(waitUntil([&] { return !downloader->isActive(); }));
    // A 404 reports the status as the error code and removes the target, so the "new page" file
    // from before is gone as well.
    downloader->downloadFromURL(server_->httpURL("/no/such/page"), target.string());
    ASSERT_TRUE(runMainUntil([&] { return !seen.failed.empty(); }));
    EXPECT_EQ(seen.failed, std::vector<long long>{404});
    EXPECT_FALSE(fs::exists(target));
}

// Whether this process still has a descriptor open on `path` (removed or not).
bool descriptorOpenOn(const fs::path& path) {
    // Each entry of /proc/self/fd is a link to the file a descriptor has open, and Linux adds "
    // (deleted)" to the name of an unlinked file; if the folder cannot be read the loop runs zero
    // times and the answer is false.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        const fs::path target = fs::read_symlink(entry.path(), ec);
        if (!ec && (target == path || target.string() == path.string() + " (deleted)")) return true;
    }
    return false;
}

// The downloader keeps its file open, and a new download is refused, until the end of the previous
// download has been delivered on the main thread or the download has been cancelled.
TEST_F(KovaMessages, ADownloadOwnsItsFileUntilItsEndIsDeliveredOrItIsCancelled) {
    DownloadRecorder seen;
    const fs::path first = root_ / "first.html", second = root_ / "second.html";
    auto downloader = ns::adopt(ns::make<KOVADownloader>());
    downloader->setObserver(&seen);

    // Ended on the network thread, its end not yet delivered: a new download
    // now would have the old end close and report the new file.
    downloader->downloadFromURL(server_->httpURL("/control?body=first"), first.string());
    // waitUntil does not run the main loop, so the first download is finished but its end is still
    // queued when the second start is tried and throws.
    ASSERT_TRUE(waitUntil([&] { return !downloader->isActive(); }));
    EXPECT_THROW(downloader->downloadFromURL(server_->httpURL("/control?body=second"), second.string()),
                 ns::Exception);
    ASSERT_TRUE(runMainUntil([&] { return !seen.finished.empty() || !seen.failed.empty(); }));
    // The extra run lets any stray second callback arrive before the asserts.
    runMainFor(0.1);
    EXPECT_EQ(seen.finished, std::vector<std::string>{first.string()});
    EXPECT_TRUE(seen.failed.empty());
    EXPECT_EQ(readText(first), "first");
    EXPECT_FALSE(descriptorOpenOn(first));

    // Cancelled while the server holds the body back: no callback, and the
    // next download neither keeps the old file open nor leaves it half made.
    seen.finished.clear();
    // The number of requests so far, used to tell when the stalled request has reached the server.
    const std::size_t before = server_->requestCount();
    {
        ns::AutoreleasePool pool;  // takes the reference the cancel gives up
        downloader->downloadFromURL(server_->httpURL("/control?body=late&stall=2"), first.string());
        // Waiting for the request to arrive makes the cancel hit a download in flight while
        // stall=2 holds the body back.
        ASSERT_TRUE(waitUntil([&] { return server_->requestCount() > before; }));
        downloader->cancel();
        EXPECT_FALSE(downloader->isActive());
    }
    downloader->downloadFromURL(server_->httpURL("/control?body=second"), second.string());
    ASSERT_TRUE(runMainUntil([&] { return !seen.finished.empty() || !seen.failed.empty(); }));
    EXPECT_EQ(seen.finished, std::vector<std::string>{second.string()});
    EXPECT_EQ(readText(second), "second");
    EXPECT_FALSE(descriptorOpenOn(first));
    // The cancelled download's partial file is deleted and no longer open once the next download
    // has run.
    EXPECT_FALSE(fs::exists(first));

    // A downloader let go of after a cancel takes its half-made file along.
    ASSERT_TRUE(waitUntil([&] { return !downloader->isActive(); }));
    // Lets any queued end of the previous download run before the next start.
    runMainFor(0.05);
    {
        ns::AutoreleasePool pool;
        downloader->downloadFromURL(server_->httpURL("/control?body=late&stall=2"), first.string());
        // The server saw the first stalled request and the "second" download, so it holds before +
        // 2 requests and this wait needs a third.
        ASSERT_TRUE(waitUntil([&] { return server_->requestCount() > before + 2; }));
        downloader->cancel();
        // While the downloader lives, the cancelled download's file is still on disk.
        EXPECT_TRUE(fs::exists(first));
        // Dropping the last reference while the pool drains the reference the cancel gave up frees
        // the downloader, and the half-made file is removed with it.
        downloader = nullptr;
    }
    EXPECT_FALSE(descriptorOpenOn(first));
    EXPECT_FALSE(fs::exists(first));
}

// The observer may start the next download from the end of the one before.
TEST_F(KovaMessages, TheNextDownloadCanStartFromTheEndOfThePreviousOne) {
    const fs::path first = root_ / "first.html", second = root_ / "second.html";
    auto downloader = ns::adopt(ns::make<KOVADownloader>());
    // Chain starts the next download from inside downloadFinished; std::exchange empties next, so
    // exactly one more download is chained.
    struct Chain : KOVADownloaderObserver {
        KOVADownloader* downloader = nullptr;
        std::string next;
        fs::path nextPath;
        std::vector<std::string> finished;
        void downloadFinished(const std::string& path) override {
            finished.push_back(path);
            if (!next.empty()) downloader->downloadFromURL(std::exchange(next, ""), nextPath.string());
        }
        void downloadFailed(ns::Error*) override { finished.push_back("failed"); }
    } chain;
    chain.downloader = downloader.get();
    chain.next = server_->httpURL("/control?body=second");
    chain.nextPath = second;
    downloader->setObserver(&chain);
    downloader->downloadFromURL(server_->httpURL("/control?body=first"), first.string());
    // Both ends must be delivered, the second one started from within the callback for the first.
    ASSERT_TRUE(runMainUntil([&] { return chain.finished.size() == 2; }));
    EXPECT_EQ(chain.finished, (std::vector<std::string>{first.string(), second.string()}));
    EXPECT_EQ(readText(first), "first");
    EXPECT_EQ(readText(second), "second");
    EXPECT_FALSE(descriptorOpenOn(second));
}

TEST_F(KovaMessages, AFileThatCannotBeMadeFailsAtOnce) {
    DownloadRecorder seen;
    // Capture copies each part of the error as it is reported, so the asserts can be made after
    // the call returns.
    struct Capture : KOVADownloaderObserver {
        std::string domain, url, text;
        long long code = 0;
        const ns::Object* service = nullptr;
        void downloadFinished(const std::string&) override {}
        void downloadFailed(ns::Error* e) override {
            domain = e->domain();
            code = e->code();
            url = e->text(ns::kURLErrorKey);
            text = e->localizedDescription();
            service = e->userInfo().findObject("service");
        }
    } capture;
    auto downloader = ns::adopt(ns::make<KOVADownloader>());
    downloader->setObserver(&capture);
    const std::string url = server_->httpURL("/control?body=x");
    // The target folder does not exist, so the file cannot be created and the failure is reported
    // from inside this call.
    downloader->downloadFromURL(url, (root_ / "no" / "such" / "folder" / "f.html").string());
    // Reported before the call returned, and nothing was asked of the server.
    EXPECT_EQ(capture.domain, KOVAServiceErrorDomain);
    // 600 in the service error domain marks a local file failure, not an HTTP status.
    EXPECT_EQ(capture.code, 600);
    EXPECT_EQ(capture.text, "Cannot create file");
    EXPECT_EQ(capture.url, url);
    EXPECT_EQ(capture.service, downloader.get());
    EXPECT_FALSE(downloader->isActive());
    runMainFor(0.2);
    // No request reached the server, even after the main loop has run for a while.
    EXPECT_EQ(server_->requestCount(), 0u);
}

// Fields longer than a screen can show: texts are cut on a character
// boundary; an id or an action, which a cut would change, makes the reply
// damaged (no message).
TEST_F(KovaMessages, OversizedFieldsAreCutOrMakeTheReplyDamaged) {
    // huge repeats the character until the string is at least the given size, so with a three-byte
    // euro 100000 bytes becomes 100002.
    auto huge = [](const std::string& character, std::size_t bytes) {
        std::string s;
        while (s.size() < bytes) s += character;
        return s;
    };
    // Two-byte and three-byte UTF-8 characters, so a cut made in the middle of a character would
    // show up as a length that is not a multiple of the width.
    const std::string e = "\xc3\xa9", euro = "\xe2\x82\xac";
    Fields f;
    f.text = huge(e, std::size_t{1} << 20);
    f.title = huge(euro, 100000);
    f.confirmLabel = huge("Y", 5000);
    f.cancelLabel = huge(euro, 5000);
    KOVAMessage* m = serve(f);
    ASSERT_TRUE(m);
    // For each cut field: the value shown, the value sent, the byte bound and the width of its
    // character.
    const struct {
        const char* name;
        std::string shown, sent;
        std::size_t bound, width;
    } cut[] = {
        {"text", m->messageText().value_or(""), f.text, KOVAMessageParser::kMaxTextBytes, e.size()},
        {"title", m->messageTitle().value_or(""), f.title, KOVAMessageParser::kMaxTitleBytes, euro.size()},
        {"confirm", m->confirmLabel().value_or(""), f.confirmLabel, KOVAMessageParser::kMaxLabelBytes, 1},
        {"cancel", m->cancelLabel().value_or(""), f.cancelLabel, KOVAMessageParser::kMaxLabelBytes, euro.size()},
    };
    for (const auto& c : cut) {
        SCOPED_TRACE(c.name);
        // Shown is the longest whole-character prefix within the bound: with a width of 3 its
        // length is the largest multiple of 3 no greater than the bound, and it must still exceed
        // the bound minus 3.
        EXPECT_LE(c.shown.size(), c.bound);
        EXPECT_GT(c.shown.size(), c.bound - c.width);
        EXPECT_EQ(c.shown.size() % c.width, 0u) << "a character was cut in two";
        EXPECT_EQ(c.sent.compare(0, c.shown.size(), c.shown), 0);
    }

    // An id or an action one byte over its bound makes the whole reply count as damaged: no
    // message, and noNewMessages is called instead.
    for (bool id : {true, false}) {
        SCOPED_TRACE(id ? "id" : "action");
        Fields d;
        (id ? d.id : d.action) =
            huge("x", (id ? KOVAMessageParser::kMaxIdBytes : KOVAMessageParser::kMaxActionBytes) + 1);
        ns::LogCapture log;
        EXPECT_EQ(serve(d), nullptr);
        // none is not reset between the two runs, so it reads 1 after the id run and 2 after the
        // action run.
        EXPECT_EQ(none, id ? 1 : 2);
        EXPECT_TRUE(log.contains("The message reply is damaged"));
    }
    // At the bound they are whole.
    Fields whole;
    // An id exactly at its bound is kept whole.
    whole.id = huge("i", KOVAMessageParser::kMaxIdBytes);
    whole.action = "http://127.0.0.1/" + huge("a", KOVAMessageParser::kMaxActionBytes - 17);
    KOVAMessage* w = serve(whole);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->uid(), whole.id);
    EXPECT_EQ(w->action(), whole.action);
}

// A message server that trickles its reply gives the check its answer at
// the request's deadline: the time-out error.
TEST_F(KovaMessages, ATrickledCheckFailsWithTheTimeOutErrorAtItsDeadline) {
    // The destructor restores the deadline setting even when an ASSERT leaves the test early.
    struct Restore {
        ~Restore() { KOVAService::setMinimumDeadlineForTesting(-1); }
    } restore;
    KOVAService::setMinimumDeadlineForTesting(0);
    // A valid message padded with 100000 spaces and sent with trickle 0.05, so that only the
    // deadline can end the request.
    server_->route("/app_messages/message.php", [](const Request&) {
        Response r = Response::xml(MessageRoutes::messageXML(Fields{}) + std::string(100000, ' '));
        r.trickle = 0.05;
        return r;
    });
    auto service = ns::adopt(ns::make<KOVAMessagingService>());
    // An idle time-out a stall of a busy machine does not reach: only the
    // deadline (15 s) can end the trickle.
    service->requestFactory()->setTimeout(5.0);
    service->setClient(this);
    service->fetchMessageForAppName("Velmora", "Brasko");
    // The wait allows up to 60 s, well beyond the 15 s deadline.
    ASSERT_TRUE(runMainUntil([&] { return outcomes() > 0; }, 60));
    EXPECT_EQ(failures, std::vector<long long>{ns::URLErrorTimedOut});
    EXPECT_TRUE(messages.empty());
    // Clearing the client keeps any late callback from reaching the fixture after the test.
    service->setClient(nullptr);
}

// ---- statistics and app-open reports -------------------------------------------------------------------

class KovaReports : public MessageTest, public KOVAStatisticsClient, public KOVAAdWispClient {
protected:
    // Each callback adds one line to reports; failure lines carry the error code.
    void statisticsReported() override { reports.push_back("reported"); }
    void statisticsReportFailed(ns::Error* error) override {
        reports.push_back("failed " + std::to_string(error->code()));
    }
    void adWispServiceDidReportOpen() override { reports.push_back("opened"); }
    void adWispServiceDidFailWithError(KOVAAdWispService* service, ns::Error* error) override {
        // A failure reported with a null service adds " without service" to its line.
        reports.push_back("open failed " + std::to_string(error->code()) + (service ? "" : " without service"));
    }
    // The last request to `path`.
    Request last(const std::string& path) {
        // Requests are kept in order, so the last one to the path wins; with none, an empty
        // Request comes back.
        Request out;
        for (const Request& r : server_->requests())
            if (r.path == path) out = r;
        return out;
    }
    std::vector<std::string> reports;
};

// In every case here the crash count equals launches minus clean exits minus 1, not going below
// zero: 10 and 5 give 4, 3 and 5 give 0, and the largest int with 0 clean exits gives 2147483646
// without overflow.
TEST_F(KovaReports, CrashCountsAndCheckValues) {
    struct Case {
        int launches, cleanExits, crashes;
    };
    for (const Case& c :
         {Case{1, 0, 0}, Case{10, 5, 4}, Case{3, 5, 0}, Case{0, 0, 0}, Case{2147483647, 0, 2147483646}}) {
        SCOPED_TRACE(std::to_string(c.launches) + " launches, " + std::to_string(c.cleanExits) + " clean exits");
        EXPECT_EQ(KOVAStatisticsService::crashCount(c.launches, c.cleanExits), c.crashes);
    }
    // createHashString joins a fixed text, the device id, the crash count and the launch count, so
    // (10, 4, "abc") gives "...abc" then "4" then "10"; createHash is its SHA-1 as 40 lowercase
    // hex digits.
    const std::string v = KOVAStatisticsService::createHash(10, 4, "abc");
    EXPECT_EQ(KOVAStatisticsService::createHashString(10, 4, "abc"), "copper lanternssurveyabc410");
    EXPECT_EQ(v, TestServer::sha1Hex("copper lanternssurveyabc410"));
    // A device without an identifier: the check value holds "(null)".
    EXPECT_EQ(KOVAStatisticsService::createHashString(10, 4, ""), "copper lanternssurvey(null)410");
    EXPECT_EQ(v.size(), 40u);
    EXPECT_EQ(v.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Changing any single input changes the hash.
    for (const std::string& other :
         {KOVAStatisticsService::createHash(11, 4, "abc"), KOVAStatisticsService::createHash(10, 5, "abc"),
          KOVAStatisticsService::createHash(10, 4, "abd")})
        EXPECT_NE(other, v);
}

TEST_F(KovaReports, TheServerAcceptsTheStatisticsReport) {
    // The device profile and the locale variables chosen here decide the os, dt, la and co
    // parameters of the report.
    ns::DeviceProfile profile = ns::DeviceProfile::phone();
    profile.systemName = "Linux";
    profile.systemVersion = "6.1 LTS";  // "os" holds spaces
    ns::DeviceProfile::setCurrent(profile);
    // LC_ALL and LC_MESSAGES are unset, so the language and country are taken from LANG: "de" and
    // "AT".
    testsupport::ScopedEnv all("LC_ALL", std::nullopt), lcMessages("LC_MESSAGES", std::nullopt),
        lang("LANG", "de_AT.UTF-8");

    auto service = ns::adopt(ns::make<KOVAStatisticsService>());
    service->setClient(this);
    service->reportStatisticsWithAppName("Velmora", 10, 5);
    ASSERT_TRUE(runMainUntil([&] { return !reports.empty(); }));
    EXPECT_EQ(reports, std::vector<std::string>{"reported"});
    const Request r = last("/app_messages/survey.php");
    EXPECT_EQ(r.param("d"), ns::device::uniqueIdentifier());
    EXPECT_EQ(r.param("v"), bundleVersion());
    EXPECT_EQ(r.param("a"), "Velmora");
    EXPECT_EQ(r.param("lc"), "10");
    // With 10 launches and 5 clean exits, cc is the crash count, 4.
    EXPECT_EQ(r.param("cc"), "4");
    EXPECT_EQ(r.param("la"), "de");
    EXPECT_EQ(r.param("co"), "AT");
    EXPECT_EQ(r.param("os"), "Linux 6.1 LTS");
    EXPECT_EQ(r.param("dt"), "iPhone");
    // The check value is computed from the sent device id, the crash count and the launch count,
    // in the order the server uses.
    EXPECT_EQ(r.param("vr"), MessageRoutes::surveyCheck(r.param("d"), "4", "10"));

    // A report the server refuses (a count written "07", most parameters
    // missing) reaches the client as a failure.
    reports.clear();
    ASSERT_TRUE(waitUntil([&] { return !service->isActive(); }));
    // The given vr is not sent: the service writes its own value from d, lc and cc, read as 7 and
    // 0, while the server refuses "07" with status 400.
    service->reportStatisticsWithParameters({{"d", "dev"}, {"lc", "07"}, {"cc", "0"}, {"vr", "forged"}});
    ASSERT_TRUE(runMainUntil([&] { return !reports.empty(); }));
    EXPECT_EQ(reports, std::vector<std::string>{"failed 400"});
    EXPECT_EQ(last("/app_messages/survey.php").param("vr"), KOVAStatisticsService::createHash(7, 0, "dev"));

    // Without a device identifier ("d" empty or absent) the report still
    // passes the server's check.
    const KOVAParameters rest = {{"v", bundleVersion()}, {"a", "Velmora"},        {"la", "de"},
                                 {"co", "AT"},           {"os", "Linux 6.1 LTS"}, {"dt", "iPhone"}};
    // Both sets carry lc 7 and cc 2; an empty d and a missing d both yield the "(null)" check
    // value, crashes before launches: "...(null)27".
    for (KOVAParameters parameters :
         {KOVAParameters{{"d", ""}, {"lc", "7"}, {"cc", "2"}}, KOVAParameters{{"lc", "7"}, {"cc", "2"}}}) {
        parameters.insert(parameters.end(), rest.begin(), rest.end());
        reports.clear();
        ASSERT_TRUE(waitUntil([&] { return !service->isActive(); }));
        service->reportStatisticsWithParameters(parameters);
        ASSERT_TRUE(runMainUntil([&] { return !reports.empty(); }));
        EXPECT_EQ(reports, std::vector<std::string>{"reported"});
        EXPECT_EQ(last("/app_messages/survey.php").param("vr"), TestServer::sha1Hex("copper lanternssurvey(null)27"));
    }

    ns::DeviceProfile::resetCurrent();
}

TEST_F(KovaReports, LaunchCountersReachTheServerThroughTheReporter) {
    // With the service installed as reporter, the launch and exit counters in the preferences
    // become lc and cc: 7 launches and 3 exits give a crash count of 3.
    KOVAStatisticsService::installAsStatisticsReporter();
    KOVAPreferences::instance()->setIntValue(7, "launchCount");
    KOVAPreferences::instance()->setIntValue(3, "exitCount");
    KOVAStats::reportWithAppName("Velmora");
    // The fixture is not a client of this report, so the test waits for the request at the server
    // rather than for a callback.
    ASSERT_TRUE(server_->waitForRequests(1));
    const Request r = last("/app_messages/survey.php");
    EXPECT_EQ(r.param("lc"), "7");
    EXPECT_EQ(r.param("cc"), "3");
    EXPECT_EQ(r.param("a"), "Velmora");
    EXPECT_EQ(r.param("vr"), MessageRoutes::surveyCheck(ns::device::uniqueIdentifier(), "3", "7"));
    runMainFor(0.2);  // the service ends by itself; nobody listens
}

// Each app-open report is a plain-HTTP request to /f0 carrying the device id and either the site
// id or the app id.
TEST_F(KovaReports, AppOpenReports) {
    auto service = ns::adopt(ns::make<KOVAAdWispService>());
    service->setClient(this);
    service->reportOpenWithSideId("a15f07c3d29e841");
    ASSERT_TRUE(runMainUntil([&] { return reports.size() == 1; }));
    EXPECT_EQ(reports, std::vector<std::string>{"opened"});
    Request r = last("/f0");
    EXPECT_FALSE(r.secure);
    EXPECT_EQ(r.param("isu"), ns::device::uniqueIdentifier());
    EXPECT_EQ(r.param("site_id"), "a15f07c3d29e841");

    ASSERT_TRUE(waitUntil([&] { return !service->isActive(); }));
    // The app-id form sends app_id only; no site_id is left over from the report before.
    service->reportOpenWithAppId("app 9");
    ASSERT_TRUE(runMainUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(last("/f0").param("app_id"), "app 9");
    EXPECT_FALSE(last("/f0").find("site_id").has_value());

    // With the route answering 500, the client hears the failure with that status and with the
    // service set.
    routes_->setAppOpenStatus(500);
    ASSERT_TRUE(waitUntil([&] { return !service->isActive(); }));
    service->reportOpenWithSideId("a15f07c3d29e841");
    ASSERT_TRUE(runMainUntil([&] { return reports.size() == 3; }));
    EXPECT_EQ(reports.back(), "open failed 500");
}

}  // namespace
