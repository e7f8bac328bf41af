/*
 * Moves a scenery object along its trail's path: spawn places it at the start at the trail's
 * speed, and advance steps it until the end sets exited.
 */
#include "game/model/EnvironmentObject.h"

#include "game/level/Trail.h"

void EnvironmentObject::spawn(std::shared_ptr<Trail> const& newTrail)
{
    trail = newTrail;
    // Clearing exited lets a reused object play again. Without a trail it stays put, and advance
    // does nothing.
    exited = false;
    if (!trail)
        return;
    speed = trail->speed;
    if (trail->path) {
        location = trail->path->evaluate(0.0f);
        direction = trail->path->getTangent(0.0f);
    }
}

void EnvironmentObject::advance(float dt)
{
    if (!trail || !trail->path)
        return;
    float length = trail->path->getLength();
    float distance = currentPathDistance + dt * speed;
    if (length <= distance) {
        exited = true;
        return;
    }
    currentPathDistance = distance;
    float p = distance / length;
    location = trail->path->evaluate(p);
    direction = trail->path->getTangent(p);
}
