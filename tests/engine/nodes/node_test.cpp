/*
 * Tests the node tree: child order by z and insertion, argument checks, tags, transform caches and
 * their dirty flags, conversions between node, world and window space, scene sizing, life-cycle
 * calls through a subtree, timers and actions across stage entry and exit, and when nodes are
 * freed. LogNode appends life-cycle, update and timer calls to a log vector owned by the fixture,
 * and each test compares that log with an expected order. The fixture makes named nodes and scenes
 * that have already entered the stage, and drives frames through the shared scheduler. TearDown
 * exits and cleans up every scene made by runningScene before the base teardown runs.
 */
#include "engine/nodes/CCNode.h"

#include "EngineTestSupport.h"
#include "engine/actions/CCAction.h"
#include "engine/actions/CCIntervalAction.h"
#include "engine/base/CCDirector.h"
#include "engine/grid/CCGridBase.h"
#include "engine/nodes/CCScene.h"
#include "engine/transitions/CCTransitionScene.h"
#include "support/LifetimeProbe.h"

namespace {

// A node that logs its life-cycle calls and timer/update calls.
class LogNode : public testsupport::LifetimeProbe<CCNode> {
public:
    // Null means the node logs nothing; every hook checks it before pushing.
    std::vector<std::string>* log = nullptr;
    std::string name;
    // Runs after the tick is logged, so a test can act from inside the node's own timer callback,
    // for example to remove the node.
    std::function<void()> onTick;

    // The log entry is written before the base call passes the call on to the children, so a
    // parent's entry always comes before its children's, as in "p.enter", "c.enter".
    void onEnter() override {
        if (log) log->push_back(name + ".enter");
        CCNode::onEnter();
    }
    void onExit() override {
        if (log) log->push_back(name + ".exit");
        CCNode::onExit();
    }
    void cleanup() override {
        if (log) log->push_back(name + ".cleanup");
        CCNode::cleanup();
    }
    // Only logs and does not call the base, so a scheduled update leaves exactly one "name.update"
    // entry per frame.
    void update(float) override {
        if (log) log->push_back(name + ".update");
    }
    void tick(float) {
        if (log) log->push_back(name + ".tick");
        if (onTick) onTick();
    }
    // These expose the protected cache flags so tests can see when a setter marks the transforms
    // for recomputing.
    bool transformDirty() const { return isTransformDirty_; }
    bool inverseDirty() const { return isInverseDirty_; }
    bool glDirty() const { return isTransformGLDirty_; }
};

// An interval action that records the progress values it is given.
class ProgressProbe : public CCIntervalAction {
public:
    using CCIntervalAction::init;
    // One value is stored per step, so the size of the vector counts the frames in which the
    // action actually ran.
    void update(float t) override { values.push_back(t); }
    std::vector<float> values;
};

class EngineNode : public EngineTest {
protected:
    // The flag passed as gone is stored in the probe's destroyed field, and tests read it later to
    // see whether the node has been freed.
    LogNode* node(const std::string& name, bool* gone = nullptr) {
        auto* n = CCNode::node<LogNode>();
        n->log = &log;
        n->name = name;
        n->destroyed = gone;
        return n;
    }
    std::vector<std::string> childNames(CCNode* parent) {
        std::vector<std::string> out;
        // children() is null for a node that has never had a child, hence the check; the cast
        // assumes every child was made by node().
        if (parent->children())
            for (ns::Object* o : *parent->children()) out.push_back(static_cast<LogNode*>(o)->name);
        return out;
    }
    // A scene that has entered the stage, as the director leaves it.
    CCScene* runningScene() {
        // onEnter and then onEnterTransitionDidFinish are called in the same order the director
        // uses, so children added later enter a running scene.
        auto* scene = CCScene::node();
        scene->onEnter();
        scene->onEnterTransitionDidFinish();
        // The Ref in scenes_ keeps the scene alive after the autorelease pool drains, until
        // TearDown.
        scenes_.push_back(scene);
        return scene;
    }
    // One scheduler tick; it steps every timer, update and action that is not paused.
    void frame(float dt = 0.1f) { CCScheduler::sharedScheduler()->tick(dt); }
    void TearDown() override {
        for (auto& s : scenes_) {
            // Exit comes before cleanup, matching the order that removing a child with cleanup
            // produces.
            s->onExit();
            s->cleanup();
        }
        scenes_.clear();
        EngineTest::TearDown();
    }
    std::vector<std::string> log;
    std::vector<ns::Ref<CCScene>> scenes_;
};

TEST_F(EngineNode, ChildrenAreOrderedByZThenInsertion) {
    auto* parent = node("parent");
    parent->addChild(node("1a"), 1);
    parent->addChild(node("0"), 0);
    parent->addChild(node("1b"), 1);
    parent->addChild(node("-1"), -1);
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"-1", "0", "1a", "1b"}));

    // Reordering to the same z moves the child behind its equals.
    auto* first = static_cast<CCNode*>(parent->children()->objectAtIndex(2));
    // A child moved to its own z goes after the others with that z, so "1a" ends up behind "1b".
    parent->reorderChild(first, 1);
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"-1", "0", "1b", "1a"}));
    parent->reorderChild(first, -5);
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"1a", "-1", "0", "1b"}));
    EXPECT_EQ(first->zOrder(), -5);

    // addChild without z keeps the child's own z-order and tag.
    auto* other = node("other");
    auto* x = node("x");
    // Removing without cleanup keeps z 3 and tag 9, and the plain addChild below reuses both.
    other->addChild(x, 3, 9);
    other->removeChild(x, false);
    parent->addChild(x);
    EXPECT_EQ(childNames(parent).back(), "x");
    EXPECT_EQ(x->tag(), 9);
    EXPECT_EQ(x->zOrder(), 3);
}

