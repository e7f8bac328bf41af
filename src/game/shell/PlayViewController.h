#pragma once

#include "game/level/Builder.h"
#include "game/level/LevelBundle.h"
#include "game/link/BlueTooth.h"

#include "platform/foundation/Ref.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

#include <memory>
#include <string>

// The level preview: the level's picture with a play, a high-score and a
// back button. Play builds the level on the next pass of the run loop
// (under the loading view) and pushes the game screen; a level that does
// not build leaves the player here. With a peer connection the build starts
// as soon as the view loads.
//
// When it goes away it stops being the peer link's delegate (if it still
// is), cancels a build not yet run and leaves the builder without an
// observer, so a late build never reaches a freed screen.
//
// Layout "Play" ("Play-iPad" on a pad).
class PlayViewController : public uikit::UIViewController, public BuilderObserver, public BlueToothDelegate {
public:
    static std::string layoutName();

    bool init();
    bool init(std::string const& nibName);

    void setLevelBundle(LevelBundle* bundle, int levelNumber);
    LevelBundle* levelBundle() const { return levelBundle_.get(); }
    int levelNumber() const { return levelNumber_; }

    void nibBindings(uikit::NibBindings& b) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) const override {
        return orientation == 3 || orientation == 4;
    }

    // ---- actions ----
    void play();
    void highScores();
    void back();

    // ---- builder ----
    void airportBuilt(std::shared_ptr<Airport> airport) override;
    void buildFailed() override;

    // ---- peer link ----
    void peerHasDisconnected(std::string const& peerID) override;
    void coinTossResults(int result) override {}

    // ---- for tests ----
    Builder* builder() const { return builder_.get(); }
    uikit::UIView* loadingView() const { return loadingView_.get(); }
    uikit::UIImageView* backgroundImageView() const { return backgroundImageView_.get(); }

protected:
    ~PlayViewController() override;

private:
    ns::Ref<uikit::UIImageView> backgroundImageView_;
    ns::Ref<uikit::UIView> loadingView_;
    ns::Ref<Builder> builder_;
    ns::Ref<LevelBundle> levelBundle_;
    int levelNumber_ = 0;
};
