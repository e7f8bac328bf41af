#pragma once

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

#include <string>

// The credits, presented modally by the main menu; its close button
// dismisses it and its more-games button opens the maker's page.
//
// Layout "Credits" ("Credits-iPad" on a pad).
class CreditsViewController : public uikit::UIViewController {
public:
    static constexpr char const* MAKER_PAGE = "https://brasko.example/games";

    static std::string layoutName();

    bool init();
    bool init(std::string const& nibName);

    void nibBindings(uikit::NibBindings& b) override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) const override {
        return orientation == 3 || orientation == 4;
    }

    void dismiss();
    void moreGames();

    // The cross-promotion page's callbacks (nothing makes this screen their
    // delegate): a delivered page goes over the window, and away again.
    void portalisDidLoad(uikit::UIView* view);
    void portalisWasDismissed(uikit::UIView* view);
};