TEST_F(EngineNode, ChildOperationsCheckTheirArguments) {
    auto* parent = node("parent");
    auto* child = node("child");
    parent->addChild(child);
    EXPECT_CC_ASSERT(parent->addChild(nullptr), "Argument must be non-nil");
    EXPECT_CC_ASSERT(parent->addChild(nullptr, 1), "Argument must be non-nil");
    EXPECT_CC_ASSERT(parent->addChild(nullptr, 1, 2), "Argument must be non-nil");
    EXPECT_CC_ASSERT(node("other")->addChild(child), "child already added. It can't be added again");
    EXPECT_CC_ASSERT(parent->reorderChild(nullptr, 1), "Child must be non-nil");
    EXPECT_CC_ASSERT(parent->reorderChild(node("stranger"), 1), "Child must be a child of this node");
    EXPECT_CC_ASSERT(parent->getChildByTag(-1), "Invalid tag");
    EXPECT_CC_ASSERT(parent->removeChildByTag(-1, true), "Invalid tag");
    EXPECT_CC_ASSERT(parent->runAction(nullptr), "Argument must be non-nil");
    EXPECT_CC_ASSERT(parent->schedule(nullptr), "Argument must be non-nil");
    EXPECT_CC_ASSERT(parent->schedule(NS_SEL(LogNode::tick), -1), "Arguemnt must be positive");
    EXPECT_CC_ASSERT(parent->getActionByTag(-1), "Invalid tag");
    EXPECT_CC_ASSERT(parent->stopActionByTag(-1), "Invalid tag");

    // Tolerated silently.
    parent->removeChild(nullptr, true);
    parent->removeChild(node("stranger"), true);
    parent->removeChildByTag(77, true);
    parent->unschedule(nullptr);
    node("lonely")->removeFromParentAndCleanup(true);
    EXPECT_EQ(node("empty")->getChildByTag(3), nullptr);
    EXPECT_EQ(parent->children()->count(), 1u);
}

TEST_F(EngineNode, TagsAndDescription) {
    auto* parent = node("parent");
    auto* a = node("a");
    auto* b = node("b");
    parent->addChild(a, 0, 5);
    parent->addChild(b, 0, 5);
    // With a duplicate tag the lookup returns the child added first, and removeChildByTag removes
    // that one, so b is found after it.
    EXPECT_EQ(parent->getChildByTag(5), a);
    parent->removeChildByTag(5, true);
    EXPECT_EQ(parent->getChildByTag(5), b);
    EXPECT_EQ(b->description(), "<LogNode = " + b->addressString() + " | Tag = 5>");
    auto* plain = CCNode::node();
    // The address is printed as eight uppercase hex digits of the pointer, truncated to unsigned.
    EXPECT_EQ(plain->description(), ns::format("<CCNode = %08X | Tag = -1>",
                                               static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(plain))));
}

