// CCTexture2D: power-of-two sizes, the pixel-format conversions of the image
// path, the designated initialiser, text textures, GL filter assertions and
// what a textured quad puts on screen.
#include <cstring>

#include "platform/coregraphics/CGText.h"
#include "texture_support.h"

namespace {

// Reads the 16-bit value of one pixel from a buffer of two bytes per pixel, in the machine's byte
// order; memcpy avoids reading a misaligned uint16_t straight from the byte buffer.
std::uint16_t u16At(const std::vector<std::uint8_t>& bytes, std::size_t pixel) {
    std::uint16_t v;
    std::memcpy(&v, bytes.data() + pixel * 2, 2);
    return v;
}

}  // namespace

// Each pair is an input and its expected power of two. Zero stays zero, an exact power is kept,
// one above a power doubles (1025 gives 2048), and 0x80000000, the largest power of two in 32
// bits, maps to itself.
TEST(EngineTextureMath, NextPOTRoundsUpToPowersOfTwo) {
    const std::pair<unsigned, unsigned> cases[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {60, 64}, {100, 128}, {1024, 1024}, {1025, 2048}, {2049, 4096},
        {0x80000000u, 0x80000000u},
    };
    for (auto [in, out] : cases) EXPECT_EQ(nextPOT(in), out) << in;
}

// Each format keeps the top bits of each channel. For (0x12, 0x34, 0x56, 0x78): 565 is
// (0x12>>3)<<11 | (0x34>>2)<<5 | 0x56>>3 = 0x1000|0x1A0|0xA = 0x11AA. 4444 takes the top nibbles,
// 1, 3, 5, 7. 5A1 is 2<<11 | 6<<6 | 10<<1 | 0x78>>7 = 0x1194.
TEST(EngineTextureMath, SixteenBitConversionsKeepTheTopBits) {
    struct Case {
        std::uint8_t r, g, b, a;
        std::uint16_t rgb565, rgba4444, rgb5a1;
    };
    const Case cases[] = {
        {0x12, 0x34, 0x56, 0x78, 0x11AA, 0x1357, 0x1194},
        {255, 255, 255, 255, 0xFFFF, 0xFFFF, 0xFFFF},
        {0, 0, 0, 0, 0x0000, 0x0000, 0x0000},
        {0x87, 0x41, 0xC9, 127, 0x8219, 0x84C7, 0x8232},  // alpha 127: bit 0 clear
        {8, 4, 8, 128, 0x0821, 0x0008, 0x0803},           // alpha 128: bit 0 set
        {7, 3, 7, 15, 0x0000, 0x0000, 0x0000},            // below every channel's step
    };
    // The last case has every channel below its step: 7>>3, 3>>2 and 15>>4 are all zero, so the
    // value drops to 0.
    for (const Case& c : cases) {
        EXPECT_EQ(ccConvertRGB565(c.r, c.g, c.b), c.rgb565);
        EXPECT_EQ(ccConvertRGBA4444(c.r, c.g, c.b, c.a), c.rgba4444);
        EXPECT_EQ(ccConvertRGB5A1(c.r, c.g, c.b, c.a), c.rgb5a1);
    }
}

