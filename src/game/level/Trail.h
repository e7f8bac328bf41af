#pragma once

#include "zentor/2d/Path2D.h"

#include <memory>
#include <string>

// A route for environment objects (cars, trucks, boats) with the sprite
// they show and how they move.
class Trail {
public:
    Trail() = default;

    std::string name;
    std::shared_ptr<Zentor::Path2D> path;
    std::string spritesID;
    float speed = 10.0f;
    float intervalMin = 1.0f;
    float intervalMax = 10.0f;
    bool animated = false;
};
