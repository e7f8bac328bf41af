/*
 * Tests reference-counted objects: autorelease pools, the `Ref` holder, the two-phase
 * `make`/`create` factories, descriptions, `ns::format` and exception texts. `Tracked` records its
 * id in the vector that `g_freed` points at when it is destroyed, and a `FreedLog` points
 * `g_freed` at its own vector for the length of a test. The tests then compare the order of freed
 * ids against what each pool, `Ref` or factory rule should produce. Tests without a `FreedLog`
 * leave `g_freed` null, so their destructions record nothing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

namespace {

// Null outside a `FreedLog`'s lifetime; the destructor checks it before writing, so objects freed
// then leave no trace.
std::vector<int>* g_freed = nullptr;

class Tracked : public ns::Object {
public:
    explicit Tracked(int id = 0) : id(id) {}
    // Storing the id before reporting failure matters: `make<Tracked>(-1)` frees the rejected
    // object, and the test expects `-1` in the freed list.
    bool init(int newId) {
        id = newId;
        return newId >= 0;
    }
    int id;

protected:
    ~Tracked() override {
        if (g_freed) g_freed->push_back(id);
    }
};

// Must be declared before any `Tracked` the test frees, so its vector still exists when their
// destructors write to it; its destructor clears the global so later frees write nowhere.
struct FreedLog {
    std::vector<int> freed;
    FreedLog() { g_freed = &freed; }
    ~FreedLog() { g_freed = nullptr; }
};

}  // namespace

TEST(ObjectTest, PoolReleasesAtDrainInInsertionOrder) {
    FreedLog log;
    {
        ns::AutoreleasePool pool;
        for (int i = 1; i <= 3; ++i) ns::autoreleased(new Tracked(i));
        auto* kept = new Tracked(4);
        kept->autorelease();
        // Now at 2: the drain takes back only the autorelease, leaving 1, so id 4 is freed only by
        // the explicit release below.
        kept->retain();
        EXPECT_TRUE(log.freed.empty());
        pool.drain();
        EXPECT_EQ(log.freed, (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(kept->retainCount(), 1u);
        kept->release();
        EXPECT_EQ(log.freed, (std::vector<int>{1, 2, 3, 4}));
    }
}

TEST(ObjectTest, NestedPoolsDrainOnlyTheirOwnObjects) {
    FreedLog log;
    ns::AutoreleasePool outer;
    ns::autoreleased(new Tracked(1));
    {
        ns::AutoreleasePool inner;
        ns::autoreleased(new Tracked(2));
    }
    // Leaving the inner scope drained only object 2; object 1 waits for the outer pool.
    EXPECT_EQ(log.freed, (std::vector<int>{2}));
    outer.drain();
    EXPECT_EQ(log.freed, (std::vector<int>{2, 1}));
}

TEST(ObjectTest, RefRetainsAdoptsAndSurvivesSelfAssignment) {
    FreedLog log;
    auto* a = new Tracked(1);  // +1, ours
    {
        ns::Ref<Tracked> r1 = ns::adopt(a);
        EXPECT_EQ(a->retainCount(), 1u);
        ns::Ref<Tracked> r2 = r1;
        EXPECT_EQ(a->retainCount(), 2u);
        r2 = r1;  // same object: count unchanged, nothing freed
        ns::Ref<Tracked>& self = r1;
        r1 = self;
        EXPECT_EQ(a->retainCount(), 2u);
        ns::Ref<ns::Object> base = r2;  // converting copy
        EXPECT_EQ(a->retainCount(), 3u);
        // Replacing a field with an object that only the old value kept alive.
        ns::Ref<Tracked> holder = ns::adopt(new Tracked(2));
        Tracked* inner = holder.get();
        // For this to free nothing, the assignment has to retain the new pointer before releasing
        // the old one, since `holder` held the only reference to object 2.
        holder = inner;
        EXPECT_TRUE(log.freed.empty());
    }
    // Locals go in reverse order: `holder` (object 2) first, then `base`, `r2` and `r1`, and the
    // last of these frees object 1.
    EXPECT_EQ(log.freed, (std::vector<int>{2, 1}));
}

TEST(ObjectTest, MakeAndCreateFollowTwoPhaseRules) {
    FreedLog log;
    ns::AutoreleasePool pool;
    Tracked* owned = ns::make<Tracked>(7);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(owned->id, 7);
    EXPECT_EQ(owned->retainCount(), 1u);
    EXPECT_EQ(ns::make<Tracked>(-1), nullptr);  // a failed init frees the object
    EXPECT_EQ(log.freed, (std::vector<int>{-1}));
    Tracked* temp = ns::create<Tracked>(8);
    // `create` hands back an object owned by the current pool, while `make`'s result stays owned
    // by the caller.
    EXPECT_EQ(ns::AutoreleasePool::pendingInCurrent(), 1u);
    EXPECT_EQ(temp->id, 8);
    pool.drain();
    EXPECT_EQ(log.freed, (std::vector<int>{-1, 8}));
    owned->release();
}

TEST(ObjectTest, DescriptionClassNameAndKind) {
    ns::Ref<Tracked> t = ns::adopt(new Tracked(1));
    EXPECT_EQ(t->className(), "Tracked");
    EXPECT_EQ(t->addressString().size(), 8u);
    EXPECT_EQ(t->description(), "<Tracked = " + t->addressString() + ">");
    EXPECT_TRUE(t->isKindOf<ns::Object>());
    EXPECT_THROW(t->copy(), ns::Exception);
}

TEST(FormatTest, ConversionsTable) {
    ns::Ref<Tracked> t = ns::adopt(new Tracked(1));
    // `%@` takes `std::string`, C strings, `Object` pointers and `Ref`s, the last two printed as
    // `description()`. `1.005` prints `1.00` because the stored double is slightly below 1.005,
    // and a conversion with no argument is left as written.
    struct Case {
        std::string got, want;
    } cases[] = {
        {ns::format("%d|%i|%5d|%-3d|", 42, -7, 3, 1), "42|-7|    3|1  |"},
        {ns::format("%08X", 0xBEEFu), "0000BEEF"},
        {ns::format("%x", -1), "ffffffff"},
        {ns::format("%.2f|%g|%e", 1.005, 0.5f, 1000.0), "1.00|0.5|1.000000e+03"},
        {ns::format("%@ and %@", std::string("text"), "c-string"), "text and c-string"},
        {ns::format("%@", static_cast<const ns::Object*>(t.get())), t->description()},
        {ns::format("%@", t), t->description()},
        {ns::format("%s", static_cast<const char*>(nullptr)), "(null)"},
        {ns::format("100%% %c", 'x'), "100% x"},
        {ns::format("%ld %lu %lld", 5L, 6UL, 7LL), "5 6 7"},
        {ns::format("%*d", 4, 9), "   9"},
        {ns::format("missing %d"), "missing %d"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ExceptionTest, AssertionAndNamedExceptionTexts) {
    ns::LogCapture capture;
    try {
        // The failed assertion both throws `AssertionError` carrying the message and writes the
        // message to the log.
        NS_ASSERT(1 == 2, "Argument must be non-nil");
        FAIL() << "no throw";
    } catch (const ns::AssertionError& e) {
        EXPECT_STREQ(e.what(), "Argument must be non-nil");
    }
    EXPECT_TRUE(capture.contains("Argument must be non-nil"));
    ns::Exception e("IntervalActionInit", "IntervalActionInit: Init not supported. Use InitWithDuration");
    EXPECT_EQ(e.name(), "IntervalActionInit");
    EXPECT_EQ(e.reason(), "IntervalActionInit: Init not supported. Use InitWithDuration");
}

namespace {
class ThrowingInit : public ns::Object {
public:
    bool init() { throw std::runtime_error("bad init"); }
};
}  // namespace

// `make` must release the object itself when `init` throws, since the caller never receives a
// pointer to it.
TEST(ObjectTest, MakeReleasesTheObjectWhenInitThrows) {
    // Under LeakSanitizer a leaked object fails the run.
    EXPECT_THROW((void)ns::make<ThrowingInit>(), std::runtime_error);
}

namespace {
class Base : public ns::Object {};
class Derived : public Base {};
}  // namespace

// A Ref converts up the class tree by itself, never down: a downcast would
// hand out a pointer of the wrong type without a word.
static_assert(std::is_convertible_v<ns::Ref<Derived>, ns::Ref<Base>>);
static_assert(!std::is_convertible_v<ns::Ref<Base>, ns::Ref<Derived>>);
// Not even an explicit construction from a base `Ref` is allowed.
static_assert(!std::is_constructible_v<ns::Ref<Derived>, const ns::Ref<Base>&>);
