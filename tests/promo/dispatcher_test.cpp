// The command bridge: the hash chain, the table, callbacks, refusals and the
// URL opener against the local test server.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestServer.h"
#include "promo/PTCommandDispatcher.h"
#include "promo/PTJson.h"

namespace {

using velmora::test::Response;
using velmora::test::TestServer;

// Handlers run on the dispatcher's queue while the test reads from its own thread, so every access
// takes the mutex, and get returns a copy.
struct Recorder {
    std::mutex mutex;
    std::vector<std::string> calls;  // "path:arg" per command run, "cb:name:hash:json" per callback
    void add(std::string s) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(s));
    }
    std::vector<std::string> get() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// A dispatcher with /echo bound and a callback runner that records what it was given instead of
// evaluating anything in a page.
struct Bridge {
    PTCommandDispatcher d;
    Recorder rec;
    PTCallbackRunner runner = [this](const std::string& cb, const std::string& hash,
                                     const std::optional<PTValue>& arg) {
        // The argument is written as JSON, so a missing result reads "null"; "?" marks a value
        // that failed to encode.
        rec.add("cb:" + cb + ":" + hash + ":" + PTJsonUtil::encode(arg).value_or("?"));
    };
    Bridge() {
        d.setHandler("/echo", [this](const PTDictionary& q) -> std::optional<PTValue> {
            const PTValue* a = q.find("a");
            rec.add("/echo:" + (a ? a->description() : std::string("-")));
            // Echoes the decoded "a" parameter as its result, or gives no result when the
            // parameter is absent.
            return a ? std::optional<PTValue>(*a) : std::nullopt;
        });
    }
    std::string url(const std::string& path, const std::string& hash, const std::string& extra = "") {
        return "portalis+sdk://dispatch" + path + "?_client_hash=" + hash + extra;
    }
    // Waits up to 5 seconds for every dispatched operation to finish; false means one was still
    // running.
    bool settle() { return d.dispatches().waitUntilAllOperationsAreFinished(5); }
};

// Waits (on another thread's work) until the command's answer is known.
bool waitForAnswer(PTCommandOperation& op, double seconds) {
    // The promise is shared with the completion lambda, so a completion that arrives after a
    // timed-out wait still has a promise to set.
    auto done = std::make_shared<std::promise<void>>();
    op.answer()->whenFinished([done] { done->set_value(); });
    return done->get_future().wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
}

// Polls until `done` holds (false after `seconds`).
template <class F> bool waitFor(F done, double seconds = 10) {
    // Polls every 2 ms against a wall-clock deadline.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(PromoDispatch, FirstValueAndTwoPerCallback) {
    Bridge b;
    // The client secret's length is fixed at 27 characters.
    EXPECT_EQ(b.d.clientSecret().size(), 27u);
    // The first value is the hex SHA-1 of "0:" and the secret.
    std::string first = PTStringUtil::hexDigestForString("0:" + b.d.clientSecret());
    // %20 in the query is decoded before the handler sees it, so the handler receives "x y" and
    // the callback gets it back as the JSON string "x y".
    EXPECT_TRUE(b.d.dispatchWithURL(b.url("/echo", first, "&a=x%20y&callback=page.cb"), b.runner));
    ASSERT_TRUE(b.settle());
    // Value 0 was spent on the command and value 1 on its callback, so the next expected index is
    // 2.
    EXPECT_EQ(b.d.counter(), 2);
    std::vector<std::string> expected{"/echo:x y", "cb:page.cb:" + b.d.hashAt(1) + ":\"x y\""};
    EXPECT_EQ(b.rec.get(), expected);
}

