// Search ads in a headless window on the local server and the fake clock:
// the search banner's picture and pixels, and the search page it opens
// (suggestions as one types, stale replies, the help page, the search click
// and its landing page). Keys and taps enter where SDL's events do.
#include "AdSearchRoutes.h"
#include "AdsFakes.h"
#include "LandscapeGame.h"
#include "ads/AdWispSearch.h"
#include "ads/AdWispView.h"
#include "kova/KOVAURLOpener.h"
#include "platform/foundation/Log.h"
#include "platform/webkit/FakeWebEngine.h"

namespace {

using velmora::test::AdSearchRoutes;
using Strings = std::vector<std::string>;

// The publisher: a few demographic values, and the full-screen reports.
class SearchPublisher : public TestPublisher {
public:
    // The space in this postal code tests the suggestion query's encoding: it reaches the server
    // as 9%204110, next to d%5Bgender%5D=f.
    std::optional<std::string> gender() override { return std::string("f"); }
    std::optional<std::string> postalCode() override { return std::string("9 4110"); }
    bool willPresentFullScreenModalFromAd(AdWispView*) override { return hear("willPresent"); }
    bool didDismissFullScreenModalFromAd(AdWispView*) override { return hear("didDismiss"); }

private:
    // Returning true lets each full-screen override record its event and answer the ad in a single
    // expression.
    bool hear(const std::string& what) {
        heard.push_back(what);
        return true;
    }
};

class SearchAdTest : public LandscapeGameTest {
protected:
    // AdsTest::SetUp runs first because the search routes are built on its server_; the pad
    // profile is what makes the search page 1024 points wide and the table 720 high (48 + 720 =
    // 768).
    void SetUp() override {
        AdsTest::SetUp();
        search_ = std::make_unique<AdSearchRoutes>(*server_);
        ns::DeviceProfile::setCurrent(ns::DeviceProfile::pad());
        KOVAURLOpener::setOpener([](const std::string&) { return true; });
        // Each web view built from here on gets a fake engine, and engine_ is repointed to the
        // newest one, so after several pages it names only the last.
        uikit::UIWebView::setEngineFactory([this] {
            auto engine = std::make_unique<web::FakeWebEngine>();
            engine_ = engine.get();
            return engine;
        });
        keys_ = true;
        ASSERT_TRUE(openGame(uikit::UIColor::blackColor(), uikit::UIColor::blackColor()));
        publisher_.controller = ns::Ref<uikit::UIViewController>(game_.get());
        advance(1);
    }
    // Teardown undoes SetUp in reverse: pages close before the slot, the game and the factories
    // go, and search_ is dropped before AdsTest::TearDown, mirroring how it was built from
    // *server_.
    void TearDown() override {
        // At most four on-screen modals are closed, with a second of fake time each for the close
        // animation; the bound ends the loop if one never leaves the screen.
        for (int i = 0; i < 4 && AdWispModalViewController::onScreenModalViewController(); ++i) {
            AdWispModalViewController::onScreenModalViewController()->relinquishScreen();
            advance(1);
        }
        // A search page can still hold its modal helper without being the on-screen modal, so it
        // is closed on its own.
        if (AdWispSearchViewController* page = searchPage(); page && page->modalHelper()) page->relinquishScreen();
        advance(3);
        EXPECT_EQ(AdWispModalViewController::livePageCount(), 0) << "a page never finished closing";
        // The slot stops reporting to publisher_ before the test's reference is dropped.
        if (slot_) slot_->setDelegate(nullptr);
        slot_ = nullptr;
        pump_.reset();
        runMainFor(0.05);
        publisher_.controller = nullptr;
        closeGame();
        uikit::UIWebView::setEngineFactory({});
        KOVAURLOpener::setOpener({});
        ns::DeviceProfile::resetCurrent();
        search_.reset();
        AdsTest::TearDown();
    }

