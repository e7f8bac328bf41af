// CCAtlasNode and CCLabelAtlas: cells, quads for a string, colour and blend
// rules, bad maps, and a label drawn and read back.
#include "engine/labels/CCLabelAtlas.h"
#include "engine/sprites/CCSpriteSheet.h"
#include "texture_support.h"

namespace {

float round4(float v) { return std::round(v * 10000) / 10000; }

}  // namespace

class EngineAtlasLabel : public TextureTest {
protected:
    // A 256 x 64 map (16 cells of 16 x 24 a row), with or without alpha.
    std::string map(bool alpha = true) {
        return writePNG(alpha ? "map.png" : "opaque.png",
                        solidImage(256, 64, {255, 255, 255, std::uint8_t(alpha ? 200 : 255)},
                                   alpha ? cg::AlphaInfo::Last : cg::AlphaInfo::None));
    }
};

TEST_F(EngineAtlasLabel, QuadsOfAString) {
    CCLabelAtlas* label = CCLabelAtlas::labelAtlasWithString("0A", map(), 16, 24, '0');
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->itemsPerRow(), 16);
    EXPECT_EQ(label->itemsPerColumn(), 2);
    EXPECT_EQ(label->texStepX(), 0.0625f);
    EXPECT_EQ(label->texStepY(), 0.375f);
    EXPECT_EQ(label->contentSize().width, 32);
    EXPECT_EQ(label->contentSize().height, 24);

    CCTextureAtlas* atlas = label->textureAtlas();
    ASSERT_EQ(atlas->totalQuads(), 2u);
    const ccV3F_C4B_T2F_Quad& zero = atlas->quads()[0];
    EXPECT_EQ(zero.tl.texCoords.u, 0);
    EXPECT_EQ(zero.tl.texCoords.v, 0);
    EXPECT_EQ(zero.br.texCoords.u, 0.0625f);
    EXPECT_EQ(zero.br.texCoords.v, 0.375f);

    // "A" is 17 cells after "0": row 1, column 1.
    const ccV3F_C4B_T2F_Quad& a = atlas->quads()[1];
    EXPECT_EQ(a.tl.vertices.x, 16);
    EXPECT_EQ(a.tl.vertices.y, 24);
    EXPECT_EQ(a.tl.texCoords.u, 0.0625f);
    EXPECT_EQ(a.tl.texCoords.v, 0.375f);
    EXPECT_EQ(a.bl.vertices.x, 16);
    EXPECT_EQ(a.bl.vertices.y, 0);
    EXPECT_EQ(a.bl.texCoords.v, 0.75f);
    EXPECT_EQ(a.tr.vertices.x, 32);
    EXPECT_EQ(a.tr.texCoords.u, 0.125f);
    EXPECT_EQ(a.br.vertices.x, 32);
    EXPECT_EQ(a.br.vertices.y, 0);
    EXPECT_EQ(a.br.texCoords.u, 0.125f);
    EXPECT_EQ(a.br.texCoords.v, 0.75f);
    EXPECT_EQ(a.tl.colors.r, 0);
    EXPECT_EQ(a.tl.colors.a, 0);
}

TEST_F(EngineAtlasLabel, StringsGrowTheAtlasAndShorterOnesKeepOldQuads) {
    CCLabelAtlas* label = CCLabelAtlas::labelAtlasWithString("12", map(), 16, 24, '0');
    ASSERT_NE(label, nullptr);
    label->setString("12345");
    EXPECT_EQ(label->textureAtlas()->capacity(), 5u);
    EXPECT_EQ(label->textureAtlas()->totalQuads(), 5u);
    EXPECT_EQ(label->contentSize().width, 80);
    label->setString("9");
    EXPECT_EQ(label->textureAtlas()->totalQuads(), 5u);  // kept, not drawn
    EXPECT_EQ(label->contentSize().width, 16);
    EXPECT_EQ(label->string(), "9");

    // A character below the map's first wraps around: ' ' is 240 cells on.
    label->setString(" ");
    const ccV3F_C4B_T2F_Quad& q = label->textureAtlas()->quads()[0];
    EXPECT_EQ(q.tl.texCoords.u, 0);
    EXPECT_EQ(round4(q.tl.texCoords.v), round4(15 * 0.375f));

    // The empty string: an atlas of no quads.
    CCLabelAtlas* empty = CCLabelAtlas::labelAtlasWithString("", map(), 16, 24, '0');
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->textureAtlas()->capacity(), 0u);
    empty->setString("7");
    EXPECT_EQ(empty->textureAtlas()->totalQuads(), 1u);
}

