// Flex ads: the markup's values and their defaults, animations and their
// rules, the builder's bounds, and one outcome per flex ad against the
// local server's pictures.
#include "AdsTestSupport.h"
#include "ads/AdWispFlexAd.h"
#include "ads/AdWispFlexAdViews.h"
#include "kova/KJSONDeserializer.h"
#include "platform/foundation/AutoreleasePool.h"

using ns::plist::Array;
using ns::plist::Dictionary;
using ns::plist::Value;
using namespace uikit;

namespace {

// Keeps every delegate call in the order it came, so a test can compare the whole sequence and
// notice a second outcome as well as a wrong one.
class FlexOwner : public AdWispFlexAdDelegate {
public:
    std::vector<std::string> outcomes;
    void flexAdDidLoad(AdWispFlexAd*) override { outcomes.push_back("loaded"); }
    void flexAdDidFailLoad(AdWispFlexAd*) override { outcomes.push_back("failed"); }
};

// Parses markup text. When the text is not a JSON object it records a failed expectation and still
// returns an empty Dictionary, so the build goes on with no values.
Dictionary json(const std::string& text) {
    auto v = KJSONDeserializer().deserialize(text);
    EXPECT_TRUE(v && v->isDictionary()) << text;
    return v && v->isDictionary() ? v->asDictionary() : Dictionary{};
}

class FlexAdTest : public AdsTest {
protected:
    // Every ad is built in a 320 by 48 container. The fallback rectangles and the clamp bounds
    // below are worked out from this width and height. `owner_` receives each outcome.
    ns::Ref<AdWispFlexAd> build(const std::string& markup) {
        return ns::adopt(ns::makeWith<AdWispFlexAd>(
            [&](AdWispFlexAd* f) { return f->initWithDictionary(json(markup), &owner_, nullptr, CGRectMake(0, 0, 320, 48)); }));
    }
    // Runs the main run loop for `s` seconds. The loop's time is the fake monotonic clock
    // installed below, so delays such as the empty markup's tenth of a second pass without real
    // waiting.
    void advance(double s) { ns::RunLoop::main().advance(s); }

    // The fake clock starts at 1000 s. `scopedClock_` is declared after it, so it is built from an
    // existing clock and removed before that clock is destroyed.
    std::shared_ptr<ns::FakeClock> clock_ = std::make_shared<ns::FakeClock>(1000.0);
    ns::ScopedClock scopedClock_{ns::ClockKind::Monotonic, clock_};
    ns::AutoreleasePool pool_;
    FlexOwner owner_;
};

}  // namespace

// 0.09 s is just short of the load delay and nothing has been reported. 0.09 + 0.02 = 0.11 s is
// past it, and exactly one load is reported.
TEST_F(FlexAdTest, MarkupWithoutViewsLoadsAfterATenthOfASecond) {
    auto flex = build("{}");
    advance(0.09);
    EXPECT_TRUE(owner_.outcomes.empty());
    advance(0.02);
    EXPECT_EQ(owner_.outcomes, std::vector<std::string>{"loaded"});
    EXPECT_EQ(flex->containerView()->subviews().size(), 0u);
}

// Only an area at least 44 wide and 44 high is kept as given. A height of 43, three numbers, or a
// non-numeric entry all fall back to the whole 320 by 48 container. `itid` given as the string
// "1.5" still reads as 1.5.
TEST_F(FlexAdTest, TouchableAreaAndContainerSettings) {
    struct Case {
        const char* ta;
        CGRect expected;
    } cases[] = {
        {"[0,0,30,50]", CGRectMake(0, 0, 320, 48)},   // narrower than 44: the whole container
        {"[0,0,100,43]", CGRectMake(0, 0, 320, 48)},
        {"[10,0,100,44]", CGRectMake(10, 0, 100, 44)},
        {"[1,2,3]", CGRectMake(0, 0, 320, 48)},
        {"[\"nan\",0,100,100]", CGRectMake(0, 0, 320, 48)},
    };
    for (const auto& c : cases) {
        auto flex = build(std::string(R"({"ta":)") + c.ta + R"(,"itid":"1.5","ucat":"NO"})");
        EXPECT_TRUE(CGRectEqualToRect(flex->containerView()->touchableArea(), c.expected)) << c.ta;
        EXPECT_EQ(flex->containerView()->initialTouchIgnoreDuration(), 1.5);
        EXPECT_FALSE(flex->containerView()->useCATransaction());
    }
}

