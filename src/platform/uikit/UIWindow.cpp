/*
 * Composes the window tree into a GL surface and presents it, registers windows with the
 * application, and takes snapshots. All drawing goes through compose: it finds the surface (the
 * one set, else the first GL-hosting view found depth-first), lays out this window and the later
 * shown windows without a surface, clears to the background, draws the subviews from the topmost
 * one that covers the window, then those overlays, and presents through the host view or the
 * surface. A window without a surface hands a presenting compose to the first other window that
 * has one. snapshotImage composes without presenting and reads the pixels back, and composing_
 * makes a nested compose return false.
 */
#include "platform/uikit/UIWindow.h"

#include <algorithm>

#include "platform/coregraphics/CGImage.h"
#include "platform/eagl/GLSurface.h"
#include "platform/foundation/Format.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIRenderer.h"
#include "platform/uikit/UIScreen.h"

namespace uikit {
namespace {

// Depth-first in subview order: a view is checked before its subviews and earlier siblings before
// later ones, so the first host found this way is the one used.
UIView* findGLHost(UIView* view) {
    if (view->hostedGLSurface()) return view;
    for (const auto& sub : view->subviews())
        if (UIView* host = findGLHost(sub.get())) return host;
    return nullptr;
}

// Each subview is held by a Ref while it lays out, and the size is read again on every step, so a
// layoutSubviews that adds or removes subviews does not read past the end.
void layoutTree(UIView* view) {
    view->layoutIfNeeded();
    for (std::size_t i = 0; i < view->subviews().size(); ++i) {
        ns::Ref<UIView> sub = view->subviews()[i];
        layoutTree(sub);
    }
}

// Whether a subview hides everything of the window below it.
bool coversWindow(UIView* sub, CGRect windowBounds) {
    // Only a shown, fully opaque, GL-hosting view with no transform or running animation can
    // count, and its frame must reach every edge: (0,0,320,480) covers bounds (0,0,320,480), but
    // (0,20,320,460) does not.
    if (!sub->hostedGLSurface() || sub->isHidden() || sub->presentationAlpha() < 1 || !sub->isOpaque()) return false;
    if (!CGAffineTransformIsIdentity(sub->transform()) || sub->isAnimating()) return false;
    const CGRect f = sub->frame();
    return f.origin.x <= windowBounds.origin.x && f.origin.y <= windowBounds.origin.y &&
           f.origin.x + f.size.width >= windowBounds.origin.x + windowBounds.size.width &&
           f.origin.y + f.size.height >= windowBounds.origin.y + windowBounds.size.height;
}

}  // namespace

bool UIWindow::init() { return init(UIScreen::mainScreen()->bounds()); }

bool UIWindow::init(CGRect frame) {
    // The application learns of the window only once the view init has succeeded.
    if (!UIView::init(frame)) return false;
    UIApplication::sharedApplication()->windowCreated(this);
    return true;
}

UIWindow::~UIWindow() { UIApplication::windowGone(this); }

void UIWindow::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
    // Asked even when the window was already shown, because setHidden only asks when the state
    // changes.
    UIApplication::setNeedsDisplay();
}

void UIWindow::makeKeyWindow() { UIApplication::sharedApplication()->setKeyWindow(this); }

bool UIWindow::isKeyWindow() const { return UIApplication::sharedApplication()->keyWindow() == this; }

UIView* UIWindow::glHostView() const { return findGLHost(const_cast<UIWindow*>(this)); }

eagl::GLSurface* UIWindow::drawingSurface() const {
    if (surface_) return surface_;
    UIView* host = glHostView();
    return host ? host->hostedGLSurface() : nullptr;
}

void UIWindow::didAddSubview(UIView* subview) { UIApplication::sharedApplication()->windowDidAddSubview(this, subview); }

void UIWindow::setHidden(bool hidden) {
    // Setting the same state again requests no new frame.
    if (hidden == isHidden()) return;
    UIView::setHidden(hidden);
    UIApplication::setNeedsDisplay();
}

std::vector<UIWindow*> UIWindow::overlayWindows() const {
    std::vector<UIWindow*> out;
    // Only a window with a surface draws overlays, and it draws only windows that come after it in
    // the application's list.
    if (!drawingSurface()) return out;
    const auto& all = UIApplication::sharedApplication()->windows();
    auto self = std::find(all.begin(), all.end(), this);
    if (self == all.end()) return out;
    for (auto it = self + 1; it != all.end(); ++it)
        if (!(*it)->isHidden() && !(*it)->drawingSurface()) out.push_back(*it);
    return out;
}

