// PathsNode: an airport's paths drawn as coloured lines over the background,
// for looking at a level: taxi and taxi-back paths cyan, approach and leave
// paths black, the landing and take-off rolls green, the line-up path blue.
#pragma once

#include <memory>

#include "engine/nodes/CCLayer.h"
#include "game/level/Airport.h"
#include "zentor/2d/Path2D.h"

class PathsNode : public CCLayer {
public:
    static PathsNode* node() { return ns::create<PathsNode>(); }
    bool init() { return CCLayer::init(); }

    const std::shared_ptr<Airport>& airport() const { return airport_; }
    void setAirport(const std::shared_ptr<Airport>& airport) { airport_ = airport; }

    void draw() override;
    // 128 straight segments, 2 units wide; nothing for an empty path.
    void drawPath(const std::shared_ptr<Zentor::Path2D>& path);
    void drawPoint(Zentor::Point2D point);

private:
    std::shared_ptr<Airport> airport_;
};