// A colour needs exactly four numbers, which may be numeric strings. Values out of range are
// clamped, so [2,-1,0,1] becomes red. A plain string or a wrong count gives the default.
TEST_F(FlexAdTest, ValuesTakeTheirDefaultsWhenUnusable) {
    const UIColor def{0.1f, 0.2f, 0.3f, 0.4f};
    struct ColourCase {
        const char* json;
        UIColor expected;
    } colours[] = {
        {"[1,0,0,1]", {1, 0, 0, 1}},
        {"[1,0,0]", def},  // three numbers
        {"[1,0,\"x\",1]", def},
        {"[\"1\",\"0\",\"0\",\"0.5\"]", {1, 0, 0, 0.5f}},
        {"[2,-1,0,1]", {1, 0, 0, 1}},
        {"\"red\"", def},
    };
    for (const auto& c : colours) {
        Value v = json(std::string("{\"v\":") + c.json + "}")["v"];
        const UIColor got = AdWispFlexAd::colorWithValue(&v, def);
        EXPECT_TRUE(got.r == c.expected.r && got.g == c.expected.g && got.b == c.expected.b && got.a == c.expected.a)
            << c.json;
    }
    struct FillCase {
        const char* code;
        CAFillMode mode;
    } fills[] = {{nullptr, CAFillMode::Removed}, {"r", CAFillMode::Removed}, {"f", CAFillMode::Forwards},
                 {"b", CAFillMode::Backwards}, {"fb", CAFillMode::Both}, {"x", CAFillMode::Removed}};
    // A missing code and an unknown code such as "x" both give the default that was passed in,
    // here Removed.
    for (const auto& f : fills) {
        Value code = f.code ? Value(f.code) : Value();
        EXPECT_EQ(AdWispFlexAd::fillModeWithValue(f.code ? &code : nullptr, CAFillMode::Removed), f.mode)
            << (f.code ? f.code : "absent");
    }
    // " 7" and "y" count as true. "-0" and the empty string count as false, even when the default
    // is true.
    for (const char* yes : {"YES", "true", "1", " 7", "y"}) EXPECT_TRUE(AdWispFlexAd::boolWithValue(std::make_unique<Value>(yes).get(), false)) << yes;
    for (const char* no : {"NO", "false", "0", "", "-0"}) EXPECT_FALSE(AdWispFlexAd::boolWithValue(std::make_unique<Value>(no).get(), true)) << no;
    // The string "nan" and an infinite number both give the default 3. The numeric string "2.5" is
    // parsed.
    Value nan("nan"), inf(std::numeric_limits<double>::infinity()), num("2.5");
    EXPECT_EQ(AdWispFlexAd::floatWithValue(&nan, 3), 3);
    EXPECT_EQ(AdWispFlexAd::floatWithValue(&inf, 3), 3);
    EXPECT_EQ(AdWispFlexAd::floatWithValue(&num, 3), 2.5f);
}

TEST_F(FlexAdTest, AnimationRules) {
    // Key times: one per value, the first 0 and the last 1.
    struct KeyCase {
        const char* kt;
        bool made;
    } keys[] = {
        {R"([0,0.5,1])", false},
        {R"([0.1,0.5,0.8,1])", false},
        {R"([0,0.5,0.8,0.9])", false},
        {R"([0,"0.5",0.8,1])", false},
        {R"([0,0.2,0.6,1])", true},
        {nullptr, true},
    };
    // Each case has four values, so a usable key-time list needs four entries running from 0 to 1.
    // A list of three entries is rejected, and so is one holding the string "0.5". A missing
    // key-time list is accepted.
    for (const auto& k : keys) {
        std::string text = R"({"t":"K","kp":"opacity","vt":"F","vs":[[0],[0.5],[1],[0]])";
        if (k.kt) text += std::string(R"(,"kt":)") + k.kt;
        text += "}";
        EXPECT_EQ(AdWispFlexAd::keyframeAnimationFromDictionary(json(text)) != nullptr, k.made) << text;
    }
    // Three values call for two timing functions. A list of one makes the whole animation invalid.
    EXPECT_EQ(AdWispFlexAd::keyframeAnimationFromDictionary(
                  json(R"({"kp":"opacity","vt":"F","vs":[[0],[1],[0]],"tfs":["i"]})")),
              nullptr)
        << "timing functions: one fewer than the values";
    // An animation whose key path or value type cannot be used produces nothing.
    EXPECT_EQ(AdWispFlexAd::basicAnimationFromDictionary(json(R"({"kp":"frame","vt":"R"})")), nullptr);
    EXPECT_EQ(AdWispFlexAd::basicAnimationFromDictionary(json(R"({"kp":"opacity"})")), nullptr);

    // The group lasts until its last animation ends; speed 0 never ends and
    // is left out rather than making the length infinite or not a number.
    auto group = AdWispFlexAd::animationGroupFromArray(
        json(R"({"a":[{"t":"B","kp":"opacity","vt":"F","d":2},{"t":"B","kp":"opacity","vt":"F","d":1,"bt":1.5},
                      {"t":"B","kp":"opacity","vt":"F","d":9,"s":0},{"t":"X"},7]})")["a"].asArray(),
        nullptr);
    // The entry with type "X" and the bare number 7 are dropped, leaving three animations. The
    // length is max(2, 1.5 + 1) = 2.5. The nine-second animation with speed 0 does not count.
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->animations().size(), 3u);
    EXPECT_DOUBLE_EQ(group->cycleDuration(), 2.5);
    // The group settings override the group's own values: "d" 4 replaces the 2 s worked out from
    // its animation, "fm" "f" gives Forwards, and "roc" 0 keeps the group after it completes.
    Value settings = json(R"({"d":4,"fm":"f","roc":0})");
    auto longer = AdWispFlexAd::animationGroupFromArray(
        json(R"({"a":[{"t":"B","kp":"opacity","vt":"F","d":2}]})")["a"].asArray(), &settings);
    EXPECT_DOUBLE_EQ(longer->cycleDuration(), 4);
    EXPECT_EQ(longer->fillMode(), CAFillMode::Forwards);
    EXPECT_FALSE(longer->isRemovedOnCompletion());
    // A group whose only animation is unusable produces no group at all.
    EXPECT_EQ(AdWispFlexAd::animationGroupFromArray(json(R"({"a":[{"t":"B"}]})")["a"].asArray(), nullptr), nullptr);

    // Typed values and their defaults.
    auto colour = AdWispFlexAd::valueOfType("C", nullptr, true);
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->asColor().a, 0);
    // The nine numbers fill a three-by-three matrix row by row. Indices 0, 4, 6 and 7 become a, d,
    // tx and ty.
    Value at = json(R"({"v":[2,0,0,0,3,0,5,6,1]})")["v"];
    auto affine = AdWispFlexAd::valueOfType("AT", &at, false);
    ASSERT_TRUE(affine);
    const CGAffineTransform t = CATransform3DGetAffineTransform(affine->asTransform());
    EXPECT_TRUE(t.a == 2 && t.d == 3 && t.tx == 5 && t.ty == 6);
    EXPECT_FALSE(AdWispFlexAd::valueOfType("Q", &at, false));
}

