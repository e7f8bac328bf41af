// Layout files: objects, properties, states, outlets and actions bound
// through the owner's table, and every kind of damage reported with the file
// and the line.
#include <fstream>
#include <string>
#include <vector>

#include "UIKitTestSupport.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINib.h"

namespace {

using namespace uikit;

// An owner with outlets and actions, like a screen.
class FixtureOwner : public ns::Object, public NibOwner {
public:
    bool init() { return true; }
    // Declares the outlet and action names a layout may use. Outlets bind by name to these
    // members. An action name, colon included, picks the member function: play: takes the sender
    // and credits takes nothing.
    void nibBindings(NibBindings& b) override {
        b.outlet("view", view);
        b.outlet("label", label);
        b.outlet("playButton", playButton);
        b.outlet("anyView", anyView);
        b.action("play:", &FixtureOwner::play);
        b.action("credits", &FixtureOwner::credits);
    }
    // Runs after a successful load; the failed-load test expects it never to run.
    void awakeFromNibOwner() override { log.push_back("owner awake"); }
    // The sender is cast to UIView to log its tag, so play: fits only view senders, such as the
    // button in kGood with tag 3.
    void play(ns::Object* sender) { log.push_back("play " + std::to_string(static_cast<UIView*>(sender)->tag())); }
    void credits() { log.push_back("credits"); }
    ns::Ref<UIView> view;
    ns::Ref<UILabel> label;
    ns::Ref<UIButton> playButton;
    UIView* anyView = nullptr;  // not retained
    std::vector<std::string> log;
};

// A cell whose own outlets point at its subviews (the owner is a factory).
class FixtureCell : public UIView {
public:
    // The cell binds its own outlet through <outlet> elements inside it that name an object id.
    void nibBindings(NibBindings& b) override { b.outlet("rankLabel", rankLabel); }
    void awakeFromNib() override { awake = true; }
    ns::Ref<UILabel> rankLabel;
    bool awake = false;
};

class UIKitLayouts : public UIKitTest {
protected:
    // Registers both fixture classes by name so a layout can use them as elements or as its owner.
    // It also writes the two 20 x 10 images that kGood names into the bundle.
    void SetUp() override {
        UIKitTest::SetUp();
        ClassRegistry::registerClass<FixtureOwner>("FixtureOwner");
        ClassRegistry::registerClass<FixtureCell>("FixtureCell");
        writeImage("play.png", 20, 10, {255, 0, 0, 255});
        writeImage("play-dn.png", 20, 10, {0, 255, 0, 255});
    }
    FixtureOwner* owner() { return ns::create<FixtureOwner>(); }
};

// Two top-level objects: the owner's view with four subviews, and a cell whose outlet element
// names the id 'rank' before that label appears.
const char* kGood = R"(<?xml version="1.0"?>
<layout owner="FixtureOwner">
  <UIView outlet="view" frame="0 0 1024 768" backgroundColor="#102030" autoresizingMask="flexibleWidth|flexibleHeight">
    <UIImageView frame="0 0 20 10" image="play.png" contentMode="bottom"/>
    <UIButton type="custom" frame="100 200 120 80" tag="3" outlet="playButton" action="play:">
      <state name="normal" image="play.png" title="Harbor" titleColor="white"/>
      <state name="highlighted" image="play-dn.png"/>
      <state name="selected|highlighted" title="Chosen"/>
    </UIButton>
    <UIButton type="roundedRect" frame="10 10 80 40" enabled="NO" outlet="anyView">
      <action name="credits" event="touchDown"/>
    </UIButton>
    <UILabel frame="10 740 200 20" font="System-Bold 14" textColor="rgb 1 1 0" textAlignment="right"
             numberOfLines="2" lineBreakMode="wordWrap" text="v1.0 &amp; more" outlet="label"/>
  </UIView>
  <FixtureCell id="cell" frame="0 0 320 24" backgroundColor="clear">
    <outlet name="rankLabel" object="rank"/>
    <UILabel id="rank" frame="0 0 40 24" text="1."/>
  </FixtureCell>
</layout>
)";

