#pragma once

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"

#include <string>

// The credits, presented modally by the main menu; its close button
// dismisses it and its more-games button opens the maker's page in the
// in-app browser. The page's address is a deployment value
// (VELMORA_MAKER_PAGE at build time: the local test server's, which serves
// a page there).
//
// Layout "Credits" ("Credits-iPad" on a pad).
class CreditsViewController : public uikit::UIViewController {
public:
    // The address the build was made with.
    static char const* const MAKER_PAGE;
    // The address opened now: MAKER_PAGE, unless a test put another in place
    // ("" restores it).
    static std::string makerPage();
    static void setMakerPageForTesting(std::string const& url);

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
