#pragma once

#include "game/link/BlueTooth.h"

#include "platform/foundation/Ref.h"
#include "platform/messageui/MFMailComposeViewController.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

#include <string>
#include <vector>

// The main menu: the navigation root. It lists the six levels (a level
// button's tag is its level number), opens the level preview, continues a
// game the system interrupted (once, on the first appearance after
// launch), plays the menu music, switches the sound, and opens the credits,
// the cross-promotion page and the tell-a-friend mail. While it is in front
// it is the peer link's delegate.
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

    // ---- peer link ----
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

protected:
    ~MainMenuViewController() override;

private:
    void playMenuMusic();
    void showLoadingView();
    void removeLoadingView();

    ns::Ref<uikit::UIButton> airportButtons_[6];
    ns::Ref<uikit::UIView> loadingView_;
    ns::Ref<uikit::UIButton> soundButton_;
    ns::Ref<uikit::UILabel> versionLabel_;
    std::vector<std::string> airports_;  // the level list's bundle names
    bool airportsLoaded_ = false;
    bool justLaunched_ = true;
};
