/*
 * Builds the tiled-grid effects. Each update(t) that changes the mesh writes every cell's quad
 * fresh, from originalTile() or as a zeroed quad, so nothing piles up between frames. Shuffle and
 * turn-off effects build a permutation of cell indices (x * gridSize.y + y) in startWithTarget(),
 * and update() reads it. The fade family shares one update(): the value of testFunc() for each
 * cell chooses off, shrunk or whole, and subclasses change only testFunc() and transformTile().
 * Pixel offsets come from the target's grid step or the window size, so update() needs target_ and
 * its grid in place.
 */
#include "engine/grid/CCTiledGridEffects.h"

#include <cmath>
#include <numeric>
#include <utility>

#include "engine/base/CCDirector.h"
#include "engine/nodes/CCNode.h"
#include "platform/foundation/Random.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

// The zero test keeps the modulo from dividing by zero. Otherwise a non-negative draw taken modulo
// 2 * range is moved down by range: with range 3, draws 0 to 5 become -3 to 2.
float shake(int range) { return range == 0 ? 0.0f : float(ns::rand() % (range * 2) - range); }

// Shakes every cell's corners: all x (bl, br, tl, tr), then all y, then all z.
template <class Action> void shakeTiles(Action& action, ccGridSize size, int range, bool z) {
    for (int i = 0; i < size.x; ++i) {
        for (int j = 0; j < size.y; ++j) {
            // Starting from the original quad keeps offsets from adding up over frames. Each
            // corner gets its own draws, so a tile is bent as well as moved, and neighbouring
            // tiles come apart.
            ccQuad3 q = action.originalTile(ccg(i, j));
            ccVertex3F* corners[4] = {&q.bl, &q.br, &q.tl, &q.tr};
            for (ccVertex3F* c : corners) c->x += shake(range);
            for (ccVertex3F* c : corners) c->y += shake(range);
            if (z)
                for (ccVertex3F* c : corners) c->z += shake(range);
            action.setTile(ccg(i, j), q);
        }
    }
}

// The order in which the cells go: 0 .. count - 1 shuffled after seeding
// the generator (a seed of -1 leaves it as it is).
std::vector<int> shuffledOrder(int seed, int count) {
    // Seeding comes before the permutation is drawn, so the same seed and grid give the same order
    // at every start. The default factories pass 0, so they reseed too.
    if (seed != -1) ns::srand(unsigned(seed));
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    CCShuffleTiles::shuffle(order.data(), count);
    return order;
}

}  // namespace

// ---- CCShakyTiles3D / CCShatteredTiles3D -------------------------------------------------------------

bool CCShakyTiles3D::init(int range, bool shakeZ, ccGridSize gridSize, float duration) {
    if (!CCGridAction::init(gridSize, duration)) return false;
    randrange_ = range;
    shakeZ_ = shakeZ;
    return true;
}

// t is not used: every frame draws new offsets around the originals.
void CCShakyTiles3D::update(float) { shakeTiles(*this, gridSize_, randrange_, shakeZ_); }

CCShakyTiles3D* CCShakyTiles3D::copy() const {
    return ns::make<CCShakyTiles3D>(randrange_, shakeZ_, gridSize_, duration_);
}

bool CCShatteredTiles3D::init(int range, bool shatterZ, ccGridSize gridSize, float duration) {
    if (!CCGridAction::init(gridSize, duration)) return false;
    randrange_ = range;
    once_ = false;
    shatterZ_ = shatterZ;
    return true;
}

void CCShatteredTiles3D::update(float) {
    // once_ is cleared only in init(), which copy() runs for its new object.
    if (once_) return;
    shakeTiles(*this, gridSize_, randrange_, shatterZ_);
    once_ = true;
}

CCShatteredTiles3D* CCShatteredTiles3D::copy() const {
    return ns::make<CCShatteredTiles3D>(randrange_, shatterZ_, gridSize_, duration_);
}

// ---- CCShuffleTiles -----------------------------------------------------------------------------------------

bool CCShuffleTiles::init(int seed, ccGridSize gridSize, float duration) {
    if (!CCGridAction::init(gridSize, duration)) return false;
    seed_ = seed;
    tilesOrder_.clear();
    tiles_.clear();
    return true;
}

void CCShuffleTiles::shuffle(int* array, int count) {
    // Going down from the last entry, each slot swaps with a random slot at or below it. i = 0
    // only swaps with itself, and a count of 0 or less leaves the array as it is.
    for (int i = count - 1; i >= 0; --i) {
        const int j = ns::rand() % (i + 1);
        std::swap(array[i], array[j]);
    }
}