// Table: what each address does to the chain and what runs.
TEST(PromoDispatch, ChainRefusalsAndRecovery) {
    // Each step gives: whether dispatchWithURL claims the address (returns true), whether the
    // handler runs, and the counter afterwards.
    struct Step {
        std::string label;
        std::function<std::string(Bridge&)> url;
        bool ours;
        bool runs;
        int counterAfter;
    };
    // Refusals that come before the chain check (wrong host, no hash, unbound path, bad callback
    // name) leave the counter alone; an accepted value a little ahead (2 while 1 is expected) is
    // taken and moves the counter past it, to 3; older values and one kChainWindow past the
    // counter are refused; the scheme is matched without regard to case.
    std::vector<Step> steps{
        {"not ours", [](Bridge&) { return std::string("https://example.invalid/x"); }, false, false, 0},
        {"wrong host", [](Bridge& b) { return "portalis+sdk://other/echo?_client_hash=" + b.d.hashAt(0); }, true,
         false, 0},
        {"no hash", [](Bridge&) { return std::string("portalis+sdk://dispatch/echo?a=1"); }, true, false, 0},
        {"unbound path keeps the value", [](Bridge& b) { return b.url("/nope", b.d.hashAt(0)); }, true, false, 0},
        {"bad callback keeps the value",
         [](Bridge& b) { return b.url("/echo", b.d.hashAt(0), "&callback=alert(1)"); }, true, false, 0},
        {"first value runs", [](Bridge& b) { return b.url("/echo", b.d.hashAt(0), "&a=1"); }, true, true, 1},
        {"replay refused", [](Bridge& b) { return b.url("/echo", b.d.hashAt(0), "&a=2"); }, true, false, 1},
        {"one lost dispatch: the next value is accepted",
         [](Bridge& b) { return b.url("/echo", b.d.hashAt(2), "&a=3"); }, true, true, 3},
        {"the skipped value is now behind", [](Bridge& b) { return b.url("/echo", b.d.hashAt(1)); }, true, false,
         3},
        {"too far ahead", [](Bridge& b) { return b.url("/echo", b.d.hashAt(3 + PTCommandDispatcher::kChainWindow)); },
         true, false, 3},
        {"upper-case scheme", [](Bridge& b) { return "PORTALIS+SDK://dispatch/echo?_client_hash=" + b.d.hashAt(3); },
         true, true, 4},
    };
    Bridge b;
    std::size_t runs = 0;
    for (const Step& s : steps) {
        // Only steps that run add an entry, since none of these addresses asks for a callback.
        EXPECT_EQ(b.d.dispatchWithURL(s.url(b), b.runner), s.ours) << s.label;
        ASSERT_TRUE(b.settle());
        if (s.runs) ++runs;
        EXPECT_EQ(b.rec.get().size(), runs) << s.label;
        EXPECT_EQ(b.d.counter(), s.counterAfter) << s.label;
    }
}

TEST(PromoDispatch, BindingReplaceRemoveAndNilResult) {
    Bridge b;
    // The second binding replaces the first, so the command's result is empty and the callback
    // receives "null".
    b.d.setHandler("/x", [&](const PTDictionary&) -> std::optional<PTValue> { return PTValue("old"); });
    b.d.setHandler("/x", [&](const PTDictionary&) -> std::optional<PTValue> { return std::nullopt; });
    EXPECT_TRUE(b.d.dispatchWithURL(b.url("/x", b.d.hashAt(0), "&callback=cb"), b.runner));
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(b.rec.get(), std::vector<std::string>{"cb:cb:" + b.d.hashAt(1) + ":null"});
    // Once the path is unbound, the next dispatch with value 2 runs nothing and leaves the counter
    // at 2.
    b.d.removeListenerForPath("/x");
    EXPECT_FALSE(b.d.hasListenerForPath("/x"));
    b.d.dispatchWithURL(b.url("/x", b.d.hashAt(2)), b.runner);
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(b.d.counter(), 2);
}

