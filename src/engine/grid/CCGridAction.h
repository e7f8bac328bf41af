// Grid actions: interval actions that install a grid on their target and,
// on every update, rewrite its mesh from the untouched originals.
//
//  - CCGridAction: installs a new grid of the action's kind and size at
//    start, or reuses the target's grid when a CCReuseGrid asked for it (the
//    effect then continues from the mesh the previous effect left).
//  - CCGrid3DAction / CCTiledGrid3DAction: the continuous and the tiled mesh,
//    with accessors that reach the target's grid.
//  - CCAccelAmplitude, CCDeccelAmplitude, CCAccelDeccelAmplitude: run an
//    effect with an amplitude rate that grows, shrinks, or grows then shrinks.
//  - CCReuseGrid, CCStopGrid: instant controls.
//
// The grid stays on the node (active, showing the last frame) after the
// action ends, until a CCStopGrid or another grid action.
#pragma once

#include "engine/actions/CCInstantAction.h"
#include "engine/actions/CCIntervalAction.h"
#include "engine/base/ccTypes.h"
#include "engine/grid/CCGridBase.h"

class CCGridAction : public CCIntervalAction {
public:
    static CCGridAction* actionWithSize(ccGridSize gridSize, float duration) {
        return ns::create<CCGridAction>(gridSize, duration);
    }
    using CCIntervalAction::init;
    bool init(ccGridSize gridSize, float duration);

    ccGridSize gridSize() const { return gridSize_; }
    void setGridSize(ccGridSize size) { gridSize_ = size; }

    // A new grid of this action's kind (autoreleased). Here: ns::Exception
    // ("GridBase", "Abstract class needs implementation").
    virtual CCGridBase* grid();

    // Installs the grid (see above). Reusing a grid of another size or kind,
    // or one that is not active, throws ("GridBase", "Cannot reuse grid").
    void startWithTarget(CCNode* target) override;
    // CCReverseTime of this action.
    CCIntervalAction* reverse() override;
    CCGridAction* copy() const override;

protected:
    ccGridSize gridSize_;
};

class CCGrid3DAction : public CCGridAction {
public:
    static CCGrid3DAction* actionWithSize(ccGridSize gridSize, float duration) {
        return ns::create<CCGrid3DAction>(gridSize, duration);
    }
    CCGridBase* grid() override;
    CCGrid3DAction* copy() const override;

    // The target's grid point (i, j).
    ccVertex3F vertex(ccGridSize pos) const;
    ccVertex3F originalVertex(ccGridSize pos) const;
    void setVertex(ccGridSize pos, ccVertex3F vertex);

protected:
    CCGrid3D* targetGrid() const;
};

class CCTiledGrid3DAction : public CCGridAction {
public:
    static CCTiledGrid3DAction* actionWithSize(ccGridSize gridSize, float duration) {
        return ns::create<CCTiledGrid3DAction>(gridSize, duration);
    }
    CCGridBase* grid() override;
    CCTiledGrid3DAction* copy() const override;

    // The target's grid cell (i, j).
    ccQuad3 tile(ccGridSize pos) const;
    ccQuad3 originalTile(ccGridSize pos) const;
    void setTile(ccGridSize pos, const ccQuad3& coords);

protected:
    CCTiledGrid3D* targetGrid() const;
};

// Effects whose strength the amplitude envelopes drive.
class CCAmplitudeProtocol {
public:
    virtual float amplitudeRate() const = 0;
    virtual void setAmplitudeRate(float rate) = 0;

protected:
    ~CCAmplitudeProtocol() = default;
};

// The envelopes: update(t) sets the wrapped effect's amplitude rate, then
// updates it with t. Wrapping an action without an amplitude throws
// ns::Exception("IntervalAction (Amplitude)", "Abstract class needs
// implementation") when it is updated.
class CCAccelDeccelAmplitude : public CCIntervalAction {
public:
    static CCAccelDeccelAmplitude* actionWithAction(CCIntervalAction* action, float duration) {
        return ns::create<CCAccelDeccelAmplitude>(action, duration);
    }
    using CCIntervalAction::init;
    bool init(CCIntervalAction* action, float duration);

    float rate() const { return rate_; }
    void setRate(float rate) { rate_ = rate; }
    CCIntervalAction* innerAction() const { return other_.get(); }

    void startWithTarget(CCNode* target) override;
    // (2t, folded back after half time)^rate: 0 at both ends, 1 at half time.
    void update(float t) override;
    // The same envelope around the wrapped effect's reverse.
    CCIntervalAction* reverse() override;
    CCAccelDeccelAmplitude* copy() const override;

protected:
    ~CCAccelDeccelAmplitude() override;
    // The rate the envelope gives at t.
    virtual float envelope(float t) const;
    void drive(float t);

    float rate_ = 1;
    ns::Ref<CCIntervalAction> other_;
};

// t^rate.
class CCAccelAmplitude : public CCAccelDeccelAmplitude {
public:
    static CCAccelAmplitude* actionWithAction(CCIntervalAction* action, float duration) {
        return ns::create<CCAccelAmplitude>(action, duration);
    }
    CCIntervalAction* reverse() override;
    CCAccelAmplitude* copy() const override;

protected:
    float envelope(float t) const override;
};

// (1 - t)^rate.
class CCDeccelAmplitude : public CCAccelDeccelAmplitude {
public:
    static CCDeccelAmplitude* actionWithAction(CCIntervalAction* action, float duration) {
        return ns::create<CCDeccelAmplitude>(action, duration);
    }
    CCIntervalAction* reverse() override;
    CCDeccelAmplitude* copy() const override;

protected:
    float envelope(float t) const override;
};

// Lets the next `times` grid actions on the target continue from its mesh.
class CCReuseGrid : public CCInstantAction {
public:
    static CCReuseGrid* actionWithTimes(int times) { return ns::create<CCReuseGrid>(times); }
    using CCInstantAction::init;
    bool init(int times);
    void startWithTarget(CCNode* target) override;
    CCReuseGrid* copy() const override;

private:
    int t_ = 0;
};

// Turns the target's grid off (the director's projection comes back).
class CCStopGrid : public CCInstantAction {
public:
    static CCStopGrid* action() { return ns::create<CCStopGrid>(); }
    void startWithTarget(CCNode* target) override;
    CCStopGrid* copy() const override;
};
