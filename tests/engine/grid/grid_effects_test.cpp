// Grid effects: the mesh each effect writes at chosen times against values
// worked out from the effect's formula, copies and reverses, the amplitude
// envelopes, reuse and stop, and the seeded tile orders.
#include <functional>
#include <memory>

#include "engine/grid/CCGrid3DEffects.h"
#include "engine/grid/CCTiledGridEffects.h"
#include "grid_support.h"
#include "platform/foundation/Random.h"

namespace {

// Pi as a float, so the expected values below are computed in float arithmetic like the grids; the
// 1e-3 tolerances cover what rounding is left.
constexpr float kPi = 3.14159265358979323846f;

// Fixture helpers that start a grid action, update it once and reach the grid its target holds.
class GridEffects : public GridTest {
protected:
    // Starts the action on a fresh node and updates it once.
    template <class A> A* runAt(A* action, float t, CCNode* node = nullptr) {
        // Without a node, each run gets a fresh CCNode, so no grid carries over between cases.
        // ReuseAndStop passes one node on purpose so that its grid is shared.
        node = node ? node : CCNode::node();
        action->startWithTarget(node);
        action->update(t);
        return action;
    }
    // Both casts are unchecked: the caller must pick mesh for continuous effects and tiles for
    // tiled ones, matching the grid that the action's startWithTarget put on the node.
    static CCGrid3D* mesh(CCAction* a) { return static_cast<CCGrid3D*>(a->target()->grid()); }
    static CCTiledGrid3D* tiles(CCAction* a) { return static_cast<CCTiledGrid3D*>(a->target()->grid()); }
};

// Compares each coordinate within 1e-3; where names the grid point in the failure message.
void expectVertex(ccVertex3F got, ccVertex3F want, const std::string& where) {
    EXPECT_NEAR(got.x, want.x, 1e-3) << where;
    EXPECT_NEAR(got.y, want.y, 1e-3) << where;
    EXPECT_NEAR(got.z, want.z, 1e-3) << where;
}

// The same mesh within float rounding (a reverse runs at 1 - (1 - t)).
void expectMesh(const std::vector<float>& got, const std::vector<float>& want) {
    // ASSERT rather than EXPECT, so a size mismatch stops before indexing past the shorter vector,
    // and only the first differing index is reported.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], 1e-3) << i;
}

// Corner by corner, each labelled in the message.
void expectQuad(const ccQuad3& got, const ccQuad3& want, const std::string& where) {
    expectVertex(got.bl, want.bl, where + " bl");
    expectVertex(got.br, want.br, where + " br");
    expectVertex(got.tl, want.tl, where + " tl");
    expectVertex(got.tr, want.tr, where + " tr");
}

// The untouched quad of cell (i, j) with cells of w x h.
ccQuad3 cell(int i, int j, float w, float h) {
    // For example, cell(1, 2, 256, 256) gives bottom-left (256, 512), bottom-right (512, 512),
    // top-left (256, 768) and top-right (512, 768), all at z 0.
    const float x = float(i) * w, y = float(j) * h;
    return {{x, y, 0}, {x + w, y, 0}, {x, y + h, 0}, {x + w, y + h, 0}};
}

// Raises all four corners by the same z: a tile that moves up but stays flat.
ccQuad3 lifted(ccQuad3 q, float z) {
    q.bl.z += z;
    q.br.z += z;
    q.tl.z += z;
    q.tr.z += z;
    return q;
}

// A 1024 x 768 window: grids of 4 x 3 have cells of 256 x 256, point (i, j)
// at (256 i, 256 j).
TEST_F(GridEffects, ContinuousMeshes) {
    using Points = std::vector<std::pair<ccGridSize, ccVertex3F>>;
    // make is a factory, so the run, the copy's run and the reverse each start from a fresh
    // action. expected pairs grid points with their vertex after one update at t.
    struct Case {
        const char* name;
        std::function<CCGrid3DAction*()> make;
        float t;
        Points expected;
    };
    // Waves 3D at t = 0.3 with 2 waves and amplitude 10. Point (2, 1) is (512, 256), so x + y =
    // 768 enters as 768 * 0.01.
    const float waves3d = std::sin(kPi * 0.3f * 2 * 2 + 768 * 0.01f) * 10;
    // Point (512, 256) is 128 from the ripple centre (512, 384). 172 is the radius 300 less that
    // distance, and the rate is its share of the radius, squared.
    const float rippleRate = std::pow(172.0f / 300, 2.0f);
    // With a 4 x 2 grid, cells are 256 x 384 and point (1, 1) is (256, 384), 256 from the lens
    // centre. That leaves 144 of the 400 radius, raised to 0.7 and scaled by 400 and 0.7.
    const float lensZ = std::pow(144.0f / 400, 0.7f) * 400 * 0.7f;
    // Waves at t = 0.25 and point (1, 2) = (256, 512): x moves by a sine of y = 512. The both-ways
    // case then feeds this moved x into y's sine.
    const float wx = 256 + std::sin(kPi * 0.25f * 2 + 512 * 0.01f) * 10;
    // The flips at t = 0.5: mx = cos(pi / 4), about 0.7071. The z offsets are 1024 / 4 = 256 for x
    // and 768 / 4 = 192 for y.
    const float mx = std::cos(kPi * 0.5f / 2);
    const float dzX = std::fabs(std::floor(1024 * std::sin(kPi * 0.5f) / 4));
    const float dzY = std::fabs(std::floor(768 * std::sin(kPi * 0.5f) / 4));
    // Twirl at (3, 2) = (768, 512) around (512, 384).
    const float ta = std::sqrt(1.25f) * std::cos(kPi / 2 + 0.1f * kPi * 2) * 0.1f;
    // Page curl at t = 0.5: the point (512, 256) curls (its angle is below
    // pi), the corner (1024, 0) has gone round (above pi).
    const float ay = -100 - 0.0625f * 500;
    // The curl's cone angle at t = 0.5, with sqrt(0.5) taking the role of sqrt(t).
    const float th = kPi / 2 - kPi / 2 * std::sqrt(0.5f);
    // R is the distance from the apex (0, ay), r the radius of the circle the point is rolled
    // onto, and beta its angle round that circle.
    struct Curl {
        float R, r, beta;
    };
    // Recomputes the curl for one point from its x and y: r = R sin th, beta = asin(x / R) / sin
    // th.
    auto curl = [&](float x, float y) {
        const float R = std::sqrt(x * x + (y - ay) * (y - ay));
        return Curl{R, R * std::sin(th), std::asin(x / R) / std::sin(th)};
    };
    // The assertions keep the two chosen points on opposite sides of pi, so the case covers both
    // the curled branch and the gone-round branch.
    const Curl in = curl(512, 256), round = curl(1024, 0);
    ASSERT_LE(in.beta, kPi);
    ASSERT_GT(round.beta, kPi);
    // A curled point is lifted by its curl depth, but never below 0.9.
    const float pageZ = std::max(0.9f, in.r * (1 - std::cos(in.beta)) * std::cos(th) / 100);

    const Case cases[] = {
        {"waves 3D at t = 0 still waves",
         [] { return CCWaves3D::actionWithWaves(2, 10, ccg(4, 3), 1); },
         0,
         {{ccg(1, 1), {256, 256, std::sin(5.12f) * 10}}, {ccg(0, 0), {0, 0, 0}}}},
        {"waves 3D", [] { return CCWaves3D::actionWithWaves(2, 10, ccg(4, 3), 1); }, 0.3f,
         {{ccg(2, 1), {512, 256, waves3d}}}},
        {"ripple inside and outside its radius",
         [] { return CCRipple3D::actionWithPosition(CGPointMake(512, 384), 300, 1, 20, ccg(4, 3), 1); },
         0.5f,
         {{ccg(2, 1), {512, 256, std::sin(kPi + 17.2f) * 20 * rippleRate}}, {ccg(0, 0), {0, 0, 0}}}},
        {"lens (its centre keeps z)",
         [] { return CCLens3D::actionWithPosition(CGPointMake(512, 384), 400, ccg(4, 2), 1); },
         0.5f,
         {{ccg(2, 1), {512, 384, 0}}, {ccg(1, 1), {256, 384, lensZ}}, {ccg(0, 0), {0, 0, 0}}}},
        {"liquid moves inner points only",
         [] { return CCLiquid::actionWithWaves(1, 10, ccg(4, 3), 1); },
         0.25f,
         {{ccg(0, 0), {0, 0, 0}},
          {ccg(4, 3), {1024, 768, 0}},
          {ccg(0, 2), {0, 512, 0}},
          {ccg(1, 1), {256 + std::sin(kPi / 2 + 2.56f) * 10, 256 + std::sin(kPi / 2 + 2.56f) * 10, 0}}}},
        {"waves both ways, y from the moved x",
         [] { return CCWaves::actionWithWaves(1, 10, true, true, ccg(4, 3), 1); },
         0.25f,
         {{ccg(1, 2), {wx, 512 + std::sin(kPi / 2 + wx * 0.01f) * 10, 0}}}},
        {"waves vertical only",
         [] { return CCWaves::actionWithWaves(1, 10, false, true, ccg(4, 3), 1); },
         0.25f,
         {{ccg(1, 2), {wx, 512, 0}}}},
        {"twirl",
         [] { return CCTwirl::actionWithPosition(CGPointMake(512, 384), 1, 1, ccg(4, 3), 1); },
         0.1f,
         {{ccg(3, 2),
           {512 + std::cos(ta) * 256 + std::sin(ta) * 128, 384 + std::cos(ta) * 128 - std::sin(ta) * 256, 0}}}},
        {"flip x half way",
         [] { return CCFlipX3D::actionWithDuration(1); },
         0.5f,
         {{ccg(0, 0), {1024 - 1024 * mx, 0, dzX}},
          {ccg(0, 1), {1024 - 1024 * mx, 768, dzX}},
          {ccg(1, 0), {1024 * mx, 0, -dzX}},
          {ccg(1, 1), {1024 * mx, 768, -dzX}}}},
        {"flip y half way",
         [] { return CCFlipY3D::actionWithDuration(1); },
         0.5f,
         {{ccg(0, 0), {0, 768 - 768 * mx, dzY}},
          {ccg(1, 0), {1024, 768 - 768 * mx, dzY}},
          {ccg(0, 1), {0, 768 * mx, -dzY}},
          {ccg(1, 1), {1024, 768 * mx, -dzY}}}},
        {"page curl",
         [] { return CCPageTurn3D::actionWithSize(ccg(4, 3), 1); },
         0.5f,
         {{ccg(2, 1), {in.r * std::sin(in.beta), in.R + ay - in.r * (1 - std::cos(in.beta)) * std::sin(th), pageZ}},
          {ccg(4, 0), {0, round.R + ay - round.r * (1 - std::cos(round.beta)) * std::sin(th), 0.9f}}}},
    };
    // Every case checks the listed vertices, then that a copy gives the identical mesh and that
    // the reverse reproduces it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each run goes on a fresh node, since runAt is given no node.
        CCGrid3DAction* a = runAt(c.make(), c.t);
        for (const auto& [pos, want] : c.expected)
            expectVertex(mesh(a)->vertex(pos), want, std::to_string(pos.x) + "," + std::to_string(pos.y));

        // A copy is the same effect; the reverse runs it from the end.
        ns::Ref<CCGrid3DAction> copy = ns::adopt(a->copy());
        // The copy runs at the same t, so its mesh is compared exactly. The reverse is compared
        // with a tolerance through expectMesh.
        EXPECT_EQ(copy->className(), a->className());
        runAt(copy.get(), c.t);
        EXPECT_EQ(mesh(copy.get())->vertices(), mesh(a)->vertices());
        // A fresh action is reversed and run at 1 - t, so the effect inside sees t again up to
        // rounding.
        CCIntervalAction* back = c.make()->reverse();
        EXPECT_EQ(back->className(), "CCReverseTime");
        runAt(back, 1 - c.t);
        // The reversed action still builds a continuous CCGrid3D on its target, which makes the
        // cast below valid.
        EXPECT_EQ(back->target()->grid()->className(), "CCGrid3D");
        expectMesh(static_cast<CCGrid3D*>(back->target()->grid())->vertices(), mesh(a)->vertices());
    }
}