TEST_F(UIKitLayouts, ObjectsPropertiesOutletsAndActionsAreBound) {
    FixtureOwner* o = owner();
    auto top = UINib::loadText(kGood, "Good.layout", o);
    // Top-level objects come back in document order.
    ASSERT_EQ(top.size(), 2u);  // the top-level objects in order
    EXPECT_EQ(top[0].get(), o->view.get());
    auto* cell = dynamic_cast<FixtureCell*>(top[1].get());
    ASSERT_NE(cell, nullptr);
    // The cell's outlet refers ahead to 'rank', so outlets are resolved only after the cell's
    // children exist.
    ASSERT_TRUE(cell->rankLabel);
    EXPECT_EQ(cell->rankLabel->text(), "1.");
    EXPECT_EQ(cell->rankLabel->superview(), cell);
    EXPECT_TRUE(cell->awake);
    EXPECT_EQ(o->log, std::vector<std::string>{"owner awake"});

    UIView* view = o->view;
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRectMake(0, 0, 1024, 768)));
    // #102030 gives green 0x20 / 255.
    EXPECT_NEAR(view->backgroundColor().g, 0x20 / 255.f, 1e-6);
    EXPECT_EQ(view->autoresizingMask(), UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    ASSERT_EQ(view->subviews().size(), 4u);
    auto* image = dynamic_cast<UIImageView*>(view->subviews()[0].get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->image(), UIImage::imageNamed("play.png"));
    EXPECT_EQ(image->contentMode(), UIViewContentMode::Bottom);

    UIButton* play = o->playButton;
    ASSERT_TRUE(play);
    EXPECT_EQ(play->tag(), 3);
    // currentTitle comes from the normal state because the button is neither highlighted nor
    // selected.
    EXPECT_EQ(play->currentTitle(), "Harbor");
    EXPECT_EQ(play->imageForState(UIControlStateHighlighted), UIImage::imageNamed("play-dn.png"));
    EXPECT_EQ(play->titleForState(UIControlStateSelected | UIControlStateHighlighted), "Chosen");
    // play: has no event attribute; firing touch-up-inside reaches it and logs tag 3.
    play->sendActionsForControlEvents(UIControlEventTouchUpInside);
    auto* rounded = dynamic_cast<UIButton*>(o->anyView);
    ASSERT_NE(rounded, nullptr);
    EXPECT_EQ(rounded->buttonType(), UIButtonType::RoundedRect);
    EXPECT_FALSE(rounded->isEnabled());
    rounded->sendActionsForControlEvents(UIControlEventTouchUpInside);  // bound to touch-down only
    // The disabled button's action still runs when touch-down is sent directly, as the log below
    // shows.
    rounded->sendActionsForControlEvents(UIControlEventTouchDown);
    EXPECT_EQ(o->log, (std::vector<std::string>{"owner awake", "play 3", "credits"}));

    UILabel* label = o->label;
    // The &amp; entity is decoded in the text; rgb 1 1 0 is yellow, and System-Bold 14 is the bold
    // system font at 14.
    EXPECT_EQ(label->text(), "v1.0 & more");
    EXPECT_EQ(label->font(), UIFont::boldSystemFontOfSize(14));
    EXPECT_EQ(label->textColor(), UIColor::yellowColor());
    EXPECT_EQ(label->textAlignment(), UITextAlignment::Right);
    EXPECT_EQ(label->numberOfLines(), 2);
    EXPECT_EQ(label->lineBreakMode(), UILineBreakMode::WordWrap);

    // The same through the bundle, by name.
    std::ofstream(bundleDir_ / "Good.layout") << kGood;
    EXPECT_EQ(UINib::loadNibNamed("Good", owner()).size(), 2u);
    EXPECT_EQ(UINib::layoutNames(), std::vector<std::string>{"Good"});
    EXPECT_EQ(UINib::ownerClassOfFile((bundleDir_ / "Good.layout").string()), "FixtureOwner");
}

// The pictures a layout names, read without building it (a screen's
// pictures are decoded ahead from this list).
TEST_F(UIKitLayouts, ThePicturesALayoutNamesAreReadWithoutBuildingIt) {
    std::ofstream(bundleDir_ / "Good.layout") << kGood;
    std::ofstream(bundleDir_ / "Backgrounds.layout") << R"(<layout>
  <UIView frame="0 0 10 10">
    <UIButton type="custom" frame="0 0 5 5"><state name="normal" backgroundImage="bg.png" image="icon.png"/></UIButton>
    <UIImageView frame="0 0 5 5" image="icon.png" highlightedImage="lit.png"/>
  </UIView>
</layout>
)";
    std::ofstream(bundleDir_ / "Damaged.layout") << "<layout><UIImageView image=\"a.png\">";
    // Each picture is listed once, in order of first mention: play.png appears twice in Good and
    // icon.png twice in Backgrounds. Damaged and missing layouts give an empty list instead of an
    // error.
    EXPECT_EQ(UINib::imageNamesOfLayout("Good"), (std::vector<std::string>{"play.png", "play-dn.png"}));
    EXPECT_EQ(UINib::imageNamesOfLayout("Backgrounds"), (std::vector<std::string>{"bg.png", "icon.png", "lit.png"}));
    EXPECT_TRUE(UINib::imageNamesOfLayout("Damaged").empty());
    EXPECT_TRUE(UINib::imageNamesOfLayout("Missing").empty());
}