// Every default format, for an image with straight alpha, an opaque 8-bit
// image and an opaque image of fewer bits: the format chosen, whether the
// colour is premultiplied, and the exact first pixel.
TEST(EngineTextureMath, ImageConversionTableForEveryFormat) {
    // defaultFormat and format are the plain numbers 1 to 5. The byte counts the cases expect show
    // 1 with four bytes a pixel, 3 with one, and 2, 4 and 5 with two.
    struct Case {
        int defaultFormat;
        cg::AlphaInfo alpha;
        int bits;
        int format;
        bool premultiplied;
        std::vector<std::uint8_t> bytes8;  // for 8-bit formats
        std::uint16_t value16;             // for 16-bit formats
    };
    using A = cg::AlphaInfo;
    // The pixel is (200, 100, 50) with alpha 51 (or 255 when opaque);
    // premultiplied by 51 it is (40, 20, 10).
    const Case cases[] = {
        {1, A::Last, 8, 1, true, {40, 20, 10, 51}, 0},
        {2, A::Last, 8, 2, false, {}, 0xCB26},
        {3, A::Last, 8, 3, false, {51}, 0},
        {4, A::Last, 8, 4, true, {}, 0x2103},
        {5, A::Last, 8, 5, true, {}, 0x2882},
        {1, A::None, 8, 1, false, {200, 100, 50, 255}, 0},
        {2, A::None, 8, 2, false, {}, 0xCB26},
        {3, A::None, 8, 3, false, {255}, 0},
        {4, A::None, 8, 4, false, {}, 0xC63F},
        {5, A::None, 8, 5, false, {}, 0xCB0D},
        {1, A::None, 5, 2, false, {}, 0xCB26},  // opaque and fewer than 8 bits: RGB565 whatever the default
        {4, A::None, 4, 2, false, {}, 0xCB26},
        {1, A::Last, 4, 1, true, {40, 20, 10, 51}, 0},  // with alpha the bits do not matter
        {1, A::PremultipliedLast, 8, 1, true, {200, 100, 50, 51}, 0},  // already premultiplied: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "default " << c.defaultFormat << " alpha " << int(c.alpha) << " bits "
                                        << c.bits);
        // A::None gets alpha 255 so the opaque cases carry no alpha to premultiply.
        cg::Image img = solidImage(1, 1, {200, 100, 50, std::uint8_t(c.alpha == A::None ? 255 : 51)}, c.alpha);
        // Only the bit depth changes; the pixel bytes stay 8-bit. With A::None below 8 bits the
        // result is 0xCB26 ((200>>3)<<11 | (100>>2)<<5 | 50>>3) whatever the default, while with
        // alpha the depth is ignored.
        img.bitsPerComponent = c.bits;
        // The buffer is two pixels wide for a one-pixel picture, so the second pixel is padding
        // and must come out zero.
        CCTextureImageData d = ccTextureDataFromImage(img, 2, 1, c.defaultFormat);
        EXPECT_EQ(d.format, c.format);
        EXPECT_EQ(d.premultiplied, c.premultiplied);
        if (c.bytes8.empty()) {
            ASSERT_EQ(d.bytes.size(), 4u);  // 2 pixels of 2 bytes
            EXPECT_EQ(u16At(d.bytes, 0), c.value16);
            EXPECT_EQ(u16At(d.bytes, 1), 0);  // outside the picture: cleared
        } else {
            // Two pixels of the case's width, such as 8 bytes for the four-byte format and 2 for
            // the one-byte one.
            ASSERT_EQ(d.bytes.size(), 2 * c.bytes8.size());
            EXPECT_EQ(std::vector<std::uint8_t>(d.bytes.begin(), d.bytes.begin() + std::ptrdiff_t(c.bytes8.size())),
                      c.bytes8);
            // The last byte lies in the padding pixel.
            EXPECT_EQ(d.bytes.back(), 0);
        }
    }
}

// Each channel is scaled by alpha/255 and rounded to nearest. 128·128/255 = 64.25 gives 64, but
// 1·128/255 = 0.502 gives 1 where truncation would give 0. Alpha 0 clears the colour, alpha 255
// keeps it, and at alpha 1, 200/255 and 255/255 round to 1 while 100/255 rounds to 0.
TEST(EngineTextureMath, PremultipliedValuesAreRoundedToNearest) {
    cg::Image img = solidImage(4, 1, {0, 0, 0, 0});
    const std::uint8_t px[4][4] = {{255, 128, 1, 128}, {255, 255, 255, 0}, {254, 3, 127, 255}, {100, 200, 255, 1}};
    std::memcpy(img.pixels.data(), px, sizeof px);
    CCTextureImageData d = ccTextureDataFromImage(img, 4, 1, kCCTexture2DPixelFormat_RGBA8888);
    const std::vector<std::uint8_t> expected = {128, 64, 1, 128, 0, 0, 0, 0, 254, 3, 127, 255, 0, 1, 1, 1};
    EXPECT_EQ(d.bytes, expected);
}

