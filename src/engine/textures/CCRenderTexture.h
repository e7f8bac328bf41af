// CCRenderTexture: a node that owns an off-screen framebuffer with a texture
// as its colour attachment. Drawing between begin() and end() lands in the
// texture; the node's child sprite (mirrored vertically) shows it in the
// scene. The contents can be read back as an image, top row first, and
// saved into the Documents folder as PNG or JPEG.
//
// begin() and end() do not nest: begin() remembers the framebuffer bound at
// that moment, and end() binds it again, sets the viewport to the display
// and pops the matrix begin() pushed.
#pragma once

#include <GLES/gl.h>

#include <optional>
#include <string>

#include "engine/nodes/CCNode.h"
#include "platform/coregraphics/CGImage.h"

class CCSprite;

enum tImageFormat { kImageFormatJPG = 0, kImageFormatPNG = 1 };

class CCRenderTexture : public CCNode {
public:
    CCRenderTexture() = default;

    // Autoreleased. The texture is square with a power-of-two side of at
    // least 8 that holds w x h; its content size is w x h. An incomplete
    // framebuffer throws ns::Exception("Render Texture", "Could not attach
    // texture to framebuffer") after binding the previous framebuffer again.
    static CCRenderTexture* renderTextureWithWidth(int width, int height);
    bool initWithWidth(int width, int height);

    void begin();
    void end();
    // begin(), clear colour and depth to the colour, end().
    void clear(float r, float g, float b, float a);

    // The content (w x h, the texture's content size) as premultiplied RGBA,
    // rows top first; nothing when the memory cannot be had.
    std::optional<cg::Image> getUIImageFromBuffer();
    // Writes the picture as "<Documents>/<name>", atomically: PNG for format
    // 1, JPEG (quality 1.0) for any other. False when nothing was written.
    bool saveBuffer(const std::string& name, int format);
    // JPEG, whatever the name says.
    bool saveBuffer(const std::string& name) { return saveBuffer(name, kImageFormatJPG); }

    CCSprite* sprite() const { return sprite_; }
    void setSprite(CCSprite* sprite) { sprite_ = sprite; }
    GLuint fbo() const { return fbo_; }

protected:
    ~CCRenderTexture() override;

private:
    GLuint fbo_ = 0;
    GLint oldFBO_ = 0;
    CCSprite* sprite_ = nullptr;  // not retained: the node keeps it as a child
};
