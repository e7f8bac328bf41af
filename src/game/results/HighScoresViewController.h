// The high-score screen: the online top 25 of one level (difficulty 1).
// After a submission it highlights the player's new result (the queue's
// last pushed score, when it is of this level), scrolls to it and asks for
// its rank; while the server has not taken the result in yet and it belongs
// in the list, the list is read again every 0.5 s, ten times at most.
// Leaving the screen ends the loop and the requests.
//
//   auto* hs = HighScoresViewController::highScoresViewController();  // "HighScores" / "-iPad"
//   hs->setLevelNumber(level);
//   hs->setQuitToMain(true);        // Back returns to the main menu
//   navigationController->pushViewController(hs, true);
#pragma once

#include <cstdint>

#include "game/results/ScoreCell.h"
#include "kova/KOVATableView.h"
#include "kova/ScoreServices.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIViewController.h"

class HighScoresViewController : public uikit::UIViewController, public GetScoresClient, public RankingClient {
public:
    static constexpr unsigned kNotFound = 2147483647u;
    static constexpr unsigned kMaxRefreshTries = 10;
    static constexpr double kRefreshDelay = 0.5;
    static constexpr std::size_t kListLength = 25;

    // From "HighScores" (or "HighScores-iPad" on a pad), autoreleased.
    static HighScoresViewController* highScoresViewController();

    bool init();
    bool init(const std::string& nibName, ns::Bundle* bundle = nullptr);

    int levelNumber() const { return levelNumber_; }
    void setLevelNumber(int level) { levelNumber_ = level; }
    bool quitToMain() const { return quitToMain_; }
    void setQuitToMain(bool quit) { quitToMain_ = quit; }

    void refresh();
    void dismiss();
    void highlightScore(Score* score);
    void highlightNewScore();
    void scrollToNewScore();

    // GetScoresClient, RankingClient
    void gotScores(const ScoreList& scores) override;
    void scoresFailed(ns::Error* error) override;
    void gotRank(int rank) override;
    void rankingFailed(ns::Error*) override {}

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void nibBindings(uikit::NibBindings& bindings) override;
    // The two landscape orientations only.
    bool shouldAutorotateToInterfaceOrientation(int orientation) const override
    {
        return orientation == 3 || orientation == 4;
    }

    // For tests and the screens that follow.
    uikit::UIActivityIndicatorView* activityIndicatorView() const { return activityIndicatorView_.get(); }
    uikit::UILabel* errorLabel() const { return errorLabel_.get(); }
    KOVATableView* scoresTableView() const { return scoresTableView_.get(); }
    const ScoreList& globalScores() const { return globalScores_; }
    Score* newScore() const { return newScore_.get(); }
    unsigned newScoreIndex() const { return newScoreIndex_; }
    unsigned refreshTries() const { return refreshTries_; }
    GetScoresService* getScoresService() const { return getScoresService_.get(); }
    RankingService* rankingService() const { return rankingService_.get(); }

protected:
    ~HighScoresViewController() override;

private:
    bool setUp();

    ns::Ref<uikit::UIActivityIndicatorView> activityIndicatorView_;
    ns::Ref<uikit::UILabel> errorLabel_;
    ns::Ref<KOVATableView> scoresTableView_;
    ns::Ref<KOVAArrayDataSource> dataSource_;
    ns::Ref<ScoreCellFactory> cellFactory_;
    ns::Ref<GetScoresService> getScoresService_;
    ns::Ref<RankingService> rankingService_;
    ScoreList globalScores_;
    ns::Ref<Score> newScore_;
    unsigned newScoreIndex_ = kNotFound;
    unsigned refreshTries_ = 0;
    int levelNumber_ = 0;
    bool quitToMain_ = false;
    bool onScreen_ = false; // between viewWillAppear and viewWillDisappear
};