TEST_F(EngineAtlasLabel, BadMapsAndCellsNeverDivideByZero) {
    EXPECT_EQ(CCLabelAtlas::labelAtlasWithString("12", (dir_ / "missing.png").string(), 16, 24, '0'), nullptr);
    EXPECT_EQ(CCLabelAtlas::labelAtlasWithString("12", map(), 0, 24, '0'), nullptr);
    EXPECT_EQ(CCLabelAtlas::labelAtlasWithString("12", map(), 16, -1, '0'), nullptr);
    EXPECT_EQ(CCAtlasNode::atlasWithTileFile(map(), 16, 0, 4), nullptr);
    // Cells wider than the map: no cell fits, every character shows cell 0.
    CCLabelAtlas* wide = CCLabelAtlas::labelAtlasWithString("123", map(), 300, 24, '0');
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->itemsPerRow(), 0);
    EXPECT_EQ(wide->textureAtlas()->quads()[2].tl.texCoords.u, 0);
    EXPECT_EQ(wide->textureAtlas()->quads()[2].tl.texCoords.v, 0);
}

TEST_F(EngineAtlasLabel, FactoriesWhoseInitialiserThrowsLeaveNothingBehind) {
    // An empty file name fails the texture cache's assertion inside the
    // initialiser: the half-made object is released (the leak check sees it).
    const char* text = "TextureCache: fileimage MUST not be nill";
    EXPECT_CC_ASSERT(CCLabelAtlas::labelAtlasWithString("12", "", 16, 24, '0'), text);
    EXPECT_CC_ASSERT(CCAtlasNode::atlasWithTileFile("", 16, 24, 4), text);
    EXPECT_CC_ASSERT(CCTextureAtlas::textureAtlasWithFile("", 4), text);
    EXPECT_CC_ASSERT(CCSpriteSheet::spriteSheetWithFile("", 4), text);
}

TEST_F(EngineAtlasLabel, PremultipliedMapsPremultiplyTheColour) {
    CCAtlasNode* node = CCAtlasNode::atlasWithTileFile(map(true), 16, 24, 4);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->texture()->hasPremultipliedAlpha());
    EXPECT_EQ(node->blendFunc(), (ccBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
    EXPECT_TRUE(node->doesOpacityModifyRGB());
    node->setOpacity(128);
    node->setColor(ccc3(255, 100, 0));
    EXPECT_EQ(node->drawColor(), ccc3(128, 50, 0));
    EXPECT_EQ(node->color(), ccc3(255, 100, 0));
    node->setOpacity(255);
    EXPECT_EQ(node->drawColor(), ccc3(255, 100, 0));
    node->setOpacity(128);
    node->setOpacityModifyRGB(false);
    EXPECT_EQ(node->drawColor(), ccc3(255, 100, 0));

    CCAtlasNode* opaque = CCAtlasNode::atlasWithTileFile(map(false), 16, 24, 4);
    ASSERT_NE(opaque, nullptr);
    EXPECT_FALSE(opaque->texture()->hasPremultipliedAlpha());
    EXPECT_EQ(opaque->blendFunc(), (ccBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
    EXPECT_FALSE(opaque->doesOpacityModifyRGB());
    opaque->setOpacity(128);
    opaque->setColor(ccc3(255, 100, 0));
    EXPECT_EQ(opaque->drawColor(), ccc3(255, 100, 0));
    EXPECT_EQ(opaque->color(), ccc3(255, 100, 0));

    // A premultiplied texture given to the opaque node: colour rule follows.
    opaque->setTexture(node->texture());
    EXPECT_TRUE(opaque->doesOpacityModifyRGB());
    EXPECT_NS_EXCEPTION(opaque->updateAtlasValues(), "CCAtlasNode:Abstract", "updateAtlasValue not overriden");
}

// A label drawn and read back: one cell per character, only as many as the
// string has, in the node's colour.
TEST_F(EngineAtlasLabel, LabelDrawsItsCells) {
    // A 32 x 16 map: "0" red, "1" green (16 x 16 each).
    cg::Image img = solidImage(32, 16, {255, 0, 0, 255});
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 16; x < 32; ++x) {
            std::uint8_t* p = img.pixels.data() + (y * 32 + x) * 4;
            p[0] = 0, p[1] = 255;
        }
    CCLabelAtlas* label = CCLabelAtlas::labelAtlasWithString("101", writePNG("digits.png", img), 16, 16, '0');
    ASSERT_NE(label, nullptr);

    beginFrame();
    glEnableClientState(GL_COLOR_ARRAY);
    label->draw();
    Frame f(view_);
    EXPECT_EQ(rgb(f.atGL(8, 8)), "0,255,0");
    EXPECT_EQ(rgb(f.atGL(24, 8)), "255,0,0");
    EXPECT_EQ(rgb(f.atGL(40, 8)), "0,255,0");
    EXPECT_EQ(rgb(f.atGL(56, 8)), "0,0,0");

    label->setString("1");
    label->setColor(ccc3(255, 255, 0));  // yellow: green cells stay green
    beginFrame();
    glEnableClientState(GL_COLOR_ARRAY);
    label->draw();
    Frame g(view_);
    EXPECT_EQ(rgb(g.atGL(8, 8)), "0,255,0");
    EXPECT_EQ(rgb(g.atGL(24, 8)), "0,0,0");  // old quads are not drawn
    GLint src = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    EXPECT_EQ(src, GL_ONE);  // the resting blend is left set
}
