// CCMenu: a window-sized layer of menu items that tracks one touch at a time.
//
// The menu is a targeted, swallowing touch delegate at priority INT_MIN + 1.
// A touch that begins on an enabled, visible item is claimed: the item under
// the finger is selected as the finger moves, and the one under it when the
// finger is lifted is activated. A touch that begins elsewhere (or while
// another is tracked, or while the menu is hidden) is passed on.
//
// The menu sits at the centre of the window less the status bar, and offers
// vertical, horizontal, column and row layouts of its items around it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/base/CCProtocols.h"
#include "engine/menus/CCMenuItem.h"
#include "engine/nodes/CCLayer.h"

enum tCCMenuState { kCCMenuStateWaiting = 0, kCCMenuStateTrackingTouch = 1 };

// The menu's touch priority: the lowest int plus one.
inline constexpr int kCCMenuTouchPriority = -2147483647;

class CCMenu : public CCLayer, public CCRGBAProtocol {
public:
    CCMenu() = default;

    // Autoreleased; the items in list order with z-orders 0, 1, 2, ...
    static CCMenu* menuWithItems(std::initializer_list<CCMenuItem*> items);
    // Throws ns::Exception "MenuInit": the items are required.
    bool init();
    bool initWithItems(const std::vector<CCMenuItem*>& items);

    // Only menu items: anything else fails "Menu only supports MenuItem
    // objects as children".
    CCNode* addChild(CCNode* child, int z, int tag) override;
    using CCNode::addChild;

    void registerWithTouchDispatcher() override;
    // A menu that leaves the stage with a finger down forgets that touch (its
    // end will not reach the menu any more).
    void onExit() override;

    bool ccTouchBegan(UITouch* touch, UIEvent* event) override;
    void ccTouchMoved(UITouch* touch, UIEvent* event) override;
    void ccTouchEnded(UITouch* touch, UIEvent* event) override;
    void ccTouchCancelled(UITouch* touch, UIEvent* event) override;

    // ---- layout (positions relative to the menu's centre) ----
    // Padding 5.
    void alignItemsVertically();
    void alignItemsVerticallyWithPadding(float padding);
    void alignItemsHorizontally();
    void alignItemsHorizontallyWithPadding(float padding);
    // One number per row: how many items it holds, top row first.
    void alignItemsInColumns(const std::vector<unsigned>& rows);
    // One number per column: how many items it holds, left column first.
    void alignItemsInRows(const std::vector<unsigned>& columns);

    int state() const { return state_; }
    // The item under the tracked touch (kept alive until the touch ends).
    CCMenuItem* selectedItem() const { return selectedItem_.get(); }

    // CCRGBAProtocol: stored and passed on to every item that takes a colour.
    ccColor3B color() const override { return color_; }
    void setColor(ccColor3B color) override;
    std::uint8_t opacity() const override { return opacity_; }
    void setOpacity(std::uint8_t opacity) override;
    void setOpacityModifyRGB(bool) override {}
    bool doesOpacityModifyRGB() const override { return false; }

protected:
    ~CCMenu() override;

private:
    CCMenuItem* itemForTouch(UITouch* touch);
    std::vector<CCMenuItem*> items() const;

    int state_ = kCCMenuStateWaiting;
    ns::Ref<CCMenuItem> selectedItem_;
    std::uint8_t opacity_ = 255;
    ccColor3B color_ = ccWHITE;
};