TEST_F(EngineNode, SettersMarkTheCachesDirtyOnlyOnChange) {
    auto* n = node("n");
    n->setContentSize(CGSizeMake(100, 50));
    n->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    EXPECT_EQ(n->anchorPointInPixels().x, 50);
    EXPECT_EQ(n->anchorPointInPixels().y, 25);
    // Computing both transforms clears their dirty flags, so any flag seen afterwards comes from a
    // later setter.
    n->nodeToParentTransform();
    n->parentToNodeTransform();
    EXPECT_FALSE(n->transformDirty());
    EXPECT_FALSE(n->inverseDirty());

    // Same values, and the properties outside the transform: caches stay valid.
    n->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    n->setContentSize(CGSizeMake(100, 50));
    n->setVisible(false);
    n->setVertexZ(3);
    n->setTag(4);
    EXPECT_FALSE(n->transformDirty());
    EXPECT_FALSE(n->inverseDirty());

    struct Setter {
        const char* what;
        std::function<void(CCNode*)> set;
    };
    const Setter setters[] = {
        {"position", [](CCNode* m) { m->setPosition(CGPointMake(1, 1)); }},
        {"rotation", [](CCNode* m) { m->setRotation(10); }},
        {"scaleX", [](CCNode* m) { m->setScaleX(2); }},
        {"scaleY", [](CCNode* m) { m->setScaleY(2); }},
        {"scale", [](CCNode* m) { m->setScale(3); }},
        {"anchorPoint", [](CCNode* m) { m->setAnchorPoint(CGPointMake(1, 1)); }},
        {"contentSize", [](CCNode* m) { m->setContentSize(CGSizeMake(7, 7)); }},
        {"isRelativeAnchorPoint", [](CCNode* m) { m->setIsRelativeAnchorPoint(false); }},
    };
    // Both transforms are recomputed before each setter, so any dirty flag comes from that setter
    // alone; each value differs from the one already set.
    for (const Setter& s : setters) {
        n->nodeToParentTransform();
        n->parentToNodeTransform();
        s.set(n);
        EXPECT_TRUE(n->transformDirty()) << s.what;
        EXPECT_TRUE(n->inverseDirty()) << s.what;
        EXPECT_TRUE(n->glDirty()) << s.what;
    }

    // setVisible(false) above set hidden, which is always the inverse of visible.
    EXPECT_TRUE(n->hidden());
    n->setHidden(false);
    EXPECT_TRUE(n->visible());
    n->setScale(2);
    EXPECT_EQ(n->scale(), 2);
    n->setScaleY(3);
    // With scaleX 2 and scaleY 3 there is no single scale, so the getter asserts.
    EXPECT_CC_ASSERT(n->scale(), "CCNode#scale. ScaleX != ScaleY. Don't know which one to return");
}

TEST_F(EngineNode, BoundingBoxFollowsTheRelativeAnchorFlag) {
    auto* n = node("n");
    n->setContentSize(CGSizeMake(20, 20));
    n->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    n->setPosition(CGPointMake(10, 10));
    // Without a relative anchor the box starts at the position (10, 10); with one it starts at the
    // position minus the anchor in pixels (10, 10), which is (0, 0).
    n->setIsRelativeAnchorPoint(false);
    CGRect r = n->boundingBox();
    EXPECT_TRUE(CGRectEqualToRect(r, CGRectMake(10, 10, 20, 20)));
    n->setIsRelativeAnchorPoint(true);
    r = n->boundingBox();
    EXPECT_TRUE(CGRectEqualToRect(r, CGRectMake(0, 0, 20, 20)));
}

