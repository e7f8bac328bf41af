// UIWindow: the root of the view tree, drawn into the device's surface.
//
// A frame (displayFrame) is composed back to front: the window's subviews in
// order (the navigation view, then the engine's GL view unless hidden, which
// draws the engine's frame and then its own subviews, then later subviews),
// and the alerts above everything. A visible, opaque GL view covering the
// whole window hides what lies below it, so that is not drawn. The frame is
// then presented by the GL view (or the surface set with setDrawingSurface).
//
// Frames are composed by the engine's director while a scene runs, and by the
// application's display driver when something changed or animates (see
// UIApplication).
//
// Further windows (a landing page's window over the game's) have no surface
// of their own: the window that has one draws every later, shown window
// without a surface over its own views (before the frame is presented), each
// with its own centre, bounds, transform and alpha as the screen shows them
// now. Such a window asked to compose has the surface's window compose. A
// window made with `init` starts shown (the game's window is made visible at
// once); hide a further window until it is to be seen.
#pragma once

#include <vector>

#include "platform/uikit/UIView.h"

namespace eagl {
class GLSurface;
}

namespace uikit {

class UIImage;

class UIWindow : public UIView {
public:
    bool init();
    bool init(CGRect frame);

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;

    // The surface to draw into when no GL view in the window has one (not
    // owned; tests without the engine).
    void setDrawingSurface(eagl::GLSurface* surface) { surface_ = surface; }
    // The surface set, else that of the first GL view in the window.
    eagl::GLSurface* drawingSurface() const;

    // Lays the views out (layoutSubviews where asked for), draws the frame
    // and presents it. False when there is no surface, or when called from
    // inside a frame being composed.
    bool displayFrame();
    // The frame as it would be shown now (with the windows over this one),
    // composed without presenting it; autoreleased, or null without a
    // surface. Opaque: what lies under the window is black.
    UIImage* snapshotImage();
    bool isComposing() const { return composing_; }

    // The windows drawn over this one (later, shown, without a surface of
    // their own), back to front; empty for a window without a surface.
    std::vector<UIWindow*> overlayWindows() const;

    void didAddSubview(UIView* subview) override;
    void setHidden(bool hidden) override;
    std::string description() const override;

protected:
    ~UIWindow() override;

private:
    bool compose(bool present);
    UIView* glHostView() const;
    eagl::GLSurface* surface_ = nullptr;  // not owned
    bool composing_ = false;
};

}  // namespace uikit
