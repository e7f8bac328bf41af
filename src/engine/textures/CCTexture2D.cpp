/*
 * Builds OpenGL ES textures from raw pixels, decoded images, rendered strings and PVRTC data, and
 * draws a texture as one quad. Images and text end in initWithData, which generates the GL name,
 * sets linear clamped filtering, uploads level 0 and records the pixel size, the content size and
 * maxS/maxT, the fraction of the texture the content covers. Before upload, ccTextureDataFromImage
 * lays image pixels into a power-of-two buffer in a format that follows the class-wide default
 * alpha pixel format, held in a file-level variable. Text is rasterised into an A8 buffer, with a
 * bundled TrueType font when the font manager has one and otherwise with a platform font. The
 * destructor deletes the GL name.
 */
#include "engine/textures/CCTexture2D.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/base/CCConfiguration.h"
#include "engine/textures/CCTexturePVR.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/CGText.h"
#include "platform/eagl/GLES.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "truetype/FontManager.h"
#include "truetype/TrueTypeStringDrawing.h"

namespace {

// Read by every image conversion; set from the main thread before loading starts.
int gDefaultAlphaPixelFormat = kCCTexture2DPixelFormat_RGBA8888;

// Text textures larger than this on a side are refused: no GL texture can be
// that large, and the doubling below must not overflow.
constexpr unsigned kMaxTextSide = 1u << 16;

// Zero is excluded; x & (x - 1) clears the lowest set bit, so only a single set bit leaves 0: 64 &
// 63 is 0, 96 & 95 is 64.
bool isPOT(unsigned x) { return x != 0 && (x & (x - 1)) == 0; }

// 1, or the power of two reached by doubling from 1 (0 if beyond the limit).
unsigned textSide(float dimension) {
    // A zero, negative or NaN side becomes a 1-pixel side rather than failing.
    if (!(dimension > 0)) return 1;  // also NaN
    // Anything from 65537 up is refused with 0, which the caller turns into failure; up to there
    // the doubling ends at 65536 at most.
    if (dimension >= float(kMaxTextSide) + 1) return 0;
    // The fraction is dropped before doubling: 100.5 becomes 100, and the loop stops at 128.
    unsigned d = unsigned(dimension);
    unsigned side = 1;
    while (side < d) side *= 2;
    return side;
}

}  // namespace

// Subtracting one and smearing the highest set bit into every lower bit gives all ones below it;
// adding one carries into the next power. For 100: 99 smears to 127, giving 128. For 0 the
// subtraction wraps to all ones and the addition wraps back to 0.
unsigned nextPOT(unsigned x) {
    x = x - 1;
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    return x + 1;
}

