// The grid runtime (textures, meshes, reuse, the grab) and what grids draw,
// headless: identity grids, tiles turned off, columns split, and the GL state
// each frame leaves, also with grids and render textures nested.
#include "engine/grid/CCGrid3DEffects.h"
#include "engine/grid/CCTiledGridEffects.h"
#include "engine/textures/CCRenderTexture.h"
#include "engine/textures/CCTexture2D.h"
#include "grid_support.h"

namespace {

class GridRuntime : public GridTest {};

TEST_F(GridRuntime, TextureFitsTheWindow) {
    struct Case {
        float screenW, screenH;  // the view's portrait bounds; the window is turned
        unsigned side;
    };
    const Case cases[] = {{320, 480, 512}, {480, 320, 512}, {768, 1024, 1024}, {4, 3, 8}, {1, 1, 8}};
    CCDirector* d = CCDirector::sharedDirector();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenW) + "x" + std::to_string(c.screenH));
        d->setScreenSize(CGSizeMake(c.screenW, c.screenH));
        CCGrid3D* grid = CCGrid3D::gridWithSize(ccg(2, 2));
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->texture()->pixelsWide(), c.side);
        EXPECT_EQ(grid->texture()->pixelsHigh(), c.side);
        EXPECT_EQ(grid->texture()->contentSize().width, c.screenH);
        EXPECT_EQ(grid->step().x, c.screenH / 2);
        EXPECT_FALSE(grid->active());
    }
    EXPECT_CC_ASSERT(CCGrid3D::gridWithSize(ccg(0, 3)), "Invalid grid size");
    EXPECT_CC_ASSERT(CCTiledGrid3D::gridWithSize(ccg(200, 200)), "Invalid grid size");
}

// A 2 x 1 grid on a 64 x 64 texture whose picture is 60 x 30: cells of 30 x 30.
TEST_F(GridRuntime, MeshesAndTheirTextureCoordinates) {
    std::vector<std::uint8_t> zeros(64 * 64 * 4);
    auto* texture = ns::autoreleased(new CCTexture2D());
    ASSERT_TRUE(texture->initWithData(zeros.data(), kCCTexture2DPixelFormat_RGBA8888, 64, 64, CGSizeMake(60, 30)));

    CCGrid3D* grid = CCGrid3D::gridWithSize(ccg(2, 1), texture, false);
    EXPECT_EQ(grid->description().substr(0, 11), "<CCGrid3D =");
    EXPECT_NE(grid->description().find("| Dimensions = 2x1>"), std::string::npos);
    // Points at i * 2 + j; cell 0 (a b d, b c d) = (0 2 1, 2 3 1), cell 1 = (2 4 3, 4 5 3).
    EXPECT_EQ(grid->indices(), (std::vector<GLushort>{0, 2, 1, 2, 3, 1, 2, 4, 3, 4, 5, 3}));
    EXPECT_EQ(grid->vertex(ccg(2, 1)), (ccVertex3F{60, 30, 0}));
    EXPECT_EQ(grid->vertices(), grid->originalVertices());
    const std::vector<float>& tc = grid->texCoordinates();
    EXPECT_FLOAT_EQ(tc[5 * 2], 60.0f / 64);
    EXPECT_FLOAT_EQ(tc[5 * 2 + 1], 30.0f / 64);

    // Flipped: v mirrored inside the picture. Setting the same value again
    // recomputes nothing.
    grid->setVertex(ccg(0, 0), {7, 7, 7});
    grid->setIsTextureFlipped(false);
    EXPECT_EQ(grid->vertex(ccg(0, 0)), (ccVertex3F{7, 7, 7}));
    grid->setIsTextureFlipped(true);
    EXPECT_EQ(grid->vertex(ccg(0, 0)), (ccVertex3F{0, 0, 0}));
    EXPECT_FLOAT_EQ(grid->texCoordinates()[5 * 2 + 1], 0);
    EXPECT_FLOAT_EQ(grid->texCoordinates()[0 * 2 + 1], 30.0f / 64);

    // Tiles are separate quads: moving one leaves its neighbour's corners.
    CCTiledGrid3D* tiles = CCTiledGrid3D::gridWithSize(ccg(2, 1), texture, false);
    EXPECT_EQ(tiles->vertices().size(), 2u * 4 * 3);
    EXPECT_EQ(tiles->indices(), (std::vector<GLushort>{0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7}));
    ccQuad3 q = tiles->tile(ccg(0, 0));
    EXPECT_EQ(q.br, (ccVertex3F{30, 0, 0}));
    q.br = {99, 99, 99};
    tiles->setTile(ccg(0, 0), q);
    EXPECT_EQ(tiles->tile(ccg(1, 0)).bl, (ccVertex3F{30, 0, 0}));
    EXPECT_EQ(tiles->originalTile(ccg(0, 0)).br, (ccVertex3F{30, 0, 0}));

    // reuse: nothing at 0, then once per count.
    tiles->reuse();
    EXPECT_NE(tiles->originalVertices(), tiles->vertices());
    tiles->setReuseGrid(2);
    tiles->reuse();
    EXPECT_EQ(tiles->originalVertices(), tiles->vertices());
    EXPECT_EQ(tiles->reuseGrid(), 1);
    tiles->reuse();
    tiles->reuse();
    EXPECT_EQ(tiles->reuseGrid(), 0);

    // The bare base has no mesh.
    CCGridBase* bare = ns::create<CCGridBase>();
    EXPECT_NS_EXCEPTION(bare->blit(), "GridBase", "Abstract class needs implementation");
    EXPECT_NS_EXCEPTION(bare->reuse(), "GridBase", "Abstract class needs implementation");
    EXPECT_NS_EXCEPTION(bare->calculateVertexPoints(), "GridBase", "Abstract class needs implementation");
}

