// Environment objects moving along their trails.
#include "model_support.h"

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

// Builds a trail named "road" from the given path and speed. The path may be null, and the no-path
// test relies on that.
std::shared_ptr<Trail> trail(std::shared_ptr<Zentor::Path2D> path, float speed)
{
    auto t = std::make_shared<Trail>();
    t->name = "road";
    t->path = std::move(path);
    t->speed = speed;
    return t;
}

} // namespace

TEST(ModelEnvironment, ObjectFollowsItsTrailAndExitsAtTheEnd)
{
    auto road = trail(polyline({{0, 0}, {100, 0}}), 10.0f);
    EnvironmentObject eo;
    eo.spawn(road);
    EXPECT_EQ(eo.trail, road);
    EXPECT_EQ(eo.speed, 10.0f);
    EXPECT_EQ(eo.location, Zentor::Point2D(0, 0));
    EXPECT_EQ(eo.direction, Zentor::Vector2D(1, 0));
    EXPECT_FALSE(eo.exited);

    // Each step of 0.1 s at speed 10 covers 1 unit, so 99 steps reach x = 99 on the 100-unit line,
    // one step short of the end.
    for (int i = 0; i < 99; ++i)
        eo.advance(0.1f);
    EXPECT_FALSE(eo.exited);
    EXPECT_NEAR(eo.location.x, 99.0f, 1e-3f);
    EXPECT_NEAR(eo.currentPathDistance, 99.0f, 1e-3f);

    // The step that reaches the end finishes the object where it stands.
    eo.advance(0.1f);
    // That step would have reached 100, yet the location stays at 99.
    EXPECT_TRUE(eo.exited);
    EXPECT_NEAR(eo.location.x, 99.0f, 1e-3f);
    // Advancing an object that has already exited leaves it exited and in place.
    eo.advance(0.1f);
    EXPECT_TRUE(eo.exited);
    EXPECT_NEAR(eo.location.x, 99.0f, 1e-3f);
}

TEST(ModelEnvironment, ObjectTurnsWithTheTrail)
{
    EnvironmentObject eo;
    eo.spawn(trail(polyline({{10, 10}, {10, 50}, {60, 50}}), 20.0f));
    EXPECT_EQ(eo.location, Zentor::Point2D(10, 10));
    EXPECT_EQ(eo.direction, Zentor::Vector2D(0, 1));
    eo.advance(3.0f); // 60 units: past the corner
    // The 60 units go 40 up the first leg to (10, 50), then 20 along the second, which gives (30,
    // 50) and a direction along +x.
    EXPECT_NEAR(eo.location.x, 30.0f, 1e-3f);
    EXPECT_NEAR(eo.location.y, 50.0f, 1e-3f);
    EXPECT_EQ(eo.direction, Zentor::Vector2D(1, 0));
}

TEST(ModelEnvironment, ObjectWithoutAPathNeverMovesOrExits)
{
    EnvironmentObject none;
    // A default object has no trail at all, and advance still has to cope with it.
    none.advance(100.0f);
    EXPECT_FALSE(none.exited);

    EnvironmentObject eo;
    // A trail without a path: ten large steps leave the location and the path distance at zero.
    eo.spawn(trail(nullptr, 10.0f));
    for (int i = 0; i < 10; ++i)
        eo.advance(100.0f);
    EXPECT_FALSE(eo.exited);
    EXPECT_EQ(eo.location, Zentor::Point2D(0, 0));
    EXPECT_EQ(eo.currentPathDistance, 0.0f);
}

TEST(ModelEnvironment, ModelStepsItsObjectsAndCountsThem)
{
    GameModel model;
    auto road = trail(polyline({{0, 0}, {100, 0}}), 10.0f);
    auto first = std::make_shared<EnvironmentObject>();
    first->spawn(road);
    auto second = std::make_shared<EnvironmentObject>();
    second->spawn(road);
    // The second object starts halfway, so its 50 remaining units at 10 per second take about 5 s.
    // In that time the first object covers 50 units, and the 6 s limit leaves room.
    second->currentPathDistance = 50.0f;
    model.addEnvironmentObject(first);
    model.addEnvironmentObject(second);
    EXPECT_EQ(model.envCount, 2);

    runUntil(model, 6.0f, [&] { return second->exited; }, 0.25f);
    EXPECT_TRUE(second->exited);
    EXPECT_FALSE(first->exited);
    EXPECT_NEAR(first->location.x, 50.0f, 0.01f);

    // Removing an object drops it from the list and lowers envCount.
    model.removeEnvironmentObject(second);
    EXPECT_EQ(model.envCount, 1);
    EXPECT_EQ(model.environmentObjects.size(), 1u);
    EXPECT_EQ(model.environmentObjects.front(), first);

    // Removing an object twice (or one never added) leaves the count true,
    // which the spawn tick compares with the level's target.
    model.removeEnvironmentObject(second);
    model.removeEnvironmentObject(std::make_shared<EnvironmentObject>());
    EXPECT_EQ(model.envCount, 1);
    // Removing the last real object brings the count to zero.
    model.removeEnvironmentObject(first);
    EXPECT_EQ(model.envCount, 0);
}