bool UIWindow::displayFrame() { return compose(true); }

UIImage* UIWindow::snapshotImage() {
    // A window without a surface is pictured through the first other window that has one.
    UIWindow* base = this;
    if (!drawingSurface())
        for (UIWindow* w : UIApplication::sharedApplication()->windows())
            if (w != this && w->drawingSurface()) {
                base = w;
                break;
            }
    eagl::GLSurface* surface = base->drawingSurface();
    if (!surface || !base->compose(false)) return nullptr;
    cg::Image image;
    image.width = std::uint32_t(surface->backingWidth());
    image.height = std::uint32_t(surface->backingHeight());
    image.pixels = surface->readPixels();
    image.alphaInfo = cg::AlphaInfo::None;
    // Every fourth byte is the alpha byte; setting each to 255 makes the picture opaque, matching
    // AlphaInfo::None.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    // The frame drawn for the picture was not shown: the next one is.
    UIApplication::setNeedsDisplay();
    // Pixels per point: a backing 640 pixels wide over bounds 320 points wide gives a scale of 2.
    // A zero width falls back to 1.
    const float scale = base->bounds().size.width > 0 ? float(image.width) / base->bounds().size.width : 1.f;
    return UIImage::imageWithImage(image, scale);
}

bool UIWindow::compose(bool present) {
    // A compose started while drawing, for example by a view, returns false instead of drawing
    // into the frame being built.
    if (composing_) return false;
    // Keeps the window alive until compose returns, even if something run while drawing releases
    // it.
    ns::Ref<UIWindow> self(this);
    // Clears composing_ on every return path.
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(composing_);

    eagl::GLSurface* surface = drawingSurface();
    if (!surface) {
        // A window over another: the one with the surface composes both.
        if (!present) return false;
        for (UIWindow* w : UIApplication::sharedApplication()->windows())
            if (w != this && w->drawingSurface()) {
                ns::Ref<UIWindow> base(w);
                return base->displayFrame();
            }
        return false;
    }
    // The overlays are retained for the whole compose, like self.
    std::vector<ns::Ref<UIWindow>> overlays;
    for (UIWindow* w : overlayWindows()) overlays.emplace_back(w);
    layoutTree(this);
    for (auto& w : overlays) layoutTree(w);
    // Set only when the surface belongs to a GL view, which then presents it.
    UIView* host = surface_ ? nullptr : glHostView();
    // Reported only for frames that are shown, not for snapshots.
    if (present) UIApplication::frameComposed();
    UIRenderer::beginSurface(surface);
    eagl::gl().bindFramebufferOES(GL_FRAMEBUFFER_OES, surface->framebuffer());

    GLfloat clear[4];
    // The clear colour is saved and restored afterwards, so other GL code sees its own value
    // unchanged.
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    const UIColor bg = backgroundColor();
    // The background is premultiplied by its alpha and cleared opaque: white at alpha 0.5 clears
    // to grey 0.5.
    glClearColor(bg.r * bg.a, bg.g * bg.a, bg.b * bg.a, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);

    // A hidden window is only cleared, but the frame is still presented.
    if (!isHidden()) {
        const CGRect b = bounds();
        std::size_t first = 0;
        // Searches from the top down. Subviews below the topmost covering one are not drawn; when
        // none covers, first stays 0 and all of them are drawn.
        for (std::size_t i = subviews().size(); i-- > 0;)
            if (coversWindow(subviews()[i].get(), b)) {
                first = i;
                break;
            }
        UIRenderer renderer(surface, b.size);
        for (std::size_t i = first; i < subviews().size(); ++i) {
            ns::Ref<UIView> sub = subviews()[i];
            sub->drawTree(renderer, CGAffineTransformIdentity, 1);
        }
        for (auto& w : overlays) w->drawTree(renderer, CGAffineTransformIdentity, 1);
    }
    // A snapshot stops here, leaving the frame in the framebuffer to be read.
    if (!present) return true;
    if (host) host->presentGLSurface();
    else surface->present();
    return true;
}

std::string UIWindow::description() const {
    const CGRect f = frame();
    return ns::format("<%@ = %@ | frame = (%g %g; %g %g)%s>", className(), addressString(), double(f.origin.x),
                      double(f.origin.y), double(f.size.width), double(f.size.height),
                      isKeyWindow() ? " | key" : "");
}

}  // namespace uikit
