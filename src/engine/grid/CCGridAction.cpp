/*
 * Ties grid effects to their node. At start, a grid action makes a fresh grid of its kind and
 * installs it on the target. If the target's grid has reuse credit, it keeps that grid instead,
 * which snapshots its current mesh as the new originals. The typed accessors cast the target's
 * grid to the kind grid() makes, so they hold only after startWithTarget. The amplitude envelopes
 * start their wrapped effect on the same target and, on each update, set its amplitude rate before
 * passing t on.
 */
#include "engine/grid/CCGridAction.h"

#include <cmath>

#include "engine/nodes/CCNode.h"
#include "platform/foundation/Exception.h"

// ---- CCGridAction -------------------------------------------------------------------------------

bool CCGridAction::init(ccGridSize gridSize, float duration) {
    if (!CCIntervalAction::init(duration)) return false;
    gridSize_ = gridSize;
    return true;
}

// Subclasses override this, so starting a plain CCGridAction, such as one made by
// CCGridAction::copy, throws here.
CCGridBase* CCGridAction::grid() { throw ns::Exception("GridBase", "Abstract class needs implementation"); }

void CCGridAction::startWithTarget(CCNode* target) {
    CCIntervalAction::startWithTarget(target);
    // Made on every start, even when the old grid is reused; in that case the Ref drops it when
    // this call ends.
    ns::Ref<CCGridBase> newGrid = grid();
    CCGridBase* targetGrid = target->grid();
    // The credit comes from CCReuseGrid; without it the action always starts on a new, flat mesh.
    if (targetGrid && targetGrid->reuseGrid() > 0) {
        const ccGridSize size = targetGrid->gridSize();
        // Of the new grid's class or a subclass of it.
        const CCGridBase& wanted = *newGrid;
        // Same kind means exactly the same class, or both tiled, or both continuous. A tiled grid
        // never serves a continuous effect, nor the reverse.
        const bool sameKind = typeid(*targetGrid) == typeid(wanted) ||
                              (dynamic_cast<CCTiledGrid3D*>(newGrid.get()) && dynamic_cast<CCTiledGrid3D*>(targetGrid)) ||
                              (dynamic_cast<CCGrid3D*>(newGrid.get()) && dynamic_cast<CCGrid3D*>(targetGrid));
        // reuse() copies the current vertices into the originals and spends one credit, so this
        // effect bends the already deformed mesh.
        if (targetGrid->active() && size == gridSize_ && sameKind)
            targetGrid->reuse();
        else
            throw ns::Exception("GridBase", "Cannot reuse grid");
    } else {
        // setActive(false) also restores the director's projection before the new grid takes over.
        if (targetGrid && targetGrid->active()) targetGrid->setActive(false);
        target->setGrid(newGrid.get());
        newGrid->setActive(true);
    }
}

CCIntervalAction* CCGridAction::reverse() { return CCReverseTime::actionWithAction(this); }

CCGridAction* CCGridAction::copy() const { return ns::make<CCGridAction>(gridSize_, duration_); }

// ---- the two mesh kinds ---------------------------------------------------------------------------

CCGridBase* CCGrid3DAction::grid() { return CCGrid3D::gridWithSize(gridSize_); }
CCGrid3DAction* CCGrid3DAction::copy() const { return ns::make<CCGrid3DAction>(gridSize_, duration_); }
// The static_cast is valid only once startWithTarget has set target_ and installed a CCGrid3D
// there.
CCGrid3D* CCGrid3DAction::targetGrid() const { return static_cast<CCGrid3D*>(target_->grid()); }
ccVertex3F CCGrid3DAction::vertex(ccGridSize pos) const { return targetGrid()->vertex(pos); }
ccVertex3F CCGrid3DAction::originalVertex(ccGridSize pos) const { return targetGrid()->originalVertex(pos); }
void CCGrid3DAction::setVertex(ccGridSize pos, ccVertex3F v) { targetGrid()->setVertex(pos, v); }

CCGridBase* CCTiledGrid3DAction::grid() { return CCTiledGrid3D::gridWithSize(gridSize_); }
CCTiledGrid3DAction* CCTiledGrid3DAction::copy() const { return ns::make<CCTiledGrid3DAction>(gridSize_, duration_); }
CCTiledGrid3D* CCTiledGrid3DAction::targetGrid() const { return static_cast<CCTiledGrid3D*>(target_->grid()); }
ccQuad3 CCTiledGrid3DAction::tile(ccGridSize pos) const { return targetGrid()->tile(pos); }
ccQuad3 CCTiledGrid3DAction::originalTile(ccGridSize pos) const { return targetGrid()->originalTile(pos); }
void CCTiledGrid3DAction::setTile(ccGridSize pos, const ccQuad3& q) { targetGrid()->setTile(pos, q); }

