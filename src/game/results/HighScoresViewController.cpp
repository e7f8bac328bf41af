/*
 * Shows a level's global top list and highlights the player's newest queued result in it. Each
 * appearance calls refresh, which marks the last queued Score of this level, asks the ranking
 * service for its rank and asks the scores service for the list. gotScores, gotRank and
 * scoresFailed are the services' callbacks. When a result that belongs in the list is still
 * missing, gotScores runs refresh again after a delay, a bounded number of times and only while
 * the screen is visible. Leaving the screen, or destroying it, cancels pending requests and
 * deferred refreshes.
 */
#include "game/results/HighScoresViewController.h"

#include "game/results/ResultsClasses.h"
#include "kova/ScoreQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UINavigationController.h"

HighScoresViewController* HighScoresViewController::highScoresViewController()
{
    return ns::createWith<HighScoresViewController>(
        [](HighScoresViewController* c) { return c->init(results::nibName("HighScores")); });
}

bool HighScoresViewController::init()
{
    return init(results::nibName("HighScores"));
}

bool HighScoresViewController::init(const std::string& nibName, ns::Bundle* bundle)
{
    results::registerResultsClasses();
    // setUp runs only after the base init succeeds, and a failure in either makes init return
    // false.
    if (!UIViewController::init(nibName, bundle))
        return false;
    return setUp();
}

bool HighScoresViewController::setUp()
{
    // Both services report back to this screen as their client, and setup fails without either
    // one. The data source and cell factory are made here but attached to the table in
    // viewDidLoad, once the outlet is bound.
    getScoresService_ = ns::adopt(ns::make<GetScoresService>());
    rankingService_ = ns::adopt(ns::make<RankingService>());
    if (!getScoresService_ || !rankingService_)
        return false;
    getScoresService_->setClient(this);
    rankingService_->setClient(this);
    dataSource_ = ns::adopt(ns::make<KOVAArrayDataSource>());
    cellFactory_ = ns::adopt(ns::make<ScoreCellFactory>());
    return true;
}

HighScoresViewController::~HighScoresViewController()
{
    ns::RunLoop::main().cancelPreviousPerformRequests(this);
    // Clients are cleared before cancelling, so no callback can reach a screen that is being
    // destroyed.
    if (getScoresService_) {
        getScoresService_->setClient(nullptr);
        getScoresService_->cancel();
    }
    if (rankingService_) {
        rankingService_->setClient(nullptr);
        rankingService_->cancel();
    }
    if (scoresTableView_) {
        scoresTableView_->setDataSource(nullptr);
        scoresTableView_->setCellFactory(nullptr);
    }
}

void HighScoresViewController::nibBindings(uikit::NibBindings& b)
{
    UIViewController::nibBindings(b);
    b.outlet("activityIndicatorView", activityIndicatorView_);
    b.outlet("errorLabel", errorLabel_);
    b.outlet("scoresTableView", scoresTableView_);
    b.action("dismiss", &HighScoresViewController::dismiss);
}

void HighScoresViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    if (scoresTableView_) {
        scoresTableView_->setDataSource(dataSource_.get());
        scoresTableView_->setCellFactory(cellFactory_.get());
    }
}

void HighScoresViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    // onScreen_ gates the delayed re-reads in gotScores; viewWillDisappear clears it.
    onScreen_ = true;
    refresh();
}

void HighScoresViewController::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    onScreen_ = false;
    // Leaving ends the re-read loop and the requests still on their way.
    ns::RunLoop::main().cancelPreviousPerformRequests(this);
    getScoresService_->cancel();
    rankingService_->cancel();
}

void HighScoresViewController::refresh()
{
    // Only a result of this level is looked for in this level's list.
    Score* last = ScoreQueue::instance()->lastScoreQueued();
    // A result from another level could never be found in this list, so it is not highlighted.
    if (last && last->level() == levelNumber_)
        highlightScore(last);
    if (activityIndicatorView_)
        activityIndicatorView_->startAnimating();
    if (errorLabel_)
        errorLabel_->setHidden(true);
    // The reply arrives in gotScores on success or in scoresFailed on failure.
    getScoresService_->getTop25ScoresForLevel(levelNumber_, 1);
}