TEST_F(EngineNode, TransformsFollowTheFormula) {
    auto* n = node("n");
    n->setRotation(90);
    // Positive rotation is clockwise, so (1, 0) maps to (0, -1).
    CGPoint p = CGPointApplyAffineTransform(CGPointMake(1, 0), n->nodeToParentTransform());
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, -1, 1e-6);

    // p − anchor, scaled, rotated (clockwise), plus position.
    auto* m = node("m");
    m->setContentSize(CGSizeMake(40, 20));
    m->setAnchorPoint(CGPointMake(0.5f, 0.5f));  // (20, 10)
    m->setScaleX(2);
    m->setScaleY(3);
    m->setRotation(-90);  // counter-clockwise
    m->setPosition(CGPointMake(100, 50));
    CGPoint q = CGPointApplyAffineTransform(CGPointMake(25, 12), m->nodeToParentTransform());
    // (5, 2) → scaled (10, 6) → rotated 90° ccw (−6, 10) → plus (100, 50).
    EXPECT_NEAR(q.x, 94, 1e-4);
    EXPECT_NEAR(q.y, 60, 1e-4);
    CGPoint back = CGPointApplyAffineTransform(q, m->parentToNodeTransform());
    EXPECT_NEAR(back.x, 25, 1e-4);
    EXPECT_NEAR(back.y, 12, 1e-4);
}

TEST_F(EngineNode, ConversionsBetweenNodeWorldAndWindow) {
    CCDirector* d = CCDirector::sharedDirector();
    // Portrait 320 x 480: window y is 480 minus world y, so world (120, 100) becomes window (120,
    // 380).
    d->setDeviceOrientation(kCCDeviceOrientationPortrait);
    d->setScreenSize(CGSizeMake(320, 480));

    auto* root = node("root");
    auto* child = node("child");
    root->setPosition(CGPointMake(100, 100));
    root->setScale(2);
    child->setPosition(CGPointMake(10, 0));
    child->setContentSize(CGSizeMake(4, 6));
    child->setAnchorPoint(CGPointMake(0.5f, 0.5f));
    root->addChild(child);

    // Child origin: anchor (2, 3) lands on (10, 0) in root, which is (120, 100) in the world.
    CGPoint w = child->convertToWorldSpace(CGPointMake(2, 3));
    EXPECT_NEAR(w.x, 120, 1e-4);
    EXPECT_NEAR(w.y, 100, 1e-4);
    CGPoint n = child->convertToNodeSpace(CGPointMake(120, 100));
    EXPECT_NEAR(n.x, 2, 1e-4);
    EXPECT_NEAR(n.y, 3, 1e-4);
    // The AR variants measure from the anchor, so the anchor point (2, 3) becomes (0, 0).
    CGPoint ar = child->convertToNodeSpaceAR(CGPointMake(120, 100));
    EXPECT_NEAR(ar.x, 0, 1e-4);
    EXPECT_NEAR(ar.y, 0, 1e-4);
    CGPoint war = child->convertToWorldSpaceAR(CGPointZero);
    EXPECT_NEAR(war.x, 120, 1e-4);
    EXPECT_NEAR(war.y, 100, 1e-4);
    CGPoint win = child->convertToWindowSpace(CGPointMake(2, 3));
    EXPECT_NEAR(win.x, 120, 1e-4);
    EXPECT_NEAR(win.y, 380, 1e-4);
    // Clearing the screen size again lets later tests start with no view.
    d->setScreenSize(CGSizeZero);
}

TEST_F(EngineNode, ScenesTakeTheWindowSize) {
    CCDirector* d = CCDirector::sharedDirector();
    d->setDeviceOrientation(kCCDeviceOrientationLandscapeLeft);
    // With no screen size set, a new scene has a zero size.
    EXPECT_TRUE(CGSizeEqualToSize(CCScene::node()->contentSize(), CGSizeZero));  // no view yet
    // Landscape left swaps the 320 x 480 screen to 480 wide, and the anchor in pixels is the
    // centre, (240, 160).
    d->setScreenSize(CGSizeMake(320, 480));
    CCScene* s = CCScene::node();
    EXPECT_EQ(s->contentSize().width, 480);
    EXPECT_EQ(s->anchorPointInPixels().x, 240);
    EXPECT_EQ(s->anchorPointInPixels().y, 160);
    EXPECT_FALSE(s->isRelativeAnchorPoint());
    EXPECT_TRUE(CCTransitionScene::transitionWithDuration(1, CCScene::node())->isKindOf<CCTransitionScene>());
    EXPECT_FALSE(s->isKindOf<CCTransitionScene>());
    d->setScreenSize(CGSizeZero);
    d->setDeviceOrientation(kCCDeviceOrientationPortrait);
}