    // The slot at (100, 100) of the game's screen with its first ad.
    AdWispSingleAdView* showSlot(CGSize size = {320, 48}) {
        // The slot's top-left corner lands at (100, 100): a 320 × 48 ad is centred at (260, 124).
        slot_ = ns::Ref<AdWispView>(AdWispView::requestAdOfSize(size, &publisher_));
        slot_->setCenter(CGPointMake(100 + size.width / 2, 100 + size.height / 2));
        AdWispSingleAdView* view = waitForAdView(slot_.get());
        game_->view()->addSubview(slot_.get());
        return view;
    }
    // A search ad's banner tapped: the search page, open.
    AdWispSearchViewController* openSearchPage(bool withHelp = true, std::optional<std::string> reply = {}) {
        // A given reply replaces the whole ad reply; the help-page test uses this to swap in its
        // help URLs.
        routes_->setAdReply(reply.value_or(AdSearchRoutes::searchAdReply(*server_, "search1", withHelp)));
        // Any ad view that is not a search banner means no page, so the caller sees nullptr.
        if (!dynamic_cast<AdWispSearchAdView*>(showSlot())) return nullptr;
        draw("search-before-tap");
        // (200, 124) is 100 points into the banner at its vertical middle, inside the search bar
        // that starts 45 points in.
        tap(200, 124);
        AdWispSearchViewController* page = searchPage();
        if (!page) return nullptr;
        advance(1);  // the 0.8 s slide
        // The page is returned only once it is the on-screen modal, so a page still sliding in or
        // covered counts as not open.
        return AdWispModalViewController::onScreenModalViewController() == page ? page : nullptr;
    }
    AdWispSearchViewController* searchPage() const {
        // Before the slot has a controller there is no search page to find.
        return slot_ && slot_->controller() ? slot_->controller()->searchController() : nullptr;
    }
    // Requests are matched on path alone; query strings stay in rawQuery, so every /suggest
    // request is counted whatever it asked.
    std::vector<Request> requestsTo(const std::string& path) const {
        std::vector<Request> out;
        for (const auto& r : server_->requests())
            if (r.path == path) out.push_back(r);
        return out;
    }
    int hits(const std::string& path) const { return int(requestsTo(path).size()); }
    // Until every suggestion download of the page has ended.
    bool settle(AdWispSearchViewController* page) {
        return runMainUntil([&] { return page->activeSuggestionDownloadCount() == 0; });
    }

    // Down and up at one point make a click with no drag in between.
    void tap(float x, float y) {
        mouse(SDL_MOUSEBUTTONDOWN, x, y);
        mouse(SDL_MOUSEBUTTONUP, x, y);
    }
    void type(const std::string& text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // snprintf cuts text longer than SDL's fixed text buffer and always leaves it
        // null-terminated.
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text.c_str());
        pump().handleEvent(e);
    }
    void key(SDL_Keycode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        // Only the key symbol is set: no scancode, no modifiers.
        e.key.keysym.sym = code;
        pump().handleEvent(e);
    }

    std::unique_ptr<AdSearchRoutes> search_;
    SearchPublisher publisher_;
    RecordingPages pages_;
    // Owned by its web view; the pointer is valid only while that view lives.
    web::FakeWebEngine* engine_ = nullptr;  // the last web view's
    ns::Ref<AdWispView> slot_;
};

}  // namespace