// The red channel numbers each pixel as 10·y + x + 1, e.g. (2, 1) is 13, so any shift or flip of
// rows or columns shows as a wrong value.
TEST(EngineTextureMath, PictureTakesTheFirstRowsAndColumns) {
    cg::Image img = solidImage(3, 2, {0, 0, 0, 255}, cg::AlphaInfo::None);
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 3; ++x) img.pixels[(y * 3 + x) * 4] = std::uint8_t(10 * y + x + 1);
    CCTextureImageData d = ccTextureDataFromImage(img, 4, 4, kCCTexture2DPixelFormat_RGBA8888);
    // A 4 x 4 buffer of four bytes a pixel: 64 bytes.
    ASSERT_EQ(d.bytes.size(), 64u);
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 4; ++x) {
            const std::uint8_t* p = d.bytes.data() + (y * 4 + x) * 4;
            bool inside = x < 3 && y < 2;
            EXPECT_EQ(p[0], inside ? 10 * y + x + 1 : 0) << x << "," << y;
            EXPECT_EQ(p[3], inside ? 255 : 0) << x << "," << y;
        }
}

// Only 1 to 5 are accepted, so 0, 6 and the negative -1 each throw.
TEST(EngineTextureMath, InvalidDefaultFormatIsAnInconsistency) {
    cg::Image img = solidImage(1, 1, {1, 2, 3, 4});
    for (int format : {0, 6, -1})
        EXPECT_NS_EXCEPTION(ccTextureDataFromImage(img, 1, 1, format), "NSInternalInconsistencyException",
                            "Invalid pixel format");
}

using EngineTexture = TextureTest;

// A 100 x 60 picture gets a 128 x 64 texture. The used part is 100/128 = 0.78125 by 60/64 =
// 0.9375, both exact binary fractions, so exact float equality holds.
TEST_F(EngineTexture, ImageSizesRoundUpToPowersOfTwo) {
    CCTexture2D* t = newTexture();
    ASSERT_TRUE(t->initWithImage(solidImage(100, 60, {1, 2, 3, 255})));
    EXPECT_EQ(t->pixelsWide(), 128u);
    EXPECT_EQ(t->pixelsHigh(), 64u);
    EXPECT_EQ(t->contentSize().width, 100);
    EXPECT_EQ(t->contentSize().height, 60);
    EXPECT_EQ(t->maxS(), 0.78125f);
    EXPECT_EQ(t->maxT(), 0.9375f);
    EXPECT_NE(t->name(), 0u);
    EXPECT_EQ(t->pixelFormat(), kCCTexture2DPixelFormat_RGBA8888);
    // An 8-bit image with alpha is premultiplied even when its alpha is 255.
    EXPECT_TRUE(t->hasPremultipliedAlpha());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    CCTexture2D* square = newTexture();
    // A side that is already a power of two gets no padding, so the coordinates reach 1.
    ASSERT_TRUE(square->initWithImage(solidImage(128, 128, {1, 2, 3, 4}, cg::AlphaInfo::None)));
    EXPECT_EQ(square->pixelsWide(), 128u);
    EXPECT_EQ(square->maxS(), 1.0f);
    EXPECT_EQ(square->maxT(), 1.0f);
    EXPECT_FALSE(square->hasPremultipliedAlpha());
}