TEST_F(GridEffects, TiledMeshes) {
    struct Case {
        const char* name;
        std::function<CCTiledGrid3DAction*()> make;
        float t;
        std::vector<std::pair<ccGridSize, ccQuad3>> expected;
    };
    // Tile (1, 2) with 2 waves at t = 0.3. Its bottom-left corner (256, 512) gives 768, written as
    // 512 + 256.
    const float tileWave = std::sin(kPi * 0.3f * 2 * 2 + (512 + 256) * 0.01f) * 10;
    // One jump at t = 0.1. Cells with i + j even get s1 (cells (0, 0) and (1, 1)); odd cells get
    // s2, whose phase is shifted by pi.
    const float s1 = std::sin(kPi * 0.1f * 2) * 10, s2 = std::sin(kPi * (0.1f * 2 + 1)) * 10;
    // Moves every corner toward the middle of the quad by hx across and hy up or down, shrinking
    // it symmetrically.
    auto shrunk = [](ccQuad3 q, float hx, float hy) {
        q.bl.x += hx, q.bl.y += hy, q.br.x -= hx, q.br.y += hy;
        q.tl.x += hx, q.tl.y -= hy, q.tr.x -= hx, q.tr.y -= hy;
        return q;
    };
    // Each factor is 1 minus a ratio to the sixth power: the share of a half cell (128) by which a
    // side moves in. For example, (3 / 3.5)^6 is about 0.397, so trF is about 0.603.
    const float trF = 1 - std::pow(3 / 3.5f, 6.0f), blF = 1 - std::pow(3.5f / 5, 6.0f);
    const float upF = 1 - std::pow(1 / 1.5f, 6.0f), downF = 1 - std::pow(0.6f / 1, 6.0f);
    // Shifts the whole quad by (dx, dy) without changing its shape.
    auto moved = [](ccQuad3 q, float dx, float dy) {
        for (ccVertex3F* v : {&q.bl, &q.br, &q.tl, &q.tr}) v->x += dx, v->y += dy;
        return q;
    };

    const Case cases[] = {
        {"waves tiles stay flat",
         [] { return CCWavesTiles3D::actionWithWaves(2, 10, ccg(4, 3), 1); },
         0.3f,
         {{ccg(1, 2), lifted(cell(1, 2, 256, 256), tileWave)}}},
        {"jump tiles checkerwise",
         [] { return CCJumpTiles3D::actionWithJumps(1, 10, ccg(4, 3), 1); },
         0.1f,
         {{ccg(0, 0), lifted(cell(0, 0, 256, 256), s1)},
          {ccg(1, 0), lifted(cell(1, 0, 256, 256), s2)},
          {ccg(1, 1), lifted(cell(1, 1, 256, 256), s1)}}},
        {"split rows", [] { return CCSplitRows::actionWithRows(3, 1); }, 0.5f,
         {{ccg(0, 0), moved(cell(0, 0, 1024, 256), -512, 0)}, {ccg(0, 1), moved(cell(0, 1, 1024, 256), 512, 0)}}},
        {"split columns", [] { return CCSplitCols::actionWithCols(4, 1); }, 0.5f,
         {{ccg(0, 0), moved(cell(0, 0, 256, 768), 0, -384)}, {ccg(3, 0), moved(cell(3, 0, 256, 768), 0, 384)}}},
        {"fade out to the top right at t = 0: all on",
         [] { return CCFadeOutTRTiles::actionWithSize(ccg(4, 3), 1); },
         0,
         {{ccg(0, 0), cell(0, 0, 256, 256)}}},
        {"fade out to the top right",
         [] { return CCFadeOutTRTiles::actionWithSize(ccg(4, 3), 1); },
         0.5f,
         {{ccg(0, 0), ccQuad3{}},
          {ccg(3, 2), cell(3, 2, 256, 256)},
          {ccg(1, 2), shrunk(cell(1, 2, 256, 256), 128 * trF, 128 * trF)}}},
        {"fade out to the bottom left keeps cell (0, 0)",
         [] { return CCFadeOutBLTiles::actionWithSize(ccg(4, 3), 1); },
         0.5f,
         {{ccg(0, 0), cell(0, 0, 256, 256)}, {ccg(3, 2), shrunk(cell(3, 2, 256, 256), 128 * blF, 128 * blF)}}},
        {"fade out upwards",
         [] { return CCFadeOutUpTiles::actionWithSize(ccg(4, 3), 1); },
         0.5f,
         {{ccg(0, 0), ccQuad3{}},
          {ccg(2, 1), shrunk(cell(2, 1, 256, 256), 0, 128 * upF)},
          {ccg(0, 2), cell(0, 2, 256, 256)}}},
        {"fade out downwards keeps row 0",
         [] { return CCFadeOutDownTiles::actionWithSize(ccg(4, 3), 1); },
         0.8f,
         {{ccg(3, 0), cell(3, 0, 256, 256)},
          {ccg(0, 1), shrunk(cell(0, 1, 256, 256), 0, 128 * downF)},
          {ccg(0, 2), shrunk(cell(0, 2, 256, 256), 0, 128 * (1 - std::pow(0.6f / 2, 6.0f)))}}},
    };
    // Same pattern as the continuous meshes: listed tiles, an exact copy, and a reverse compared
    // within tolerance.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCTiledGrid3DAction* a = runAt(c.make(), c.t);
        for (const auto& [pos, want] : c.expected)
            expectQuad(tiles(a)->tile(pos), want, std::to_string(pos.x) + "," + std::to_string(pos.y));
        ns::Ref<CCTiledGrid3DAction> copy = ns::adopt(a->copy());
        EXPECT_EQ(copy->className(), a->className());
        runAt(copy.get(), c.t);
        EXPECT_EQ(tiles(copy.get())->vertices(), tiles(a)->vertices());
        CCIntervalAction* back = c.make()->reverse();
        runAt(back, 1 - c.t);
        expectMesh(static_cast<CCTiledGrid3D*>(back->target()->grid())->vertices(), tiles(a)->vertices());
    }
}