TEST_F(SearchAdTest, TheSearchBannerIsOnePictureAndFiresItsPixelsOnce) {
    routes_->setAdReply(AdSearchRoutes::searchAdReply(*server_));
    auto* view = dynamic_cast<AdWispSearchAdView*>(showSlot());
    ASSERT_NE(view, nullptr) << "a search ad gets the search banner";
    ASSERT_NE(view->searchAdImage(), nullptr);
    EXPECT_EQ(view->actionIconView(), nullptr) << "no action icon";
    // The impression pixel may fire only after the banner is drawn.
    EXPECT_EQ(hits("/pixel/search-cpm"), 0) << "nothing before it is drawn";
    Picture p = draw("search-banner");

    const auto& l = view->pictureLayout();
    EXPECT_EQ(l.tile.origin.x, 6);
    // 39 is the 38-point tile plus its frame, so the search bar starts at 6 + 39 = 45.
    EXPECT_EQ(l.tile.size.width, 39) << "the 38-point tile and its frame";
    // Centred in the 48-point banner: (48 - 39) / 2 = 4.5.
    EXPECT_EQ(l.tile.origin.y, (48 - 39) / 2.f);
    EXPECT_EQ(l.searchBar.origin.x, 45) << "from the tile's right edge";
    // The label's right edge sits 4 points inside the banner's 320, and the bar stops 4 points
    // before the label.
    EXPECT_NEAR(l.label.origin.x + l.label.size.width, 320 - 4, 0.01);
    EXPECT_LE(l.label.size.width, 40);
    EXPECT_NEAR(l.searchBar.origin.x + l.searchBar.size.width, l.label.origin.x - 4, 0.01);
    EXPECT_EQ(l.searchBar.size.height, 48);

    // On screen, at the slot's place: the tile, the white field, the label.
    const RGBA tile = rgba(view->ad()->userImage()->pixelAt(19, 19));
    // The tile's image pixel (19, 19) is compared with the screen point 100 + 6 + 19.5 across and
    // 100 + 4.5 + 19.5 down, inside the tile.
    EXPECT_TRUE(near(p.at(100 + 6 + 19.5f, 100 + 4.5f + 19.5f), tile, 10)) << rgbText(p.at(125, 124));
    const float fieldX = 100 + l.searchBar.origin.x + l.searchBar.size.width - 20;
    // Sampled 20 points inside the bar's right end, where the field's white shows.
    EXPECT_TRUE(near(p.at(fieldX, 124), {255, 255, 255, 255}, 4)) << rgbText(p.at(fieldX, 124));
    const RGBA barBottom = p.at(100 + 2, 100 + 44);
    // The label's ink is any pixel more than 40 away from the bar's bottom colour; more than five
    // of them must differ.
    EXPECT_EQ(p.countNot(CGRectMake(100 + l.label.origin.x, 118, l.label.size.width, 12), barBottom, 40) > 5, true)
        << "the label's ink";
    // Left of the tile: the bar's first column, the publisher's colour at the bottom.
    const RGBA base = rgba(uikit::UIColor::colorWithRed(0.443f, 0.514f, 0.631f, 1));
    // Near the bottom and left of the tile only the bar's background shows, so its colour is the
    // publisher's base.
    EXPECT_TRUE(near(p.at(100 + 2, 100 + 44), base, 14)) << rgbText(p.at(102, 144));
    // x = 102 and x = 160 at the same height match, since one column is stretched across the bar.
    EXPECT_TRUE(near(p.at(100 + 2, 100 + 44), p.at(100 + 60 + 0.f, 100 + 44), 3)) << "the same column repeated";
    // The placeholder is the ad's text, drawn in the field in light grey.
    EXPECT_GT(p.countNot(CGRectMake(100 + l.searchBar.origin.x + 30, 112, 100, 24), {255, 255, 255, 255}, 30), 20);

    // The pixel is a network request, so it is waited for rather than checked at once.
    ASSERT_TRUE(runMainUntil([&] { return hits("/pixel/search-cpm") == 1; }));
    view->setNeedsDisplay();
    draw("search-banner-again");
    runMainFor(0.1);  // drawn again, the pixel does not fire again
    EXPECT_EQ(hits("/pixel/search-cpm"), 1);
    // Two draws, one pixel.
    EXPECT_EQ(view->drawCount(), 2u);
}

