/*
 * Builds the engine's GL view and keeps its pixel size in step with its renderer. The factories
 * call init, which records the formats and the frame size and then has setupSurface make an
 * ES1Renderer over a drawable sized to the current bounds. Init then asks for a layout, and
 * layoutSubviews resizes the backing store to bounds times content scale. When this view is the
 * director's, layoutSubviews also has the director recompute its sizes and draw. size_ is
 * refreshed from the renderer after every surface change and feeds the point conversions and
 * description.
 */
#include "engine/view/EAGLView.h"

#include <cmath>

#include "engine/base/CCConfiguration.h"
#include "engine/base/CCDirector.h"
#include "platform/eagl/GLES.h"
#include "platform/foundation/Format.h"
#include "platform/uikit/UIWindow.h"

EAGLView* EAGLView::viewWithFrame(CGRect frame) { return ns::create<EAGLView>(frame); }

EAGLView* EAGLView::viewWithFrame(CGRect frame, const std::string& pixelFormat) {
    return ns::create<EAGLView>(frame, pixelFormat);
}

EAGLView* EAGLView::viewWithFrame(CGRect frame, const std::string& pixelFormat, GLenum depthFormat,
                                  bool preserveBackbuffer, const EAGLDrawable& drawable) {
    return ns::create<EAGLView>(frame, pixelFormat, depthFormat, preserveBackbuffer, drawable);
}

bool EAGLView::init(CGRect frame, const std::string& pixelFormat, GLenum depthFormat, bool,
                    const EAGLDrawable& drawable) {
    // UIView's init must come first, because setupSurface sizes the drawable from the bounds it
    // sets.
    if (!UIView::init(frame)) return false;
    pixelFormat_ = pixelFormat;
    depthFormat_ = depthFormat;
    // Holds the frame in points only until setupSurface replaces it with the renderer's real
    // backing size.
    size_ = frame.size;
    if (!setupSurface(drawable)) return false;
    // The surface is made at scale 1, so this layout request is what applies the content scale on
    // the first layoutSubviews.
    setNeedsLayout();
    return true;
}

EAGLView::~EAGLView() = default;

bool EAGLView::setupSurface(const EAGLDrawable& drawable) {
    EAGLDrawable layer = drawable;
    // The application loop shows surfaces in a desktop window.
    if (!layer.windowed && eagl::defaultPresentation().windowed) {
        layer.windowed = true;
        layer.window = eagl::defaultPresentation().window;
    }
    // Any pixelFormat other than RGBA8, including an unknown string, gives RGB565.
    layer.color = pixelFormat_ == kEAGLColorFormatRGBA8 ? eagl::ColorFormat::RGBA8 : eagl::ColorFormat::RGB565;
    // The layer's storage: its bounds at the layer's own scale (1 until laid out).
    layer.width = std::max(1, int(std::lround(bounds().size.width)));
    layer.height = std::max(1, int(std::lround(bounds().size.height)));
    ES1Renderer* renderer = ns::make<ES1Renderer>(depthFormat_, layer);
    // Setup ends with false and renderer_ stays unset.
    if (!renderer) return false;
    renderer_ = ns::Ref<ES1Renderer>::adopt(renderer);
    size_ = renderer_->backingSize();
    // Made here, with the new context current.
    discardFramebufferSupported_ = CCConfiguration::sharedConfiguration()->supportsDiscardFramebuffer();
    return true;
}

void EAGLView::setContentScaleFactor(float scale) {
    // Written as !(scale > 0) so zero, negatives and NaN are all ignored; an unchanged scale skips
    // a needless relayout.
    if (!(scale > 0) || scale == contentScaleFactor()) return;
    UIView::setContentScaleFactor(scale);
    setNeedsLayout();
}

void EAGLView::layoutSubviews() {
    layoutDone();
    // Keeps this view referenced until the method returns, across the director calls below.
    ns::Ref<EAGLView> self(this);
    const CGSize b = bounds().size;
    // For example, bounds of 768 x 1024 at scale 2 ask for 1536 x 2048 pixels.
    renderer_->resizeFromLayer(int(std::lround(b.width * contentScaleFactor())),
                               int(std::lround(b.height * contentScaleFactor())));
    // Takes the size the renderer reports, which can differ from the size requested.
    size_ = renderer_->backingSize();
    CCDirector* director = CCDirector::sharedDirector();
    // Only the director's own view drives it; any other EAGLView just resizes its store.
    if (director->openGLView() == this) {
        director->recalculateProjectionAndEAGLViewSize();
        uikit::UIWindow* w = window();
        // While the window is composing, the frame is drawn by the window through drawGLContent
        // rather than here.
        if (!w || !w->isComposing()) director->drawScene();
    }
}

void EAGLView::drawGLContent() {
    CCDirector* director = CCDirector::sharedDirector();
    if (director->openGLView() == this) director->drawSceneContent();
}

void EAGLView::swapBuffers() {
    eagl::GLSurface* surface = context();
    if (!surface) return;
    // The depth attachment is discarded only when the configuration reported support at setup, a
    // depth buffer was asked for, and the extension function is loaded.
    if (discardFramebufferSupported_ && depthFormat_ != 0 && eagl::gl().discardFramebufferEXT) {
        const GLenum attachments[] = {GL_DEPTH_ATTACHMENT_OES};
        eagl::gl().discardFramebufferEXT(GL_FRAMEBUFFER_OES, 1, attachments);
        ++discards_;
    }
    surface->present();
}

CGPoint EAGLView::convertPointFromViewToSurface(CGPoint p) const {
    const CGRect b = bounds();
    // Linear map: with bounds 768 wide and a surface 1536 wide, point x 100 becomes pixel x 200.
    return CGPointMake((p.x - b.origin.x) / b.size.width * size_.width,
                       (p.y - b.origin.y) / b.size.height * size_.height);
}

CGRect EAGLView::convertRectFromViewToSurface(CGRect r) const {
    const CGRect b = bounds();
    CGPoint origin = convertPointFromViewToSurface(r.origin);
    // The origin goes through the point map; the size is only scaled, with no offset.
    return CGRectMake(origin.x, origin.y, r.size.width / b.size.width * size_.width,
                      r.size.height / b.size.height * size_.height);
}

void EAGLView::touchesBegan(const TouchSet& touches, UIEvent* event) {
    // Keeps the view alive while the delegate handles the touches.
    ns::Ref<EAGLView> self(this);
    if (touchDelegate_) touchDelegate_->touchesBegan(touches, event);
}

void EAGLView::touchesMoved(const TouchSet& touches, UIEvent* event) {
    ns::Ref<EAGLView> self(this);
    if (touchDelegate_) touchDelegate_->touchesMoved(touches, event);
}

void EAGLView::touchesEnded(const TouchSet& touches, UIEvent* event) {
    ns::Ref<EAGLView> self(this);
    if (touchDelegate_) touchDelegate_->touchesEnded(touches, event);
}

void EAGLView::touchesCancelled(const TouchSet& touches, UIEvent* event) {
    ns::Ref<EAGLView> self(this);
    if (touchDelegate_) touchDelegate_->touchesCancelled(touches, event);
}

std::string EAGLView::description() const {
    return ns::format("<%@ = %@ | size = %ix%i | pixelFormat = %s>", className(), addressString(),
                      int(size_.width), int(size_.height), pixelFormat_.c_str());
}