// One pixel over the maximum width is refused before any GL name is made, so name() stays 0. The
// same object is then tried with an empty image, and exactly the maximum still fits.
TEST_F(EngineTexture, ImagesBeyondTheMaximumSizeOrEmptyGiveNil) {
    const unsigned max = unsigned(CCConfiguration::sharedConfiguration()->maxTextureSize());
    auto* t = new CCTexture2D();
    EXPECT_FALSE(t->initWithImage(solidImage(max + 1, 1, {0, 0, 0, 255})));
    EXPECT_EQ(t->name(), 0u);
    EXPECT_FALSE(t->initWithImage(cg::Image{}));
    t->release();
    auto* fits = new CCTexture2D();
    EXPECT_TRUE(fits->initWithImage(solidImage(max, 1, {0, 0, 0, 255})));
    fits->release();
}

// Format numbers 0 and 6 are outside the accepted range and throw before any GL work.
TEST_F(EngineTexture, DesignatedInitialiserRefusesUnknownFormats) {
    for (int format : {0, 6}) {
        auto* t = new CCTexture2D();
        EXPECT_NS_EXCEPTION(t->initWithData(nullptr, format, 4, 4, CGSizeMake(4, 4)), "NSInternalInconsistencyException",
                            "");
        t->release();
    }
    CCTexture2D* t = newTexture();
    // Raw data gives no premultiplication. An 8 x 4 texture with 5 x 3 content gives 5/8 = 0.625
    // and 3/4 = 0.75.
    ASSERT_TRUE(t->initWithData(nullptr, kCCTexture2DPixelFormat_RGB5A1, 8, 4, CGSizeMake(5, 3)));
    EXPECT_EQ(t->maxS(), 5.0f / 8);
    EXPECT_EQ(t->maxT(), 0.75f);
    EXPECT_FALSE(t->hasPremultipliedAlpha());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The coordinates print with two decimals: 0.78125 as 0.78 and 0.9375 as 0.94.
TEST_F(EngineTexture, DescriptionNamesSizeAndCoordinates) {
    CCTexture2D* t = newTexture();
    ASSERT_TRUE(t->initWithImage(solidImage(100, 60, {1, 2, 3, 255})));
    EXPECT_EQ(t->description(), "<CCTexture2D = " + t->addressString() + " | Name = " + std::to_string(t->name()) +
                                    " | Dimensions = 128x64 | Coordinates = (0.78, 0.94)>");
}

// 6 is not a power of two, so wrapping with GL_REPEAT and mipmaps both assert. Alias parameters
// clamp to the edge and are accepted.
TEST_F(EngineTexture, FilterAssertionsOnNonPowerOfTwoTextures) {
    CCTexture2D* npot = newTexture();
    ASSERT_TRUE(npot->initWithData(nullptr, kCCTexture2DPixelFormat_RGBA8888, 6, 4, CGSizeMake(6, 4)));
    const ccTexParams repeat{GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_CLAMP_TO_EDGE};
    EXPECT_CC_ASSERT(npot->setTexParameters(&repeat), "GL_CLAMP_TO_EDGE should be used in NPOT textures");
    EXPECT_CC_ASSERT(npot->generateMipmap(), "Mimpap texture only works in POT textures");
    npot->setAliasTexParameters();  // clamped: fine

    CCTexture2D* pot = newTexture();
    // 8 x 4 is power-of-two even though the content is 6 x 4, so repeat and mipmaps are allowed,
    // and the wrap mode reads back as set.
    ASSERT_TRUE(pot->initWithData(nullptr, kCCTexture2DPixelFormat_RGBA8888, 8, 4, CGSizeMake(6, 4)));
    pot->setTexParameters(&repeat);
    pot->generateMipmap();
    GLint wrap = 0;
    glBindTexture(GL_TEXTURE_2D, pot->name());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_REPEAT);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// An image with alpha takes the class-wide default format. Here that is 4444, premultiplied, and
// Automatic is rejected as an invalid format when an image is converted.
TEST_F(EngineTexture, DefaultAlphaPixelFormatDecidesTheImageFormat) {
    EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), kCCTexture2DPixelFormat_RGBA8888);
    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_RGBA4444);
    CCTexture2D* t = newTexture();
    ASSERT_TRUE(t->initWithImage(solidImage(2, 2, {255, 0, 0, 128})));
    EXPECT_EQ(t->pixelFormat(), kCCTexture2DPixelFormat_RGBA4444);
    EXPECT_TRUE(t->hasPremultipliedAlpha());

    CCTexture2D::setDefaultAlphaPixelFormat(kCCTexture2DPixelFormat_Automatic);
    auto* bad = new CCTexture2D();
    EXPECT_NS_EXCEPTION(bad->initWithImage(solidImage(2, 2, {255, 0, 0, 128})), "NSInternalInconsistencyException",
                        "Invalid pixel format");
    bad->release();
}