void HighScoresViewController::highlightScore(Score* score)
{
    // Highlighting the same Score again is skipped, so each pass of the re-read loop does not ask
    // for its rank again.
    if (!score || score == newScore_.get())
        return;
    newScore_ = score;
    // The rank comes back later, in gotRank, which stores it on newScore_.
    rankingService_->getRankForScore(score->score(), score->level(), score->difficulty());
    highlightNewScore();
    if (scoresTableView_)
        scoresTableView_->reloadData();
    scrollToNewScore();
}

void HighScoresViewController::highlightNewScore()
{
    newScoreIndex_ = kNotFound;
    if (!newScore_)
        return;
    // An entry matches only on alias, score and country code together. The first match is flagged
    // and its index kept; with no match the index stays kNotFound.
    for (std::size_t i = 0; i < globalScores_.size(); ++i) {
        Score* entry = globalScores_[i].get();
        if (entry->alias() == newScore_->alias() && entry->score() == newScore_->score() &&
            entry->countryCode() == newScore_->countryCode()) {
            entry->setNewEntry(true);
            newScoreIndex_ = static_cast<unsigned>(i);
            return;
        }
    }
}

void HighScoresViewController::gotScores(const ScoreList& scores)
{
    globalScores_ = scores;
    highlightNewScore();
    // The new result is not in the list yet but belongs there: either the
    // list is not full, or its last entry is below the result.
    const bool belongs = newScore_ && (scores.size() < kListLength ||
                                       (scores.empty() ? 0 : scores.back()->score()) < newScore_->score());
    // Example: a full list whose last entry is 500, with a new result of 700 not yet in it,
    // schedules another refresh after kRefreshDelay, while a result of 300 would not. While
    // retries remain, the spinner keeps running and the table is not refilled.
    if (onScreen_ && newScore_ && newScoreIndex_ == kNotFound && refreshTries_ < kMaxRefreshTries && belongs) {
        ns::RunLoop::main().performSelector(this, NS_SEL(HighScoresViewController::refresh), kRefreshDelay);
        ++refreshTries_;
        return;
    }
    if (activityIndicatorView_)
        activityIndicatorView_->stopAnimating();
    if (errorLabel_)
        errorLabel_->setHidden(true);
    ns::plist::Array items;
    for (const auto& s : globalScores_)
        items.emplace_back(s);
    // The data source gets the whole list, with the new entry flagged by highlightNewScore, and
    // the table redraws from it.
    dataSource_->setArray(std::move(items));
    if (scoresTableView_)
        scoresTableView_->reloadData();
    scrollToNewScore();
}

void HighScoresViewController::scoresFailed(ns::Error*)
{
    if (activityIndicatorView_)
        activityIndicatorView_->stopAnimating();
    if (errorLabel_)
        errorLabel_->setHidden(false);
}

void HighScoresViewController::gotRank(int rank)
{
    if (newScore_)
        newScore_->setRank(rank);
    if (scoresTableView_)
        scoresTableView_->reloadData();
}

void HighScoresViewController::scrollToNewScore()
{
    // newScoreIndex_ is found in globalScores_, which can run ahead of the data source, for
    // example when highlightScore runs from refresh. Only an index within the data source's
    // current rows is scrolled to.
    if (!scoresTableView_ || newScoreIndex_ >= static_cast<unsigned>(dataSource_->numberOfRows()))
        return;
    scoresTableView_->scrollToRow(static_cast<int>(newScoreIndex_), uikit::UITableViewScrollPosition::Middle, false);
}

void HighScoresViewController::dismiss()
{
    uikit::UINavigationController* nav = navigationController();
    if (!nav)
        return;
    // The game-over screen sets this flag and sits below this one in the stack, so popping to the
    // root skips it.
    if (quitToMain_)
        nav->popToRootViewControllerAnimated(true);
    else
        nav->popViewControllerAnimated(true);
}