TEST_F(UIKitLayouts, DamageIsAnErrorNamingFileAndLine) {
    struct Case {
        const char* what;
        std::string body;  // the third line of the file
        std::string error;
    };
    const std::vector<Case> cases = {
        {"unknown class", "  <UIThing/>", "Bad.layout:3: unknown class 'UIThing'"},
        {"unknown attribute", "  <UIView frmae=\"0 0 1 1\"/>", "Bad.layout:3: unknown attribute 'frmae' of UIView"},
        {"bad rectangle", "  <UIView frame=\"1 2 3\"/>", "Bad.layout:3: not a rectangle 'x y width height': '1 2 3'"},
        {"bad colour", "  <UIView backgroundColor=\"#12\"/>", "Bad.layout:3: not a colour: '#12'"},
        {"bad flag", "  <UIView hidden=\"maybe\"/>", "Bad.layout:3: not YES or NO: 'maybe'"},
        {"unknown outlet", "  <UILabel outlet=\"nothing\"/>", "Bad.layout:3: unknown outlet 'nothing' of FixtureOwner"},
        {"outlet of another class", "  <UIButton outlet=\"label\"/>",
         "Bad.layout:3: outlet 'label' of FixtureOwner takes a UILabel, not a UIButton"},
        {"unknown action", "  <UIButton action=\"fly:\"/>", "Bad.layout:3: unknown action 'fly:' of FixtureOwner"},
        {"action of a label", "  <UILabel action=\"credits\"/>",
         "Bad.layout:3: UILabel is not a control and sends no actions"},
        {"unknown event", "  <UIButton action=\"credits\" event=\"touchSideways\"/>",
         "Bad.layout:3: not a control event: 'touchSideways'"},
        {"missing image", "  <UIImageView image=\"nope.png\"/>", "Bad.layout:3: no image 'nope.png' in the bundle"},
        {"bad state", "  <UIButton><state name=\"pressed\"/></UIButton>",
         "Bad.layout:3: not a control state (normal, highlighted, disabled, selected): 'pressed'"},
        {"state outside a button", "  <UIView><state name=\"normal\"/></UIView>",
         "Bad.layout:3: <state> outside an object that takes it"},
        {"outlet to a missing object", "  <FixtureCell><outlet name=\"rankLabel\" object=\"gone\"/></FixtureCell>",
         "Bad.layout:3: no object with id 'gone'"},
        {"outlet of the cell unknown", "  <FixtureCell><UILabel id=\"r\"/><outlet name=\"score\" object=\"r\"/></FixtureCell>",
         "Bad.layout:3: unknown outlet 'score' of FixtureCell"},
        {"duplicate id", "  <UIView id=\"a\"><UIView id=\"a\"/></UIView>", "Bad.layout:3: duplicate or empty id 'a'"},
        {"text between elements", "  <UIView>hello</UIView>", "Bad.layout:3: text outside attributes"},
        {"not well-formed", "  <UIView></UIImageView>",
         "Bad.layout:3: Opening and ending tag mismatch: UIView line 3 and UIImageView"},
    };
    // The last case passes through the XML parser's own wording, with the file and line put in
    // front.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = "<?xml version=\"1.0\"?>\n<layout owner=\"FixtureOwner\">\n" + c.body + "\n</layout>\n";
        try {
            UINib::loadText(text, "Bad.layout", owner());
            ADD_FAILURE() << "no error";
        } catch (const LayoutError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    // The file as a whole.
    const struct {
        std::string text, error;
    } whole[] = {
        {"<view/>", "Bad.layout:1: the root element is not <layout>"},
        {"<layout owner=\"FixtureCell\"/>", "Bad.layout:1: the layout's owner must be a FixtureCell, not a FixtureOwner"},
        {"<!DOCTYPE layout [<!ENTITY a \"b\">]>\n<layout/>", "Bad.layout:2: document type declarations are not allowed"},
        {"", "Bad.layout:1: Document is empty"},
    };
    for (const auto& c : whole) {
        try {
            UINib::loadText(c.text, "Bad.layout", owner());
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const LayoutError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    try {
        UINib::loadNibNamed("Missing", owner());
        ADD_FAILURE() << "no error";
    } catch (const LayoutError& e) {
        EXPECT_STREQ(e.what(), "Missing.layout:0: no such layout in the bundle");
    }
    // An outlet with no owner to take it.
    try {
        UINib::loadText("<layout>\n<UIView outlet=\"view\"/>\n</layout>", "Bad.layout", nullptr);
        ADD_FAILURE() << "no error";
    } catch (const LayoutError& e) {
        EXPECT_STREQ(e.what(), "Bad.layout:2: outlet 'view' but the layout was loaded without an owner");
    }
}

TEST_F(UIKitLayouts, AFailedLoadLeavesNoOutletOfTheOwnerSet) {
    // The owner's outlets bound before a later binding fails would point at
    // objects that go with the failed load (anyView is not retained).
    const char* tails[] = {
        "  <UIButton action=\"fly:\"/>",
        "  <UILabel outlet=\"nothing\"/>",
        "  <UIButton outlet=\"label\"/>",
    };
    for (const char* tail : tails) {
        SCOPED_TRACE(tail);
        const std::string text = std::string("<layout owner=\"FixtureOwner\">\n") +
                                 "  <UIView outlet=\"view\"><UILabel outlet=\"label\"/></UIView>\n" +
                                 "  <UIButton outlet=\"anyView\"/>\n" + tail + "\n</layout>\n";
        auto o = ns::makeRef<FixtureOwner>();
        EXPECT_THROW(UINib::loadText(text, "Bad.layout", o.get()), LayoutError);
        EXPECT_EQ(o->anyView, nullptr);
        EXPECT_EQ(o->view, nullptr);
        EXPECT_EQ(o->label, nullptr);
        EXPECT_TRUE(o->log.empty()) << "the owner is not woken";
    }
}

}  // namespace
