/*
 * Implements an off-screen render target. initWithWidth makes a zeroed power-of-two RGBA texture,
 * attaches it to a new framebuffer and adds a flipped sprite that shows it. begin() redirects
 * drawing into that framebuffer with a projection and viewport sized to the texture, and end()
 * restores the display's; clear and getUIImageFromBuffer wrap their GL work in that pair. oldFBO_
 * is shared by init, begin and end to put back whatever framebuffer was bound.
 */
#include "engine/textures/CCRenderTexture.h"

#include <GLES/glext.h>

#include <cstring>
#include <new>
#include <vector>

#include "engine/base/CCDirector.h"
#include "engine/grid/CCGridBase.h"
#include "engine/sprites/CCSprite.h"
#include "engine/textures/CCTexture2D.h"
#include "platform/bundle/Home.h"
#include "platform/eagl/GLES.h"
#include "platform/foundation/Exception.h"
#include "platform/plist/AtomicFile.h"

CCRenderTexture* CCRenderTexture::renderTextureWithWidth(int width, int height) {
    auto* rt = new CCRenderTexture();
    // initWithWidth can throw after the node exists, so the node is released before rethrowing; a
    // false result gives null.
    try {
        if (!rt->initWithWidth(width, height)) {
            rt->release();
            return nullptr;
        }
    } catch (...) {
        rt->release();
        throw;
    }
    return ns::autoreleased(rt);
}

bool CCRenderTexture::initWithWidth(int width, int height) {
    if (!CCNode::init()) return false;
    const auto& gl = eagl::gl();
    oldFBO_ = ccBoundFramebuffer();

    unsigned side = 8;
    while (side < unsigned(std::max(width, 0)) || side < unsigned(std::max(height, 0))) side *= 2;
    ns::Ref<CCTexture2D> texture;
    {
        std::vector<std::uint8_t> zeros;
        try {
            // This is side² RGBA bytes of zeros, 65536 for side 128. Lack of memory fails the init
            // instead of throwing.
            zeros.assign(std::size_t(side) * side * 4, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        texture = ns::adopt(new CCTexture2D());
        if (!texture->initWithData(zeros.data(), kCCTexture2DPixelFormat_RGBA8888, side, side,
                                   CGSizeMake(float(width), float(height))))
            return false;
    }

    gl.genFramebuffersOES(1, &fbo_);
    gl.bindFramebufferOES(GL_FRAMEBUFFER_OES, fbo_);
    gl.framebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture->name(), 0);
    const GLenum status = gl.checkFramebufferStatusOES(GL_FRAMEBUFFER_OES);
    // The previous framebuffer comes back whatever happens.
    gl.bindFramebufferOES(GL_FRAMEBUFFER_OES, GLuint(oldFBO_));
    // fbo_ is already set at this point, so the destructor still deletes the framebuffer when this
    // throws.
    if (status != GL_FRAMEBUFFER_COMPLETE_OES)
        throw ns::Exception("Render Texture", "Could not attach texture to framebuffer");

    CCSprite* sprite = CCSprite::spriteWithTexture(texture.get());
    if (!sprite) return false;
    sprite_ = sprite;
    // This vertical mirror corresponds to the row flip that getUIImageFromBuffer applies on
    // readback.
    sprite_->setScaleY(-1);
    addChild(sprite_);
    return true;
}

CCRenderTexture::~CCRenderTexture() {
    if (fbo_) eagl::gl().deleteFramebuffersOES(1, &fbo_);
}

void CCRenderTexture::begin() {
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);

    glPushMatrix();
    const CGSize t = sprite_->texture()->contentSize();
    const CGSize d = CCDirector::sharedDirector()->displaySize();
    // Example: a 480 × 320 display and a 240 × 160 texture give ratios of 2 and 2, so the
    // orthographic box is ±0.5 on both axes.
    const float wr = d.width / t.width, hr = d.height / t.height;
    glOrthof(-1 / wr, 1 / wr, -1 / hr, 1 / hr, -1, 1);
    // The viewport shrinks to the texture's content size; end() widens it back to the display.
    glViewport(0, 0, GLsizei(t.width), GLsizei(t.height));

    oldFBO_ = ccBoundFramebuffer();
    eagl::gl().bindFramebufferOES(GL_FRAMEBUFFER_OES, fbo_);

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

void CCRenderTexture::end() {
    eagl::gl().bindFramebufferOES(GL_FRAMEBUFFER_OES, GLuint(oldFBO_));
    glPopMatrix();
    const CGSize d = CCDirector::sharedDirector()->displaySize();
    glViewport(0, 0, GLsizei(d.width), GLsizei(d.height));
    // end() re-enables writes to all four colour channels, whatever mask was set while drawing.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void CCRenderTexture::clear(float r, float g, float b, float a) {
    begin();
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    end();
}

std::optional<cg::Image> CCRenderTexture::getUIImageFromBuffer() {
    const CGSize size = sprite_->texture()->contentSize();
    const int w = int(size.width), h = int(size.height);
    // A zero or negative content size returns before any allocation or GL call.
    if (w <= 0 || h <= 0) return std::nullopt;
    const std::size_t row = std::size_t(w) * 4;
    cg::Image image;
    std::vector<std::uint8_t> swap;
    try {
        // Both buffers are allocated before begin(), so lack of memory returns before any GL state
        // changes.
        image.pixels.resize(row * std::size_t(h));
        swap.resize(row);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    begin();
    // Pack alignment 1 makes each row exactly w·4 bytes with no padding; it is set back to 4
    // afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    end();
    // GL rows run bottom up; the image's first row is the top of the picture.
    for (int y = 0; y < h / 2; ++y) {
        std::uint8_t* top = image.pixels.data() + std::size_t(y) * row;
        std::uint8_t* bottom = image.pixels.data() + std::size_t(h - 1 - y) * row;
        std::memcpy(swap.data(), top, row);
        std::memcpy(top, bottom, row);
        std::memcpy(bottom, swap.data(), row);
    }
    image.width = std::uint32_t(w);
    image.height = std::uint32_t(h);
    image.alphaInfo = cg::AlphaInfo::PremultipliedLast;
    image.colorModel = cg::ColorModel::RGB;
    return image;
}

bool CCRenderTexture::saveBuffer(const std::string& name, int format) {
    std::optional<cg::Image> image = getUIImageFromBuffer();
    if (!image) return false;
    const std::vector<std::uint8_t> bytes =
        format == kImageFormatPNG ? cg::encodePNG(*image) : cg::encodeJPEG(*image, 100);
    if (bytes.empty()) return false;
    try {
        ns::plist::writeFileAtomically(std::filesystem::path(ns::home::documentsPath()) / name, bytes);
        return true;
    } catch (const std::exception&) {
        // The write failed (the previous file, if any, stays whole), or the
        // home folder could not be made.
        return false;
    }
}