TEST_F(SearchAdTest, TheBannerOpensTheSearchPageAndTypingAbDropsTheLateAReply) {
    // "a" answers 0.8 s late, so the reply for "ab" arrives first and the late one must not
    // replace it.
    search_->setReply("a", R"({"data":["a late"]})", 200, 0.8);
    AdWispSearchViewController* page = openSearchPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(publisher_.heard, (Strings{"didReceiveAd", "willPresent"}));
    EXPECT_EQ(page->searchBarHeight(), 48) << "the banner's height";
    EXPECT_EQ(page->placeholderText(), "Flight, city or gate");
    ASSERT_NE(page->searchBar(), nullptr);
    EXPECT_EQ(page->searchBar()->placeholder(), "Flight, city or gate");
    EXPECT_TRUE(CGRectEqualToRect(page->searchBar()->frame(), CGRectMake(0, 0, 1024, 48)));
    EXPECT_EQ(page->searchBar()->searchBar()->frame().origin.x, 45) << "after the tile";
    EXPECT_TRUE(CGRectEqualToRect(page->suggestionTable()->frame(), CGRectMake(0, 48, 1024, 720)));
    EXPECT_TRUE(page->suggestionTable()->isHidden());
    EXPECT_TRUE(page->searchBar()->searchBar()->isEditing()) << "the field takes the keys at once";
    draw("search-page");

    type("a");
    type("b");
    // Both downloads are in flight together: one per typed character.
    EXPECT_EQ(page->activeSuggestionDownloadCount(), 2u);
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(page->suggestionList(), (Strings{"ab airport", "ab tower", "ab timetable"}))
        << "the reply for \"a\" came last and was dropped";
    EXPECT_FALSE(page->suggestionTable()->isHidden());
    std::vector<std::string> asked;
    for (const auto& r : requestsTo("/suggest")) asked.push_back(r.rawQuery);
    // Sorted because the order in which the two requests reach the server is not part of the
    // check.
    std::sort(asked.begin(), asked.end());
    // Each query lists the ad, the text, then the publisher's pairs with brackets and spaces
    // percent-encoded.
    EXPECT_EQ(asked, (Strings{"ad=search1&query=a&d%5Bpc%5D=9%204110&d%5Bgender%5D=f",
                              "ad=search1&query=ab&d%5Bpc%5D=9%204110&d%5Bgender%5D=f"}))
        << "the text, then the publisher's demographic pairs";

    Picture p = draw("search-suggestions");
    ASSERT_EQ(page->suggestionTable()->visibleCells().size(), 3u);
    EXPECT_EQ(page->suggestionTable()->visibleCells()[1]->textLabel()->text(), "ab tower");
    EXPECT_EQ(page->suggestionTable()->visibleCells()[1]->reuseIdentifier(), "ab tower");
    // Rows are 44 points high below the 48-point bar, so the second row spans y 92 to 136 and this
    // rect lies inside it.
    EXPECT_GT(p.countNot(CGRectMake(10, 48 + 44 + 8, 200, 28), {255, 255, 255, 255}, 60), 20) << "the row's text";

    // A row searches for its text.
    tap(300, 48 + 44 + 22);
    // The tap at y = 48 + 44 + 22 = 114 hit the middle of the second row, "ab tower".
    EXPECT_TRUE(page->searching());
    EXPECT_EQ(page->searchBar()->text(), "ab tower");
    ASSERT_TRUE(runMainUntil([&] { return hits("/click/search1") == 1; }));
    EXPECT_NE(requestsTo("/click/search1")[0].body.find(R"("query":"ab tower")"), std::string::npos);
}

