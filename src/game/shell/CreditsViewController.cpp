/*
 * Runs the credits screen. Its layout's close action dismisses the screen through its parent, and
 * the more-games action opens the maker's page in a rotated in-app web view that gets a back
 * button built in code. The page address is the build-time value unless a test has stored a
 * replacement, and makerPage() checks for one on every call.
 */
#include "game/shell/CreditsViewController.h"

#include "game/shell/ShellSupport.h"

#include "kova/KOVAWebView.h"

#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIWindow.h"

#ifndef VELMORA_MAKER_PAGE
#define VELMORA_MAKER_PAGE "http://127.0.0.1:47180/games" // the local test server's (velmora-test-server)
#endif

namespace {

// A function-local static, so the override exists before any caller reads it. An empty string
// means no override.
std::string& makerPageForTesting()
{
    static std::string url;
    return url;
}

} // namespace

char const* const CreditsViewController::MAKER_PAGE = VELMORA_MAKER_PAGE;

std::string CreditsViewController::makerPage()
{
    // An empty override, including one set back to "", falls back to the build-time address.
    return makerPageForTesting().empty() ? std::string(MAKER_PAGE) : makerPageForTesting();
}

void CreditsViewController::setMakerPageForTesting(std::string const& url)
{
    makerPageForTesting() = url;
}

std::string CreditsViewController::layoutName()
{
    return shell::layoutFor("Credits");
}

bool CreditsViewController::init()
{
    return init(layoutName());
}

bool CreditsViewController::init(std::string const& nibName)
{
    return UIViewController::init(nibName);
}

void CreditsViewController::nibBindings(uikit::NibBindings& b)
{
    UIViewController::nibBindings(b);
    b.action("dismiss", &CreditsViewController::dismiss);
    b.action("moreGames", &CreditsViewController::moreGames);
}

void CreditsViewController::dismiss()
{
    // Holds a reference so the controller stays alive while its own dismissal runs.
    ns::Ref<CreditsViewController> self(this);
    if (UIViewController* parent = parentViewController())
        parent->dismissModalViewControllerAnimated(true);
}

void CreditsViewController::moreGames()
{
    // The back button is built here at a fixed frame with separate normal and highlighted images,
    // then handed to the web view.
    uikit::UIButton* back = uikit::UIButton::buttonWithType(uikit::UIButtonType::Custom);
    back->setFrame(CGRectMake(10, 253, 70, 57));
    back->setImage(uikit::UIImage::imageNamed("back-up.png"), uikit::UIControlStateNormal);
    back->setImage(uikit::UIImage::imageNamed("back-dn.png"), uikit::UIControlStateHighlighted);
    back->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleRightMargin |
                              uikit::UIViewAutoresizingFlexibleTopMargin);
    // adopt takes the reference that make returns; `page` gives it up when this method ends.
    auto page = ns::adopt(ns::make<KOVAWebView>(makerPage()));
    // A quarter-turn rotation is applied before the frame is set, so the 320 by 480 frame is laid
    // out on the rotated view.
    page->setTransform(CGAffineTransformMakeRotation(1.5707964f));
    page->setFrame(CGRectMake(0, 0, 320, 480));
    page->setBackButton(back);
    page->setShowInViewController(this);
    page->show();
}

void CreditsViewController::portalisDidLoad(uikit::UIView* view)
{
    // Attaches only when this screen's view is loaded and on a window. Otherwise the delivered
    // view is not added anywhere.
    if (view && isViewLoaded() && this->view()->window())
        this->view()->window()->addSubview(view);
}

void CreditsViewController::portalisWasDismissed(uikit::UIView* view)
{
    if (view)
        view->removeFromSuperview();
}
