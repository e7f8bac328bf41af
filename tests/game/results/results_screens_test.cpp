// The game-over and high-score screens, headless against the local score
// server: what the game-over screen shows, the submit checks, the name
// limit, the consent, the list's re-read rule and rows, and a whole road
// from the end of a game to the highlighted row.
#include <gtest/gtest.h>

#include <algorithm>

#include "ResultsTestSupport.h"
#include "platform/foundation/Log.h"

namespace {

using velmora::test::ScoreRoutes;

// Helpers over the base fixture's score server, its stored entries and the navigation stack; the
// tests use them to count list reads, see when a posted score has been stored and reach the row
// cells of a high-score screen.
class ResultScreens : public ResultsTest {
protected:
    // Returns the alias of each entry the routes hold, in the routes' order; tests wait on its
    // size to know a post was stored, and read back() for the newest.
    std::vector<std::string> keptAliases() const
    {
        std::vector<std::string> out;
        for (auto& e : routes_->entries())
            out.push_back(e.alias);
        return out;
    }
    // Counts only requests whose path is exactly the top-25 list path, so submits and other
    // requests never add to it; the re-read tests compare this number with how often the screen
    // should have read its list.
    std::size_t listReads() const
    {
        std::size_t n = 0;
        for (auto& r : server_->requests())
            if (r.path == "/Lumo/rest/scores/top/25")
                ++n;
        return n;
    }
    // Fills a level's list on the server: `count` entries from `best` down by 10.
    void seed(int level, int count, long long best)
    {
        // Example: seed(3, 5, 90000) adds P0 to P4 on level 3 with 90000, 89990, 89980, 89970 and
        // 89960, each from country DE.
        for (int i = 0; i < count; ++i)
            routes_->add({"other", "P" + std::to_string(i), best - 10 * i, level, 1, 1, "DE"});
    }
    // Lays the table out first so the row's cell exists before it is asked for; dynamic_cast gives
    // null when the cell returned is not a ScoreCell.
    ScoreCell* cellAt(HighScoresViewController* hs, int row)
    {
        auto* t = hs->scoresTableView()->tableView();
        t->layoutSubviews();
        return dynamic_cast<ScoreCell*>(t->cellForRowAtIndexPath(uikit::NSIndexPath::indexPathForRow(row)));
    }
    ns::AutoreleasePool pool_;
};

// Each case is score, money, adventure flag, then the expected state: a zero score hides the name
// field and selects submit, a negative money is shown as it stands, and an adventure game hides
// field, submit and cancel but shows dismiss.
TEST_F(ResultScreens, GameOverShowsTheSalaryAndWhatCanBeDone)
{
    ASSERT_TRUE(showMenu());
    // The stored name is what the field starts with in every case.
    KOVAPreferences::instance()->setStringValue(std::string("Ana"), "name");
    struct Case {
        int score, cash;
        bool adventure;
        bool fieldHidden, submitSelected, submitHidden, dismissHidden;
    } cases[] = {
        {12, 48200, false, false, false, false, true},
        {0, 3000, false, true, true, false, true},
        {7, -1500, false, false, false, false, true}, // bankrupt: posted as it stands
        {7, 900, true, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        auto* over = ns::create<GameOverViewController>();
        over->setScore(c.score);
        over->setCash(c.cash);
        over->setAdventure(c.adventure);
        over->view();
        EXPECT_EQ(over->scoreLabel()->text(), "Salary: $" + std::to_string(c.cash));
        EXPECT_EQ(over->nameTextField()->text(), "Ana");
        EXPECT_EQ(over->nameTextField()->isHidden(), c.fieldHidden);
        EXPECT_EQ(over->submitButton()->isSelected(), c.submitSelected);
        EXPECT_EQ(over->submitButton()->isHidden(), c.submitHidden);
        // Cancel is expected to follow submit's hidden state, so the same column serves both.
        EXPECT_EQ(over->cancelButton()->isHidden(), c.submitHidden);
        EXPECT_EQ(over->dismissButton()->isHidden(), c.dismissHidden);
    }
}

TEST_F(ResultScreens, LeavingEndsTheGameOnce)
{
    ASSERT_TRUE(showMenu());
    // Score 4, money 300, level 0, an adventure game, so the dismiss button is the way out.
    GameOverViewController* over = endGame(4, 300, 0, /*adventure*/ true);
    ASSERT_FALSE(over->dismissButton()->isHidden());
    // The game is captured before leaving so its counters can still be read once the screens have
    // changed.
    GameStandIn* game = game_;
    tap(over->dismissButton());
    over->dismiss(); // a second press before the screen has gone
    waitForScreens();
    // The tap and the direct second dismiss must end the game exactly once, with this screen as
    // the sender.
    EXPECT_EQ(game->dismissed, 1);
    EXPECT_EQ(game->lastSender, over);
    EXPECT_EQ(nav_->topViewController(), menu_);
    EXPECT_TRUE(ScoreQueue::instance()->queue().empty());
}

TEST_F(ResultScreens, SubmitChecksRefuseWithAlertsAndQueueNothing)
{
    ASSERT_TRUE(showMenu());
    // Consent is given up front so each case reaches the submit checks instead of the consent
    // alert.
    KOVAPreferences::instance()->setBoolValue(true, "agreedToScorePosting");
    struct Case {
        int score, cash;
        std::string name;
        std::string title;
    } cases[] = {
        {0, 5000, "Ana", "Score too low"},
        {0, -250, "Ana", "Score too low"},
        {9, 5000, "", "Please enter your name"},
        {9, -250, "", "Please enter your name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + " " + std::to_string(c.cash));
        GameOverViewController* over = endGame(c.score, c.cash, 1);
        over->nameTextField()->setText(c.name);
        over->submitAlert();
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->title(), c.title);
        EXPECT_EQ(alert()->buttonTitleAtIndex(0), "OK");
        pressAlertButton("OK");
        EXPECT_EQ(nav_->topViewController(), over); // the screen stays
        EXPECT_TRUE(ScoreQueue::instance()->queue().empty());
        // Back to the menu so the next case's endGame starts from the same place.
        nav_->popToRootViewControllerAnimated(false);
    }
    // None of the refused submits reached the server.
    EXPECT_EQ(routes_->submitCount(), 0);
}

TEST_F(ResultScreens, NamesHoldEightCharactersTypedOrPasted)
{
    ASSERT_TRUE(showMenu());
    GameOverViewController* over = endGame(5, 100, 0);
    tap(over->nameTextField());
    ASSERT_TRUE(over->nameTextField()->isEditing());
    // The nine letters arrive as one event and are refused whole, so the field stays empty.
    type("Alexandra"); // nine, one event: refused whole
    EXPECT_EQ(over->nameTextField()->text(), "");
    // One letter per event: the first eight are kept and the ninth is dropped, giving "Alexandr".
    for (char c : std::string("Alexandra"))
        type(std::string(1, c));
    EXPECT_EQ(over->nameTextField()->text(), "Alexandr");
    // Backspace leaves seven characters, "Alexand".
    key(SDLK_BACKSPACE);
    // Seven pasted characters would make 14, so the paste is refused whole and the text stays
    // "Alexand".
    over->nameTextField()->paste("ra & Co"); // would make 14
    EXPECT_EQ(over->nameTextField()->text(), "Alexand");
    // "é" is two bytes but one character; it is accepted as the eighth, so the limit counts
    // characters, not bytes.
    over->nameTextField()->paste("é");
    EXPECT_EQ(over->nameTextField()->text(), "Alexandé");
    key(SDLK_RETURN); // ends editing: the name is stored
    EXPECT_FALSE(over->nameTextField()->isEditing());
    // Rebuilding the preferences from storage shows the name was written out, not only held in
    // memory.
    KOVAPreferences::resetSharedInstanceForTesting();
    EXPECT_EQ(KOVAPreferences::instance()->getStringPreference("name"), "Alexandé");
}

TEST_F(ResultScreens, ConsentIsAskedOnceAndKeptAfterARestart)
{
    ASSERT_TRUE(showMenu());
    GameOverViewController* over = endGame(5, 100, 2);
    over->nameTextField()->setText("Jo");
    over->submitAlert();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Submit Score");
    // Declining posts nothing, and the next submit asks again.
    pressAlertButton("No Thanks");
    EXPECT_TRUE(ScoreQueue::instance()->queue().empty());
    over->submitAlert();
    pressAlertButton("I Agree");
    waitForScreens();
    ASSERT_NE(highScores(), nullptr);
    // Agreeing queues the score and opens the high-score screen; the wait ends once the server
    // holds one entry.
    ASSERT_TRUE(pumpUntil([&] { return keptAliases().size() == 1; }));
    nav_->popToRootViewControllerAnimated(false);

    // The rebuilt preferences must still hold the consent given before.
    KOVAPreferences::resetSharedInstanceForTesting(); // a restart
    uikit::UIApplication::sharedApplication();
    GameOverViewController* next = endGame(6, 200, 2);
    next->nameTextField()->setText("Jo");
    next->submitAlert();
    // With consent kept, submitting opens no alert and goes straight to the high-score screen.
    EXPECT_TRUE(uikit::UIApplication::sharedApplication()->alerts().empty());
    waitForScreens();
    EXPECT_NE(highScores(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return keptAliases().size() == 2; }));
}

TEST_F(ResultScreens, WholeRoadFromTheEndOfAGameToTheHighlightedRow)
{
    ASSERT_TRUE(showMenu());
    // Level 3 gets 90000, 89990, 89980, 89970 and 89960.
    seed(3, 5, 90000); // 90000 ... 89960
    // Score 14, money 89975, level 3; the money is what gets posted and ranked.
    GameOverViewController* over = endGame(14, 89975, 3);
    tap(over->nameTextField());
    type("Ana & Bo");
    tap(over->submitButton());
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Submit Score");
    pressAlertButton("I Agree");
    waitForScreens();
    HighScoresViewController* hs = highScores();
    ASSERT_NE(hs, nullptr);
    // Reached from the game-over screen, leaving goes back to the main menu.
    EXPECT_TRUE(hs->quitToMain());
    ASSERT_TRUE(pumpUntil([&] { return !hs->activityIndicatorView()->isAnimating(); }));
    EXPECT_TRUE(hs->errorLabel()->isHidden());
    ASSERT_EQ(hs->globalScores().size(), 6u);
    // Sorted, the six read 90000, 89990, 89980, 89975, 89970, 89960, so 89975 sits at index 3 and
    // is ranked "4.".
    EXPECT_EQ(hs->newScoreIndex(), 3u); // between 89980 and 89970
    ScoreCell* row = cellAt(hs, 3);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->rankLabel()->text(), "4.");
    EXPECT_EQ(row->aliasLabel()->text(), "Ana & Bo");
    // Money is shown with thousands separators: 89975 becomes "$89,975".
    EXPECT_EQ(row->scoreLabel()->text(), "$89,975");
    // Only the new score's row has a bold alias; row 2 below checks that a neighbour does not.
    EXPECT_EQ(row->aliasLabel()->font().fontName(), uikit::UIFont::boldSystemFontOfSize(17).fontName());
    ScoreCell* other = cellAt(hs, 2);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->aliasLabel()->font().fontName(), uikit::UIFont::boldSystemFontOfSize(17).fontName());
    // The DE country code is shown through the lowercase image "de.png".
    EXPECT_EQ(other->flagImageView()->image(), uikit::UIImage::imageNamed("de.png"));
    EXPECT_EQ(keptAliases().back(), "Ana & Bo");
    ASSERT_TRUE(pumpUntil([&] { return !ScoreQueue::instance()->isPosting(); }));
    // Once posting has finished, the queue file on disk holds no scores.
    EXPECT_EQ(ns::KeyedUnarchiver::unarchiveObjectWithFile(queueFile()).size(), 0u);
    // The rank arrives too (never shown: the position is).
    ASSERT_TRUE(pumpUntil([&] { return hs->newScore() && hs->newScore()->rank() == 4; }));
    // Back returns to the menu.
    hs->dismiss();
    // Dismissing returns to the menu pushed at the start.
    waitForScreens();
    EXPECT_EQ(nav_->topViewController(), menu_);
}