// Keeps the top 5, 6 and 5 bits of red, green and blue: (255, 128, 0) gives (31 << 11) | (32 <<
// 5), that is 0xFC00.
std::uint16_t ccConvertRGB565(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return std::uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Keeps the top 4 bits of each channel, red highest.
std::uint16_t ccConvertRGBA4444(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return std::uint16_t(((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4));
}

// Keeps the top 5 bits of each colour; alpha becomes a single bit, set only for alpha 128 and
// above.
std::uint16_t ccConvertRGB5A1(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return std::uint16_t(((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a >> 7));
}

// Zero means no GL name was ever generated or taken over, so there is nothing to delete.
CCTexture2D::~CCTexture2D() {
    if (name_ != 0) glDeleteTextures(1, &name_);
}

bool CCTexture2D::initWithData(const void* data, int pixelFormat, unsigned pixelsWide, unsigned pixelsHigh,
                               CGSize contentSize) {
    GLenum format, type;
    switch (pixelFormat) {
    case kCCTexture2DPixelFormat_RGBA8888: format = GL_RGBA, type = GL_UNSIGNED_BYTE; break;
    case kCCTexture2DPixelFormat_RGB565: format = GL_RGB, type = GL_UNSIGNED_SHORT_5_6_5; break;
    case kCCTexture2DPixelFormat_A8: format = GL_ALPHA, type = GL_UNSIGNED_BYTE; break;
    case kCCTexture2DPixelFormat_RGBA4444: format = GL_RGBA, type = GL_UNSIGNED_SHORT_4_4_4_4; break;
    case kCCTexture2DPixelFormat_RGB5A1: format = GL_RGBA, type = GL_UNSIGNED_SHORT_5_5_5_1; break;
    // Thrown before any GL name is generated, so a bad format leaves the texture as it was.
    default: throw ns::Exception("NSInternalInconsistencyException", "");
    }
    glGenTextures(1, &name_);
    glBindTexture(GL_TEXTURE_2D, name_);
    setAntiAliasTexParameters();

    // Rows are tightly packed: a row of an A8 or 16-bit texture need not be a
    // multiple of 4 bytes, so the default unpack alignment would read past it.
    GLint oldAlignment = 4;
    // The current alignment is saved so that other uploads get it back after this one; the initial
    // value covers a context that reports nothing.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), GLsizei(pixelsWide), GLsizei(pixelsHigh), 0, format, type, data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);

    size_ = contentSize;
    width_ = pixelsWide;
    height_ = pixelsHigh;
    format_ = pixelFormat;
    // The share of the texture the picture covers: a 100-pixel-wide picture in a 128-pixel texture
    // gives 0.78125, and drawing uses it as the far texture coordinate.
    maxS_ = contentSize.width / float(pixelsWide);
    maxT_ = contentSize.height / float(pixelsHigh);
    // Raw data is taken as not premultiplied; the image path sets this afterwards.
    hasPremultipliedAlpha_ = false;
    return true;
}

// ---- Image ------------------------------------------------------------------------------------

bool CCTexture2D::initWithImage(const cg::Image& image) {
    // The pixels must be exactly width * height RGBA bytes.
    if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t(image.width) * image.height * 4)
        return false;
    // A 100 x 60 image goes into a 128 x 64 texture.
    unsigned w = nextPOT(image.width), h = nextPOT(image.height);
    // A negative reported maximum is clamped to 0 so the cast cannot wrap to a huge size; then
    // every image is refused.
    unsigned maxSize = unsigned(std::max(CCConfiguration::sharedConfiguration()->maxTextureSize(), 0));
    if (w > maxSize || h > maxSize) return false;
    return initPremultipliedATextureWithImage(image, w, h);
}

CCTextureImageData ccTextureDataFromImage(const cg::Image& image, unsigned W, unsigned H, int defaultFormat) {
    const unsigned w = image.width, h = image.height;
    const bool hasAlpha = image.hasAlpha();

    // The context the picture is drawn into: alpha only, R G B X, or R G B A
    // (premultiplied when the image has alpha). Images always have a colour
    // space here (grey or RGB), so none takes the mask (A8) path by itself.
    enum class Context { AlphaOnly, RGBX, RGBA };
    CCTextureImageData out;
    Context context;
    // An opaque image with fewer than 8 bits per component always becomes RGB565, whatever the
    // default format is.
    if (!hasAlpha && image.bitsPerComponent < 8) {
        out.format = kCCTexture2DPixelFormat_RGB565;
        context = Context::RGBX;
    } else {
        out.format = defaultFormat;
        switch (defaultFormat) {
        case kCCTexture2DPixelFormat_RGB565: context = Context::RGBX; break;
        case kCCTexture2DPixelFormat_A8: context = Context::AlphaOnly; break;
        case kCCTexture2DPixelFormat_RGBA8888:
        case kCCTexture2DPixelFormat_RGBA4444:
        case kCCTexture2DPixelFormat_RGB5A1: context = hasAlpha ? Context::RGBA : Context::RGBX; break;
        default: throw ns::Exception("NSInternalInconsistencyException", "Invalid pixel format");
        }
    }
    // The flag is true for every RGBA context, including images whose colour is copied without
    // scaling below.
    out.premultiplied = context == Context::RGBA;
    // Colour is scaled by alpha only when alphaInfo is Last; other images with alpha are copied as
    // they are.
    const bool premultiply = context == Context::RGBA && image.alphaInfo == cg::AlphaInfo::Last;

    // Clear W x H, the picture in the first h rows and w columns, top row first.
    const std::size_t pixels = std::size_t(W) * H;
    std::vector<std::uint8_t>& buffer = out.bytes;
    if (context == Context::AlphaOnly) {
        // One byte per pixel, taken from the alpha channel of each source pixel; everything
        // outside w x h stays 0.
        buffer.assign(pixels, 0);
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) buffer[std::size_t(y) * W + x] = image.pixel(x, y)[3];
        return out;
    }
    buffer.assign(pixels * 4, 0);
    for (unsigned y = 0; y < h; ++y) {
        // Rows are W pixels apart, so columns w to W-1 and rows h to H-1 keep their zero fill.
        std::uint8_t* row = buffer.data() + std::size_t(y) * W * 4;
        std::memcpy(row, image.pixel(0, y), std::size_t(w) * 4);
        if (context == Context::RGBX) {
            // Alpha skipped: the picture is opaque.
            for (unsigned x = 0; x < w; ++x) row[x * 4 + 3] = 255;
        } else if (premultiply) {
            for (unsigned x = 0; x < w; ++x) {
                std::uint8_t* p = row + x * 4;
                p[0] = cg::premultiply(p[0], p[3]);
                p[1] = cg::premultiply(p[1], p[3]);
                p[2] = cg::premultiply(p[2], p[3]);
            }
        }
    }
    // RGBA8888 is uploaded as it stands, 4 bytes per pixel.
    if (out.format == kCCTexture2DPixelFormat_RGBA8888) return out;

    // 16-bit formats: the top bits of each channel, in the machine's byte
    // order, converted in place (each value lands before what it reads next).
    const std::uint8_t* p = buffer.data();
    // Pixel i is read at byte 4i and written at byte 2i, so a write never reaches a pixel not yet
    // read: pixel 1 is written at bytes 2-3 after pixels 0 and 1 have been read.
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        std::uint16_t v;
        switch (out.format) {
        case kCCTexture2DPixelFormat_RGB565: v = ccConvertRGB565(p[0], p[1], p[2]); break;
        case kCCTexture2DPixelFormat_RGBA4444: v = ccConvertRGBA4444(p[0], p[1], p[2], p[3]); break;
        default: v = ccConvertRGB5A1(p[0], p[1], p[2], p[3]); break;
        }
        std::memcpy(buffer.data() + i * 2, &v, 2);
    }
    // Drops the second half, which still holds unconverted 32-bit data.
    buffer.resize(pixels * 2);
    return out;
}