// 400 identical views are cut down to kMaxViews. The views past the bound are not made.
TEST_F(FlexAdTest, TheBuilderBoundsWhatItMakes) {
    std::string many = R"({"v":[)";
    for (int i = 0; i < 400; ++i) many += std::string(i ? "," : "") + R"({"t":"P","f":[0,0,10,10]})";
    many += "]}";
    auto flex = build(many);
    EXPECT_EQ(flex->viewCount(), AdWispFlexAd::kMaxViews);
    // Of the seven entries, four views are made: the frame, the label, the page and the film. The
    // bare string, the numeric type and the picture naming an asset that does not exist make no
    // view.
    auto huge = build(R"({"v":[{"t":"P","f":[-1e9,5,1e9,"inf"]},{"t":"l","x":"hi","fn":"/etc/passwd","fs":1e9},
                               {"t":"wv","u":"file:///etc/passwd"},{"t":"m","u":"x","mrs":0},"v",{"t":7},{"t":"i","$":"none"}]})");
    ASSERT_EQ(huge->containerView()->subviews().size(), 4u)
        << "a page with a local address is made but loads nothing; the film without a usable address plays nothing";
    // The huge and infinite frame values are clamped to kFrameClamp times the container width of
    // 320.
    const CGRect f = huge->containerView()->subviews()[0]->frame();
    EXPECT_LE(f.size.width, 320 * AdWispFlexAd::kFrameClamp);
    EXPECT_GE(f.origin.x, -320 * AdWispFlexAd::kFrameClamp);
    auto* label = dynamic_cast<AdWispLabelView*>(huge->containerView()->subviews()[1].get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->font().fontName(), UIFont::systemFontOfSize(17).fontName()) << "a path is no font name";
    // Both ads report to the same owner. "failed" comes from the ad with the local page. "loaded"
    // comes from the one with 400 views, after its tenth of a second.
    advance(0.2);
    EXPECT_EQ(owner_.outcomes, (std::vector<std::string>{"failed", "loaded"}))
        << "each once; a page that can never load fails its ad";
}

