/*
 * Builds a window-sized menu layer, runs the touch state machine that selects and activates its
 * items, and lays the items out. state_ and selectedItem_ are shared by the four touch handlers:
 * ccTouchBegan must claim a touch (set tracking) before Moved, Ended or Cancelled run, and each of
 * those asserts that state. Ended and Cancelled move the item out of selectedItem_ and reset the
 * state before calling the item, so the menu is idle when item code runs. Colour and opacity are
 * stored on the menu and pushed to every item that takes them.
 */
#include "engine/menus/CCMenu.h"

#include <algorithm>

#include "engine/base/CCDirector.h"
#include "engine/touch/CCTouchDispatcher.h"
#include "platform/bundle/Device.h"
#include "platform/foundation/Exception.h"

// A failed or throwing init releases the new menu, so only a finished menu is handed out,
// autoreleased.
CCMenu* CCMenu::menuWithItems(std::initializer_list<CCMenuItem*> items) {
    auto* menu = new CCMenu();
    try {
        if (!menu->initWithItems(items)) {
            menu->release();
            return nullptr;
        }
    } catch (...) {
        menu->release();
        throw;
    }
    return ns::autoreleased(menu);
}

// Plain init throws, so every menu goes through initWithItems.
bool CCMenu::init() { throw ns::Exception("MenuInit", "Use initWithItems instead"); }

bool CCMenu::initWithItems(const std::vector<CCMenuItem*>& items) {
    if (!CCLayer::init()) return false;
    setIsTouchEnabled(true);
    // With the relative anchor point off, the menu's own origin is at its position, so the
    // layouts' coordinates around (0,0) fall around the point set below.
    setIsRelativeAnchorPoint(false);
    setAnchorPoint(CGPointMake(0.5f, 0.5f));
    CCDirector* director = CCDirector::sharedDirector();
    CGSize win = director->winSize();
    setContentSize(win);

    // The centre of the window less the status bar. The bar's frame is in
    // portrait screen coordinates, so in landscape its thickness is its width.
    const ns::ScreenRect bar = ns::device::statusBarFrame();
    const int orientation = director->deviceOrientation();
    const bool landscape =
        orientation == kCCDeviceOrientationLandscapeLeft || orientation == kCCDeviceOrientationLandscapeRight;
    // Portrait 320×480 with a 320×20 bar gives height 460 and position (160, 230); landscape
    // 480×320 with the same portrait frame 20×480 subtracts its width, giving 300 and (240, 150).
    const float height = win.height - (landscape ? bar.width : bar.height);
    setPosition(CGPointMake(win.width / 2, height / 2));

    int z = 0;
    // Counting z up keeps the list order as the z-order, 0, 1, 2, ...
    for (CCMenuItem* item : items) addChild(item, z++);
    selectedItem_ = nullptr;
    state_ = kCCMenuStateWaiting;
    return true;
}

CCMenu::~CCMenu() = default;

CCNode* CCMenu::addChild(CCNode* child, int z, int tag) {
    NS_ASSERT(dynamic_cast<CCMenuItem*>(child), "Menu only supports MenuItem objects as children");
    return CCLayer::addChild(child, z, tag);
}

// The static cast relies on addChild's check that every child is a menu item; the list is a copy,
// so callers loop over a snapshot of the children.
std::vector<CCMenuItem*> CCMenu::items() const {
    std::vector<CCMenuItem*> list;
    if (CCArray* kids = children())
        for (ns::Object* o : *kids) list.push_back(static_cast<CCMenuItem*>(o));
    return list;
}

void CCMenu::registerWithTouchDispatcher() {
    // Swallowing means a claimed touch is not offered to delegates after the menu.
    CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, kCCMenuTouchPriority, true);
}

void CCMenu::onExit() {
    if (state_ == kCCMenuStateTrackingTouch) {
        // Moving the item out first leaves the menu idle with no selection before the item's
        // unselected() runs.
        ns::Ref<CCMenuItem> item = std::move(selectedItem_);
        state_ = kCCMenuStateWaiting;
        if (item) item->unselected();
    }
    CCLayer::onExit();
}

// ---- touches -------------------------------------------------------------------------------

CCMenuItem* CCMenu::itemForTouch(UITouch* touch) {
    uikit::ViewPoint v = touch->locationInView();
    // Each item then tests the point in its own space against (0, 0, width, height), so its
    // position, scale and anchor are all allowed for; the first match in children order wins.
    CGPoint location = CCDirector::sharedDirector()->convertToGL(CGPointMake(v.x, v.y));
    for (CCMenuItem* item : items()) {
        if (!item->visible() || !item->isEnabled()) continue;
        CGPoint local = item->convertToNodeSpace(location);
        CGSize s = item->contentSize();
        if (CGRectContainsPoint(CGRectMake(0, 0, s.width, s.height), local)) return item;
    }
    return nullptr;
}