// The page at its last frame, alone or reversed: the fully turned page, no
// NaN, every z at 0.9 or more on the way.
TEST_F(GridEffects, PageTurnEndsFlatAndFinite) {
    // Covers t = 0 and the end, where the curl formula is closest to its limits. Every coordinate
    // must stay finite and every z must keep the 0.9 floor.
    for (float t : {0.0f, 0.3f, 0.7f, 0.999f, 1.0f}) {
        SCOPED_TRACE(t);
        CCPageTurn3D* a = runAt(CCPageTurn3D::actionWithSize(ccg(8, 6), 1), t);
        for (float v : mesh(a)->vertices()) ASSERT_TRUE(std::isfinite(v));
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 6; ++j) EXPECT_GE(mesh(a)->vertex(ccg(i, j)).z, 0.9f);
    }
    CCPageTurn3D* a = runAt(CCPageTurn3D::actionWithSize(ccg(8, 6), 1), 1);
    // At t = 1: ay = -100 - 0.5625 * 500 = -381.25.
    const float ay = -100 - 0.75f * 0.75f * 500;
    const ccVertex3F corner = mesh(a)->vertex(ccg(8, 6));
    EXPECT_EQ(corner.x, 0);
    EXPECT_EQ(corner.z, 0.9f);
    // The corner (1024, 768) is rolled onto x = 0. Its y is its distance from (0, ay) plus ay:
    // sqrt(1024² + 1149.25²) - 381.25.
    EXPECT_NEAR(corner.y, std::sqrt(1024.0f * 1024 + (768 - ay) * (768 - ay)) + ay, 1e-2);

    // Reversed: its first frame is t = 1.
    CCIntervalAction* back = CCPageTurn3D::actionWithSize(ccg(8, 6), 1)->reverse();
    // Reverse at 0 runs the page at t = 1.
    runAt(back, 0);
    for (float v : static_cast<CCGrid3D*>(back->target()->grid())->vertices()) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(GridEffects, ShakesAreWholeOffsetsAndRangeZeroStaysStill) {
    // Eight scripted values for the Rand stream; the shaky effects draw from it in order.
    auto script = std::make_shared<ns::ScriptedRandom>(std::vector<std::uint32_t>{0, 7, 3, 1, 2, 4, 5, 6});
    ns::ScopedRandomSource source(ns::RandomStream::Rand, script);

    // rand() % 8 - 4: 0 -> -4, 7 -> 3, 3 -> -1.
    CCShaky3D* shaky = runAt(CCShaky3D::actionWithRange(4, true, ccg(2, 2), 1), 0.5f);
    // Range 4 turns a draw into draw % 8 - 4. The draws 0, 7, 3 move the untouched point (0, 0, 0)
    // to x -4, y 3, z -1.
    expectVertex(mesh(shaky)->vertex(ccg(0, 0)), {-4, 3, -1}, "point 0,0");

    // Tiles: x of bl, br, tl, tr, then their y (no z).
    script->seed(0);
    // A 2 x 2 grid on 1024 x 768 has cells of 512 x 384. Shake-z is false, so only x and y take
    // draws.
    CCShakyTiles3D* tilesShake = runAt(CCShakyTiles3D::actionWithRange(4, false, ccg(2, 2), 1), 0.5f);
    const ccQuad3 q = tiles(tilesShake)->tile(ccg(0, 0));
    // Draws 0 7 3 1 | 2 4 5 6 give x -4 3 -1 -3 and y -2 0 1 2.
    expectQuad(q, {{-4, -2, 0}, {512 + 3, 0, 0}, {-1, 384 + 1, 0}, {512 - 3, 384 + 2, 0}}, "cell 0,0");

    // Shattered: once, then never again.
    CCShatteredTiles3D* shattered = runAt(CCShatteredTiles3D::actionWithRange(4, false, ccg(2, 2), 1), 0.1f);
    // Shattering draws only on the first update. The later update at 0.9 must leave both the
    // vertices and the draw count unchanged.
    const std::vector<float> first = tiles(shattered)->vertices();
    const std::size_t drawn = script->drawn();
    shattered->update(0.9f);
    EXPECT_EQ(tiles(shattered)->vertices(), first);
    EXPECT_EQ(script->drawn(), drawn);

    // Range 0: no offset, no draw.
    CCShaky3D* still = runAt(CCShaky3D::actionWithRange(0, true, ccg(2, 2), 1), 0.5f);
    CCShatteredTiles3D* stillTiles = runAt(CCShatteredTiles3D::actionWithRange(0, true, ccg(2, 2), 1), 0.5f);
    // Range 0 leaves every vertex as it was, and the draw count is still the one taken after the
    // shatter.
    EXPECT_EQ(mesh(still)->vertices(), mesh(still)->originalVertices());
    EXPECT_EQ(tiles(stillTiles)->vertices(), tiles(stillTiles)->originalVertices());
    EXPECT_EQ(script->drawn(), drawn);
}