// A requested width of 100.7 still needs 128 pixels; a height of 1 is already a power of two.
// contentSize keeps the fractional width as given, and text is stored as alpha only (A8).
TEST_F(EngineTexture, TextTexturesRoundTheirDimensions) {
    CCTexture2D* t = newTexture();
    ASSERT_TRUE(t->initWithString("Hi", CGSizeMake(100.7f, 1), UITextAlignmentLeft, "Helvetica", 12));
    EXPECT_EQ(t->pixelsWide(), 128u);
    EXPECT_EQ(t->pixelsHigh(), 1u);
    EXPECT_EQ(t->pixelFormat(), kCCTexture2DPixelFormat_A8);
    EXPECT_EQ(t->contentSize().width, 100.7f);

    // Measured text: the content size is the platform font's measure.
    CCTexture2D* m = newTexture();
    // Without a size, the content size is the font's measure and each side is the next power of
    // two of its whole part.
    ASSERT_TRUE(m->initWithString("Velmora 42", "Helvetica", 20));
    cg::TextSize s = cg::Font::named("Helvetica", 20)->measure("Velmora 42");
    EXPECT_EQ(m->contentSize().width, s.width);
    EXPECT_EQ(m->contentSize().height, s.height);
    EXPECT_EQ(m->pixelsWide(), nextPOT(unsigned(s.width)));
    EXPECT_EQ(m->pixelsHigh(), nextPOT(unsigned(s.height)));
    EXPECT_FALSE(m->hasPremultipliedAlpha());

    // Absurd dimensions are refused instead of looping or allocating gigabytes.
    auto* huge = new CCTexture2D();
    // A side of 1e12 is refused outright rather than rounded up to a power of two.
    EXPECT_FALSE(huge->initWithString("x", CGSizeMake(1e12f, 10), 0, "Helvetica", 12));
    huge->release();
    // Zero, negative or NaN dimensions give a 1-pixel side.
    CCTexture2D* tiny = newTexture();
    // Both a negative width and a NaN height become one pixel.
    ASSERT_TRUE(tiny->initWithString("", CGSizeMake(-3, std::nanf("")), 0, "Helvetica", 12));
    EXPECT_EQ(tiny->pixelsWide(), 1u);
    EXPECT_EQ(tiny->pixelsHigh(), 1u);
}

// ---- on screen ------------------------------------------------------------------------------

