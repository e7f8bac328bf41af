/*
 * Turns a "name:argument" switch into an action on the navigation controller. startTestSwitches
 * reads the switch from the environment, and only in builds with VELMORA_TEST_SWITCHES.
 * applyTestSwitch splits it and either pushes a MoreGamesViewController for the URL or lays a
 * ClipView over the navigation view. ClipView drives itself: init starts the player and a 1/30 s
 * run-loop tick that asks for redraws. drawContent uploads each new decoded frame and draws it
 * aspect-fit. A tap or the player's finish callback ends the clip once.
 */
#include "game/moregames/TestSwitches.h"

#include <cstdlib>
#include <memory>

#include "game/moregames/MoreGamesViewController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mediaplayer/MoviePlayer.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIRenderer.h"
#include "platform/uikit/UIView.h"

namespace {

// A clip over the whole screen; a tap or the clip's end takes it away.
class ClipView : public uikit::UIView, private media::MoviePlayerObserver {
public:
    bool init(const std::string& path) {
        if (!UIView::init()) return false;
        setBackgroundColor(uikit::UIColor::blackColor());
        setAutoresizingMask(uikit::UIViewAutoresizingFlexibleWidth | uikit::UIViewAutoresizingFlexibleHeight);
        player_.setObserver(this);
        player_.setScalingMode(media::ScalingMode::AspectFit);
        player_.setContentURL(path);
        player_.play();
        // The first tick marks the view for drawing and queues the next one. Ticks repeat until
        // done_ is set.
        tick();
        return true;
    }

    void drawContent(uikit::UIRenderer& renderer) override {
        player_.updateFrame();
        const media::VideoFrame& f = player_.frame();
        // Serial 0 means no frame has been decoded yet, so only the black background shows.
        if (f.serial == 0) return;
        // Pixels are uploaded only when the serial changes. A clip decoding fewer frames than the
        // 30 redraws a second is not copied again for a repeated frame.
        if (!texture_.isValid() || f.serial != uploaded_) {
            texture_.uploadRGBA(f.pixels.data(), f.width, f.height);
            uploaded_ = f.serial;
        }
        const CGRect b = bounds();
        media::Rect source, dest;
        // source is in video pixels and dest in view coordinates. dest is shifted by the bounds'
        // origin when drawn.
        media::placeVideo(media::ScalingMode::AspectFit, f.width, f.height, b.size.width, b.size.height, &source, &dest);
        renderer.drawTexture(texture_, CGRectMake(source.x, source.y, source.width, source.height),
                             CGRectMake(b.origin.x + dest.x, b.origin.y + dest.y, dest.width, dest.height));
    }

    void touchesEnded(const uikit::TouchSet&, uikit::UIEvent*) override { finish(); }

protected:
    ~ClipView() override {
        // Cancels any tick still queued for this view and detaches from the player, so a late
        // finish callback does not reach it.
        ns::RunLoop::main().cancelPreviousPerformRequests(this);
        player_.setObserver(nullptr);
    }

private:
    // Frames while the clip plays.
    void tick() {
        setNeedsDisplay();
        if (!done_) ns::RunLoop::main().performSelector(this, NS_SEL(ClipView::tick), 1.0 / 30);
    }
    void playbackFinished(media::FinishReason reason, const std::string& error) override {
        if (reason == media::FinishReason::PlaybackError) ns::Log("The clip did not play: %@", error);
        finish();
    }
    void finish() {
        // A tap and the clip's end can both arrive. done_ makes the second call do nothing.
        if (done_) return;
        // removeFromSuperview may drop the last reference. hold keeps the view alive until finish
        // returns.
        ns::Ref<ClipView> hold(this);
        done_ = true;
        player_.stop();
        ns::RunLoop::main().cancelPreviousPerformRequests(this);
        removeFromSuperview();
    }

    media::MoviePlayer player_;
    uikit::UITexture texture_;
    std::uint64_t uploaded_ = 0;
    bool done_ = false;
};

}  // namespace

bool applyTestSwitch(uikit::UINavigationController* navigation, const std::string& value) {
    if (!navigation) return false;
    const auto colon = value.find(':');
    const std::string name = value.substr(0, colon);
    const std::string argument = colon == std::string::npos ? std::string() : value.substr(colon + 1);
    if (name == "moregames" && !argument.empty()) {
        auto screen = ns::adopt(ns::make<MoreGamesViewController>());
        screen->setUrl(argument);
        navigation->pushViewController(screen.get(), true);
        return true;
    }
    if (name == "movie" && !argument.empty()) {
        uikit::UIView* host = navigation->view();
        auto clip = ns::adopt(ns::make<ClipView>(argument));
        // The clip covers the host's bounds, and its autoresizing mask keeps it covering them when
        // they change.
        clip->setFrame(host->bounds());
        host->addSubview(clip.get());
        return true;
    }
    // The logged value is cut to 200 characters.
    ns::Log("Unknown test switch '%@' (moregames:URL, movie:PATH)", value.substr(0, 200));
    return false;
}

bool startTestSwitches(uikit::UINavigationController* navigation) {
#ifdef VELMORA_TEST_SWITCHES
    const char* value = std::getenv("VELMORA_TEST_SWITCH");
    // An unset or empty variable is no switch: nothing is done and false is returned.
    if (!value || !*value) return false;
    return applyTestSwitch(navigation, value);
#else
    (void)navigation;
    return false;
#endif
}
