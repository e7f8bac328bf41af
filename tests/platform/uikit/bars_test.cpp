// Toolbars, navigation bars and action sheets on a headless key window:
// items laid out with their flexible spaces, taps through the event pump,
// a bar redone from its own button's action, the title between the items,
// action-sheet buttons in their order.
#include "UIKitTestSupport.h"
#include "platform/uikit/UIActionSheet.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UIToolbar.h"

using namespace uikit;

namespace {

// Red fills the back item's image, so a red pixel at the middle of its button shows the image was
// drawn there.
const RGBA kRed{255, 0, 0, 255};

class UIKitBars : public UIKitTest {
protected:
    // Returns null when no window can be made; every test asserts on the result before using it.
    UIView* scene() {
        if (!makeWindow()) return nullptr;
        return makeLandscapeRoot();
    }
};

// Keeps each index the sheet reports, in order, so a test can compare the whole sequence.
class SheetLog : public UIActionSheetDelegate {
public:
    std::vector<int> pressed;
    void actionSheetClickedButtonAtIndex(UIActionSheet*, int index) override { pressed.push_back(index); }
};

}  // namespace

TEST_F(UIKitBars, ToolbarItemsShareTheRoomAndActWhileEnabled) {
    UIView* root = scene();
    ASSERT_NE(root, nullptr);
    writeImage("b.png", 16, 16, kRed);
    auto bar = ns::adopt(ns::make<UIToolbar>(CGRectMake(0, 738, 1024, 30)));
    bar->setTintColor(UIColor::blackColor());
    root->addSubview(bar.get());
    std::vector<std::string> log;
    auto back = ns::makeRef<UIBarButtonItem>(UIImage::imageNamed("b.png"), UIBarButtonItemStyle::Plain,
                                             [&](UIBarButtonItem*) { log.push_back("back"); });
    auto space = [] { return ns::makeRef<UIBarButtonItem>(UIBarButtonSystemItem::FlexibleSpace); };
    // The reload item redoes the whole bar from its own action.
    std::function<void()> fill;
    // The action calls fill through a reference, so fill must be assigned (as it is below) before
    // the first tap; each call replaces the bar's items and so builds new buttons.
    auto reload = ns::makeRef<UIBarButtonItem>(UIBarButtonSystemItem::Refresh, [&](UIBarButtonItem*) {
        log.push_back("reload");
        fill();
    });
    fill = [&] { bar->setItems({back, space(), reload, space()}); };
    fill();
    ASSERT_NE(back->button(), nullptr);
    ASSERT_NE(reload->button(), nullptr);
    // Read only after fill, since an item has a button only while a bar shows it.
    const CGRect b = back->button()->frame();
    EXPECT_EQ(b.origin.x, 6) << "in from the end";
    EXPECT_EQ(b.size.width, 28) << "the image and its padding";
    const CGRect r = reload->button()->frame();
    // The room left for the two flexible spaces is the width minus a 6-point inset at each end,
    // three 8-point gaps between four items, and both buttons. With back 28 wide, reload's x is 6
    // + 28 + 8 = 42, plus half the room, plus 8.
    const float room = 1024 - 12 - 3 * 8 - b.size.width - r.size.width;
    EXPECT_NEAR(r.origin.x, 6 + b.size.width + 8 + room / 2 + 8, 1) << "two spaces share the room";
    // 6 + 14 is the middle of the 28-wide back button; 738 + 15 is the middle of the 30-high bar.
    EXPECT_TRUE(near(draw().at(6 + 14, 738 + 15), kRed));

    tap(6 + 14, 738 + 15);
    // This tap runs fill, so reload's earlier frame r no longer belongs to the button now shown.
    tap(r.origin.x + r.size.width / 2, 738 + 15);
    tap(reload->button()->frame().origin.x + 4, 738 + 15);  // the new button
    EXPECT_EQ(log, (std::vector<std::string>{"back", "reload", "reload"}));

    // Both a tap and a direct press are tried, so neither route may log while the item is
    // disabled.
    back->setEnabled(false);
    EXPECT_FALSE(back->button()->isEnabled());
    tap(6 + 14, 738 + 15);
    back->press();
    EXPECT_EQ(log.size(), 3u) << "a disabled item does nothing";
}

