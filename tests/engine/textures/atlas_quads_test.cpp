// CCTextureAtlas: indices, quad insert / move / remove / resize, and an
// atlas draw read back from the surface.
#include "engine/textures/CCTextureAtlas.h"
#include "texture_support.h"

namespace {

// A quad marked by its top-left x, so that orders can be read back.
ccV3F_C4B_T2F_Quad marked(float x) {
    ccV3F_C4B_T2F_Quad q{};
    q.tl.vertices.x = x;
    return q;
}

std::string order(const CCTextureAtlas* atlas) {
    std::string s;
    for (unsigned i = 0; i < atlas->totalQuads(); ++i) s += char(atlas->quads()[i].tl.vertices.x);
    return s;
}

}  // namespace

class EngineAtlas : public TextureTest {
protected:
    CCTextureAtlas* atlas(unsigned capacity, const std::string& fill = "") {
        CCTexture2D* t = newTexture();
        EXPECT_TRUE(t->initWithData(nullptr, kCCTexture2DPixelFormat_RGBA8888, 8, 8, CGSizeMake(8, 8)));
        CCTextureAtlas* a = CCTextureAtlas::textureAtlasWithTexture(t, capacity);
        EXPECT_NE(a, nullptr);
        for (std::size_t i = 0; i < fill.size(); ++i) {
            ccV3F_C4B_T2F_Quad q = marked(fill[i]);
            a->updateQuad(&q, unsigned(i));
        }
        return a;
    }
};

TEST_F(EngineAtlas, FreshAtlasHasSixIndicesPerQuad) {
    CCTextureAtlas* a = atlas(29);
    EXPECT_EQ(a->capacity(), 29u);
    EXPECT_EQ(a->totalQuads(), 0u);
    const GLushort* idx = a->indices();
    EXPECT_EQ(std::vector<GLushort>(idx, idx + 6), (std::vector<GLushort>{0, 1, 2, 3, 2, 1}));
    EXPECT_EQ(std::vector<GLushort>(idx + 28 * 6, idx + 29 * 6), (std::vector<GLushort>{112, 113, 114, 115, 114, 113}));
    EXPECT_NE(a->buffersVBO()[0], 0u);
    EXPECT_NE(a->buffersVBO()[1], 0u);
    EXPECT_EQ(a->description(), "<CCTextureAtlas = " + a->addressString() + " | totalQuads =  0>");
    // 16-bit indices: no more than 16384 quads; no texture, no atlas.
    EXPECT_EQ(CCTextureAtlas::textureAtlasWithTexture(a->texture(), 16385), nullptr);
    EXPECT_NE(CCTextureAtlas::textureAtlasWithTexture(a->texture(), 16384), nullptr);
    EXPECT_EQ(CCTextureAtlas::textureAtlasWithTexture(nullptr, 4), nullptr);
    EXPECT_EQ(CCTextureAtlas::textureAtlasWithFile((dir_ / "missing.png").string(), 4), nullptr);
}

TEST_F(EngineAtlas, UpdateBeyondTheEndExtendsTheQuadsInUse) {
    CCTextureAtlas* a = atlas(8);
    ccV3F_C4B_T2F_Quad q = marked('X');
    a->updateQuad(&q, 5);
    EXPECT_EQ(a->totalQuads(), 6u);
    for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(a->quads()[i].tl.vertices.x, 0) << i;
    EXPECT_EQ(a->quads()[5].tl.vertices.x, 'X');
    a->updateQuad(&q, 2);
    EXPECT_EQ(a->totalQuads(), 6u);
    EXPECT_CC_ASSERT(a->updateQuad(&q, 8), "updateQuadWithTexture: Invalid index");
}

TEST_F(EngineAtlas, MovingAQuadShiftsTheOnesBetween) {
    struct Case {
        unsigned from, to;
        const char* result;
    };
    const Case cases[] = {{0, 3, "BCDA"}, {3, 0, "DABC"}, {1, 2, "ACBD"}, {2, 2, "ABCD"}, {3, 1, "ADBC"}};
    for (const Case& c : cases) {
        CCTextureAtlas* a = atlas(6, "ABCD");
        a->insertQuadFromIndex(c.from, c.to);
        EXPECT_EQ(order(a), c.result) << c.from << " -> " << c.to;
    }
    CCTextureAtlas* a = atlas(6, "ABCD");
    EXPECT_CC_ASSERT(a->insertQuadFromIndex(0, 4), "insertQuadFromIndex:atIndex: Invalid index");
    EXPECT_CC_ASSERT(a->insertQuadFromIndex(4, 0), "insertQuadFromIndex:atIndex: Invalid index");
    EXPECT_EQ(order(a), "ABCD");
}