ccGridSize CCShuffleTiles::getDelta(ccGridSize pos) const {
    // tilesOrder_ is indexed in the x-major order the loops use, and each entry is a destination
    // cell in the same encoding. On a 3 x 2 grid, cell (1, 0) is index 2, and an entry of 5
    // decodes to (2, 1), giving a delta of (1, 1).
    const int c = tilesOrder_[std::size_t(pos.x * gridSize_.y + pos.y)];
    return ccg(c / gridSize_.y - pos.x, c % gridSize_.y - pos.y);
}

void CCShuffleTiles::placeTile(ccGridSize pos, const Tile& tile) {
    ccQuad3 q = originalTile(pos);
    const CGPoint step = target_->grid()->step();
    // Cells become pixels through the grid step, cut toward zero to whole pixels: 0.25 of a
    // 30-pixel step gives 7, and -0.25 gives -7.
    const float dx = float(int(tile.position.x * step.x));
    const float dy = float(int(tile.position.y * step.y));
    for (ccVertex3F* c : {&q.bl, &q.br, &q.tl, &q.tr}) {
        c->x += dx;
        c->y += dy;
    }
    setTile(pos, q);
}

void CCShuffleTiles::startWithTarget(CCNode* target) {
    CCTiledGrid3DAction::startWithTarget(target);
    tilesCount_ = gridSize_.x * gridSize_.y;
    // A restarted action replaces its arrays (nothing of the last run stays).
    tilesOrder_ = shuffledOrder(seed_, tilesCount_);
    tiles_.clear();
    tiles_.reserve(std::size_t(tilesCount_));
    // Tiles are appended in the same i-outer, j-inner order that update() walks with k, so
    // tiles_[k] belongs to cell (k / gridSize.y, k % gridSize.y).
    for (int i = 0; i < gridSize_.x; ++i) {
        for (int j = 0; j < gridSize_.y; ++j) {
            const CGPoint here = CGPointMake(float(i), float(j));
            tiles_.push_back(Tile{here, here, getDelta(ccg(i, j))});
        }
    }
}

void CCShuffleTiles::update(float t) {
    std::size_t k = 0;
    for (int i = 0; i < gridSize_.x; ++i) {
        for (int j = 0; j < gridSize_.y; ++j) {
            Tile& tile = tiles_[k++];
            // The position comes from the delta rather than being stepped, so any t puts the tile
            // at its exact share of the way. At t = 1 each tile sits on its destination cell.
            tile.position = CGPointMake(float(tile.delta.x) * t, float(tile.delta.y) * t);
            placeTile(ccg(i, j), tile);
        }
    }
}

CCShuffleTiles* CCShuffleTiles::copy() const { return ns::make<CCShuffleTiles>(seed_, gridSize_, duration_); }

// ---- tile fades -----------------------------------------------------------------------------------------------

void CCFadeOutTRTiles::turnOnTile(ccGridSize pos) { setTile(pos, originalTile(pos)); }

// A zeroed quad puts all four corners at one point, so the tile draws with no area.
void CCFadeOutTRTiles::turnOffTile(ccGridSize pos) { setTile(pos, ccQuad3{}); }

float CCFadeOutTRTiles::testFunc(ccGridSize pos, float time) const {
    const float nx = float(gridSize_.x) * time, ny = float(gridSize_.y) * time;
    // At t = 0 every tile stays whole, which also keeps the division away from zero.
    if (nx + ny == 0) return 1;
    // On a 4 x 4 grid at t = 0.5 the front is 4. Cell (1, 1) gives (2/4)^6, about 0.016, and is
    // nearly gone, while (3, 2) gives (5/4)^6 > 1 and stays whole. Cell (0, 0) gives 0 for any t >
    // 0 and is switched off.
    return std::pow(float(pos.x + pos.y) / (nx + ny), 6.0f);
}

void CCFadeOutTRTiles::transformTile(ccGridSize pos, float distance) {
    ccQuad3 q = originalTile(pos);
    const CGPoint step = target_->grid()->step();
    // Corners move toward the tile centre by half a step times (1 - distance). With a 40-pixel
    // step and distance 0.5 they move 10 pixels in, halving the tile about its centre.
    const float hx = step.x / 2 * (1 - distance), hy = step.y / 2 * (1 - distance);
    q.bl.x += hx;
    q.bl.y += hy;
    q.br.x -= hx;
    q.br.y += hy;
    q.tl.x += hx;
    q.tl.y -= hy;
    q.tr.x -= hx;
    q.tr.y -= hy;
    setTile(pos, q);
}