TEST_F(UIKitBars, ANavigationBarShowsItsTopItem) {
    UIView* root = scene();
    ASSERT_NE(root, nullptr);
    auto bar = ns::adopt(ns::make<UINavigationBar>(CGRectMake(0, 0, 1024, 30)));
    root->addSubview(bar.get());
    // Starts untitled; the title is set later to check that the bar redoes its layout on a change.
    auto item = ns::makeRef<UINavigationItem>("");
    bar->pushNavigationItem(item.get(), false);
    int done = 0;
    auto doneItem = ns::makeRef<UIBarButtonItem>(UIBarButtonSystemItem::Done, [&](UIBarButtonItem*) { ++done; });
    item->setLeftBarButtonItem(doneItem.get());
    ASSERT_NE(doneItem->button(), nullptr) << "the bar shows a changed item at once";
    EXPECT_EQ(doneItem->button()->currentTitle(), std::optional<std::string>("Done"));
    const CGRect d = doneItem->button()->frame();
    EXPECT_LE(d.size.height, 24) << "fits a 30-point bar";
    item->setTitle("A long page title");
    EXPECT_GE(bar->titleFrame().origin.x, d.origin.x + d.size.width) << "the title keeps clear of the items";
    // 512 is half the 1024-point bar width.
    EXPECT_EQ(bar->titleFrame().origin.x + bar->titleFrame().size.width / 2, 512) << "centred";
    tap(d.origin.x + d.size.width / 2, d.origin.y + d.size.height / 2);
    EXPECT_EQ(done, 1);
    // Once the bar is released, the item keeps no button.
    bar->removeFromSuperview();
    bar = nullptr;
    item->setTitle("after the bar");  // no bar to tell
    EXPECT_EQ(doneItem->button(), nullptr);
}

TEST_F(UIKitBars, AnItemTakenOffItsBarLetsGoOfItsButton) {
    UIView* root = scene();
    ASSERT_NE(root, nullptr);
    auto toolbar = ns::adopt(ns::make<UIToolbar>(CGRectMake(0, 738, 1024, 30)));
    root->addSubview(toolbar.get());
    auto navBar = ns::adopt(ns::make<UINavigationBar>(CGRectMake(0, 0, 1024, 30)));
    root->addSubview(navBar.get());
    auto navItem = ns::makeRef<UINavigationItem>("");
    navBar->pushNavigationItem(navItem.get(), false);
    std::vector<std::string> log;
    // Each name is a string literal, so the captured pointer stays valid for the whole test.
    auto logged = [&](const char* name) {
        return [&log, name](UIBarButtonItem*) { log.push_back(name); };
    };

    // The bar is redone while a finger is down on an item's button, and
    // the item's last owner lets it go: the finger's release reaches the
    // old button, which still runs the item it showed.
    {
        // The pool drains at the end of this block, so objects left to it are gone before the log
        // is checked.
        ns::AutoreleasePool pool;
        auto item = ns::makeRef<UIBarButtonItem>("Old", UIBarButtonItemStyle::Bordered, logged("old"));
        toolbar->setItems({item});
        // Taken now because the item is dropped before the release.
        const CGRect f = item->button()->frame();
        press(f.origin.x + 4, 738 + 15);
        toolbar->setItems({ns::makeRef<UIBarButtonItem>("New", UIBarButtonItemStyle::Plain, logged("new"))});
        item = nullptr;
        release(f.origin.x + 4, 738 + 15);
    }
    EXPECT_EQ(log, std::vector<std::string>{"old"});

    // Items kept by their owner after the bar stopped showing them: their
    // old buttons are gone, so they have none.
    auto kept = ns::makeRef<UIBarButtonItem>("Kept", UIBarButtonItemStyle::Bordered, logged("kept"));
    auto onNav = ns::makeRef<UIBarButtonItem>(UIBarButtonSystemItem::Done, logged("done"));
    {
        // Draining here lets the bars' buttons go before the checks after the block.
        ns::AutoreleasePool pool;
        toolbar->setItems({kept});
        navItem->setRightBarButtonItem(onNav.get());
        ASSERT_NE(kept->button(), nullptr);
        ASSERT_NE(onNav->button(), nullptr);
        toolbar->setItems({});
        navItem->setRightBarButtonItem(nullptr);
    }
    EXPECT_EQ(kept->button(), nullptr);
    EXPECT_EQ(onNav->button(), nullptr);
    // With no button, changing the enabled state must not run an action; the log stays at "old".
    kept->setEnabled(false);
    onNav->setEnabled(false);
    EXPECT_EQ(log, std::vector<std::string>{"old"});
}

TEST_F(UIKitBars, AnActionSheetNumbersItsButtonsCancelLast) {
    UIView* root = scene();
    ASSERT_NE(root, nullptr);
    SheetLog log;
    // Indexes follow the destructive title first (0), then the others in order (1, 2), then cancel
    // last (3).
    auto sheet = ns::makeRef<UIActionSheet>("", &log, "Cancel", "Delete", std::vector<std::string>{"One", "Two"});
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "One");
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "Two");
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    sheet->showInView(root);
    ASSERT_TRUE(sheet->isVisible());
    draw();
    // 384 is half the 768-point height, so a larger y means the sheet sits in the lower half.
    EXPECT_GT(sheet->center().y, 768 / 2) << "from the bottom";
    // Index 2 is "Two"; the delegate must get exactly that index, and the sheet must close.
    sheet->pressButtonAtIndex(2);
    EXPECT_EQ(log.pressed, std::vector<int>{2});
    EXPECT_FALSE(sheet->isVisible());
}