TEST_F(EngineAtlas, InsertAndRemoveKeepTheOrder) {
    CCTextureAtlas* a = atlas(5, "ABC");
    ccV3F_C4B_T2F_Quad x = marked('X');
    a->insertQuad(&x, 1);
    EXPECT_EQ(order(a), "AXBC");
    a->insertQuad(&x, 4);  // at the end
    EXPECT_EQ(order(a), "AXBCX");
    EXPECT_CC_ASSERT(a->insertQuad(&x, 0), "invalid totalQuads");
    EXPECT_EQ(order(a), "AXBCX");  // a refused insert changes nothing
    EXPECT_CC_ASSERT(a->insertQuad(&x, 5), "insertQuadWithTexture: Invalid index");

    a->removeQuadAtIndex(1);
    EXPECT_EQ(order(a), "ABCX");
    a->removeQuadAtIndex(3);
    EXPECT_EQ(order(a), "ABC");
    EXPECT_CC_ASSERT(a->removeQuadAtIndex(3), "removeQuadAtIndex: Invalid index");
    // A quad of the atlas itself can be inserted.
    a->insertQuad(&a->quads()[2], 0);
    EXPECT_EQ(order(a), "CABC");
    a->removeAllQuads();
    EXPECT_EQ(a->totalQuads(), 0u);
    EXPECT_EQ(a->capacity(), 5u);

    // Inserting past the quads in use counts the gap in, so the quad is drawn.
    CCTextureAtlas* g = atlas(6, "AB");
    g->insertQuad(&x, 4);
    EXPECT_EQ(g->totalQuads(), 5u);
    EXPECT_EQ(g->quads()[4].tl.vertices.x, 'X');
}