bool CCTexture2D::initPremultipliedATextureWithImage(const cg::Image& image, unsigned W, unsigned H) {
    const unsigned w = image.width, h = image.height;
    // The checks are repeated here because callers may pass W and H directly, and the picture must
    // fit inside them.
    if (w == 0 || h == 0 || w > W || h > H || image.pixels.size() != std::size_t(w) * h * 4) return false;
    CCTextureImageData data = ccTextureDataFromImage(image, W, H, gDefaultAlphaPixelFormat);
    if (!initWithData(data.bytes.data(), data.format, W, H, CGSizeMake(float(w), float(h)))) return false;
    // Set after initWithData, which resets the flag to false.
    hasPremultipliedAlpha_ = data.premultiplied;
    return true;
}

// ---- Text -------------------------------------------------------------------------------------

bool CCTexture2D::initWithString(const std::string& string, const std::string& fontName, float fontSize) {
    CGSize dim;
    if (ZFont* zfont = FontManager::sharedManager()->zFontWithName(fontName, fontSize)) {
        // Measured with the same font that initWithString will draw with, so the box matches the
        // text.
        dim = TrueTypeStringDrawing::sizeWithZFont(string, zfont);
    } else {
        std::shared_ptr<cg::Font> font = cg::Font::named(fontName, fontSize);
        if (!font) return false;
        cg::TextSize s = font->measure(string);
        dim = CGSizeMake(s.width, s.height);
    }
    // The measured size becomes the texture's content size; textSide rounds it up to powers of
    // two.
    return initWithString(string, dim, UITextAlignmentCenter, fontName, fontSize);
}