void CCFadeOutTRTiles::update(float t) {
    for (int i = 0; i < gridSize_.x; ++i) {
        for (int j = 0; j < gridSize_.y; ++j) {
            const float d = testFunc(ccg(i, j), t);
            // Only an exact 0 switches a tile off. The sixth power drops values quickly for cells
            // behind the front.
            if (d == 0)
                turnOffTile(ccg(i, j));
            else if (d < 1)
                transformTile(ccg(i, j), d);
            else
                turnOnTile(ccg(i, j));
        }
    }
}

CCFadeOutTRTiles* CCFadeOutTRTiles::copy() const { return ns::make<CCFadeOutTRTiles>(gridSize_, duration_); }

float CCFadeOutBLTiles::testFunc(ccGridSize pos, float time) const {
    const float nx = float(gridSize_.x) * (1 - time), ny = float(gridSize_.y) * (1 - time);
    // Cell (0, 0) would divide by zero, so it always stays whole. At t = 1 the front reaches 0 and
    // every other cell is switched off. On a 4 x 4 grid at t = 0.5, cell (3, 3) gives (4/6)^6,
    // about 0.088, while cell (1, 1) gives 64 and stays whole.
    if (pos.x + pos.y == 0) return 1;
    return std::pow((nx + ny) / float(pos.x + pos.y), 6.0f);
}

CCFadeOutBLTiles* CCFadeOutBLTiles::copy() const { return ns::make<CCFadeOutBLTiles>(gridSize_, duration_); }

float CCFadeOutUpTiles::testFunc(ccGridSize pos, float time) const {
    const float ny = float(gridSize_.y) * time;
    // Rows below gridSize.y * t shrink, and row 0 is off as soon as t > 0.
    if (ny == 0) return 1;
    return std::pow(float(pos.y) / ny, 6.0f);
}

void CCFadeOutUpTiles::transformTile(ccGridSize pos, float distance) {
    ccQuad3 q = originalTile(pos);
    const CGPoint step = target_->grid()->step();
    // Only the height shrinks, so each row keeps its full width. CCFadeOutDownTiles uses this too.
    const float hy = step.y / 2 * (1 - distance);
    q.bl.y += hy;
    q.br.y += hy;
    q.tl.y -= hy;
    q.tr.y -= hy;
    setTile(pos, q);
}

CCFadeOutUpTiles* CCFadeOutUpTiles::copy() const { return ns::make<CCFadeOutUpTiles>(gridSize_, duration_); }

float CCFadeOutDownTiles::testFunc(ccGridSize pos, float time) const {
    const float ny = float(gridSize_.y) * (1 - time);
    // Row 0 always stays whole, which also avoids dividing by zero. At t = 1 every other row is
    // switched off.
    if (pos.y == 0) return 1;
    return std::pow(ny / float(pos.y), 6.0f);
}

CCFadeOutDownTiles* CCFadeOutDownTiles::copy() const { return ns::make<CCFadeOutDownTiles>(gridSize_, duration_); }

// ---- CCTurnOffTiles -----------------------------------------------------------------------------------------------

bool CCTurnOffTiles::init(int seed, ccGridSize gridSize, float duration) {
    if (!CCGridAction::init(gridSize, duration)) return false;
    seed_ = seed;
    tilesOrder_.clear();
    return true;
}

void CCTurnOffTiles::turnOnTile(ccGridSize pos) { setTile(pos, originalTile(pos)); }

void CCTurnOffTiles::turnOffTile(ccGridSize pos) { setTile(pos, ccQuad3{}); }

void CCTurnOffTiles::startWithTarget(CCNode* target) {
    CCTiledGrid3DAction::startWithTarget(target);
    tilesCount_ = gridSize_.x * gridSize_.y;
    tilesOrder_ = shuffledOrder(seed_, tilesCount_);
}

void CCTurnOffTiles::update(float t) {
    // The count of tiles switched off grows with t: with 12 tiles and t = 0.5, l = 6, so the first
    // six cells in tilesOrder_ are off. Every tile is rewritten on each call, so a smaller t turns
    // tiles back on.
    const int l = int(t * float(tilesCount_));
    for (int k = 0; k < tilesCount_; ++k) {
        const int c = tilesOrder_[std::size_t(k)];
        const ccGridSize pos = ccg(c / gridSize_.y, c % gridSize_.y);
        if (k < l)
            turnOffTile(pos);
        else
            turnOnTile(pos);
    }
}

CCTurnOffTiles* CCTurnOffTiles::copy() const { return ns::make<CCTurnOffTiles>(seed_, gridSize_, duration_); }

// ---- CCWavesTiles3D / CCJumpTiles3D --------------------------------------------------------------------------------