// Bankruptcy is the most common end: a game with landings and take-offs
// posts its final money however far below zero, through the submit button,
// and the list shows it.
TEST_F(ResultScreens, ABankruptGameReachesTheScoreServerThroughSubmit)
{
    ASSERT_TRUE(showMenu());
    // Score 11, money -1500, level 2: a nonzero score, so submit is not preselected.
    GameOverViewController* over = endGame(11, -1500, 2);
    EXPECT_EQ(over->scoreLabel()->text(), "Salary: $-1500");
    EXPECT_FALSE(over->submitButton()->isSelected());
    tap(over->nameTextField());
    type("Ruth");
    tap(over->submitButton());
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Submit Score");
    pressAlertButton("I Agree");
    waitForScreens();
    HighScoresViewController* hs = highScores();
    ASSERT_NE(hs, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return keptAliases().size() == 1; }));
    const ScoreRoutes::Entry kept = routes_->entries()[0];
    EXPECT_EQ(kept.alias, "Ruth");
    // The stored score is the money, below zero as it stands, and the level is the game's.
    EXPECT_EQ(kept.score, -1500);
    EXPECT_EQ(kept.level, 2);
    // On the wire the money is plain signed decimal text, and the check
    // value is taken over that same text.
    const auto requests = server_->requests();
    // rfind with position 0 is a prefix test on the path; the query must carry the money as
    // "-1500" followed by the next parameter.
    const auto submits = std::count_if(requests.begin(), requests.end(), [](auto const& r) {
        return r.path.rfind("/Lumo/rest/scores/submit/", 0) == 0 &&
               r.rawQuery.find("score=-1500&") != std::string::npos;
    });
    // Exactly one submit carried that value, so no retry posted it twice.
    EXPECT_EQ(submits, 1);
    ASSERT_TRUE(pumpUntil([&] { return !hs->activityIndicatorView()->isAnimating(); }));
    ASSERT_EQ(hs->globalScores().size(), 1u);
    EXPECT_EQ(hs->newScoreIndex(), 0u);
    ScoreCell* row = cellAt(hs, 0);
    ASSERT_NE(row, nullptr);
    // Negative money keeps its sign before the digits: -1500 shows as "$-1,500".
    EXPECT_EQ(row->scoreLabel()->text(), "$-1,500");
    ASSERT_TRUE(pumpUntil([&] { return !ScoreQueue::instance()->isPosting(); }));
    // After a successful post nothing stays queued.
    EXPECT_TRUE(ScoreQueue::instance()->queue().empty());
}