// ---- amplitude envelopes ------------------------------------------------------------------------------

bool CCAccelDeccelAmplitude::init(CCIntervalAction* action, float duration) {
    NS_ASSERT(action, "Argument must be non-nil");
    if (!CCIntervalAction::init(duration)) return false;
    rate_ = 1;
    other_ = action;
    return true;
}

CCAccelDeccelAmplitude::~CCAccelDeccelAmplitude() = default;

void CCAccelDeccelAmplitude::startWithTarget(CCNode* target) {
    CCIntervalAction::startWithTarget(target);
    // The inner effect starts on the same node, so it is the one that installs or reuses the grid.
    other_->startWithTarget(target);
}

float CCAccelDeccelAmplitude::envelope(float t) const {
    float f = t * 2;
    // Folds after half time: t 0.75 gives f 1.5 and then 0.5; with rate 2 the amplitude rate is
    // 0.25.
    if (f > 1) f = 1 - (f - 1);
    return std::pow(f, rate_);
}

void CCAccelDeccelAmplitude::drive(float t) {
    auto* amplitude = dynamic_cast<CCAmplitudeProtocol*>(other_.get());
    if (!amplitude) throw ns::Exception("IntervalAction (Amplitude)", "Abstract class needs implementation");
    amplitude->setAmplitudeRate(envelope(t));
    // The inner effect gets the envelope's own t, so it runs on the envelope's duration.
    other_->update(t);
}

void CCAccelDeccelAmplitude::update(float t) { drive(t); }

CCIntervalAction* CCAccelDeccelAmplitude::reverse() {
    return CCAccelDeccelAmplitude::actionWithAction(other_->reverse(), duration_);
}

CCAccelDeccelAmplitude* CCAccelDeccelAmplitude::copy() const {
    // The inner is copied too, so the copy never shares an effect with this one. rate_ is carried
    // over by hand because init sets it to 1.
    ns::Ref<CCIntervalAction> inner = ns::adopt(other_->copy());
    auto* c = ns::make<CCAccelDeccelAmplitude>(inner.get(), duration_);
    c->rate_ = rate_;
    return c;
}

// With rate 2, t 0.5 gives 0.25.
float CCAccelAmplitude::envelope(float t) const { return std::pow(t, rate_); }

CCIntervalAction* CCAccelAmplitude::reverse() { return CCAccelAmplitude::actionWithAction(other_->reverse(), duration_); }

CCAccelAmplitude* CCAccelAmplitude::copy() const {
    ns::Ref<CCIntervalAction> inner = ns::adopt(other_->copy());
    auto* c = ns::make<CCAccelAmplitude>(inner.get(), duration_);
    c->rate_ = rate_;
    return c;
}

// The mirror of accel: 1 at the start, 0 at t 1.
float CCDeccelAmplitude::envelope(float t) const { return std::pow(1 - t, rate_); }

CCIntervalAction* CCDeccelAmplitude::reverse() {
    return CCDeccelAmplitude::actionWithAction(other_->reverse(), duration_);
}

CCDeccelAmplitude* CCDeccelAmplitude::copy() const {
    ns::Ref<CCIntervalAction> inner = ns::adopt(other_->copy());
    auto* c = ns::make<CCDeccelAmplitude>(inner.get(), duration_);
    c->rate_ = rate_;
    return c;
}

// ---- instant controls ------------------------------------------------------------------------------------

bool CCReuseGrid::init(int times) {
    if (!CCInstantAction::init()) return false;
    t_ = times;
    return true;
}

void CCReuseGrid::startWithTarget(CCNode* target) {
    CCInstantAction::startWithTarget(target);
    CCGridBase* grid = target->grid();
    // Credit goes only to an active grid, and repeated CCReuseGrid actions add up.
    if (grid && grid->active()) grid->setReuseGrid(grid->reuseGrid() + t_);
}

CCReuseGrid* CCReuseGrid::copy() const { return ns::make<CCReuseGrid>(t_); }

void CCStopGrid::startWithTarget(CCNode* target) {
    CCInstantAction::startWithTarget(target);
    CCGridBase* grid = target->grid();
    // Turning it off also restores the director's projection.
    if (grid && grid->active()) grid->setActive(false);
}

CCStopGrid* CCStopGrid::copy() const { return ns::make<CCStopGrid>(); }