TEST_F(SearchAdTest, ClearingTheFieldBringsTheHelpPageBack) {
    AdWispSearchViewController* page = openSearchPage();
    ASSERT_NE(page, nullptr);
    uikit::UIView* container = page->modalContentView();
    ASSERT_NE(page->webView(), nullptr);
    EXPECT_EQ(page->webView()->request().url, "http://" + server_->httpHost() + "/search/help");
    // The last subview is drawn on top, so the help page covers the table.
    EXPECT_EQ(container->subviews().back().get(), page->webView()) << "the help page over the empty table";

    type("g");
    // Front of the list means drawn first, behind the table.
    EXPECT_EQ(container->subviews().front().get(), page->webView()) << "typing sends it behind";
    ASSERT_TRUE(settle(page));
    EXPECT_FALSE(page->suggestionTable()->isHidden());

    key(SDLK_BACKSPACE);
    EXPECT_EQ(container->subviews().back().get(), page->webView());
    EXPECT_TRUE(page->suggestionTable()->isHidden());
    EXPECT_TRUE(page->suggestionList().empty());
    EXPECT_EQ(page->suggestionTable()->numberOfRows(), 0);
    // Clearing "g" with Backspace sends no request: only the one for "g" reached the server.
    EXPECT_EQ(hits("/suggest"), 1) << "an empty field asks for nothing";

    // A memory warning lets the help page go: it no longer covers the rows.
    ns::Ref<uikit::UIWebView> help(page->webView());
    // The test's Ref keeps the released web view alive, so its superview can still be checked.
    page->didReceiveMemoryWarning();
    EXPECT_EQ(page->webView(), nullptr);
    EXPECT_EQ(help->superview(), nullptr);
    type("g");
    ASSERT_TRUE(settle(page));
    EXPECT_FALSE(page->suggestionTable()->isHidden());
    // With no help page the table is now the top subview.
    EXPECT_EQ(container->subviews().back().get(), page->suggestionTable());
}

TEST_F(SearchAdTest, ASearchClicksWithTheQueryAndClosingItsLandingPageClosesTheSearchPage) {
    AdWispSearchViewController* page = openSearchPage();
    ASSERT_NE(page, nullptr);
    type("ab");
    ASSERT_TRUE(settle(page));
    const CGRect table = page->suggestionTable()->frame();
    // Return searches for the field's text as it stands, here "ab".
    key(SDLK_RETURN);

    EXPECT_TRUE(page->searching());
    EXPECT_FALSE(page->searchBar()->isUserInteractionEnabled());
    EXPECT_FALSE(page->searchBar()->searchBar()->showsCancelButton());
    EXPECT_FALSE(page->searchBar()->searchBar()->isEditing()) << "keys no longer edit the field";
    EXPECT_EQ(page->searchBar()->text(), "ab");
    EXPECT_EQ(page->suggestionTable()->superview(), nullptr);
    ASSERT_NE(page->webView(), nullptr);
    EXPECT_EQ(page->webView()->superview(), nullptr);
    ASSERT_NE(page->spinner(), nullptr);
    EXPECT_TRUE(page->spinner()->isAnimating());
    EXPECT_EQ(page->spinner()->superview(), page->modalContentView());
    // The spinner is centred on the table's old frame: (0, 48, 1024, 720) gives (512, 408).
    EXPECT_EQ(page->spinner()->center().x, table.origin.x + table.size.width / 2);
    EXPECT_EQ(page->spinner()->center().y, table.origin.y + table.size.height / 2);
    EXPECT_EQ(page->spinner()->bounds().size.width, 25);

    // The click's landing page: the in-app browser, over the search page.
    ns::Ref<AdWispOpener> opener;
    // originalAd() may still be null, so the opener is looked up again on every pass until it has
    // one page.
    ASSERT_TRUE(runMainUntil([&] {
        opener = ns::Ref<AdWispOpener>(page->originalAd() ? page->originalAd()->opener() : nullptr);
        return opener && pagesOf(opener.get()).size() == 1;
    }));
    const auto clicks = requestsTo("/click/search1");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].method, "POST");
    EXPECT_NE(clicks[0].body.find(R"("query":"ab")"), std::string::npos) << clicks[0].body;
    EXPECT_NE(clicks[0].body.find(R"("d[gender]":"f")"), std::string::npos) << clicks[0].body;
    EXPECT_EQ(pagesOf(opener.get()).at(0).kind, RecordingPages::Kind::Browser);
    EXPECT_EQ(pagesOf(opener.get()).at(0).url, "http://" + server_->httpHost() + "/store/app");

    advance(1);
    AdWispModalViewController* landing = opener->controllers().at(0).get();
    ASSERT_EQ(AdWispModalViewController::onScreenModalViewController(), landing) << "over the search page";
    EXPECT_TRUE(page->isOpen());
    draw("search-landing");
    // The test's reference is dropped so it does not keep the opener alive once the landing page
    // closes.
    opener = nullptr;

    landing->relinquishScreen();
    advance(3);
    EXPECT_EQ(AdWispModalViewController::onScreenModalViewController(), nullptr);
    // Closing the landing page also closed the search page beneath it, with a single didDismiss.
    EXPECT_EQ(AdWispModalViewController::livePageCount(), 0) << "the search page closed with it";
    EXPECT_EQ(publisher_.count("didDismiss"), 1);
    // References are released on later main-loop passes, so the count is awaited before being
    // checked exactly.
    EXPECT_TRUE(runMainUntil([&] { return slot_->retainCount() <= 2u; }));
    EXPECT_EQ(slot_->retainCount(), 2u) << "the test and the game's view: the closed page let the banner go";
}