TEST_F(FlexAdTest, OneOutcomePerFlexAd) {
    // Any request under /flex/missing is answered with 404, so those assets fail while the 40x40
    // banner loads.
    server_->route("/flex/missing*", [](const Request&) { return Response::withStatus(404); });
    const std::string img = staticURL("/banner/40x40.png");
    struct Case {
        const char* name;
        std::string markup;
        std::vector<std::string> outcomes;
    } cases[] = {
        {"two failing assets", R"({"$":{"a":{"u":")" + staticURL("/flex/missing-a.png") + R"("},"b":{"u":")" +
                                   staticURL("/flex/missing-b.png") +
                                   R"("}},"v":[{"t":"i","$":"a"},{"t":"i","$":"b"}]})",
         {"failed"}},
        {"a failing and a loading asset", R"({"$":{"a":{"u":")" + staticURL("/flex/missing-a.png") +
                                              R"("},"b":{"u":")" + img +
                                              R"("}},"v":[{"t":"i","$":"b"},{"t":"i","$":"a"},{"t":"i","$":"b"}]})",
         {"failed"}},
        {"three loading views", R"({"$":{"b":{"u":")" + img + R"("}},"v":[{"t":"i","$":"b"},{"t":"i","$":"b","b":1},{"t":"i","$":"b"}]})",
         {"loaded"}},
        {"an asset that is no picture", R"({"$":{"a":{"u":")" + staticURL("/pixel/x") + R"("}},"v":[{"t":"i","$":"a"}]})",
         {"failed"}},
        {"a bad asset table", R"({"$":{"a":{"u":7}},"v":[]})", {"failed"}},
        {"an asset that is not on the web", R"({"$":{"a":{"u":"file:///etc/passwd"}}})", {"failed"}},
    };
    // Outcomes are cleared before each case. After the first outcome, the test waits another 0.3 s
    // so that a second report would show up. `kill` stops the ad so that its late callbacks cannot
    // reach the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner_.outcomes.clear();
        auto flex = build(c.markup);
        ASSERT_TRUE(runMainUntil([&] { return !owner_.outcomes.empty(); }));
        runMainFor(0.3);  // and no second outcome comes
        EXPECT_EQ(owner_.outcomes, c.outcomes);
        flex->kill();
    }
}

TEST_F(FlexAdTest, PagingViewsAreBoundedAndAZeroWidthOneRecordsNothing) {
    // Pages within pages stop at the depth bound.
    std::string nested = R"({"t":"P"})";
    // Each pass wraps the innermost view in one more paging view, giving ten levels in all. The
    // builder should keep only kMaxDepth of them.
    for (int i = 0; i < 10; ++i) nested = R"({"t":"p","f":[0,0,320,48],"p":[{"v":[)" + nested + "]}]}";
    auto deep = build(R"({"v":[)" + nested + "]}");
    int depth = 0;
    // Follows the last subview down. When it is a paging view, the walk goes into its
    // touch-forwarding view, and it stops at the first level that is not paging.
    for (uikit::UIView* v = deep->containerView(); v;) {
        auto* paging = dynamic_cast<AdWispPagingScrollView*>(v->subviews().empty() ? nullptr : v->subviews().back().get());
        if (!paging) break;
        ++depth;
        v = paging->touchForwardingView();
    }
    EXPECT_EQ(depth, AdWispFlexAd::kMaxDepth);

    // 80 pages inside a paging view of zero width. The page control should count only kMaxPages of
    // them.
    std::string pages = R"({"v":[{"t":"p","f":[0,0,0,48],"p":[)";
    for (int i = 0; i < 80; ++i) pages += std::string(i ? "," : "") + R"({"v":[{"t":"P","f":[0,0,10,10]}]})";
    pages += "]}]}";
    auto flat = build(pages);
    auto* paging = dynamic_cast<AdWispPagingScrollView*>(flat->containerView()->subviews()[0].get());
    ASSERT_NE(paging, nullptr);
    EXPECT_EQ(paging->pageControl()->numberOfPages(), AdWispPagingScrollView::kMaxPages);
    paging->viewDidAppear();
    paging->scrollViewDidScroll(paging->scrollView());
    EXPECT_TRUE(paging->storedScrolls().empty()) << "no width: no page to work out";
    EXPECT_EQ(paging->uiTag(), "scroll");
}

// The first label shrinks but not below its minimum of 9. The second stops at its minimum of 15.
// "afstfw" "NO" keeps the third at 17 even though its text is too wide. The 300-wide label already
// fits at 17.
TEST_F(FlexAdTest, LabelsShrinkToFitTheirWidth) {
    auto flex = build(R"({"v":[{"t":"l","f":[0,0,60,20],"x":"A long line of text","fs":17,"mfs":9},
                               {"t":"l","f":[0,0,60,20],"x":"A long line of text","fs":17,"mfs":15},
                               {"t":"l","f":[0,0,60,20],"x":"A long line of text","fs":17,"afstfw":"NO"},
                               {"t":"l","f":[0,0,300,20],"x":"Short","fs":17}]})");
    auto size = [&](int i) {
        return dynamic_cast<AdWispLabelView*>(flex->containerView()->subviews()[std::size_t(i)].get())->font().pointSize();
    };
    EXPECT_LT(size(0), 17);
    EXPECT_GE(size(0), 9);
    EXPECT_EQ(size(1), 15) << "not below the minimum";
    EXPECT_EQ(size(2), 17);
    EXPECT_EQ(size(3), 17);
}