TEST_F(GridEffects, SeededTileOrders) {
    // The 4 x 3 grid has twelve tiles.
    const int n = 12;
    CCTurnOffTiles* off = runAt(CCTurnOffTiles::actionWithSeed(7, ccg(4, 3), 1), 0.5f);
    const std::vector<int> order = off->tilesOrder();
    ASSERT_EQ(order.size(), std::size_t(n));
    // Half of the cells are off: the first six of the order.
    for (int k = 0; k < n; ++k) {
        // Order entries are tile indices i * 3 + j; for example, 7 decodes to cell (2, 1).
        const ccGridSize pos = ccg(order[std::size_t(k)] / 3, order[std::size_t(k)] % 3);
        const ccQuad3 q = tiles(off)->tile(pos);
        // Only the tiles turned off are the zeroed quad ccQuad3{}.
        EXPECT_EQ(q == ccQuad3{}, k < 6) << k;
    }
    // At t = 1 every tile is off. Going back to t = 0 must restore the original vertices, so the
    // effect redraws tiles it had turned off.
    off->update(1);
    for (float v : tiles(off)->vertices()) EXPECT_EQ(v, 0);
    off->update(0);
    EXPECT_EQ(tiles(off)->vertices(), tiles(off)->originalVertices());

    // The same seed gives the same order; restarting keeps one order.
    CCTurnOffTiles* again = runAt(CCTurnOffTiles::actionWithSeed(7, ccg(4, 3), 1), 0);
    // Seed 7 again gives the same order. Starting again on the same target does not reshuffle.
    EXPECT_EQ(again->tilesOrder(), order);
    again->startWithTarget(again->target());
    EXPECT_EQ(again->tilesOrder(), order);
    // Made without a seed: seed 0, which still seeds.
    EXPECT_EQ(runAt(CCTurnOffTiles::actionWithSize(ccg(4, 3), 1), 0)->tilesOrder(),
              runAt(CCTurnOffTiles::actionWithSeed(0, ccg(4, 3), 1), 0)->tilesOrder());
    // -1 leaves the generator alone: the next draws decide.
    {
        // The scripted source lasts only for this block, so later draws are not affected by it.
        auto script = std::make_shared<ns::ScriptedRandom>(std::vector<std::uint32_t>{0});
        ns::ScopedRandomSource source(ns::RandomStream::Rand, script);
        CCTurnOffTiles* unseeded = runAt(CCTurnOffTiles::actionWithSeed(-1, ccg(2, 1), 1), 0);
        EXPECT_EQ(unseeded->tilesOrder(), (std::vector<int>{1, 0}));  // swap(1, 0), then swap(0, 0)
    }

    // Shuffled tiles land on their destination cells at t = 1, whole points on the way.
    CCShuffleTiles* shuffle = runAt(CCShuffleTiles::actionWithSeed(3, ccg(4, 3), 1), 1);
    // Each of the twelve cells has its own tile record.
    EXPECT_EQ(shuffle->tiles().size(), std::size_t(n));
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The order maps cell (i, j), through index i * 3 + j, to a destination c. At t = 1
            // that tile's quad must be the untouched quad of cell (c / 3, c % 3).
            const int c = shuffle->tilesOrder()[std::size_t(i * 3 + j)];
            expectQuad(tiles(shuffle)->tile(ccg(i, j)), cell(c / 3, c % 3, 256, 256), "cell");
        }
    }
    // Halfway positions are whole numbers: every coordinate equals its floor.
    shuffle->update(0.3f);
    for (float v : tiles(shuffle)->vertices()) EXPECT_EQ(v, std::floor(v));
    // Restarting keeps twelve tiles rather than adding a second set.
    shuffle->startWithTarget(shuffle->target());
    EXPECT_EQ(shuffle->tiles().size(), std::size_t(n));
}