bool CCMenu::ccTouchBegan(UITouch* touch, UIEvent*) {
    // Returning false leaves the touch to other delegates.
    if (state_ != kCCMenuStateWaiting || !visible()) return false;
    selectedItem_ = itemForTouch(touch);
    if (!selectedItem_) return false;
    state_ = kCCMenuStateTrackingTouch;
    // Hold the item for the call: its selected() may remove it.
    ns::Ref<CCMenuItem> item = selectedItem_;
    item->selected();
    return true;
}

void CCMenu::ccTouchMoved(UITouch* touch, UIEvent*) {
    NS_ASSERT(state_ == kCCMenuStateTrackingTouch, "[Menu ccTouchMoved] -- invalid state");
    CCMenuItem* current = itemForTouch(touch);
    // Nothing happens while the finger stays on the same item or stays off every item.
    if (current == selectedItem_.get()) return;
    ns::Ref<CCMenuItem> old = std::move(selectedItem_);
    // Moving off all items leaves no selection, so lifting the finger there activates nothing.
    selectedItem_ = current;
    ns::Ref<CCMenuItem> next = selectedItem_;
    // Both items are held by references, and the old one is unselected before the new one is
    // selected.
    if (old) old->unselected();
    if (next) next->selected();
}

void CCMenu::ccTouchEnded(UITouch*, UIEvent*) {
    NS_ASSERT(state_ == kCCMenuStateTrackingTouch, "[Menu ccTouchEnded] -- invalid state");
    // The item stays alive for its calls even when it was removed meanwhile
    // or its call-back removes it (or the menu).
    ns::Ref<CCMenu> self(this);
    ns::Ref<CCMenuItem> item = std::move(selectedItem_);
    // Reset before the item's calls, so the menu holds no selection while the call-back runs.
    state_ = kCCMenuStateWaiting;
    if (item) {
        item->unselected();
        item->activate();
    }
}

void CCMenu::ccTouchCancelled(UITouch*, UIEvent*) {
    NS_ASSERT(state_ == kCCMenuStateTrackingTouch, "[Menu ccTouchCancelled] -- invalid state");
    ns::Ref<CCMenuItem> item = std::move(selectedItem_);
    state_ = kCCMenuStateWaiting;
    // A cancelled touch only unselects; nothing is activated.
    if (item) item->unselected();
}

// ---- colour ------------------------------------------------------------------------------------

void CCMenu::setColor(ccColor3B color) {
    // The stored value is what color() returns; items that do not take a colour are skipped.
    color_ = color;
    for (CCMenuItem* item : items())
        if (auto* rgba = dynamic_cast<CCRGBAProtocol*>(item)) rgba->setColor(color);
}

void CCMenu::setOpacity(std::uint8_t opacity) {
    opacity_ = opacity;
    for (CCMenuItem* item : items())
        if (auto* rgba = dynamic_cast<CCRGBAProtocol*>(item)) rgba->setOpacity(opacity);
}

// ---- layout --------------------------------------------------------------------------------------

void CCMenu::alignItemsVertically() { alignItemsVerticallyWithPadding(5); }
void CCMenu::alignItemsHorizontally() { alignItemsHorizontallyWithPadding(5); }

void CCMenu::alignItemsVerticallyWithPadding(float padding) {
    const std::vector<CCMenuItem*> list = items();
    // Starting at -padding cancels the padding counted after the last item: heights 40 and 20 with
    // padding 5 give 65.
    float height = -padding;
    for (CCMenuItem* item : list) height += item->contentSize().height * item->scaleY() + padding;
    float y = height / 2.0f;
    for (CCMenuItem* item : list) {
        const float h = item->contentSize().height * item->scaleY();
        // Tracing 65: the first item is centred at 32.5 - 20 = 12.5, y drops to -12.5, and the
        // second is centred at -22.5, so the pair spans 32.5 to -32.5.
        item->setPosition(CGPointMake(0, y - h / 2.0f));
        y -= h + padding;
    }
}

void CCMenu::alignItemsHorizontallyWithPadding(float padding) {
    const std::vector<CCMenuItem*> list = items();
    // Widths 60 and 40 with padding 5 give 105; x starts at -52.5, placing the centres at -22.5
    // and 32.5.
    float width = -padding;
    for (CCMenuItem* item : list) width += item->contentSize().width * item->scaleX() + padding;
    float x = -width / 2.0f;
    for (CCMenuItem* item : list) {
        const float w = item->contentSize().width * item->scaleX();
        item->setPosition(CGPointMake(x + w / 2.0f, 0));
        x += w + padding;
    }
}

