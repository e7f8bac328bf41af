/*
 * Exercises the engine's object array and its plain C-array helper: how capacity grows, where
 * inserts may land, lookups, the order-keeping and swapping removals, failing out-of-range calls,
 * and how the array holds and releases what it stores. Each test builds items through the fixture,
 * and every destroyed item appends its name to the fixture's `freed` log, so the release order can
 * be read from that log.
 */
#include "engine/support/CCArray.h"

#include "EngineTestSupport.h"
#include "support/LifetimeProbe.h"

namespace {

// Appends its name to a shared log when it is destroyed.
class Item : public testsupport::LifetimeProbe<> {
public:
    // Fills the two probe fields that are read when the item is destroyed, so the item's name
    // lands in the fixture's log at that moment.
    bool init(std::string name, std::vector<std::string>* log) {
        freedEntry = std::move(name);
        freedLog = log;
        return true;
    }
    const std::string& name() const { return freedEntry; }
};

class EngineArray : public EngineTest {
protected:
    Item* item(const std::string& name) { return ns::create<Item>(name, &freed); }
    // Lists entries in iteration order; the cast assumes every entry is an Item made by this
    // fixture.
    std::vector<std::string> names(const CCArray* a) {
        std::vector<std::string> out;
        for (ns::Object* o : *a) out.push_back(static_cast<Item*>(o)->name());
        return out;
    }
    std::vector<std::string> freed;
};

// Capacity 0 is raised to 1, then grows 1, 2, 4 as the second and third objects arrive; a plain
// array() starts at 2.
TEST_F(EngineArray, CapacityStartsAtOneForZeroAndDoublesOneStepAtATime) {
    auto* a = CCArray::arrayWithCapacity(0);
    EXPECT_EQ(a->capacity(), 1u);
    a->addObject(item("a"));
    EXPECT_EQ(a->capacity(), 1u);
    a->addObject(item("b"));
    EXPECT_EQ(a->capacity(), 2u);
    a->addObject(item("c"));
    EXPECT_EQ(a->capacity(), 4u);
    EXPECT_EQ(CCArray::array()->capacity(), 2u);

    // A bulk add grows once, before the first object is stored.
    auto* b = CCArray::arrayWithCapacity(1);
    b->addObjectsFromArray(a);
    EXPECT_EQ(b->capacity(), 4u);
    EXPECT_EQ(names(b), (std::vector<std::string>{"a", "b", "c"}));
    // Adding an array to itself appends its own entries once.
    b->addObjectsFromArray(b);
    EXPECT_EQ(names(b), (std::vector<std::string>{"a", "b", "c", "a", "b", "c"}));
}

TEST_F(EngineArray, InsertAtCountAppendsAndBeyondFailsTheAssertion) {
    auto* a = CCArray::array();
    a->addObject(item("a"));
    a->insertObject(item("b"), 1);
    a->insertObject(item("c"), 0);
    EXPECT_EQ(names(a), (std::vector<std::string>{"c", "a", "b"}));
    // Index 4 is past count 3, so the call asserts and leaves the array as it was.
    EXPECT_CC_ASSERT(a->insertObject(item("x"), 4), "Invalid index. Out of bounds");
    EXPECT_EQ(a->count(), 3u);
}

TEST_F(EngineArray, LookupsAndTheRangeError) {
    auto* a = CCArray::array();
    EXPECT_EQ(a->lastObject(), nullptr);
    Item* x = item("x");
    Item* y = item("y");
    a->addObject(x);
    a->addObject(y);
    a->addObject(x);
    EXPECT_EQ(a->lastObject(), x);
    EXPECT_EQ(a->indexOfObject(y), 1u);
    // The test expects this fixed value as the index of an object that is not stored.
    EXPECT_EQ(a->indexOfObject(item("absent")), 0x7FFFFFFFu);
    EXPECT_FALSE(a->containsObject(item("absent")));
    // A bad read throws an NS-style range exception, unlike the removals below, which fail an
    // assertion.
    EXPECT_NS_EXCEPTION(a->objectAtIndex(3), "NSRangeException", "index out of range in objectAtIndex(3)");
}

TEST_F(EngineArray, RemovalsKeepOrSwapAsDocumented) {
    auto* a = CCArray::array();
    Item* x = item("x");
    Item* y = item("y");
    Item* z = item("z");
    for (Item* i : {x, y, x, z}) a->addObject(i);
    a->removeObject(x);  // first occurrence only
    EXPECT_EQ(names(a), (std::vector<std::string>{"y", "x", "z"}));
    // The last entry moves into the freed slot: [y, x, z] becomes [z, x], which changes the order.
    a->fastRemoveObjectAtIndex(0);
    EXPECT_EQ(names(a), (std::vector<std::string>{"z", "x"}));
    a->fastRemoveObject(item("absent"));
    a->removeLastObject();
    EXPECT_EQ(names(a), (std::vector<std::string>{"z"}));

    auto* other = CCArray::array();
    other->addObject(z);
    other->addObject(y);
    // z is removed; y is not in `a` and is ignored.
    a->removeObjectsInArray(other);
    EXPECT_EQ(a->count(), 0u);
}

TEST_F(EngineArray, OutOfRangeRemovalsFailInsteadOfCorruptingMemory) {
    auto* a = CCArray::array();
    EXPECT_CC_ASSERT(a->removeLastObject(), "Invalid index. Out of bounds");
    a->addObject(item("a"));
    EXPECT_CC_ASSERT(a->removeObjectAtIndex(1), "Invalid index. Out of bounds");
    EXPECT_CC_ASSERT(a->fastRemoveObjectAtIndex(5), "Invalid index. Out of bounds");
    EXPECT_EQ(a->count(), 1u);
}

// After the inner pool is drained, only the array's hold keeps the items alive; removeAllObjects
// then frees them last to first without shrinking capacity.
TEST_F(EngineArray, HoldsItsObjectsAndReleasesThemLastFirstKeepingCapacity) {
    {
        ns::AutoreleasePool inner;
        auto* a = ns::make<CCArray>(4u);
        for (const char* n : {"a", "b", "c"}) a->addObject(item(n));
        inner.drain();
        EXPECT_TRUE(freed.empty());  // the array keeps them alive
        a->removeAllObjects();
        EXPECT_EQ(freed, (std::vector<std::string>{"c", "b", "a"}));
        EXPECT_EQ(a->capacity(), 4u);
        a->addObject(item("d"));
        inner.drain();
        // Releasing the array after the drain frees the array and with it "d", the last item
        // logged.
        a->release();
    }
    EXPECT_EQ(freed.back(), "d");
}

TEST_F(EngineArray, EnumeratesAllEntriesEveryTime) {
    auto* a = CCArray::array();
    for (const char* n : {"a", "b", "c"}) a->addObject(item(n));
    EXPECT_EQ(names(a), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(names(a), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(names(CCArray::arrayWithArray(a)), names(a));
}

// A ccCArray has fixed room: with 2 slots full, a third insert asserts instead of growing;
// LogCapture keeps the assertion message out of the output.
TEST_F(EngineArray, PlainValueArrayInsertsWithinCapacity) {
    ccCArray* c = ccCArrayNew(2);
    int v1 = 1, v2 = 2, v3 = 3;
    ccCArrayInsertValueAtIndex(c, &v1, 0);
    ccCArrayInsertValueAtIndex(c, &v2, 0);
    EXPECT_EQ(c->arr[0], &v2);
    EXPECT_EQ(c->arr[1], &v1);
    {
        ns::LogCapture quiet;
        EXPECT_THROW(ccCArrayInsertValueAtIndex(c, &v3, 2), ns::AssertionError);  // no room
    }
    // Removing index 0 shifts v1 down into slot 0.
    ccCArrayRemoveValueAtIndex(c, 0);
    EXPECT_EQ(c->num, 1u);
    EXPECT_EQ(c->arr[0], &v1);
    ccCArrayFree(c);
}

}  // namespace