TEST_F(GridEffects, AmplitudeEnvelopes) {
    // rate is the envelope's exponent, t the update time, and expected the amplitude rate the
    // envelope hands to the wave.
    struct Case {
        const char* name;
        std::function<CCAccelDeccelAmplitude*(CCIntervalAction*)> make;
        float rate, t, expected;
    };
    // Worked values: accel at rate 2 and t 0.5 gives 0.5² = 0.25. Deccel at rate 2 and t 0.25
    // gives 0.75² = 0.5625. Accel-deccel at rate 1 rises from 0 to 1 at half time and falls back
    // to 0 at 1.
    const Case cases[] = {
        {"accel", [](CCIntervalAction* a) { return CCAccelAmplitude::actionWithAction(a, 1); }, 2, 0.5f, 0.25f},
        {"deccel", [](CCIntervalAction* a) { return CCDeccelAmplitude::actionWithAction(a, 1); }, 2, 0.25f, 0.5625f},
        {"accel-deccel at 0", [](CCIntervalAction* a) { return CCAccelDeccelAmplitude::actionWithAction(a, 1); }, 1, 0, 0},
        {"accel-deccel rising", [](CCIntervalAction* a) { return CCAccelDeccelAmplitude::actionWithAction(a, 1); }, 1,
         0.25f, 0.5f},
        {"accel-deccel at half time", [](CCIntervalAction* a) { return CCAccelDeccelAmplitude::actionWithAction(a, 1); },
         1, 0.5f, 1},
        {"accel-deccel falling", [](CCIntervalAction* a) { return CCAccelDeccelAmplitude::actionWithAction(a, 1); }, 1,
         0.75f, 0.5f},
        {"accel-deccel at 1", [](CCIntervalAction* a) { return CCAccelDeccelAmplitude::actionWithAction(a, 1); }, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One wave of amplitude 10 on a 2 x 2 grid. Point (1, 1) is (512, 384), whose x + y = 896
        // gives 8.96.
        CCWaves3D* waves = CCWaves3D::actionWithWaves(1, 10, ccg(2, 2), 1);
        CCAccelDeccelAmplitude* env = c.make(waves);
        env->setRate(c.rate);
        runAt(env, c.t);
        EXPECT_NEAR(waves->amplitudeRate(), c.expected, 1e-6);
        // The effect was updated with the same t at that rate.
        EXPECT_NEAR(mesh(env)->vertex(ccg(1, 1)).z, std::sin(kPi * c.t * 2 + 8.96f) * 10 * c.expected, 1e-3);
        // The reverse keeps the envelope's class and wraps the effect inside in CCReverseTime.
        CCIntervalAction* back = env->reverse();
        EXPECT_EQ(back->className(), env->className());
        EXPECT_EQ(static_cast<CCAccelDeccelAmplitude*>(back)->innerAction()->className(), "CCReverseTime");
    }
    // CCDelayTime has no amplitude to set, so updating an envelope around it throws.
    CCAccelAmplitude* wrong = CCAccelAmplitude::actionWithAction(CCDelayTime::actionWithDuration(1), 1);
    wrong->startWithTarget(CCNode::node());
    EXPECT_NS_EXCEPTION(wrong->update(0.5f), "IntervalAction (Amplitude)", "Abstract class needs implementation");
}

TEST_F(GridEffects, ReuseAndStop) {
    // One node for the whole test, so each effect finds the grid left by the previous one.
    CCNode* node = CCNode::node();
    CCWaves3D* first = runAt(CCWaves3D::actionWithWaves(1, 10, ccg(4, 3), 1), 0.3f, node);
    CCGridBase* grid = node->grid();
    EXPECT_TRUE(grid->active());
    // A copy of the bent mesh, taken before the reuse.
    const std::vector<float> bent = mesh(first)->vertices();

    // Reused: the next effect keeps the grid and bends the bent mesh further.
    CCReuseGrid::actionWithTimes(1)->startWithTarget(node);
    // CCReuseGrid(1) marks the grid for one reuse; the next effect's start uses that mark up,
    // bringing it back to 0.
    EXPECT_EQ(grid->reuseGrid(), 1);
    CCWaves3D* second = runAt(CCWaves3D::actionWithWaves(1, 10, ccg(4, 3), 1), 0.3f, node);
    EXPECT_EQ(node->grid(), grid);
    EXPECT_EQ(grid->reuseGrid(), 0);
    EXPECT_EQ(mesh(second)->originalVertices(), bent);
    // Vertices are stored as points i * 4 + j with three floats each, so index (1 * 4 + 1) * 3 + 2
    // is z of point (1, 1). Point (1, 1) keeps x and y, so the second wave adds the same z again.
    EXPECT_NEAR(mesh(second)->vertex(ccg(1, 1)).z, 2 * bent[(1 * 4 + 1) * 3 + 2], 1e-3);

    // Reuse of another size or kind is refused.
    CCReuseGrid::actionWithTimes(1)->startWithTarget(node);
    // A reuse mark does not cover a grid of another size or a tiled effect; both throw.
    EXPECT_NS_EXCEPTION(CCWaves3D::actionWithWaves(1, 10, ccg(2, 2), 1)->startWithTarget(node), "GridBase",
                        "Cannot reuse grid");
    EXPECT_NS_EXCEPTION(CCWavesTiles3D::actionWithWaves(1, 10, ccg(4, 3), 1)->startWithTarget(node), "GridBase",
                        "Cannot reuse grid");

    // Without reuse a new grid replaces the old one, which goes off.
    grid->setReuseGrid(0);
    runAt(CCWavesTiles3D::actionWithWaves(1, 10, ccg(4, 3), 1), 0.3f, node);
    // The tiled effect put a new grid on the node and switched the old one off.
    EXPECT_NE(node->grid(), grid);
    EXPECT_FALSE(grid->active());
    CCStopGrid::action()->startWithTarget(node);
    EXPECT_FALSE(node->grid()->active());

    // The flips work on a single cell, so any other grid size is refused at creation.
    EXPECT_NS_EXCEPTION(ns::create<CCFlipX3D>(ccg(2, 1), 1.0f), "FlipX3D", "Grid size must be (1,1)");
    // The base grid action cannot make a grid itself, so starting it throws.
    EXPECT_NS_EXCEPTION(CCGridAction::actionWithSize(ccg(2, 1), 1)->startWithTarget(node), "GridBase",
                        "Abstract class needs implementation");
}

TEST_F(GridEffects, LensOnlyMovesWhenItsPositionDoes) {
    // After one update, point (1, 1) is overwritten by hand to see whether later updates rewrite
    // it.
    CCLens3D* lens = runAt(CCLens3D::actionWithPosition(CGPointMake(512, 384), 400, ccg(4, 2), 1), 0.1f);
    mesh(lens)->setVertex(ccg(1, 1), {1, 2, 3});
    // Same position: the lens does not recompute, so the hand-set vertex stays.
    lens->update(0.5f);
    expectVertex(mesh(lens)->vertex(ccg(1, 1)), {1, 2, 3}, "untouched");
    lens->setPosition(CGPointMake(256, 384));
    // A new position makes the next update redraw the mesh. The new centre (256, 384) is point (1,
    // 1), which goes back to z 0. Point (2, 1) is 256 away and rises.
    lens->update(0.6f);
    expectVertex(mesh(lens)->vertex(ccg(1, 1)), {256, 384, 0}, "the new centre");
    EXPECT_GT(mesh(lens)->vertex(ccg(2, 1)).z, 0);
}

}  // namespace