bool CCWavesTiles3D::init(int waves, float amplitude, ccGridSize gridSize, float duration) {
    if (!CCGridAction::init(gridSize, duration)) return false;
    waves_ = waves;
    amplitude_ = amplitude;
    amplitudeRate_ = 1;
    return true;
}

void CCWavesTiles3D::update(float t) {
    const float phase = kPi * t * float(waves_) * 2;
    for (int i = 0; i < gridSize_.x; ++i) {
        for (int j = 0; j < gridSize_.y; ++j) {
            ccQuad3 q = originalTile(ccg(i, j));
            // A single z, taken from the bottom-left corner, replaces the z of all four corners,
            // so each tile stays flat. Through x + y, the wave runs diagonally across the grid.
            const float z = std::sin(phase + (q.bl.y + q.bl.x) * 0.01f) * amplitude_ * amplitudeRate_;
            q.bl.z = q.br.z = q.tl.z = q.tr.z = z;
            setTile(ccg(i, j), q);
        }
    }
}

CCWavesTiles3D* CCWavesTiles3D::copy() const {
    return ns::make<CCWavesTiles3D>(waves_, amplitude_, gridSize_, duration_);
}

bool CCJumpTiles3D::init(int jumps, float amplitude, ccGridSize gridSize, float duration) {
    if (!CCGridAction::init(gridSize, duration)) return false;
    jumps_ = jumps;
    amplitude_ = amplitude;
    amplitudeRate_ = 1;
    return true;
}

void CCJumpTiles3D::update(float t) {
    const float s1 = std::sin(kPi * t * float(jumps_) * 2) * amplitude_ * amplitudeRate_;
    // Adding π gives the negative of s1, so cells with even i + j rise while their odd neighbours
    // fall.
    const float s2 = std::sin(kPi * (t * float(jumps_) * 2 + 1)) * amplitude_ * amplitudeRate_;
    for (int i = 0; i < gridSize_.x; ++i) {
        for (int j = 0; j < gridSize_.y; ++j) {
            ccQuad3 q = originalTile(ccg(i, j));
            const float dz = (i + j) % 2 == 0 ? s1 : s2;
            q.bl.z += dz;
            q.br.z += dz;
            q.tl.z += dz;
            q.tr.z += dz;
            setTile(ccg(i, j), q);
        }
    }
}

CCJumpTiles3D* CCJumpTiles3D::copy() const { return ns::make<CCJumpTiles3D>(jumps_, amplitude_, gridSize_, duration_); }

// ---- CCSplitRows / CCSplitCols ----------------------------------------------------------------------------------------

bool CCSplitRows::init(int rows, float duration) {
    rows_ = rows;
    // rows_ is kept so copy() can rebuild the same 1 x rows grid.
    return CCGridAction::init(ccg(1, rows), duration);
}

void CCSplitRows::startWithTarget(CCNode* target) {
    CCTiledGrid3DAction::startWithTarget(target);
    // The window size is read once at start, so later size changes are not seen during the run.
    winSize_ = CCDirector::sharedDirector()->winSize();
}

void CCSplitRows::update(float t) {
    for (int j = 0; j < gridSize_.y; ++j) {
        ccQuad3 q = originalTile(ccg(0, j));
        // Odd rows slide right and even rows slide left, each by a full window width at t = 1.
        const float direction = j % 2 == 1 ? 1.0f : -1.0f;
        const float dx = direction * winSize_.width * t;
        q.bl.x += dx;
        q.br.x += dx;
        q.tl.x += dx;
        q.tr.x += dx;
        setTile(ccg(0, j), q);
    }
}

CCSplitRows* CCSplitRows::copy() const { return ns::make<CCSplitRows>(rows_, duration_); }

bool CCSplitCols::init(int cols, float duration) {
    cols_ = cols;
    return CCGridAction::init(ccg(cols, 1), duration);
}

void CCSplitCols::startWithTarget(CCNode* target) {
    CCTiledGrid3DAction::startWithTarget(target);
    winSize_ = CCDirector::sharedDirector()->winSize();
}

void CCSplitCols::update(float t) {
    for (int i = 0; i < gridSize_.x; ++i) {
        ccQuad3 q = originalTile(ccg(i, 0));
        // Odd columns slide up and even columns slide down, each by a full window height at t = 1.
        const float direction = i % 2 == 1 ? 1.0f : -1.0f;
        const float dy = direction * winSize_.height * t;
        q.bl.y += dy;
        q.br.y += dy;
        q.tl.y += dy;
        q.tr.y += dy;
        setTile(ccg(i, 0), q);
    }
}

CCSplitCols* CCSplitCols::copy() const { return ns::make<CCSplitCols>(cols_, duration_); }