// A 4 x 4 picture of four coloured 2 x 2 quadrants drawn pixel for pixel:
// the top row of the picture is on top, and premultiplied colour blended
// with (GL_ONE, GL_ONE_MINUS_SRC_ALPHA) over black gives the stored values.
TEST_F(EngineTexture, TexturedQuadShowsThePictureUpright) {
    cg::Image img = solidImage(4, 4, {0, 0, 0, 0});
    auto set = [&](unsigned x, unsigned y, std::array<std::uint8_t, 4> c) {
        std::memcpy(img.pixels.data() + (y * 4 + x) * 4, c.data(), 4);
    };
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 4; ++x) {
            // The top two rows hold red and green, the bottom two blue and (200, 100, 50) at alpha
            // 51. That last one premultiplies to (40, 20, 10), which blending over black with
            // (ONE, ONE_MINUS_SRC_ALPHA) leaves unchanged.
            if (y < 2) set(x, y, x < 2 ? std::array<std::uint8_t, 4>{255, 0, 0, 255} : std::array<std::uint8_t, 4>{0, 255, 0, 255});
            else set(x, y, x < 2 ? std::array<std::uint8_t, 4>{0, 0, 255, 255} : std::array<std::uint8_t, 4>{200, 100, 50, 51});
        }
    CCTexture2D* t = newTexture();
    ASSERT_TRUE(t->initWithImage(img));
    // Alias parameters keep each screen pixel to exactly one texel, so the quadrant edges are
    // sharp.
    t->setAliasTexParameters();

    beginFrame();
    t->drawInRect(CGRectMake(10, 20, 4, 4));
    // The content size is 4 x 4, so drawing at a point should cover the same pixels as drawInRect
    // with a 4 x 4 rectangle.
    t->drawAtPoint(CGPointMake(30, 20));
    Frame f(view_);
    for (float x0 : {10.0f, 30.0f}) {
        SCOPED_TRACE(x0);
        // GL's y grows upward, so y = 23 is the quad's top row (20 to 23) and y = 20 its bottom.
        EXPECT_EQ(rgb(f.atGL(x0 + 0, 23)), "255,0,0");    // top left
        EXPECT_EQ(rgb(f.atGL(x0 + 3, 23)), "0,255,0");    // top right
        EXPECT_EQ(rgb(f.atGL(x0 + 0, 20)), "0,0,255");    // bottom left
        EXPECT_EQ(rgb(f.atGL(x0 + 3, 20)), "40,20,10");   // bottom right: premultiplied
        EXPECT_EQ(rgb(f.atGL(x0 + 4, 20)), "0,0,0");      // outside
    }
}

// Rows of 2 bytes (an A8 texture 2 pixels wide) are read tightly packed:
// the default unpack alignment of 4 would take the second row from beyond
// the data.
TEST_F(EngineTexture, NarrowRowsUploadTightlyPacked) {
    const std::uint8_t alpha[] = {10, 60, 120, 250};
    CCTexture2D* t = newTexture();
    // Two rows of two bytes. With the default unpack alignment of 4, the second row would start at
    // byte 4, past the data.
    ASSERT_TRUE(t->initWithData(alpha, kCCTexture2DPixelFormat_A8, 2, 2, CGSizeMake(2, 2)));
    t->setAliasTexParameters();
    beginFrame();
    // With (SRC_ALPHA, ZERO) the red channel on screen equals the texel's alpha. The usual blend
    // is restored before the frame is read.
    glBlendFunc(GL_SRC_ALPHA, GL_ZERO);  // white times the texture's alpha
    t->drawInRect(CGRectMake(0, 0, 2, 2));
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    Frame f(view_);
    // Top row of the texture is on top.
    EXPECT_NEAR(f.atGL(0, 1)[0], 10, 1);
    EXPECT_NEAR(f.atGL(1, 1)[0], 60, 1);
    EXPECT_NEAR(f.atGL(0, 0)[0], 120, 1);
    EXPECT_NEAR(f.atGL(1, 0)[0], 250, 1);
}

TEST_F(EngineTexture, TextTextureCoversWhereTheTextIs) {
    CCTexture2D* t = newTexture();
    ASSERT_TRUE(t->initWithString("MMMM", CGSizeMake(64, 32), UITextAlignmentLeft, "Helvetica", 24));
    beginFrame();
    // The text texture is not premultiplied, so straight-alpha blending is used while drawing it.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    t->drawAtPoint(CGPointMake(0, 0));
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    Frame f(view_);
    int lit = 0;
    // Counts pixels whose red is above 128 over the 64 x 32 area; more than 40 such pixels show
    // the glyphs were drawn.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) lit += f.atGL(float(x), float(y))[0] > 128;
    EXPECT_GT(lit, 40);
    // Nothing beyond the texture.
    EXPECT_EQ(rgb(f.atGL(100, 10)), "0,0,0");
}