TEST_F(EngineNode, LifeCycleReachesTheSubtreeInOrder) {
    auto* parent = node("p");
    auto* child = node("c");
    parent->addChild(child);
    CCScene* scene = runningScene();
    scene->addChild(parent);
    // Adding to a running scene enters the parent and then its child.
    EXPECT_EQ(log, (std::vector<std::string>{"p.enter", "c.enter"}));
    EXPECT_TRUE(child->isRunning());
    log.clear();
    scene->removeChild(parent, true);
    // Removing with cleanup sends exit through the whole subtree first, and only then cleanup.
    EXPECT_EQ(log, (std::vector<std::string>{"p.exit", "c.exit", "p.cleanup", "c.cleanup"}));
    EXPECT_FALSE(child->isRunning());
    EXPECT_EQ(parent->parent(), nullptr);

    log.clear();
    auto* a = node("a");
    auto* b = node("b");
    scene->addChild(a);
    scene->addChild(b);
    log.clear();
    // Without cleanup only exit reaches each child, in child order.
    scene->removeAllChildrenWithCleanup(false);
    EXPECT_EQ(log, (std::vector<std::string>{"a.exit", "b.exit"}));
    EXPECT_EQ(scene->children()->count(), 0u);
}

TEST_F(EngineNode, TimersAndActionsWaitForTheStageAndPauseOffIt) {
    auto* n = node("n");
    auto* probe = ns::create<ProgressProbe>(1.0f);
    n->runAction(probe);
    n->schedule(NS_SEL(LogNode::tick));
    n->scheduleUpdate();
    // Off stage the action and the timers are held, so a frame changes nothing.
    frame();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(probe->values.empty());

    CCScene* scene = runningScene();
    scene->addChild(n);
    log.clear();
    frame();
    // Within a frame the update runs before the selector timer.
    EXPECT_EQ(log, (std::vector<std::string>{"n.update", "n.tick"}));
    EXPECT_EQ(probe->values.size(), 1u);

    // Removed without cleanup: paused, and resumed when added again.
    log.clear();
    scene->removeChild(n, false);
    // After removal without cleanup only the exit is logged; the action is still counted but is
    // not stepped.
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"n.exit"}));
    EXPECT_EQ(n->numberOfRunningActions(), 1u);
    scene->addChild(n);
    frame();
    EXPECT_EQ(log.back(), "n.tick");
    EXPECT_EQ(probe->values.size(), 2u);

    // Cleanup removes them for good.
    n->cleanup();
    EXPECT_EQ(n->numberOfRunningActions(), 0u);
    log.clear();
    frame();
    EXPECT_TRUE(log.empty());
}

TEST_F(EngineNode, ActionConveniencesGoToTheManager) {
    auto* n = node("n");
    CCScene* scene = runningScene();
    scene->addChild(n);
    auto* a = ns::create<ProgressProbe>(5.0f);
    a->setTag(3);
    // runAction returns its argument; after each stop the same action can run again.
    EXPECT_EQ(n->runAction(a), a);
    EXPECT_EQ(n->getActionByTag(3), a);
    EXPECT_EQ(n->numberOfRunningActions(), 1u);
    n->stopActionByTag(3);
    EXPECT_EQ(n->numberOfRunningActions(), 0u);
    n->runAction(a);
    n->stopAction(a);
    EXPECT_EQ(n->numberOfRunningActions(), 0u);
    n->runAction(a);
    n->stopAllActions();
    EXPECT_EQ(n->numberOfRunningActions(), 0u);
}

TEST_F(EngineNode, NodeMayRemoveItselfFromItsOwnTimer) {
    bool gone = false;
    CCScene* scene = runningScene();
    {
        // Draining the inner pool leaves the scene as the only holder, so removing the node from
        // its own tick drops its last reference while the scheduler is still inside the tick.
        ns::AutoreleasePool inner;
        auto* n = node("n", &gone);
        scene->addChild(n);
        n->onTick = [n] { n->removeFromParentAndCleanup(true); };
        n->schedule(NS_SEL(LogNode::tick));
        inner.drain();
    }
    frame();
    EXPECT_TRUE(gone);
    EXPECT_EQ(scene->children()->count(), 0u);
}

