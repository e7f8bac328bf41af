// Cached page templates under "PortalisSDK" and the standing commands of
// the web view's dispatcher.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include "promo/PTJson.h"
#include "promo/PTResources.h"
#include "promo/PTWebViewCommandDispatcher.h"

namespace {

namespace fs = std::filesystem;

// A private home for the test: VELMORA_HOME points at it.
struct Home {
    fs::path root;
    std::string old;
    Home() {
        char dir[] = "/tmp/velmora-promo-home-XXXXXX";
        root = ::mkdtemp(dir);
        if (const char* o = std::getenv("VELMORA_HOME")) old = o;
        ::setenv("VELMORA_HOME", root.c_str(), 1);
    }
    ~Home() {
        if (old.empty())
            ::unsetenv("VELMORA_HOME");
        else
            ::setenv("VELMORA_HOME", old.c_str(), 1);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path sdk() const { return root / "Application Support" / "PortalisSDK"; }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Calling bundlesHtml once in an empty home writes both bundle templates and the rendered page.
// The returned text equals the stored page. With no token set, the page carries the token "0".
TEST(PromoResources, EmptyFolderGetsDefaultsAndBundleZero) {
    Home home;
    std::string page = PTResources::bundlesHtml();
    EXPECT_TRUE(fs::is_regular_file(home.sdk() / "portalis_bundles_html_template.html"));
    EXPECT_TRUE(fs::is_regular_file(home.sdk() / "portalis_bundles_body_template.html"));
    EXPECT_EQ(Home::read(home.sdk() / "portalis_bundles.html"), page);
    EXPECT_NE(page.find("onload='window.bundleToken=\"0\"'"), std::string::npos) << page;
    EXPECT_NE(page.find("Loading\xE2\x80\xA6"), std::string::npos);
    // The error template is created lazily: only the bundle files exist after bundlesHtml, and the
    // file appears once errorHtmlTemplate has been called.
    EXPECT_FALSE(fs::exists(home.sdk() / "portalis_error_template.html")) << "written only when first read";
    std::string error = PTResources::errorHtmlTemplate();
    EXPECT_NE(error.find("id='dismiss_button'"), std::string::npos);
    EXPECT_NE(error.find("[[ error_message | escape ]]"), std::string::npos);
    EXPECT_TRUE(fs::exists(home.sdk() / "portalis_error_template.html"));
}

// Untrusted files: each gives the built-in default, the file left alone.
TEST(PromoResources, UnusableFilesGiveDefaults) {
    // label only names the case in failure output; make builds the unusable entry at the error
    // template's path before the read.
    struct Case {
        std::string label;
        std::function<void(const fs::path&)> make;
    };
    std::vector<Case> cases{
        {"not UTF-8", [](const fs::path& p) { std::ofstream(p, std::ios::binary) << "<p>\xff\xfe</p>"; }},
        {"over 1 MiB",
         [](const fs::path& p) { std::ofstream(p, std::ios::binary) << std::string(PTResources::kMaxResourceSize + 1, 'a'); }},
        {"a folder", [](const fs::path& p) { fs::create_directories(p); }},
    };
    // Each case gets its own Home, so a folder or oversized file from one case cannot affect the
    // next.
    for (const Case& c : cases) {
        Home home;
        fs::create_directories(home.sdk());
        fs::path file = home.sdk() / "portalis_error_template.html";
        c.make(file);
        // A directory has no bytes to compare, so the marker "dir" stands for it in the before and
        // after snapshots.
        auto before = fs::is_regular_file(file) ? Home::read(file) : std::string("dir");
        EXPECT_EQ(PTResources::errorHtmlTemplate(), PTResources::defaultErrorPage()) << c.label;
        // The read must not repair the entry by overwriting it with the default: the bytes, or the
        // directory, are the same afterwards.
        EXPECT_EQ(fs::is_regular_file(file) ? Home::read(file) : std::string("dir"), before) << c.label;
    }
    // "PortalisSDK" is a file: defaults from memory, nothing thrown.
    Home home;
    // Only the parent is created, and a regular file then takes the name PortalisSDK, so nothing
    // can be created inside the SDK folder.
    fs::create_directories(home.sdk().parent_path());
    std::ofstream(home.sdk()) << "x";
    EXPECT_EQ(PTResources::bundlesBodyTemplate(), PTResources::defaultLoadingBody());
    EXPECT_NE(PTResources::bundlesHtml().find("window.bundleToken=\"0\""), std::string::npos);
}

// A store that fails (here the disk is full when the text is flushed at
// close) keeps the cached text as it was and leaves no temporary behind.
TEST(PromoResources, FailedStoreKeepsTheCachedText) {
    Home home;
    // The first store succeeds and fills the cached text that the failing store must leave
    // untouched.
    PTResources::setErrorHtmlTemplate("<p>kept</p>");
    ASSERT_EQ(PTResources::errorHtmlTemplate(), "<p>kept</p>");
    const fs::path file = home.sdk() / "portalis_error_template.html";
    const fs::path tmp = home.sdk() / "portalis_error_template.html.tmp";
    fs::create_symlink("/dev/full", tmp);
    PTResources::setErrorHtmlTemplate("<p>new</p>");
    // symlink_status inspects the entry itself, so this checks that the real template was not
    // replaced by the temporary link through a rename.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(PTResources::errorHtmlTemplate(), "<p>kept</p>");
    // The temporary name is removed even though it was a link. symlink_status keeps the check from
    // following it to the device.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
    // The next store works.
    PTResources::setErrorHtmlTemplate("<p>new</p>");
    EXPECT_EQ(PTResources::errorHtmlTemplate(), "<p>new</p>");
}

// The built-in pages as earlier versions stored them in the folder.
const char* const kEarlierLoadingBody =
    "<style>body{margin:0;background:transparent;font-family:sans-serif}"
    "#bar{height:39px;background:linear-gradient(#8a8a8a,#5a5a5a);border-bottom:1px solid #444}"
    "#phlogo{margin:8px 12px;width:24px;height:24px;border-radius:5px;background:#e8e8e8}"
    "#load{position:absolute;left:50%;top:90px;margin-left:-60px;width:120px;height:107px;"
    "border-radius:10px;background:rgba(51,51,51,1);color:#fff;text-align:center;font-size:14px}"
    "#load .spin{width:32px;height:32px;margin:24px auto 12px;border-radius:16px;"
    "border:4px solid #777;border-top-color:#fff;box-sizing:border-box;animation:s 1s linear infinite}"
    "@keyframes s{to{transform:rotate(360deg)}}</style>"
    "<div id='bar'><div id='phlogo'></div></div>"
    "<div id='load'><div class='spin'></div>Loading\xE2\x80\xA6</div>";
const char* const kEarlierErrorPage =
    "<style>#portalis_error{font-family:sans-serif;background:#ececec;min-height:100%;margin:0}"
    "#portalis_error .title{height:39px;background:linear-gradient(#8a8a8a,#5a5a5a);"
    "border-bottom:1px solid #444}"
    ".dismiss_button{margin:6px 8px;height:27px;padding:0 12px;border-radius:5px;border:1px solid #333;"
    "background:linear-gradient(#6a6a6a,#3a3a3a);color:#fff;font-weight:bold;font-size:13px}"
    "#portalis_error .art{width:96px;height:96px;margin:32px auto 8px;border-radius:48px;"
    "background:radial-gradient(#c8c8c8,#8a8a8a)}"
    "#portalis_error p{margin:16px 32px;text-align:center;color:#333;font-size:15px}"
    "#portalis_error .foot{width:64px;height:8px;margin:16px auto;border-radius:4px;background:#bbb}</style>"
    "<div id='portalis_error'><div class='title'>"
    "<button id='dismiss_button' class='dismiss_button'>Back To Game</button></div>"
    "<div class='art'></div><p>[[ error_message | escape ]]</p><div class='foot'></div></div>";

// A stored copy of an earlier built-in page was the client's own: it gives
// way to the current page, which replaces it. A page the promoter sent (any
// other text, even one character off) stays.
TEST(PromoResources, AStoredEarlierBuiltInPageGivesWayToTheCurrentOne) {
    // file is a name under the SDK folder, earlier is the text an earlier build stored, read calls
    // the matching getter, and current is the built-in text expected afterwards.
    struct Case {
        const char* file;
        std::string earlier;
        std::function<std::string()> read;
        const std::string& current;
    } cases[] = {
        {"portalis_bundles_body_template.html", kEarlierLoadingBody, [] { return PTResources::bundlesBodyTemplate(); },
         PTResources::defaultLoadingBody()},
        {"portalis_error_template.html", kEarlierErrorPage, [] { return PTResources::errorHtmlTemplate(); },
         PTResources::defaultErrorPage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Home home;
        fs::create_directories(home.sdk());
        const fs::path file = home.sdk() / c.file;
        // Simulates a folder left by an earlier version: the exact earlier built-in text sits in
        // the file before any read.
        std::ofstream(file, std::ios::binary) << c.earlier;
        EXPECT_EQ(c.read(), c.current);
        // The read must also rewrite the file, not just return the new default from memory.
        EXPECT_EQ(Home::read(file), c.current) << "the earlier page stayed stored";

        // One trailing space is enough to make the text count as the promoter's own, so matching
        // is on exact bytes.
        const std::string promoters = c.earlier + " ";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << promoters;
        EXPECT_EQ(c.read(), promoters);
        EXPECT_EQ(Home::read(file), promoters);
    }
}

// Home keeps file-writing commands inside a temporary folder. Callbacks can arrive from operations
// the dispatcher runs, so results is only touched under m.
struct Commands {
    Home home;
    std::shared_ptr<PTOperationData> data = std::make_shared<PTOperationData>("pub", false);
    PTWebViewCommandDispatcher d{data};
    std::mutex m;
    std::vector<std::string> results;
    // Runs one command with a callback; its result as JSON.
    std::string run(const std::string& path, const std::string& params) {
        {
            std::lock_guard lock(m);
            results.clear();
        }
        std::string url = "portalis+sdk://dispatch" + path + "?_client_hash=" + d.hashAt(d.counter()) + "&" + params +
                          "&callback=cb";
        // The callback encodes the returned value as JSON text, or "?" when encoding fails, so
        // each case compares against a JSON literal.
        EXPECT_TRUE(d.dispatchWithURL(url, [this](const std::string&, const std::string&,
                                                 const std::optional<PTValue>& v) {
            std::lock_guard lock(m);
            results.push_back(PTJsonUtil::encode(v).value_or("?"));
        }));
        // Waits for the dispatched operations before results is read; otherwise the callback may
        // not have run yet.
        EXPECT_TRUE(d.dispatches().waitUntilAllOperationsAreFinished(60));
        std::lock_guard lock(m);
        // Only the first callback result is compared; "(none)" marks a command that never called
        // back.
        return results.empty() ? "(none)" : results[0];
    }
};

// The cases run in order on one dispatcher and share state. renderBodyTemplate returns BODY only
// because updateBodyTemplate ran just before, and the checks after the loop rely on the final
// bundles/update. The first render case decodes to template "[[ a | escape ]]" with context
// {"a":"<b>"}. In the second, a context that is not JSON still renders "x[[ a ]]" as "x".
TEST(PromoResources, StandingCommands) {
    Commands c;
    std::string sig = PTWebViewCommandDispatcher::signApplication("app1");
    struct Case {
        std::string path, params, result;
    } cases[] = {
        {"/applications/sign", "code=app1", PTJsonUtil::encode(PTValue(sig)).value()},
        {"/applications/validate", "code=app1&signature=" + sig, "true"},
        {"/applications/validate", "code=app2&signature=" + sig, "false"},
        {"/applications/validate", "code=app1", "false"},
        {"/messages/validate",
         "message=hi&hash=" + PTStringUtil::b64DigestForString(std::string("hi:") + kPTClientSecret), "true"},
        {"/messages/validate", "message=hi&hash=x", "false"},
        {"/device/logs/write", "anything=1", "null"},
        {"/templates/render", "template=%5B%5B%20a%20%7C%20escape%20%5D%5D&context=%7B%22a%22%3A%22%3Cb%3E%22%7D",
         "\"&lt;b&gt;\""},
        {"/templates/render", "template=x%5B%5B%20a%20%5D%5D&context=not%20json", "\"x\""},
        {"/bundles/updateBodyTemplate", "template=BODY", "null"},
        {"/bundles/renderBodyTemplate", "", "\"BODY\""},
        {"/bundles/update", "token=tok9", "null"},
    };
    for (const Case& k : cases) EXPECT_EQ(c.run(k.path, k.params), k.result) << k.path << "?" << k.params;
    // bundles/update stores its token in the shared operation data, which bundlesHtml then writes
    // into the page.
    EXPECT_EQ(c.data->bundleToken(), std::optional<std::string>("tok9"));
    std::string page = PTResources::bundlesHtml();
    EXPECT_NE(page.find("window.bundleToken=\"tok9\""), std::string::npos) << page;
    EXPECT_NE(page.find(">BODY</body>"), std::string::npos) << page;
    // The value decodes to "E[[ error_message ]]" and is stored as sent, without being rendered.
    c.run("/error/update", "value=E%5B%5B%20error_message%20%5D%5D");
    EXPECT_EQ(PTResources::errorHtmlTemplate(), "E[[ error_message ]]");
}

// Equality needs a bundle token on both sides and the same constructor arguments. The bootstrapped
// flag is ignored. A null argument compares unequal, and freshCopy keeps equality but starts with
// bootstrapped false.
TEST(PromoResources, OperationDataEquality) {
    auto a = std::make_shared<PTOperationData>("p", false);
    auto b = std::make_shared<PTOperationData>("p", false);
    EXPECT_FALSE(a->isEqualToData(b.get())) << "no bundle token on either side";
    a->setBundleToken("t");
    b->setBundleToken("t");
    EXPECT_TRUE(a->isEqualToData(b.get()));
    b->setBootstrapped(true);
    EXPECT_TRUE(a->isEqualToData(b.get())) << "bootstrap flags take no part";
    auto c = std::make_shared<PTOperationData>("p", true);
    c->setBundleToken("t");
    EXPECT_FALSE(a->isEqualToData(c.get()));
    EXPECT_FALSE(a->isEqualToData(nullptr));
    auto fresh = b->freshCopy();
    EXPECT_TRUE(fresh->isEqualToData(b.get()));
    EXPECT_FALSE(fresh->bootstrapped());
}

}  // namespace