TEST_F(SearchAdTest, AStaleSuggestionFailureDuringASearchLeavesTheBarDisabled) {
    // The suggestion for "a" fails with a 500 after 0.5 s, landing while the search is already
    // running.
    search_->setReply("a", std::nullopt, 500, 0.5);
    AdWispSearchViewController* page = openSearchPage();
    ASSERT_NE(page, nullptr);
    type("a");
    key(SDLK_RETURN);  // the search starts while "a" is still on its way
    ASSERT_TRUE(page->searching());
    ASSERT_TRUE(settle(page));  // ... and then fails
    // The late failure does not turn touches back on while the search runs.
    EXPECT_FALSE(page->searchBar()->isUserInteractionEnabled()) << "a failure gives no touches back mid-search";

    // Nothing searches (or clicks) a second time.
    type("b");
    key(SDLK_RETURN);
    // Typing, Return and a direct performSearch are all ignored once a search has started: the
    // text stays "a" and there is one click.
    page->performSearch(std::string("again"));
    ASSERT_TRUE(runMainUntil([&] {
        AdWispOpener* opener = page->originalAd() ? page->originalAd()->opener() : nullptr;
        return opener && pagesOf(opener).size() == 1;
    }));
    runMainFor(0.3);  // and nothing searches or clicks again
    EXPECT_EQ(hits("/click/search1"), 1);
    EXPECT_EQ(page->searchBar()->text(), "a");
}

// suggestionsFromReply keeps only the strings of a "data" array: an array holding no strings
// yields an empty list, while an empty array, any other shape, broken JSON, invalid bytes or an
// empty reply yield nullopt.
TEST_F(SearchAdTest, SuggestionRepliesAreUntrusted) {
    struct Case {
        std::string reply;
        std::optional<Strings> rows;
    } cases[] = {
        {R"({"data":["a",1,null,{"b":2},"c",true,["d"],2.5]})", Strings{"a", "c"}},
        {R"({"data":[1,2]})", Strings{}},
        {R"({"data":[]})", std::nullopt},
        {R"({"data":"a"})", std::nullopt},
        {R"({"other":["a"]})", std::nullopt},
        {R"(["a","b"])", std::nullopt},
        {R"({"data":["a")", std::nullopt},
        {"\xff\xfe{}", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(AdWispSearchViewController::suggestionsFromReply(c.reply), c.rows);
    }

    // On the page: skipped entries never become rows; a reply without rows
    // empties the list and leaves the table as it was.
    search_->setReply("x", R"({"data":[1,"x ray",null,{"a":1},"x-wing",true]})");
    search_->setReply("xy", R"({"data":[]})");
    search_->setReply("xyz", "<html>not json</html>");
    // Without a help URL in the reply the page has no web view at all.
    AdWispSearchViewController* page = openSearchPage(false);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->webView(), nullptr) << "no help page without its URL";
    type("x");
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(page->suggestionList(), (Strings{"x ray", "x-wing"}));
    EXPECT_EQ(page->suggestionTable()->numberOfRows(), 2);
    for (const char* more : {"y", "z"}) {
        type(more);
        ASSERT_TRUE(settle(page));
        EXPECT_TRUE(page->suggestionList().empty());
        EXPECT_EQ(page->suggestionTable()->numberOfRows(), 0);
        EXPECT_FALSE(page->suggestionTable()->isHidden()) << "the table stays as it was";
    }
}