// A node that notes its draws and may do something in them.
class DrawingNode : public testsupport::LifetimeProbe<CCNode> {
public:
    std::vector<std::string>* log = nullptr;
    std::string name;
    std::function<void()> onDraw;
    // Assumes log was set; make() always sets it.
    void draw() override {
        log->push_back(name + ".draw");
        if (onDraw) onDraw();
    }
};

// A node with children that leaves the tree inside its own draw (or takes
// its parent or its siblings with it) stays alive until its visit has
// ended: its children after it are still drawn, and it is freed afterwards.
TEST_F(EngineNode, ANodeThatLeavesTheTreeWhileDrawingLivesUntilItsVisitEnds) {
    struct Case {
        const char* name;
        bool children;
        std::function<void(CCNode* node)> leave;
        std::vector<std::string> drawn;
    };
    const std::vector<std::string> all = {"parent.draw", "below.draw", "node.draw", "above.draw", "sibling.draw"};
    const std::vector<std::string> withoutSibling = {"parent.draw", "below.draw", "node.draw", "above.draw"};
    auto itself = [](CCNode* n) { n->removeFromParentAndCleanup(true); };
    // With its parent removed the parent's child list stays whole during the visit, so the sibling
    // is still drawn; when the node itself goes, the sibling moves into its slot and is skipped.
    const Case cases[] = {
        // The sibling moves into the node's place and waits for the next frame.
        {"itself", true, itself, withoutSibling},
        {"itself, without cleanup", true, [](CCNode* n) { n->removeFromParentAndCleanup(false); }, withoutSibling},
        {"with its parent", true, [](CCNode* n) { n->parent()->removeFromParentAndCleanup(true); }, all},
        {"with every sibling", true, [](CCNode* n) { n->parent()->removeAllChildrenWithCleanup(true); },
         withoutSibling},
        {"a leaf, itself", false, itself, {"parent.draw", "node.draw"}},
        {"a leaf, with its parent",
         false,
         [](CCNode* n) { n->parent()->removeFromParentAndCleanup(true); },
         {"parent.draw", "node.draw", "sibling.draw"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool nodeGone = false, parentGone = false;
        std::vector<std::string> drawn;
        CCScene* scene = runningScene();
        {
            ns::AutoreleasePool inner;
            auto make = [&](const std::string& name, bool* gone = nullptr) {
                auto* n = CCNode::node<DrawingNode>();
                n->log = &drawn;
                n->name = name;
                n->destroyed = gone;
                return n;
            };
            DrawingNode* parent = make("parent", &parentGone);
            DrawingNode* node = make("node", &nodeGone);
            if (c.children) {
                node->addChild(make("below"), -1);
                node->addChild(make("above"), 1);
            }
            parent->addChild(node);
            parent->addChild(make("sibling"));
            scene->addChild(parent);
            // The lambda captures c by reference; the cases array outlives every visit.
            node->onDraw = [node, &c] { c.leave(node); };
            // The pool is drained so only the tree holds the nodes, which makes nodeGone a test of
            // the tree letting go.
            inner.drain();
        }
        // One visit draws the parent, then the node's children with z below 0, the node, the
        // children above, and then the next sibling.
        scene->visit();
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_TRUE(nodeGone) << "freed once its visit ended";
        // Removing what is left of the scene's children frees the parent when it was not already
        // gone.
        scene->removeAllChildrenWithCleanup(true);
        EXPECT_TRUE(parentGone);
    }
}

TEST_F(EngineNode, ObjectsAreFreedWhenTheirLastHolderLetsGo) {
    bool parentGone = false, childGone = false;
    CCNode* child;
    {
        ns::AutoreleasePool inner;
        auto* parent = node("p", &parentGone);
        child = node("c", &childGone);
        // The extra retain keeps the child alive after its parent is freed.
        child->retain();  // kept by the test
        parent->addChild(child);
        // The parent holds a grid and has had its camera requested, and it must still be freed
        // when the pool ends.
        parent->setGrid(ns::create<CCGridBase>());
        parent->camera();
    }
    EXPECT_TRUE(parentGone);
    EXPECT_FALSE(childGone);
    // Freeing the parent clears the child's parent link.
    EXPECT_EQ(child->parent(), nullptr);  // the parent let go of it
    child->release();
    EXPECT_TRUE(childGone);
}

}  // namespace