bool CCTexture2D::initWithString(const std::string& string, CGSize dimensions, int alignment,
                                 const std::string& fontName, float fontSize) {
    const unsigned W = textSide(dimensions.width), H = textSide(dimensions.height);
    // A refused side (0) fails before any GL work is done.
    if (W == 0 || H == 0) return false;

    // A TrueType font of the bundle first: drawn into a grey context turned
    // so that y grows downwards, in grey 1.0.
    if (ZFont* zfont = FontManager::sharedManager()->zFontWithName(fontName, fontSize)) {
        // One byte per pixel, rows W bytes apart, zeroed so that pixels outside the text stay
        // transparent.
        std::vector<std::uint8_t> pixels(std::size_t(W) * H, 0);
        auto context = ns::Ref<CGContext>::adopt(
            CGContext::createBitmap(pixels.data(), int(W), int(H), int(W), CGBitmapFormat::Gray8));
        if (!context) return false;
        context->setGrayFillColor(1.0f, 1.0f);
        // The flip makes row 0 the top of the text, matching the texture layout in which t grows
        // downwards.
        context->translateCTM(0, CGFloat(H));
        context->scaleCTM(1, -1);
        cg::pushContext(context);
        // Pops the pushed context on every way out of this block, including an exception from
        // drawing.
        struct Pop {
            ~Pop() { cg::popContext(); }
        } pop;
        TrueTypeStringDrawing::drawInRect(string, CGRectMake(0, 0, dimensions.width, dimensions.height), zfont,
                                          ZLineBreakModeWordWrap, alignment);
        // The content size is the requested dimensions, not W x H, so maxS and maxT cover only the
        // text box.
        return initWithData(pixels.data(), kCCTexture2DPixelFormat_A8, W, H, dimensions);
    }

    // The platform's fonts.
    cg::GrayBitmap bitmap{int(W), int(H)};
    const cg::TextRect rect{0, 0, dimensions.width, dimensions.height};
    // Any value other than centre or right draws left-aligned.
    cg::TextAlignment align = alignment == UITextAlignmentCenter  ? cg::TextAlignment::Center
                              : alignment == UITextAlignmentRight ? cg::TextAlignment::Right
                                                                  : cg::TextAlignment::Left;
    std::shared_ptr<cg::Font> font = cg::Font::named(fontName, fontSize);
    if (!font) return false;
    font->drawInRect(bitmap, rect, string, cg::LineBreakMode::WordWrap, align);
    return initWithData(bitmap.pixels.data(), kCCTexture2DPixelFormat_A8, W, H, dimensions);
}

// ---- Drawing ----------------------------------------------------------------------------------

