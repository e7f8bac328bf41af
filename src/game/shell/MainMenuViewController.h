#pragma once

#include "game/link/BlueTooth.h"

#include "platform/foundation/Ref.h"
#include "platform/messageui/MFMailComposeViewController.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

#include <cstdint>
#include <string>
#include <vector>

// The main menu: the navigation root. It lists the six levels (a level
// button's tag is its level number), opens the level preview, continues a
// game the system interrupted (once, on the first appearance after
// launch), plays the menu music, switches the sound, and opens the credits,
// the cross-promotion page and the tell-a-friend mail. While it is in front
// it is the peer link's delegate, and it sets up a two-player game: the
// two-player button opens the peer picker; the toss winner picks mode and
// level on the selection view, the loser waits and then accepts or rejects
// the proposal on the confirmation view; both then open the level preview.
//
// Layout "MainMenu" ("MainMenu-iPad" on a pad).
class MainMenuViewController : public uikit::UIViewController,
                               public BlueToothDelegate,
                               public MFMailComposeViewControllerDelegate {
public:
    static constexpr char const* DISPLAY_NAME = "Velmora";
    static constexpr char const* STORE_LINK = "https://velmora.example/get";

    // The layout of the device: "MainMenu" or "MainMenu-iPad".
    static std::string layoutName();

    bool init();
    bool init(std::string const& nibName);

    void nibBindings(uikit::NibBindings& b) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) const override {
        return orientation == 3 || orientation == 4;
    }

    // ---- actions ----
    void play(ns::Object* sender);
    void credits();
    void moreGames();
    void tellAFriend();
    void toggleSound();

    // Opens the preview of the level at `index`; nothing for an index outside
    // the list or an entry without a bundle.
    void loadPlayViewControllerWithIndex(int index);
    // Continues the stored game when it can be continued.
    void resume();

    // ---- two-player set-up (actions of the two-player views) ----
    void connect();
    void disconnect();
    void multiSurvivalMode();
    void multiTycoonMode();
    void multiPlayerPlay(ns::Object* sender);
    void multiPlayerConfirm();
    void multiPlayerCancelled();

    // ---- peer link ----
    void coinTossResults(int result) override;
    void didRecieveData(std::vector<std::uint8_t> const& data) override;
    void peerHasDisconnected(std::string const& peerID) override;
    void gamecenterPlayerAuthenticationSucceeded() override;
    void gamecenterPlayerAuthenticationFailed() override;
    void gamecenterPlayerLoggedOut() override;

    // ---- mail ----
    void mailComposeControllerDidFinish(MFMailComposeViewController* controller, MFMailComposeResult result,
                                        ns::Error* error) override;

    // The mail's body for the display name and store link.
    static std::string tellAFriendBody();

    // ---- for tests ----
    std::vector<std::string> const& airports() const { return airports_; }
    bool justLaunched() const { return justLaunched_; }
    uikit::UIButton* soundButton() const { return soundButton_.get(); }
    uikit::UIView* loadingView() const { return loadingView_.get(); }
    uikit::UIButton* levelButton(int index) const;
    uikit::UIView* multiSelectView() const { return multiSelectView_.get(); }
    uikit::UIView* multiLoadingView() const { return multiLoadingView_.get(); }
    uikit::UIView* multiConfirmView() const { return multiConfirmView_.get(); }
    uikit::UILabel* confirmationLabel() const { return confirmationLabel_.get(); }
    uikit::UILabel* gameModeLabel() const { return gameModeLabel_.get(); }
    uikit::UILabel* modeDescriptionLabel() const { return modeDescriptionLabel_.get(); }
    uikit::UIImageView* selectedAirportImage() const { return selectedAirportImage_.get(); }
    uikit::UIButton* survivalButton() const { return survivalButton_.get(); }
    uikit::UIButton* tycoonButton() const { return tycoonButton_.get(); }
    uikit::UIImageView* survivalView() const { return survivalView_.get(); }
    uikit::UIImageView* tycoonView() const { return tycoonView_.get(); }
    // The selection view's button of level `index` (0 to 5), or null.
    uikit::UIButton* multiLevelButton(int index) const;
    int selectedLevel() const { return selectedLevel_; }
    // True while this side's proposal waits for the other player's answer.
    bool proposalPending() const { return proposalPending_; }

protected:
    ~MainMenuViewController() override;

private:
    void playMenuMusic();
    void showLoadingView();
    void removeLoadingView();

    // Two-player views.
    void bindTwoPlayer(uikit::NibBindings& b);
    void setUpTwoPlayerViews();
    void showTwoPlayerViewForRole();
    void showMultiView(uikit::UIView* view);
    void removeMultiViews();
    void showSelectionView();
    void showWaitingView();
    void setSurvivalSelected(bool survival);
    void enableMultiLevelButtons(bool enabled);
    void receiveProposal(int buttonIndex, int gameMode);
    static void sendPeerMessage(int type);

    ns::Ref<uikit::UIButton> airportButtons_[6];
    ns::Ref<uikit::UIView> loadingView_;
    ns::Ref<uikit::UIButton> soundButton_;
    ns::Ref<uikit::UILabel> versionLabel_;
    std::vector<std::string> airports_;  // the level list's bundle names
    bool airportsLoaded_ = false;
    bool justLaunched_ = true;

    // Two-player views and state.
    ns::Ref<uikit::UIView> multiSelectView_;
    ns::Ref<uikit::UIView> multiLoadingView_;
    ns::Ref<uikit::UIView> multiConfirmView_;
    ns::Ref<uikit::UIImageView> selectedAirportImage_;
    ns::Ref<uikit::UILabel> gameModeLabel_;
    ns::Ref<uikit::UILabel> modeDescriptionLabel_;
    ns::Ref<uikit::UILabel> confirmationLabel_;
    ns::Ref<uikit::UIButton> survivalButton_;
    ns::Ref<uikit::UIButton> tycoonButton_;
    ns::Ref<uikit::UIImageView> survivalView_;
    ns::Ref<uikit::UIImageView> tycoonView_;
    // The selection view's level buttons (outlets airportMultiButton0 .. 5,
    // tag = level); 2 to 5 wait for the loser's word.
    ns::Ref<uikit::UIButton> multiLevelButtons_[6];
    int selectedLevel_ = 0;
    bool proposalPending_ = false;
};