// A texture the framebuffer cannot draw into: the grab fails with the bound
// framebuffer as it was.
TEST_F(GridRuntime, GrabOfAnUnusableTextureFailsAndRestoresTheBinding) {
    const GLint before = ccBoundFramebuffer();
    ASSERT_NE(before, 0);  // the view draws into a framebuffer object of its own
    auto* none = ns::autoreleased(new CCTexture2D());  // no GL texture at all
    EXPECT_NS_EXCEPTION(CCGrid3D::gridWithSize(ccg(1, 1), none, false), "Frame Grabber",
                        "Could not attach texture to framebuffer");
    EXPECT_EQ(ccBoundFramebuffer(), before);
}

TEST_F(GridRuntime, IdentityGridsDrawTheNodeAsItIs) {
    CCNode* node = quadrants();
    // A background drawn first (in 2D, half way down the depth range): the
    // grid's mesh, drawn through the perspective, still goes over it.
    run(node)->addChild(CCColorLayer::layerWithColor(ccc4(90, 90, 90, 255)), -1);
    const Frame plain = frame();
    EXPECT_EQ(rgb(plain.atGL(100, 100)), rgb(kQRed));
    EXPECT_EQ(rgb(plain.atGL(900, 700)), rgb(kQWhite));
    save(plain, "grid_plain.png");

    struct Case {
        const char* name;
        std::function<CCGridAction*()> make;
    };
    const Case cases[] = {
        {"waves 3D of amplitude 0", [] { return CCWaves3D::actionWithWaves(3, 0, ccg(16, 12), 1); }},
        {"ripple of amplitude 0",
         [] { return CCRipple3D::actionWithPosition(CGPointMake(512, 384), 300, 2, 0, ccg(16, 12), 1); }},
        {"twirl of amplitude 0", [] { return CCTwirl::actionWithPosition(CGPointMake(300, 300), 2, 0, ccg(8, 6), 1); }},
        {"waves tiles of amplitude 0", [] { return CCWavesTiles3D::actionWithWaves(2, 0, ccg(16, 12), 1); }},
        {"shuffle at t = 0", [] { return CCShuffleTiles::actionWithSeed(1, ccg(8, 6), 1); }},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCGridAction* a = c.make();
        a->startWithTarget(node);
        a->update(0);
        const GLState before = GLState::read();
        const Frame gridded = frame();
        EXPECT_EQ(GLState::read(), before);
        EXPECT_EQ(differences(plain, gridded), 0);
        save(gridded, "grid_identity_" + std::to_string(++k) + ".png");
        CCStopGrid::action()->startWithTarget(node);
    }
}

TEST_F(GridRuntime, TilesOffAndColumnsApart) {
    CCNode* node = quadrants();
    run(node);
    frame();

    CCTurnOffTiles* off = CCTurnOffTiles::actionWithSeed(5, ccg(8, 6), 1);
    off->startWithTarget(node);
    off->update(1);
    Frame f = frame();
    for (int y = 0; y < f.height; y += 7)
        for (int x = 0; x < f.width; x += 7) ASSERT_EQ(rgb(f.at(x, y)), rgb(kQBlack)) << x << "," << y;
    off->update(0.5f);
    save(frame(), "grid_turn_off_half.png");

    // Two columns half way: the left one down by half the window, the right one up.
    CCSplitCols* split = CCSplitCols::actionWithCols(2, 1);
    split->startWithTarget(node);
    split->update(0.5f);
    f = frame();
    save(f, "grid_split_cols.png");
    EXPECT_EQ(rgb(f.atGL(200, 200)), rgb(kQBlue));    // the top-left quadrant came down
    EXPECT_EQ(rgb(f.atGL(200, 600)), rgb(kQBlack));
    EXPECT_EQ(rgb(f.atGL(800, 600)), rgb(kQGreen));   // the bottom-right went up
    EXPECT_EQ(rgb(f.atGL(800, 200)), rgb(kQBlack));
}

