// CCTexture2D: an OpenGL ES texture name together with the size of the
// picture it holds. Made from a decoded image, from raw pixels, from a string
// rendered with a font, or from a PVRTC file; everything the engine draws
// with a picture holds one (normally obtained through CCTextureCache).
//
// Layout: content starts at texture coordinate (0, 0), the top-left pixel of
// the picture (t grows downwards). Images and text are placed in a texture
// whose sides are the next powers of two of the picture's; maxS / maxT are
// the texture coordinates the picture reaches.
//
// Threads: every initialiser and the destructor need a current OpenGL ES
// context of the view's share group (the main thread, or a texture-loading
// thread with the cache's shared context).
#pragma once

#include <GLES/gl.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Object.h"

namespace cg {
struct Image;
}

// Pixel format codes (CCTexture2D::pixelFormat, the default alpha pixel format).
enum CCTexture2DPixelFormat {
    kCCTexture2DPixelFormat_Automatic = 0,  // only as a request
    kCCTexture2DPixelFormat_RGBA8888 = 1,   // GL_RGBA / GL_UNSIGNED_BYTE, 4 bytes
    kCCTexture2DPixelFormat_RGB565 = 2,     // GL_RGB / GL_UNSIGNED_SHORT_5_6_5, 2 bytes
    kCCTexture2DPixelFormat_A8 = 3,         // GL_ALPHA / GL_UNSIGNED_BYTE, 1 byte
    kCCTexture2DPixelFormat_RGBA4444 = 4,   // GL_RGBA / GL_UNSIGNED_SHORT_4_4_4_4, 2 bytes
    kCCTexture2DPixelFormat_RGB5A1 = 5,     // GL_RGBA / GL_UNSIGNED_SHORT_5_5_5_1, 2 bytes
};

// Text alignment of the text textures (the platform's: 0 left, 1 centre, 2 right).
enum UITextAlignment { UITextAlignmentLeft = 0, UITextAlignmentCenter = 1, UITextAlignmentRight = 2 };

// Minification filter, magnification filter, wrap in s, wrap in t.
struct ccTexParams {
    GLuint minFilter;
    GLuint magFilter;
    GLuint wrapS;
    GLuint wrapT;
};

// The smallest power of two that is at least x (0 gives 0).
unsigned nextPOT(unsigned x);

// The pixel conversions of the image path, exposed for tests: one RGBA8
// pixel (already premultiplied where the texture is) into a 16-bit value.
std::uint16_t ccConvertRGB565(std::uint8_t r, std::uint8_t g, std::uint8_t b);
std::uint16_t ccConvertRGBA4444(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
std::uint16_t ccConvertRGB5A1(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// What the image path uploads: the image placed into a W x H buffer (first
// h rows, first w columns, top row first, the rest zero) in the pixel format
// chosen from the image and the default alpha pixel format; 16-bit values in
// the machine's byte order. `premultiplied`: colour multiplied by alpha.
// Throws NSInternalInconsistencyException "Invalid pixel format" for a
// default format outside 1-5 when the image takes it.
struct CCTextureImageData {
    int format = 0;
    std::vector<std::uint8_t> bytes;
    bool premultiplied = false;
};
CCTextureImageData ccTextureDataFromImage(const cg::Image& image, unsigned pixelsWide, unsigned pixelsHigh,
                                          int defaultAlphaPixelFormat);

class CCTexture2D : public ns::Object {
public:
    CCTexture2D() = default;

    // The designated initialiser: uploads `data` (tightly packed rows, may be
    // null for an uninitialised texture) as level 0. A format outside 1-5
    // throws NSInternalInconsistencyException with an empty reason.
    bool initWithData(const void* data, int pixelFormat, unsigned pixelsWide, unsigned pixelsHigh, CGSize contentSize);

    // ---- Image ----
    // False (nil) for an empty image or one whose power-of-two size exceeds
    // the configuration's maximum texture size.
    bool initWithImage(const cg::Image& image);
    // The image placed into a W x H buffer and converted to the pixel format
    // chosen from the image and the default alpha pixel format.
    bool initPremultipliedATextureWithImage(const cg::Image& image, unsigned pixelsWide, unsigned pixelsHigh);

    // ---- Text (an A8 texture: the coverage is the alpha) ----
    // Measured on one line; centred.
    bool initWithString(const std::string& string, const std::string& fontName, float fontSize);
    bool initWithString(const std::string& string, CGSize dimensions, int alignment, const std::string& fontName,
                        float fontSize);

    // ---- Drawing (the caller has set up the GL state and client arrays) ----
    void drawAtPoint(CGPoint point) const;
    void drawInRect(CGRect rect) const;

    // ---- PVRTC ----
    // Raw PVRTC data of one square level; false when PVRTC is not supported,
    // or when `data` is shorter than the level (bpp * length^2 / 8, at least 32).
    bool initWithPVRTCData(std::span<const std::uint8_t> data, int level, int bpp, bool hasAlpha, int length);
    bool initWithPVRTCFile(const std::string& path);

    // ---- GL filters ----
    void setTexParameters(const ccTexParams* params);
    void setAntiAliasTexParameters();
    void setAliasTexParameters();
    void generateMipmap();

    // ---- the class-wide default alpha pixel format (initially RGBA8888) ----
    static void setDefaultAlphaPixelFormat(int format);
    static int defaultAlphaPixelFormat();

    GLuint name() const { return name_; }
    unsigned pixelsWide() const { return width_; }
    unsigned pixelsHigh() const { return height_; }
    int pixelFormat() const { return format_; }
    CGSize contentSize() const { return size_; }
    bool hasPremultipliedAlpha() const { return hasPremultipliedAlpha_; }
    float maxS() const { return maxS_; }
    void setMaxS(float s) { maxS_ = s; }
    float maxT() const { return maxT_; }
    void setMaxT(float t) { maxT_ = t; }

    std::string description() const override;

protected:
    ~CCTexture2D() override;

private:
    GLuint name_ = 0;
    CGSize size_;
    unsigned width_ = 0, height_ = 0;
    int format_ = 0;
    float maxS_ = 0, maxT_ = 0;
    bool hasPremultipliedAlpha_ = false;
};
