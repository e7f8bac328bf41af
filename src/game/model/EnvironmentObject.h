#pragma once

#include "zentor/2d/Point2D.h"

#include <memory>

class Trail;

// Scenery that moves by itself (a car, a truck, a boat): it follows one
// trail from the start of the trail's path to its end at the trail's speed
// and is then finished. Takes no part in collisions, queues or money.
class EnvironmentObject {
public:
    EnvironmentObject() = default;

    // Puts the object at the start of the trail, heading along it, moving
    // at the trail's speed.
    void spawn(std::shared_ptr<Trail> const& newTrail);

    // One step of dt seconds. The step that would reach the end of the path
    // sets `exited` and leaves the object where it was.
    void advance(float dt);

    Zentor::Point2D location;
    Zentor::Vector2D direction{1.0f, 0.0f};
    float speed = 0.0f;
    float currentPathDistance = 0.0f;
    std::shared_ptr<Trail> trail;
    bool exited = false;
};