// Every effect's frame leaves the framebuffer binding, the viewport and the
// projection as they were (the director draws in 2D here, the grid in 3D).
TEST_F(GridRuntime, FramesLeaveTheGLStateAsTheyFoundIt) {
    CCNode* node = quadrants();
    run(node);
    frame();
    const GLState resting = GLState::read();
    const std::function<CCGridAction*()> effects[] = {
        [] { return CCWaves3D::actionWithWaves(2, 20, ccg(8, 6), 1); },
        [] { return CCFlipX3D::actionWithDuration(1); },
        [] { return CCFlipY3D::actionWithDuration(1); },
        [] { return CCLens3D::actionWithPosition(CGPointMake(400, 300), 200, ccg(8, 6), 1); },
        [] { return CCRipple3D::actionWithPosition(CGPointMake(400, 300), 200, 2, 20, ccg(8, 6), 1); },
        [] { return CCShaky3D::actionWithRange(5, true, ccg(8, 6), 1); },
        [] { return CCLiquid::actionWithWaves(2, 20, ccg(8, 6), 1); },
        [] { return CCWaves::actionWithWaves(2, 20, true, true, ccg(8, 6), 1); },
        [] { return CCTwirl::actionWithPosition(CGPointMake(400, 300), 1, 2, ccg(8, 6), 1); },
        [] { return CCPageTurn3D::actionWithSize(ccg(8, 6), 1); },
        [] { return CCShakyTiles3D::actionWithRange(5, true, ccg(8, 6), 1); },
        [] { return CCShatteredTiles3D::actionWithRange(5, true, ccg(8, 6), 1); },
        [] { return CCShuffleTiles::actionWithSeed(2, ccg(8, 6), 1); },
        [] { return CCFadeOutTRTiles::actionWithSize(ccg(8, 6), 1); },
        [] { return CCFadeOutBLTiles::actionWithSize(ccg(8, 6), 1); },
        [] { return CCFadeOutUpTiles::actionWithSize(ccg(8, 6), 1); },
        [] { return CCFadeOutDownTiles::actionWithSize(ccg(8, 6), 1); },
        [] { return CCTurnOffTiles::actionWithSeed(2, ccg(8, 6), 1); },
        [] { return CCWavesTiles3D::actionWithWaves(2, 20, ccg(8, 6), 1); },
        [] { return CCJumpTiles3D::actionWithJumps(2, 20, ccg(8, 6), 1); },
        [] { return CCSplitRows::actionWithRows(6, 1); },
        [] { return CCSplitCols::actionWithCols(8, 1); },
    };
    int k = 0;
    for (const auto& make : effects) {
        CCGridAction* a = make();
        SCOPED_TRACE(a->className());
        a->startWithTarget(node);
        a->update(0.4f);
        frame();
        EXPECT_EQ(GLState::read(), resting);
        if (++k == 10) save(frame(), "grid_page_turn.png");
    }

    // A grid inside a grid: the inner one blits into the outer one's texture
    // (with its own 3D projection for the display, so the inner picture is
    // not placed as it would be alone) and both put back what they found.
    CCNode* inner = quadrants();
    inner->setScale(0.5f);
    node->addChild(inner, 5);
    CCWaves3D* innerWaves = CCWaves3D::actionWithWaves(2, 10, ccg(4, 3), 1);
    innerWaves->startWithTarget(inner);
    innerWaves->update(0.3f);
    CCWaves3D* outer = CCWaves3D::actionWithWaves(1, 5, ccg(4, 3), 1);
    outer->startWithTarget(node);
    outer->update(0.2f);
    const Frame nested = frame();
    save(nested, "grid_nested.png");
    EXPECT_EQ(GLState::read(), resting);
    int lit = 0;
    for (std::size_t i = 0; i < nested.pixels.size(); i += 4) lit += nested.pixels[i] + nested.pixels[i + 1] > 0;
    EXPECT_GT(lit, nested.width * nested.height / 2);
}

// A node that draws its child into a render texture, from inside a frame.
class RenderInto : public CCNode {
public:
    bool init(CCRenderTexture* rt, CCNode* content) {
        if (!CCNode::init()) return false;
        rt_ = rt;
        content_ = content;
        return true;
    }
    void draw() override {
        outer = ccBoundFramebuffer();
        rt_->begin();
        content_->visit();
        afterChild = ccBoundFramebuffer();
        rt_->end();
        after = ccBoundFramebuffer();
    }
    GLint outer = -1, afterChild = -1, after = -1;

private:
    ns::Ref<CCRenderTexture> rt_;
    ns::Ref<CCNode> content_;
};

TEST_F(GridRuntime, GridInsideARenderTextureRestoresEachBinding) {
    CCRenderTexture* rt = CCRenderTexture::renderTextureWithWidth(256, 192);
    CCNode* content = quadrants();
    content->setScale(0.25f);
    CCWaves3D* waves = CCWaves3D::actionWithWaves(1, 0, ccg(4, 3), 1);
    waves->startWithTarget(content);
    waves->update(0);
    auto* into = ns::create<RenderInto>(rt, content);
    CCScene* scene = run(into);
    scene->addChild(rt);
    rt->setPosition(CGPointMake(700, 500));
    frame();
    EXPECT_NE(into->outer, GLint(rt->fbo()));
    EXPECT_EQ(into->afterChild, GLint(rt->fbo()));  // the grid went back to the render texture
    EXPECT_EQ(into->after, into->outer);
    EXPECT_EQ(ccBoundFramebuffer(), into->outer);
}

}  // namespace