TEST_F(SearchAdTest, CancelClosesTheSearchPage) {
    AdWispSearchViewController* page = openSearchPage();
    ASSERT_NE(page, nullptr);
    uikit::UISearchBar* bar = page->searchBar()->searchBar();
    ASSERT_TRUE(bar->showsCancelButton());
    // The Cancel button's rect is only final after its own half-second animation.
    advance(0.5);  // the Cancel button's own animation
    const CGRect cancel = bar->cancelRect();
    // cancelRect is in the bar's coordinates, so x is shifted by the bar's origin, 45 points in
    // after the tile.
    tap(bar->frame().origin.x + cancel.origin.x + cancel.size.width / 2, cancel.origin.y + cancel.size.height / 2);
    EXPECT_FALSE(bar->isEditing());
    EXPECT_TRUE(page->isClosing());
    advance(1.5);
    EXPECT_EQ(AdWispModalViewController::livePageCount(), 0);
    EXPECT_EQ(publisher_.count("didDismiss"), 1);
    // Cancelling closes the page without a search click.
    EXPECT_TRUE(requestsTo("/click/search1").empty());
}

TEST_F(SearchAdTest, AFailedSearchClickClosesTheSearchPage) {
    // The click answers 500 with an empty body, so no landing page can open.
    routes_->setClickReply("", 500);
    AdWispSearchViewController* page = openSearchPage();
    ASSERT_NE(page, nullptr);
    type("gate 4");
    key(SDLK_RETURN);
    ASSERT_TRUE(runMainUntil([&] { return hits("/click/search1") == 1; }));
    ASSERT_TRUE(runMainUntil([&] { return page->isClosing(); }));
    advance(1.5);
    EXPECT_EQ(AdWispModalViewController::livePageCount(), 0);
    EXPECT_EQ(AdWispModalViewController::livePageCount(), 0) << "no landing page either";
    EXPECT_EQ(publisher_.count("didDismiss"), 1);
}

TEST_F(SearchAdTest, TheHelpPageShowsWebPagesOnly) {
    const std::string ours = "http://" + server_->httpHost() + "/search/help";
    // Each value replaces our help URL in the ad reply: a local file, a script, the ad's own
    // scheme and a bare word.
    for (const std::string bad : {"file:///etc/passwd", "javascript:alert(1)", "adwisp://open?url=x", "help"}) {
        SCOPED_TRACE(bad);
        ns::LogCapture log;
        std::string reply = AdSearchRoutes::searchAdReply(*server_);
        reply.replace(reply.find(ours), ours.size(), bad);
        AdWispSearchViewController* page = openSearchPage(true, reply);
        ASSERT_NE(page, nullptr);
        // The page keeps the URL it was given but builds no web view for it.
        EXPECT_EQ(page->webpageURL(), bad);
        EXPECT_EQ(page->webView(), nullptr);
        EXPECT_TRUE(log.contains("Search help page refused")) << "logged";
        page->relinquishScreen();
        advance(1.5);
        // The slot is dropped at the end of each pass so the next openSearchPage builds a fresh
        // slot and page.
        slot_->setDelegate(nullptr);
        slot_ = nullptr;
    }

    // Links in the help page: web pages load, other schemes are refused.
    AdWispSearchViewController* page = openSearchPage();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(engine_, nullptr);
    // Links are followed only after the help page's own first load has ended.
    ASSERT_TRUE(runMainUntil([&] { return !engine_->loads().empty() && !engine_->isLoading(); }));
    for (const char* url : {"file:///etc/hosts", "http://127.0.0.1:9/more", "about:blank", "tel:123"})
        navigatePage(*engine_, url);
    // The help page's own load comes first; of the four links only the http and about: ones load,
    // while file and tel are refused.
    EXPECT_EQ(engine_->loads(), (Strings{ours, "http://127.0.0.1:9/more", "about:blank"}));
}