TEST_F(EngineAtlas, ResizeKeepsWhatFits) {
    CCTextureAtlas* a = atlas(8, "ABCDE");
    EXPECT_TRUE(a->resizeCapacity(8));
    EXPECT_TRUE(a->resizeCapacity(2));
    EXPECT_EQ(a->capacity(), 2u);
    EXPECT_EQ(order(a), "AB");
    EXPECT_TRUE(a->resizeCapacity(40));
    EXPECT_EQ(order(a), "AB");
    EXPECT_EQ(a->quads()[39].tl.vertices.x, 0);  // new space is zero
    const GLushort* idx = a->indices();
    EXPECT_EQ(idx[39 * 6 + 5], 39 * 4 + 1);
    EXPECT_FALSE(a->resizeCapacity(16385));  // refused, unchanged
    EXPECT_EQ(a->capacity(), 40u);
    EXPECT_EQ(order(a), "AB");
    EXPECT_TRUE(a->resizeCapacity(0));
    EXPECT_EQ(a->totalQuads(), 0u);
    a->drawQuads();  // nothing to draw, no GL error
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// 2,000 quads in one draw: every quad lands where its vertices say, with the
// texture and the colours of its corners.
TEST_F(EngineAtlas, DrawShowsEveryQuad) {
    cg::Image img = solidImage(2, 2, {255, 255, 255, 255}, cg::AlphaInfo::None);
    CCTexture2D* white = newTexture();
    ASSERT_TRUE(white->initWithImage(img));
    CCTextureAtlas* a = CCTextureAtlas::textureAtlasWithTexture(white, 2000);
    ASSERT_NE(a, nullptr);
    for (unsigned i = 0; i < 2000; ++i) {
        float x = float(i % 50) * 10, y = float(i / 50) * 10;
        std::uint8_t r = std::uint8_t(i % 256), g = std::uint8_t(i / 256 * 30);
        ccV3F_C4B_T2F_Quad q{};
        q.bl = {{x, y, 0}, {r, g, 7, 255}, {0, 1}};
        q.br = {{x + 4, y, 0}, {r, g, 7, 255}, {1, 1}};
        q.tl = {{x, y + 4, 0}, {r, g, 7, 255}, {0, 0}};
        q.tr = {{x + 4, y + 4, 0}, {r, g, 7, 255}, {1, 0}};
        a->updateQuad(&q, i);
    }
    beginFrame();
    glEnableClientState(GL_COLOR_ARRAY);
    a->drawNumberOfQuads(1999);  // the last one is not drawn
    glDisableClientState(GL_COLOR_ARRAY);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    Frame f(view_);
    for (unsigned i : {0u, 1u, 77u, 1000u, 1998u}) {
        float x = float(i % 50) * 10, y = float(i / 50) * 10;
        EXPECT_EQ(rgb(f.atGL(x + 2, y + 2)), std::to_string(i % 256) + "," + std::to_string(i / 256 * 30) + ",7") << i;
        EXPECT_EQ(rgb(f.atGL(x + 6, y + 2)), "0,0,0") << i;
    }
    EXPECT_EQ(rgb(f.atGL(float(1999 % 50) * 10 + 2, float(1999 / 50) * 10 + 2)), "0,0,0");
}

// A draw uploads only what changed since the last one; every kind of change
// must still reach the picture. Quad k sits at x = 10 k in a colour of its
// own, so a stale vertex buffer shows the wrong set of quads.
TEST_F(EngineAtlas, EveryChangeSinceTheLastDrawIsDrawn) {
    cg::Image img = solidImage(2, 2, {255, 255, 255, 255}, cg::AlphaInfo::None);
    CCTexture2D* white = newTexture();
    ASSERT_TRUE(white->initWithImage(img));
    CCTextureAtlas* a = CCTextureAtlas::textureAtlasWithTexture(white, 8);
    ASSERT_NE(a, nullptr);
    auto quad = [](int k) {
        const float x = float(k) * 10;
        const std::uint8_t r = std::uint8_t(30 * (k + 1));
        ccV3F_C4B_T2F_Quad q{};
        q.bl = {{x, 0, 0}, {r, 0, 9, 255}, {0, 1}};
        q.br = {{x + 4, 0, 0}, {r, 0, 9, 255}, {1, 1}};
        q.tl = {{x, 4, 0}, {r, 0, 9, 255}, {0, 0}};
        q.tr = {{x + 4, 4, 0}, {r, 0, 9, 255}, {1, 0}};
        return q;
    };
    // Draws the first n quads (all when n < 0) and returns the ones seen.
    auto drawn = [&](int n) {
        beginFrame();
        glEnableClientState(GL_COLOR_ARRAY);
        if (n < 0)
            a->drawQuads();
        else
            a->drawNumberOfQuads(unsigned(n));
        glDisableClientState(GL_COLOR_ARRAY);
        Frame f(view_);
        std::string seen;
        for (int k = 0; k < 8; ++k)
            if (rgb(f.atGL(float(k) * 10 + 2, 2)) == std::to_string(30 * (k + 1)) + ",0,9") seen += char('0' + k);
        return seen;
    };
    for (int k = 0; k < 3; ++k) {
        auto q = quad(k);
        a->updateQuad(&q, unsigned(k));
    }
    EXPECT_EQ(drawn(-1), "012");
    auto q3 = quad(3);
    a->updateQuad(&q3, 1);
    EXPECT_EQ(drawn(-1), "023");
    a->removeQuadAtIndex(0);  // 3, 2
    EXPECT_EQ(drawn(-1), "23");
    auto q4 = quad(4);
    a->insertQuad(&q4, 0);  // 4, 3, 2
    EXPECT_EQ(drawn(-1), "234");
    a->insertQuadFromIndex(2, 0);  // 2, 4, 3
    EXPECT_EQ(drawn(1), "2");
    a->quads()[1] = quad(5);  // 2, 5, 3
    EXPECT_EQ(drawn(-1), "235");
    // Changes beyond a partial draw wait for the draw that shows them.
    auto q6 = quad(6), q7 = quad(7);
    a->updateQuad(&q6, 2);
    a->updateQuad(&q7, 0);  // 7, 5, 6
    EXPECT_EQ(drawn(1), "7");
    EXPECT_EQ(drawn(-1), "567");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