TEST(PromoDispatch, CommandsRunInArrivalOrderOneAtATime) {
    Bridge b;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    // The counter of handlers inside, together with the 2 ms sleep, would catch two commands
    // running at the same time.
    b.d.setHandler("/slow", [&](const PTDictionary& q) -> std::optional<PTValue> {
        if (inside.fetch_add(1) != 0) overlap = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        b.rec.add(q.find("n")->asString());
        inside.fetch_sub(1);
        return std::nullopt;
    });
    // Values 0 to 19 are consecutive because no callback is asked for, so each command uses
    // exactly one value.
    for (int i = 0; i < 20; ++i)
        b.d.dispatchWithURL(b.url("/slow", b.d.hashAt(i), "&n=" + std::to_string(i)), b.runner);
    ASSERT_TRUE(b.settle());
    auto calls = b.rec.get();
    ASSERT_EQ(calls.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(calls[static_cast<std::size_t>(i)], std::to_string(i));
    EXPECT_FALSE(overlap.load());
}

TEST(PromoDispatch, CallbackNames) {
    // Accepted names are identifiers joined by single dots, and a segment may start with a letter,
    // $ or _.
    for (const char* good : {"cb", "portalis.core.callbacks.f12", "$x._y"})
        EXPECT_TRUE(PTCommandDispatcher::isDottedName(good)) << good;
    // Refused names include an empty name, an empty segment, a segment that starts with a digit,
    // and any other punctuation or a space.
    for (const char* bad : {"", "a..b", ".a", "a.", "1a", "a.1b", "a(1)", "a;b", "a b", "a['x']", "f()//"})
        EXPECT_FALSE(PTCommandDispatcher::isDottedName(bad)) << bad;
}

TEST(PromoDispatch, FollowCounts) {
    constexpr std::uint32_t all = 0xFFFFFFFFu;
    struct Case {
        std::optional<std::string> follow;
        std::uint32_t count;
    } cases[] = {{std::nullopt, all}, {"0", 0}, {"all", all}, {"x", all}, {"00", all},
                 {"1", 1},            {"3abc", 3}, {"-1", all}};
    for (const Case& c : cases) {
        PTDictionary q;
        if (c.follow) q.set("follow", PTValue(*c.follow));
        EXPECT_EQ(PTURLOpenerCommandOperation::followCountForQuery(q), c.count) << c.follow.value_or("(none)");
    }
}

// "/device/uris/open" against the local server: which address reaches the
// system opener, and when.
TEST(PromoDispatch, UrlOpenerFollowsRedirectsWithinLimits) {
    TestServer server;
    server.route("/hop/*", [&](const velmora::test::Request& r) {
        // Drops the five characters of "/hop/"; each hop redirects to the number below it, until 0
        // serves text.
        int n = std::stoi(r.path.substr(5));
        if (n == 0) return Response::text("final");
        return Response::redirect(server.httpURL("/hop/" + std::to_string(n - 1)));
    });
    server.route("/loop", [&](const velmora::test::Request&) { return Response::redirect(server.httpURL("/loop")); });
    server.route("/elsewhere", [](const velmora::test::Request&) { return Response::redirect("file:///etc/passwd"); });
    server.route("/stall", [](const velmora::test::Request&) {
        Response r = Response::text("x");
        r.delay = 30;
        return r;
    });
    std::mutex m;
    std::vector<std::string> opened;
    // The system opener is replaced with one that only records the address and reports success.
    PTURLOpenerCommandOperation::setSystemOpener([&](const std::string& u) {
        std::lock_guard lock(m);
        opened.push_back(u);
        return true;
    });
    struct Case {
        std::string label, uri, follow;
        bool result;
        std::string openedURL;
    };
    // With follow "1" the first redirect target is opened without being requested; with "all" the
    // last address in the chain is opened; a loop, a change of scheme, a non-web address or a
    // closed port all answer false and open nothing.
    std::vector<Case> cases{
        {"follow 1 opens the first target unloaded", server.httpURL("/hop/3"), "1", true, server.httpURL("/hop/2")},
        {"all opens the final address", server.httpURL("/hop/3"), "all", true, server.httpURL("/hop/0")},
        {"a redirect loop gives up", server.httpURL("/loop"), "all", false, ""},
        {"a redirect to another scheme", server.httpURL("/elsewhere"), "all", false, ""},
        {"not a web address", "javascript:alert(1)", "all", false, ""},
        {"closed port", "http://127.0.0.1:1/", "all", false, ""},
    };
    for (const Case& c : cases) {
        opened.clear();
        auto op = std::make_shared<PTURLOpenerCommandOperation>();
        PTDictionary q{{"uri", PTValue(c.uri)}, {"follow", PTValue(c.follow)}};
        op->setQuery(q);
        // Each operation runs on its own queue, one at a time, and its result holds the boolean
        // answer.
        PTOperationQueue queue("opener", 1);
        queue.addOperation(op);
        ASSERT_TRUE(waitForAnswer(*op, 20)) << c.label;
        ASSERT_TRUE(op->result()) << c.label;
        EXPECT_EQ(op->result()->asBool(), c.result) << c.label;
        std::lock_guard lock(m);
        EXPECT_EQ(opened, c.openedURL.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.openedURL})
            << c.label;
    }
    // A stalled server ends in NO after the opener's time-out, not never.
    auto op = std::make_shared<PTURLOpenerCommandOperation>();
    op->setQuery(PTDictionary{{"uri", PTValue(server.httpURL("/stall"))}});
    PTOperationQueue queue("opener", 1);
    queue.addOperation(op);
    // The wait allows five more than kTimeout, so an answer that never comes fails the test
    // instead of hanging it.
    ASSERT_TRUE(waitForAnswer(*op, PTURLOpenerCommandOperation::kTimeout + 5));
    ASSERT_TRUE(op->result());
    EXPECT_FALSE(op->result()->asBool());
    // The opener lambda captures locals of this test by reference, so it is removed before they go
    // out of scope.
    PTURLOpenerCommandOperation::setSystemOpener(nullptr);
}

