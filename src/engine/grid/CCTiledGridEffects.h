// Effects on the tiled mesh (CCTiledGrid3D): every update rewrites each
// cell's quad from its original.
//
//   CCShakyTiles3D      tiles shaken every frame
//   CCShatteredTiles3D  tiles shaken once, then left so
//   CCShuffleTiles      tiles sliding to shuffled places
//   CCFadeOutTRTiles    tiles shrinking away from the bottom-left corner
//                       towards the top-right (BL: the other way; Up /
//                       Down: by rows)
//   CCTurnOffTiles      tiles switched off in a random order
//   CCWavesTiles3D      flat tiles moving in z waves
//   CCJumpTiles3D       tiles jumping in z, checkerwise
//   CCSplitRows         rows sliding out left and right
//   CCSplitCols         columns sliding out up and down
//
// Random draws come from ns::rand(); the shuffled effects seed it with their
// seed at start (unless it is -1), so a seed repeats its order.
#pragma once

#include <vector>

#include "engine/grid/CCGridAction.h"

class CCShakyTiles3D : public CCTiledGrid3DAction {
public:
    static CCShakyTiles3D* actionWithRange(int range, bool shakeZ, ccGridSize gridSize, float duration) {
        return ns::create<CCShakyTiles3D>(range, shakeZ, gridSize, duration);
    }
    using CCGridAction::init;
    bool init(int range, bool shakeZ, ccGridSize gridSize, float duration);
    // Whole offsets from -range to range - 1; a range of 0 moves nothing.
    void update(float t) override;
    CCShakyTiles3D* copy() const override;

private:
    int randrange_ = 0;
    bool shakeZ_ = false;
};

class CCShatteredTiles3D : public CCTiledGrid3DAction {
public:
    static CCShatteredTiles3D* actionWithRange(int range, bool shatterZ, ccGridSize gridSize, float duration) {
        return ns::create<CCShatteredTiles3D>(range, shatterZ, gridSize, duration);
    }
    using CCGridAction::init;
    bool init(int range, bool shatterZ, ccGridSize gridSize, float duration);
    // Shakes the tiles once per action object.
    void update(float t) override;
    CCShatteredTiles3D* copy() const override;

private:
    int randrange_ = 0;
    bool once_ = false;
    bool shatterZ_ = false;
};

class CCShuffleTiles : public CCTiledGrid3DAction {
public:
    // A cell: where it is (in cells, relative to its place), its place, and
    // the way to its destination.
    struct Tile {
        CGPoint position;
        CGPoint startPosition;
        ccGridSize delta;
    };

    static CCShuffleTiles* actionWithSeed(int seed, ccGridSize gridSize, float duration) {
        return ns::create<CCShuffleTiles>(seed, gridSize, duration);
    }
    static CCShuffleTiles* actionWithSize(ccGridSize gridSize, float duration) {
        return ns::create<CCShuffleTiles>(0, gridSize, duration);
    }
    using CCGridAction::init;
    bool init(int seed, ccGridSize gridSize, float duration);
    bool init(ccGridSize gridSize, float duration) { return init(0, gridSize, duration); }

    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCShuffleTiles* copy() const override;

    // Fisher-Yates with ns::rand(), from the last entry down.
    static void shuffle(int* array, int count);
    ccGridSize getDelta(ccGridSize pos) const;
    void placeTile(ccGridSize pos, const Tile& tile);

    const std::vector<int>& tilesOrder() const { return tilesOrder_; }
    const std::vector<Tile>& tiles() const { return tiles_; }

private:
    int seed_ = 0;
    int tilesCount_ = 0;
    std::vector<int> tilesOrder_;
    std::vector<Tile> tiles_;
};

class CCFadeOutTRTiles : public CCTiledGrid3DAction {
public:
    static CCFadeOutTRTiles* actionWithSize(ccGridSize gridSize, float duration) {
        return ns::create<CCFadeOutTRTiles>(gridSize, duration);
    }
    void update(float t) override;
    CCFadeOutTRTiles* copy() const override;

    // 0: off, 1 or more: on, between: shrunk by transformTile.
    virtual float testFunc(ccGridSize pos, float time) const;
    void turnOnTile(ccGridSize pos);
    void turnOffTile(ccGridSize pos);
    virtual void transformTile(ccGridSize pos, float distance);
};

class CCFadeOutBLTiles : public CCFadeOutTRTiles {
public:
    static CCFadeOutBLTiles* actionWithSize(ccGridSize gridSize, float duration) {
        return ns::create<CCFadeOutBLTiles>(gridSize, duration);
    }
    float testFunc(ccGridSize pos, float time) const override;
    CCFadeOutBLTiles* copy() const override;
};