// The first pass sizes the rows with 5 points between them; the second
// places the items with the window split evenly per row, each item then
// moved 10 more to the right than the one before it.
void CCMenu::alignItemsInColumns(const std::vector<unsigned>& rows) {
    const std::vector<CCMenuItem*> list = items();
    // Heights are summed as integers, and rowHeight truncates each item's height, so fractional
    // heights are dropped.
    int height = -5;
    std::size_t row = 0;
    unsigned rowHeight = 0, columnsOccupied = 0;
    for (CCMenuItem* item : list) {
        NS_ASSERT(row < rows.size(), "Too many menu items for the amount of rows/columns.");
        const unsigned rowColumns = rows[row];
        NS_ASSERT(rowColumns, "Can't have zero columns on a row");
        rowHeight = unsigned(std::max(float(rowHeight), item->contentSize().height));
        // A row closes once it holds as many items as its count; the next item starts the next
        // row.
        if (++columnsOccupied >= rowColumns) {
            height += int(rowHeight) + 5;
            columnsOccupied = 0;
            rowHeight = 0;
            ++row;
        }
    }
    // Items left over after the last complete row fail here.
    NS_ASSERT(!columnsOccupied, "Too many rows/columns for available menu items.");

    const CGSize win = CCDirector::sharedDirector()->winSize();
    row = 0;
    rowHeight = 0;
    unsigned rowColumns = 0;
    // Integer division: a total of 65 starts the top row at 32.
    float w = 0, x = 0, y = float(height / 2);
    for (CCMenuItem* item : list) {
        if (rowColumns == 0) {
            rowColumns = rows[row];
            // A 480-wide window with 3 columns gives w = 120, so the items sit at 120, 250 and 380
            // before shifting by -240: -120, 10 and 140.
            w = win.width / float(1 + rowColumns);
            x = w;
        }
        const float h = item->contentSize().height;
        rowHeight = unsigned(std::max(float(rowHeight), h));
        // The item's centre sits half its height below the row's top.
        item->setPosition(CGPointMake(x - win.width / 2, y - h / 2));
        x += w + 10;
        if (++columnsOccupied >= rowColumns) {
            y -= float(rowHeight + 5);
            columnsOccupied = 0;
            rowColumns = 0;
            rowHeight = 0;
            ++row;
        }
    }
}

// The first pass sizes the columns with 10 points between them; the second
// centres each column vertically in the window with 10 points between items
// and moves on by the column's width plus 5.
void CCMenu::alignItemsInRows(const std::vector<unsigned>& columns) {
    const std::vector<CCMenuItem*> list = items();
    std::vector<unsigned> columnWidths;
    std::vector<int> columnHeights;
    // Both start negative to cancel the gap counted after the last column and after the last item
    // of a column.
    int width = -10, columnHeight = -5;
    std::size_t column = 0;
    unsigned columnWidth = 0, rowsOccupied = 0;
    for (CCMenuItem* item : list) {
        NS_ASSERT(column < columns.size(), "Too many menu items for the amount of rows/columns.");
        const unsigned columnRows = columns[column];
        NS_ASSERT(columnRows, "Can't have zero rows on a column");
        const CGSize s = item->contentSize();
        columnWidth = unsigned(std::max(float(columnWidth), s.width));
        // Each item adds its height plus 5, truncated to int.
        columnHeight += int(s.height + 5);
        if (++rowsOccupied >= columnRows) {
            columnWidths.push_back(columnWidth);
            columnHeights.push_back(columnHeight);
            width += int(columnWidth) + 10;
            rowsOccupied = 0;
            columnWidth = 0;
            columnHeight = -5;
            ++column;
        }
    }
    NS_ASSERT(!rowsOccupied, "Too many rows/columns for available menu items.");

    const CGSize win = CCDirector::sharedDirector()->winSize();
    column = 0;
    columnWidth = 0;
    unsigned columnRows = 0;
    float x = float(-width / 2), y = 0;
    for (CCMenuItem* item : list) {
        if (columnRows == 0) {
            columnRows = columns[column];
            // Subtracting win.height / 2 below leaves columnHeight / 2: a column of heights 40 and
            // 20 gives 65, so y starts at 32.5.
            y = (float(columnHeights[column]) + win.height) / 2;
        }
        const CGSize s = item->contentSize();
        columnWidth = unsigned(std::max(float(columnWidth), s.width));
        // columnWidths[column] / 2 is integer division: a 45-wide column centres its items 22 to
        // the right of x.
        item->setPosition(CGPointMake(x + float(columnWidths[column] / 2), y - win.height / 2));
        // Tracing that column: the first item is at 32.5, then y falls by 40 + 10, putting the
        // second at -17.5.
        y -= s.height + 10;
        if (++rowsOccupied >= columnRows) {
            x += float(columnWidth + 5);
            rowsOccupied = 0;
            columnRows = 0;
            columnWidth = 0;
            ++column;
        }
    }
}