TEST_F(ResultScreens, ServerDownKeepsTheScoreQueuedAndTheNextStartPostsIt)
{
    ASSERT_TRUE(showMenu());
    KOVAPreferences::instance()->setBoolValue(true, "agreedToScorePosting");
    // The port is saved so the server of the next start can listen on the same one.
    const int port = server_->httpsPort();
    server_->stop();
    GameOverViewController* over = endGame(3, 700, 4);
    over->nameTextField()->setText("Kim");
    over->submitAlert();
    waitForScreens();
    HighScoresViewController* hs = highScores();
    ASSERT_NE(hs, nullptr);
    // With the server stopped, the list read fails and the error label shows with the spinner
    // stopped.
    ASSERT_TRUE(pumpUntil([&] { return !hs->errorLabel()->isHidden(); }));
    EXPECT_FALSE(hs->activityIndicatorView()->isAnimating());
    ASSERT_TRUE(pumpUntil([&] { return !ScoreQueue::instance()->isPosting(); }));
    // The failed post leaves the score in the queue.
    ASSERT_EQ(ScoreQueue::instance()->queue().size(), 1u);
    hs->dismiss();
    waitForScreens();

    // The next start, with the server back on its port.
    ScoreQueue::resetSharedInstanceForTesting();
    TestServer::Options options;
    options.httpsPort = port;
    server_ = std::make_unique<TestServer>(options);
    // The routes hold a reference to the server, so they are rebuilt on the new one.
    routes_ = std::make_unique<ScoreRoutes>(*server_);
    // Creating the shared queue again must load the kept score and post it without any screen.
    ScoreQueue::instance();
    ASSERT_TRUE(pumpUntil([&] { return keptAliases().size() == 1; }));
    // The score kept through the failure is the one that reaches the server.
    EXPECT_EQ(keptAliases()[0], "Kim");
}