void CCTexture2D::drawAtPoint(CGPoint point) const {
    // The strip runs bottom-left, bottom-right, top-left, top-right; the bottom edge at point.y
    // takes t = maxT because the picture's last row is at maxT.
    const GLfloat coordinates[] = {0, maxT_, maxS_, maxT_, 0, 0, maxS_, 0};
    // width_ * maxS_ is the content width in pixels, so the picture is drawn at its own size.
    const GLfloat width = GLfloat(width_) * maxS_, height = GLfloat(height_) * maxT_;
    const GLfloat vertices[] = {
        point.x, point.y, 0, width + point.x, point.y, 0, point.x, height + point.y, 0, width + point.x,
        height + point.y, 0,
    };
    glBindTexture(GL_TEXTURE_2D, name_);
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void CCTexture2D::drawInRect(CGRect rect) const {
    const GLfloat coordinates[] = {0, maxT_, maxS_, maxT_, 0, 0, maxS_, 0};
    // Two components per vertex here, against three in drawAtPoint; the texture coordinates are
    // the same.
    const GLfloat vertices[] = {
        rect.origin.x, rect.origin.y, rect.origin.x + rect.size.width, rect.origin.y,
        rect.origin.x, rect.origin.y + rect.size.height, rect.origin.x + rect.size.width,
        rect.origin.y + rect.size.height,
    };
    glBindTexture(GL_TEXTURE_2D, name_);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// ---- PVRTC ------------------------------------------------------------------------------------

bool CCTexture2D::initWithPVRTCData(std::span<const std::uint8_t> data, int level, int bpp, bool hasAlpha,
                                    int length) {
    if (!CCConfiguration::sharedConfiguration()->supportsPVRTC()) return false;
    if (length <= 0 || level < 0 || (bpp != 2 && bpp != 4)) return false;
    // Computed in 64 bits so that large lengths cannot overflow: bpp 4 and length 8 give 4 * 64 /
    // 8 = 32 bytes.
    std::uint64_t size = std::uint64_t(bpp) * std::uint64_t(length) * std::uint64_t(length) / 8;
    // Small levels are raised to 32 bytes: bpp 2 and length 4 give 4, which becomes 32.
    if (size < 32) size = 32;
    // The level must be all there: GL would read past the data otherwise.
    if (data.size() < size) return false;

    glGenTextures(1, &name_);
    glBindTexture(GL_TEXTURE_2D, name_);
    setAntiAliasTexParameters();
    // The compressed format is picked from hasAlpha and bpp, one of four.
    GLenum format = hasAlpha ? (bpp == 4 ? 0x8C02 : 0x8C03) : (bpp == 4 ? 0x8C00 : 0x8C01);
    glCompressedTexImage2D(GL_TEXTURE_2D, level, format, length, length, 0, GLsizei(size), data.data());
    size_ = CGSizeMake(float(length), float(length));
    width_ = height_ = unsigned(length);
    maxS_ = maxT_ = 1.0f;
    // Format 0 marks a PVRTC texture, which matches no uncompressed pixel-format code.
    format_ = 0;
    hasPremultipliedAlpha_ = false;
    return true;
}

bool CCTexture2D::initWithPVRTCFile(const std::string& path) {
    if (!CCConfiguration::sharedConfiguration()->supportsPVRTC()) return false;
    ns::Ref<CCPVRTexture> pvr = ns::adopt(ns::make<CCPVRTexture>(path));
    if (!pvr) return false;
    // The GL name is taken over from the PVR object, which is told to retain it before it is
    // released; from here this texture's destructor deletes it.
    pvr->setRetainName(true);
    name_ = pvr->name();
    width_ = pvr->width();
    height_ = pvr->height();
    size_ = CGSizeMake(float(width_), float(height_));
    maxS_ = maxT_ = 1.0f;
    format_ = 0;
    hasPremultipliedAlpha_ = false;
    pvr = nullptr;
    // Called last, once name_ holds the taken-over name, so the parameters apply to that texture.
    setAntiAliasTexParameters();
    return true;
}

// ---- GL filters -------------------------------------------------------------------------------

void CCTexture2D::setTexParameters(const ccTexParams* params) {
    // NPOT textures must clamp in both directions; this is only asserted, and the parameters are
    // still set either way.
    if (!isPOT(width_) || !isPOT(height_))
        NS_ASSERT(params->wrapS == GL_CLAMP_TO_EDGE && params->wrapT == GL_CLAMP_TO_EDGE,
                  "GL_CLAMP_TO_EDGE should be used in NPOT textures");
    glBindTexture(GL_TEXTURE_2D, name_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(params->minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(params->magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(params->wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(params->wrapT));
}

void CCTexture2D::setAntiAliasTexParameters() {
    // Set directly: a new texture has no size yet for the NPOT check.
    glBindTexture(GL_TEXTURE_2D, name_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void CCTexture2D::setAliasTexParameters() {
    // Nearest filtering in both directions, clamped.
    const ccTexParams params{GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
    setTexParameters(&params);
}

void CCTexture2D::generateMipmap() {
    // The sizes are only asserted; generation needs a power-of-two texture.
    NS_ASSERT(isPOT(width_) && isPOT(height_), "Mimpap texture only works in POT textures");  // sic
    glBindTexture(GL_TEXTURE_2D, name_);
    // When the mipmap generation entry point is not available, nothing is generated.
    if (auto generate = eagl::gl().generateMipmapOES) generate(GL_TEXTURE_2D);
}

// ---- default alpha pixel format ---------------------------------------------------------------

void CCTexture2D::setDefaultAlphaPixelFormat(int format) { gDefaultAlphaPixelFormat = format; }
// The default applies to every image conversion from the next one on; textures already made keep
// their format.
int CCTexture2D::defaultAlphaPixelFormat() { return gDefaultAlphaPixelFormat; }

// Dimensions are in pixels; the coordinates are maxS and maxT.
std::string CCTexture2D::description() const {
    return ns::format("<%@ = %@ | Name = %i | Dimensions = %ix%i | Coordinates = (%.2f, %.2f)>", className(),
                      addressString(), name_, width_, height_, maxS_, maxT_);
}