// "/device/uris/open" holds no one up: while its address is still being
// checked, the commands dispatched after it run and call back; its own
// callback, with its chain value, comes when the answer arrives.
TEST(PromoDispatch, UriOpenAnswersLaterWithoutHoldingTheQueue) {
    TestServer server;
    std::mutex m;
    std::condition_variable released;
    bool release = false;
    // The request blocks until the test sets release, or until 20 seconds pass, so the address
    // check stays pending while later commands are dispatched.
    server.route("/held", [&](const velmora::test::Request&) {
        std::unique_lock lock(m);
        released.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
        return Response::text("here");
    });
    std::vector<std::string> opened;
    PTURLOpenerCommandOperation::setSystemOpener([&](const std::string& u) {
        std::lock_guard lock(m);
        opened.push_back(u);
        return true;
    });
    Bridge b;
    // Binds the path to a factory that builds a fresh opener operation for each dispatch.
    b.d.setInvocation("/device/uris/open", [] { return std::make_shared<PTURLOpenerCommandOperation>(); });
    const std::string held = server.httpURL("/held");
    // The inner address is URL-encoded so that its own query characters do not split the outer
    // query; value 0 goes to the command and value 1 is kept for its later callback.
    ASSERT_TRUE(
        b.d.dispatchWithURL(b.url("/device/uris/open", b.d.hashAt(0),
                                  "&uri=" + PTStringUtil::stringByUrlEncodingString(held) + "&callback=page.opened"),
                            b.runner));
    // Ensures the check is in flight before the next command is sent.
    ASSERT_TRUE(server.waitForRequests(1));
    // The echo uses value 2, and its callback gets 3, while the opener's value 1 is still
    // unanswered.
    ASSERT_TRUE(b.d.dispatchWithURL(b.url("/echo", b.d.hashAt(2), "&a=next&callback=page.echo"), b.runner));
    const std::string echoed = "cb:page.echo:" + b.d.hashAt(3) + ":\"next\"";
    ASSERT_TRUE(waitFor([&] { return b.rec.get().size() == 2; })) << "the next command waited for the check";
    EXPECT_EQ(b.rec.get(), (std::vector<std::string>{"/echo:next", echoed}));
    {
        std::lock_guard lock(m);
        // Nothing has been opened while the check is held; release is set under the same mutex the
        // route waits on.
        EXPECT_TRUE(opened.empty());
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(waitFor([&] { return b.rec.get().size() == 3; }));
    // The held callback arrives last, carrying the chain value that was set aside for it when it
    // was dispatched.
    EXPECT_EQ(b.rec.get()[2], "cb:page.opened:" + b.d.hashAt(1) + ":true");
    ASSERT_TRUE(b.settle());
    {
        std::lock_guard lock(m);
        EXPECT_EQ(opened, std::vector<std::string>{held});
    }
    PTURLOpenerCommandOperation::setSystemOpener(nullptr);
}

}  // namespace