TEST_F(ResultScreens, ListIsReadAgainOnlyWhileTheNewScoreBelongsThere)
{
    ASSERT_TRUE(showMenu());
    struct Case {
        const char* what;
        int seeded;
        long long best;
        long long mine;
        int myLevel;
        std::size_t reads;
    } cases[] = {
        {"not stored yet, short list", 3, 500, 100, 1, 11}, // 1 + 10 more, then shown as it is
        {"not stored yet, above the 25th", 25, 1000, 900, 1, 11},
        {"below the 25th of a full list", 25, 1000, 10, 1, 1},
        {"another level's score", 3, 500, 100, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The routes refer to the old server, so they are dropped before it is replaced.
        routes_ = nullptr;
        server_ = std::make_unique<TestServer>();
        routes_ = std::make_unique<ScoreRoutes>(*server_);
        // The score host must point at this case's server, which gets a new address each time.
        KOVAServers::setHostForTesting(KOVAServers::Server::Score, server_->httpsHost());
        // A fresh queue, so no score pending from an earlier case is posted or matched here.
        ScoreQueue::resetSharedInstanceForTesting();
        seed(1, c.seeded, c.best);
        // Every submit is refused, so the list never holds the new score and the re-read rule
        // alone decides how often it is read.
        routes_->refuseNextSubmits(1000); // the new score never reaches the list
        Score* mine = Score::scoreWithScore(c.mine, c.myLevel, 1, "Me");
        ScoreQueue::instance()->pushScore(mine);
        auto* hs = HighScoresViewController::highScoresViewController();
        hs->setLevelNumber(1);
        nav_->pushViewController(hs, false);
        // Up to 180 seconds for the eleven reads of the longer cases.
        ASSERT_TRUE(pumpUntil([&] { return !hs->activityIndicatorView()->isAnimating(); }, 180));
        // A further 0.7 seconds with no new read shows the loop has ended.
        pumpFor(0.7); // and the list is not read again
        EXPECT_EQ(listReads(), c.reads);
        // The refused score is never found in the list.
        EXPECT_EQ(hs->newScoreIndex(), HighScoresViewController::kNotFound);
        // The table shows the list as read: only the seeded rows.
        EXPECT_EQ(hs->scoresTableView()->tableView()->numberOfRows(), c.seeded);
        // A score of another level is not taken as this screen's new score.
        EXPECT_EQ(hs->newScore(), c.myLevel == 1 ? mine : nullptr);
        nav_->popToRootViewControllerAnimated(false);
    }
}

TEST_F(ResultScreens, LeavingDuringTheReReadLoopEndsIt)
{
    ASSERT_TRUE(showMenu());
    seed(1, 3, 500);
    routes_->refuseNextSubmits(1000);
    ScoreQueue::instance()->pushScore(Score::scoreWithScore(100, 1, 1, "Me"));
    // The ns::Ref keeps the controller alive after it is popped, so a loop that kept running could
    // still read the list.
    ns::Ref<HighScoresViewController> hs = HighScoresViewController::highScoresViewController();
    hs->setLevelNumber(1);
    nav_->pushViewController(hs.get(), false);
    // Two reads mean the re-read loop has started.
    ASSERT_TRUE(pumpUntil([&] { return listReads() >= 2; }));
    nav_->popViewControllerAnimated(false);
    const std::size_t reads = listReads();
    pumpFor(1.5);
    // A request the server was still reading may be logged late; no new one follows.
    EXPECT_LE(listReads(), reads + 1);
}

// The list holds two identical Twin entries, two codes with no flag image, a lowercase code and a
// negative score; the pending score matches the Twin entries.
TEST_F(ResultScreens, RowsShowPositionsMoneyFlagsAndTheFirstDuplicate)
{
    ASSERT_TRUE(showMenu());
    routes_->add({"a", "Twin", 1234567, 0, 1, 1, "US"});
    routes_->add({"b", "Twin", 1234567, 0, 1, 1, "US"});
    routes_->add({"c", "Nowhere", 50, 0, 1, 1, "XX"});
    routes_->add({"d", "Path", 40, 0, 1, 1, "../"});
    routes_->add({"e", "Minus", -7000, 0, 1, 1, "fr"});
    Score* mine = Score::scoreWithScore(1234567, 0, 1, "Twin");
    mine->setCountryCode("US");
    ScoreQueue::resetSharedInstanceForTesting();
    // The screen finds its new score through the queue's last queued score, set here without
    // posting it.
    ScoreQueue::instance()->setLastScoreQueued(mine);
    auto* hs = HighScoresViewController::highScoresViewController();
    nav_->pushViewController(hs, false);
    ASSERT_TRUE(pumpUntil([&] { return !hs->activityIndicatorView()->isAnimating(); }));
    ASSERT_EQ(hs->globalScores().size(), 5u);
    // Of the two identical Twin rows, only the first is taken as the new entry and shown in bold.
    EXPECT_EQ(hs->newScoreIndex(), 0u);
    EXPECT_TRUE(hs->globalScores()[0]->newEntry());
    EXPECT_FALSE(hs->globalScores()[1]->newEntry());
    const std::string bold = uikit::UIFont::boldSystemFontOfSize(17).fontName();
    struct Row {
        const char* rank;
        const char* money;
        const char* flag;
        bool bold;
    } rows[] = {{"1.", "$1,234,567", "us.png", true},
                {"2.", "$1,234,567", "us.png", false},
                {"3.", "$50", nullptr, false},
                {"4.", "$40", nullptr, false},
                {"5.", "$-7,000", "fr.png", false}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ScoreCell* cell = cellAt(hs, i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->rankLabel()->text(), rows[i].rank);
        EXPECT_EQ(cell->scoreLabel()->text(), rows[i].money);
        EXPECT_EQ(cell->flagImageView()->image(), rows[i].flag ? uikit::UIImage::imageNamed(rows[i].flag) : nullptr);
        EXPECT_EQ(cell->aliasLabel()->font().fontName() == bold, rows[i].bold);
        EXPECT_EQ(cell->reuseIdentifier(), "Score");
    }
    // The flag checks above compare with a real image, not with two nulls.
    EXPECT_NE(uikit::UIImage::imageNamed("us.png"), nullptr);
    // Dictionary rows and anything else.
    auto factory = ns::adopt(ns::make<ScoreCellFactory>());
    KOVAItem dict = ns::plist::Dictionary{
        {"rank", "17"}, {"alias", "Dict"}, {"score", 1000}, {"countryCode", "JP"}, {"newEntry", true}};
    auto* cell = dynamic_cast<ScoreCell*>(factory->createCellForItem(dict));
    ASSERT_NE(cell, nullptr);
    // A dictionary row gets its own reuse identifier, unlike the "Score" rows of the table.
    EXPECT_EQ(cell->reuseIdentifier(), "NSDictionary");
    factory->updateCell(cell, dict, 6);
    // The rank comes from the row index plus one, 6 giving "7.", not from the dictionary's "17".
    EXPECT_EQ(cell->rankLabel()->text(), "7.");
    EXPECT_EQ(cell->scoreLabel()->text(), "$1,000");
    // The dictionary's newEntry makes the alias bold.
    EXPECT_EQ(cell->aliasLabel()->font().fontName(), bold);
    ns::LogCapture log;
    factory->updateCell(cell, KOVAItem(42), 0);
    // An item that is neither a score nor a dictionary is logged, and the rank is still set from
    // the index: 0 gives "1.".
    EXPECT_TRUE(log.contains("Invalid score item: 42"));
    EXPECT_EQ(cell->rankLabel()->text(), "1.");
}

// The high-score screen against a server that misbehaves: an alias of
// 6 MiB shows cut to what a row can hold, and a list that trickles in a
// byte at a time ends in the error label at the request's deadline.
TEST_F(ResultScreens, AHugeAliasShowsCutAndATrickledListEndsInTheErrorLabel)
{
    // Resets the minimum deadline on every way out of the test, an early ASSERT return included.
    struct Restore {
        ~Restore() { KOVAService::setMinimumDeadlineForTesting(-1); }
    } restore;
    // The 6 MiB list is not about the deadline: the sanitized build on a
    // busy machine takes more than its minute to send and read it.
    KOVAService::setMinimumDeadlineForTesting(600);
    ASSERT_TRUE(showMenu());
    std::string huge;
    // Built from two-byte characters, so every character boundary falls on an even byte count.
    while (huge.size() < (std::size_t{6} << 20))
        huge += "\xc3\xa9"; // é
    routes_->add({"a", huge, 900, 0, 1, 1, "US"});
    routes_->add({"b", "Ana", 100, 0, 1, 1, "NZ"});
    auto* hs = HighScoresViewController::highScoresViewController();
    nav_->pushViewController(hs, false);
    ASSERT_TRUE(pumpUntil([&] { return !hs->activityIndicatorView()->isAnimating(); }, 300));
    ASSERT_EQ(hs->globalScores().size(), 2u);
    ScoreCell* cell = cellAt(hs, 0);
    ASSERT_NE(cell, nullptr);
    std::string const shown = cell->aliasLabel()->text();
    EXPECT_LE(shown.size(), ScoreParser::kMaxAliasBytes);
    // With two-byte characters, a cut at a character boundary is at most one byte short of
    // kMaxAliasBytes, so the shown alias is that maximum or one byte less.
    EXPECT_GT(shown.size(), ScoreParser::kMaxAliasBytes - 2);
    // The shown text is a prefix of the sent alias, cut only at its end.
    EXPECT_EQ(huge.compare(0, shown.size(), shown), 0);
    EXPECT_EQ(cellAt(hs, 1)->aliasLabel()->text(), "Ana");
    nav_->popViewControllerAnimated(false);
    waitForScreens();

    // The minimum deadline is lifted so the short timeout below sets this request's deadline.
    KOVAService::setMinimumDeadlineForTesting(0);
    // From here the server sends its list slowly enough to run past the deadline.
    routes_->setTrickle(0.05);
    auto* slow = HighScoresViewController::highScoresViewController();
    slow->view();
    // The screen's own list service, with a short time-out (the deadline,
    // 15 s, follows it).
    slow->getScoresService()->requestFactory()->setTimeout(5.0);
    nav_->pushViewController(slow, false);
    // Up to 60 seconds for the deadline to pass and the error to show.
    ASSERT_TRUE(pumpUntil([&] { return !slow->activityIndicatorView()->isAnimating(); }, 60));
    EXPECT_FALSE(slow->errorLabel()->isHidden());
    // The partly received list leaves no rows.
    EXPECT_TRUE(slow->globalScores().empty());
}

} // namespace