class CCFadeOutUpTiles : public CCFadeOutTRTiles {
public:
    static CCFadeOutUpTiles* actionWithSize(ccGridSize gridSize, float duration) {
        return ns::create<CCFadeOutUpTiles>(gridSize, duration);
    }
    float testFunc(ccGridSize pos, float time) const override;
    void transformTile(ccGridSize pos, float distance) override;
    CCFadeOutUpTiles* copy() const override;
};

class CCFadeOutDownTiles : public CCFadeOutUpTiles {
public:
    static CCFadeOutDownTiles* actionWithSize(ccGridSize gridSize, float duration) {
        return ns::create<CCFadeOutDownTiles>(gridSize, duration);
    }
    float testFunc(ccGridSize pos, float time) const override;
    CCFadeOutDownTiles* copy() const override;
};

class CCTurnOffTiles : public CCTiledGrid3DAction {
public:
    static CCTurnOffTiles* actionWithSeed(int seed, ccGridSize gridSize, float duration) {
        return ns::create<CCTurnOffTiles>(seed, gridSize, duration);
    }
    static CCTurnOffTiles* actionWithSize(ccGridSize gridSize, float duration) {
        return ns::create<CCTurnOffTiles>(0, gridSize, duration);
    }
    using CCGridAction::init;
    bool init(int seed, ccGridSize gridSize, float duration);
    bool init(ccGridSize gridSize, float duration) { return init(0, gridSize, duration); }

    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCTurnOffTiles* copy() const override;

    void turnOnTile(ccGridSize pos);
    void turnOffTile(ccGridSize pos);
    const std::vector<int>& tilesOrder() const { return tilesOrder_; }

private:
    int seed_ = 0;
    int tilesCount_ = 0;
    std::vector<int> tilesOrder_;
};

class CCWavesTiles3D : public CCTiledGrid3DAction, public CCAmplitudeProtocol {
public:
    static CCWavesTiles3D* actionWithWaves(int waves, float amplitude, ccGridSize gridSize, float duration) {
        return ns::create<CCWavesTiles3D>(waves, amplitude, gridSize, duration);
    }
    using CCGridAction::init;
    bool init(int waves, float amplitude, ccGridSize gridSize, float duration);
    float amplitude() const { return amplitude_; }
    void setAmplitude(float a) { amplitude_ = a; }
    float amplitudeRate() const override { return amplitudeRate_; }
    void setAmplitudeRate(float r) override { amplitudeRate_ = r; }
    void update(float t) override;
    CCWavesTiles3D* copy() const override;

private:
    int waves_ = 0;
    float amplitude_ = 0;
    float amplitudeRate_ = 1;
};

class CCJumpTiles3D : public CCTiledGrid3DAction, public CCAmplitudeProtocol {
public:
    static CCJumpTiles3D* actionWithJumps(int jumps, float amplitude, ccGridSize gridSize, float duration) {
        return ns::create<CCJumpTiles3D>(jumps, amplitude, gridSize, duration);
    }
    using CCGridAction::init;
    bool init(int jumps, float amplitude, ccGridSize gridSize, float duration);
    float amplitude() const { return amplitude_; }
    void setAmplitude(float a) { amplitude_ = a; }
    float amplitudeRate() const override { return amplitudeRate_; }
    void setAmplitudeRate(float r) override { amplitudeRate_ = r; }
    void update(float t) override;
    CCJumpTiles3D* copy() const override;

private:
    int jumps_ = 0;
    float amplitude_ = 0;
    float amplitudeRate_ = 1;
};

class CCSplitRows : public CCTiledGrid3DAction {
public:
    static CCSplitRows* actionWithRows(int rows, float duration) { return ns::create<CCSplitRows>(rows, duration); }
    using CCGridAction::init;
    // A grid of 1 x rows.
    bool init(int rows, float duration);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCSplitRows* copy() const override;

private:
    int rows_ = 0;
    CGSize winSize_;
};

class CCSplitCols : public CCTiledGrid3DAction {
public:
    static CCSplitCols* actionWithCols(int cols, float duration) { return ns::create<CCSplitCols>(cols, duration); }
    using CCGridAction::init;
    // A grid of cols x 1.
    bool init(int cols, float duration);
    void startWithTarget(CCNode* target) override;
    void update(float t) override;
    CCSplitCols* copy() const override;

private:
    int cols_ = 0;
    CGSize winSize_;
};
