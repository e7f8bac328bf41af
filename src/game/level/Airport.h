#pragma once

#include "game/level/Runway.h"
#include "game/level/TrafficModel.h"
#include "game/level/Trail.h"

#include "zentor/2d/Vector2D.h"

#include <memory>
#include <string>
#include <vector>

// One level as read from its airport file: music, runways, trails, the
// traffic schedule and the scene offsets for phone screens. Built once by
// the level readers and only read afterwards.
class Airport {
public:
    // The traffic schedule starts empty (all targets 0), never null: the
    // spawn tick reads it without testing. The readers replace it when the
    // file has a "traffic" element.
    Airport() : traffic(std::make_shared<TrafficModel>()) {}

    std::string music;
    std::vector<std::shared_ptr<Runway>> runways;
    std::vector<std::shared_ptr<Trail>> trails;
    std::shared_ptr<TrafficModel> traffic;
    Zentor::Vector2D iphoneOffset;
    Zentor::Vector2D iphone4Offset;
};
