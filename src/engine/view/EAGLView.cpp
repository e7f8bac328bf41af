#include "engine/view/EAGLView.h"

#include <cmath>

#include "engine/base/CCConfiguration.h"
#include "engine/base/CCDirector.h"
#include "platform/eagl/GLES.h"
#include "platform/foundation/Format.h"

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
    frame_ = frame;
    bounds_ = CGRectMake(0, 0, frame.size.width, frame.size.height);
    pixelFormat_ = pixelFormat;
    depthFormat_ = depthFormat;
    size_ = frame.size;
    return setupSurface(drawable);
}

EAGLView::~EAGLView() = default;

bool EAGLView::setupSurface(const EAGLDrawable& drawable) {
    EAGLDrawable layer = drawable;
    layer.color = pixelFormat_ == kEAGLColorFormatRGBA8 ? eagl::ColorFormat::RGBA8 : eagl::ColorFormat::RGB565;
    // The layer's storage: its bounds at the layer's own scale (1 until laid out).
    layer.width = std::max(1, int(std::lround(bounds_.size.width)));
    layer.height = std::max(1, int(std::lround(bounds_.size.height)));
    ES1Renderer* renderer = ns::make<ES1Renderer>(depthFormat_, layer);
    if (!renderer) return false;
    renderer_ = ns::Ref<ES1Renderer>::adopt(renderer);
    size_ = renderer_->backingSize();
    // Made here, with the new context current.
    discardFramebufferSupported_ = CCConfiguration::sharedConfiguration()->supportsDiscardFramebuffer();
    return true;
}

void EAGLView::setFrame(CGRect frame) {
    const bool resized = !CGSizeEqualToSize(frame.size, frame_.size);
    frame_ = frame;
    if (resized) {
        bounds_.size = frame.size;
        needsLayout_ = true;
    }
}

void EAGLView::setBounds(CGRect bounds) {
    if (!CGSizeEqualToSize(bounds.size, bounds_.size)) needsLayout_ = true;
    bounds_ = bounds;
}

void EAGLView::setContentScaleFactor(float scale) {
    if (!(scale > 0) || scale == contentScaleFactor_) return;
    contentScaleFactor_ = scale;
    needsLayout_ = true;
}

void EAGLView::layoutSubviews() {
    needsLayout_ = false;
    ns::Ref<EAGLView> self(this);
    renderer_->resizeFromLayer(int(std::lround(bounds_.size.width * contentScaleFactor_)),
                               int(std::lround(bounds_.size.height * contentScaleFactor_)));
    size_ = renderer_->backingSize();
    CCDirector* director = CCDirector::sharedDirector();
    if (director->openGLView() == this) {
        director->recalculateProjectionAndEAGLViewSize();
        director->drawScene();
    }
}

void EAGLView::layoutIfNeeded() {
    if (needsLayout_) layoutSubviews();
}

void EAGLView::swapBuffers() {
    eagl::GLSurface* surface = context();
    if (!surface) return;
    if (discardFramebufferSupported_ && depthFormat_ != 0 && eagl::gl().discardFramebufferEXT) {
        const GLenum attachments[] = {GL_DEPTH_ATTACHMENT_OES};
        eagl::gl().discardFramebufferEXT(GL_FRAMEBUFFER_OES, 1, attachments);
        ++discards_;
    }
    surface->present();
}

CGPoint EAGLView::convertPointFromViewToSurface(CGPoint p) const {
    return CGPointMake((p.x - bounds_.origin.x) / bounds_.size.width * size_.width,
                       (p.y - bounds_.origin.y) / bounds_.size.height * size_.height);
}

CGRect EAGLView::convertRectFromViewToSurface(CGRect r) const {
    CGPoint origin = convertPointFromViewToSurface(r.origin);
    return CGRectMake(origin.x, origin.y, r.size.width / bounds_.size.width * size_.width,
                      r.size.height / bounds_.size.height * size_.height);
}

void EAGLView::touchesBegan(const TouchSet& touches, UIEvent* event) {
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
