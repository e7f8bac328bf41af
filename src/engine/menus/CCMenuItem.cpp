/*
 * Gives menu items their behaviour: the base item turns its callback into an invocation and holds
 * the enabled and selected flags. Label items wrap a node that both shows a string and takes a
 * colour, zooming it on selection and greying it when disabled; the atlas-font and font items only
 * build such a label first. Sprite items draw one of three images by state, image items load those
 * images from files, and toggles show one of their sub-items as a child, stepping to the next on
 * each activation. Every factory goes through created, so a failed init gives null and a good one
 * an autoreleased item.
 */
#include "engine/menus/CCMenuItem.h"

#include "engine/actions/CCIntervalAction.h"
#include "engine/labels/CCLabel.h"
#include "engine/labels/CCLabelAtlas.h"
#include "engine/sprites/CCSprite.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"

namespace {

// new T, the initialiser, autoreleased; null (released) when it fails.
template <class T, class Init> T* created(Init&& init) {
    auto* obj = new T();
    bool ok;
    try {
        ok = init(obj);
    } catch (...) {
        // An init that throws still releases the object before the exception goes on.
        obj->release();
        throw;
    }
    if (!ok) {
        obj->release();
        return nullptr;
    }
    return ns::autoreleased(obj);
}

// Null gives null; the cross-cast finds the interface a node also implements, and any node that
// lacks it gives null.
template <class P> P* adopted(CCNode* node) { return node ? dynamic_cast<P*>(node) : nullptr; }

}  // namespace

// ---- CCMenuCallback ----------------------------------------------------------------------

ns::Invocation* CCMenuCallback::invocationFor(ns::Object* sender) const {
    // The block wins over a selector, and a no-argument selector over one that takes the sender;
    // with none set there is no invocation, and activate does nothing.
    if (block_) {
        CCMenuItemBlock block = block_;
        // The block is captured by value and receives the sender, which is the item itself.
        return ns::Invocation::invocationWithTarget(sender, [block](ns::Object* item) { block(item); });
    }
    if (target_ && sel_) return ns::Invocation::invocationWithTarget(target_, sel_);
    if (target_ && selO_) return ns::Invocation::invocationWithTarget(target_, selO_, sender);
    return nullptr;
}

// ---- CCMenuItem ------------------------------------------------------------------------

CCMenuItem* CCMenuItem::itemWithTarget(ns::Object* target, ns::SEL selector) {
    return created<CCMenuItem>([&](CCMenuItem* i) { return i->initWithTarget(target, selector); });
}

CCMenuItem* CCMenuItem::itemWithTarget(ns::Object* target, ns::SEL_O selector) {
    return created<CCMenuItem>([&](CCMenuItem* i) { return i->initWithTarget(target, selector); });
}

CCMenuItem* CCMenuItem::itemWithBlock(CCMenuItemBlock block) {
    return created<CCMenuItem>([&](CCMenuItem* i) { return i->initWithBlock(std::move(block)); });
}

bool CCMenuItem::init() { throw ns::Exception("MenuItemInit", "Init not supported. Use InitFromString"); }

bool CCMenuItem::initWithCallback(const CCMenuCallback& callback) {
    if (!CCNode::init()) return false;
    setAnchorPoint(CGPointMake(0.5f, 0.5f));
    // The block is kept on the item as well as wrapped in the invocation.
    block_ = callback.block();
    invocation_ = callback.invocationFor(this);
    isEnabled_ = true;
    isSelected_ = false;
    return true;
}

CCMenuItem::~CCMenuItem() = default;

void CCMenuItem::activate() {
    // Disabled items and items with no call-back ignore activation.
    if (isEnabled_ && invocation_) invocation_->invoke();
}

CGRect CCMenuItem::rect() const {
    // Bottom-left from the anchor: position (100, 50), size 40×20 and anchor 0.5 give (80, 40, 40,
    // 20).
    return CGRectMake(position_.x - contentSize_.width * anchorPoint_.x,
                      position_.y - contentSize_.height * anchorPoint_.y, contentSize_.width, contentSize_.height);
}

// ---- CCMenuItemLabel --------------------------------------------------------------------

CCMenuItemLabel* CCMenuItemLabel::itemWithLabel(CCNode* label, CCMenuCallback callback) {
    return created<CCMenuItemLabel>([&](CCMenuItemLabel* i) { return i->initWithLabel(label, callback); });
}

CCMenuItemLabel* CCMenuItemLabel::itemWithLabel(CCNode* label, ns::Object* target, ns::SEL selector) {
    return itemWithLabel(label, CCMenuCallback(target, selector));
}

CCMenuItemLabel* CCMenuItemLabel::itemWithLabel(CCNode* label, ns::Object* target, ns::SEL_O selector) {
    return itemWithLabel(label, CCMenuCallback(target, selector));
}

bool CCMenuItemLabel::initWithLabel(CCNode* label, const CCMenuCallback& callback) {
    if (!initWithCallback(callback)) return false;
    originalScale_ = 1;
    colorBackup_ = ccWHITE;
    // Greyed colour for disabled labels; the white backup is overwritten on the first disable.
    disabledColor_ = ccc3(126, 126, 126);
    setLabel(label);
    return true;
}

CCMenuItemLabel::~CCMenuItemLabel() = default;

void CCMenuItemLabel::setLabel(CCNode* label) {
    auto* text = adopted<CCLabelProtocol>(label);
    auto* rgba = adopted<CCRGBAProtocol>(label);
    // Both views must be the same node: a label that shows a string but takes no colour fails
    // here.
    NS_ASSERT(text && rgba, "Label must show a string and take a colour");
    label_ = label;
    labelText_ = text;
    rgba_ = rgba;
    // The label is not added as a child; the item takes its size and draws it itself.
    setContentSize(label->contentSize());
}

void CCMenuItemLabel::setString(const std::string& string) {
    labelText_->setString(string);
    // A new string can change the label's size, so the item's size follows it.
    setContentSize(label_->contentSize());
}

void CCMenuItemLabel::selected() {
    if (!isEnabled_) return;
    CCMenuItem::selected();
    // The tag lets a new zoom replace a running one instead of both running at once.
    stopActionByTag(kCCZoomActionTag);
    // Read at selection time: scale 1 zooms to 1.2 over 0.1 s, and unselected returns to it.
    originalScale_ = scale();
    CCAction* zoom = CCScaleTo::actionWithDuration(0.1f, originalScale_ * 1.2f);
    zoom->setTag(kCCZoomActionTag);
    runAction(zoom);
}

void CCMenuItemLabel::unselected() {
    if (!isEnabled_) return;
    CCMenuItem::unselected();
    stopActionByTag(kCCZoomActionTag);
    CCAction* zoom = CCScaleTo::actionWithDuration(0.1f, originalScale_);
    zoom->setTag(kCCZoomActionTag);
    runAction(zoom);
}

void CCMenuItemLabel::activate() {
    if (!isEnabled_) return;
    // Zoom actions are stopped and the scale snapped back before the call-back runs.
    stopAllActions();
    setScale(originalScale_);
    CCMenuItem::activate();
}

void CCMenuItemLabel::setIsEnabled(bool enabled) {
    // Only a change of state swaps colours, so disabling twice keeps the real colour as the backup
    // rather than the grey.
    if (enabled != isEnabled_) {
        if (!enabled) {
            colorBackup_ = rgba_->color();
            rgba_->setColor(disabledColor_);
        } else {
            rgba_->setColor(colorBackup_);
        }
    }
    CCMenuItem::setIsEnabled(enabled);
}

void CCMenuItemLabel::draw() { label_->draw(); }

// ---- CCMenuItemAtlasFont ----------------------------------------------------------------

CCMenuItemAtlasFont* CCMenuItemAtlasFont::itemFromString(const std::string& value, const std::string& charMapFile,
                                                         int itemWidth, int itemHeight, char startCharMap,
                                                         CCMenuCallback callback) {
    return created<CCMenuItemAtlasFont>([&](CCMenuItemAtlasFont* i) {
        return i->initFromString(value, charMapFile, itemWidth, itemHeight, startCharMap, callback);
    });
}

CCMenuItemAtlasFont* CCMenuItemAtlasFont::itemFromString(const std::string& value, const std::string& charMapFile,
                                                         int itemWidth, int itemHeight, char startCharMap,
                                                         ns::Object* target, ns::SEL selector) {
    return itemFromString(value, charMapFile, itemWidth, itemHeight, startCharMap, CCMenuCallback(target, selector));
}

CCMenuItemAtlasFont* CCMenuItemAtlasFont::itemFromString(const std::string& value, const std::string& charMapFile,
                                                         int itemWidth, int itemHeight, char startCharMap,
                                                         ns::Object* target, ns::SEL_O selector) {
    return itemFromString(value, charMapFile, itemWidth, itemHeight, startCharMap, CCMenuCallback(target, selector));
}

bool CCMenuItemAtlasFont::initFromString(const std::string& value, const std::string& charMapFile, int itemWidth,
                                         int itemHeight, char startCharMap, const CCMenuCallback& callback) {
    // The atlas label is sized by the string's length.
    NS_ASSERT(!value.empty(), "value lenght must be greater than 0");
    CCLabelAtlas* label = CCLabelAtlas::labelAtlasWithString(value, charMapFile, itemWidth, itemHeight, startCharMap);
    if (!label) {
        // A map that cannot load makes the factory return null.
        ns::Log("CCMenuItemAtlasFont: could not load the character map %@", charMapFile);
        return false;
    }
    return initWithLabel(label, callback);
}

// ---- CCMenuItemFont ------------------------------------------------------------------------

namespace {
// Shared by every later CCMenuItemFont; changes apply only to items created after them, since the
// values are read in initFromString.
std::string g_fontName = "Marker Felt";
int g_fontSize = 32;
}  // namespace

void CCMenuItemFont::setFontName(const std::string& name) { g_fontName = name; }
std::string CCMenuItemFont::fontName() { return g_fontName; }
void CCMenuItemFont::setFontSize(int size) { g_fontSize = size; }
int CCMenuItemFont::fontSize() { return g_fontSize; }

CCMenuItemFont* CCMenuItemFont::itemFromString(const std::string& value, CCMenuCallback callback) {
    return created<CCMenuItemFont>([&](CCMenuItemFont* i) { return i->initFromString(value, callback); });
}

CCMenuItemFont* CCMenuItemFont::itemFromString(const std::string& value, ns::Object* target, ns::SEL selector) {
    return itemFromString(value, CCMenuCallback(target, selector));
}

CCMenuItemFont* CCMenuItemFont::itemFromString(const std::string& value, ns::Object* target, ns::SEL_O selector) {
    return itemFromString(value, CCMenuCallback(target, selector));
}

bool CCMenuItemFont::initFromString(const std::string& value, const CCMenuCallback& callback) {
    NS_ASSERT(!value.empty(), "Value lenght must be greater than 0");
    CCLabel* label = CCLabel::labelWithString(value, g_fontName, float(g_fontSize));
    if (!label) return false;
    return initWithLabel(label, callback);
}

// ---- CCMenuItemSprite ------------------------------------------------------------------------

CCMenuItemSprite* CCMenuItemSprite::itemFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled,
                                                         CCMenuCallback callback) {
    return created<CCMenuItemSprite>(
        [&](CCMenuItemSprite* i) { return i->initFromNormalSprite(normal, selected, disabled, callback); });
}

CCMenuItemSprite* CCMenuItemSprite::itemFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled,
                                                         ns::Object* target, ns::SEL selector) {
    return itemFromNormalSprite(normal, selected, disabled, CCMenuCallback(target, selector));
}

CCMenuItemSprite* CCMenuItemSprite::itemFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled,
                                                         ns::Object* target, ns::SEL_O selector) {
    return itemFromNormalSprite(normal, selected, disabled, CCMenuCallback(target, selector));
}

bool CCMenuItemSprite::initFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled,
                                            const CCMenuCallback& callback) {
    // The callback is set up first; only the normal image sets the item's size.
    if (!initWithCallback(callback)) return false;
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

CCMenuItemSprite::~CCMenuItemSprite() = default;

namespace {
CCNode* checkedImage(CCNode* image) {
    // Selected and disabled images may be null, but any image given must take a colour, because
    // the colour methods below cast to that interface without checking.
    NS_ASSERT(!image || adopted<CCRGBAProtocol>(image), "Image must take a colour");
    return image;
}
}  // namespace

void CCMenuItemSprite::setNormalImage(CCNode* image) {
    // The normal image is required: it gives the size and is the fall-back for the other states.
    NS_ASSERT(image, "Argument must be non-nil");
    normalImage_ = checkedImage(image);
    setContentSize(image->contentSize());
}

void CCMenuItemSprite::setSelectedImage(CCNode* image) { selectedImage_ = checkedImage(image); }
void CCMenuItemSprite::setDisabledImage(CCNode* image) { disabledImage_ = checkedImage(image); }

CCNode* CCMenuItemSprite::shownImage() const {
    // A disabled item with no disabled image shows the normal one; a selected item with no
    // selected image does the same.
    if (!isEnabled_) return disabledImage_ ? disabledImage_.get() : normalImage_.get();
    if (isSelected_ && selectedImage_) return selectedImage_.get();
    return normalImage_.get();
}

void CCMenuItemSprite::draw() {
    if (CCNode* image = shownImage()) image->draw();
}

// Colour, opacity and the opacity flag are read from the normal image only.
ccColor3B CCMenuItemSprite::color() const { return adopted<CCRGBAProtocol>(normalImage_.get())->color(); }
std::uint8_t CCMenuItemSprite::opacity() const { return adopted<CCRGBAProtocol>(normalImage_.get())->opacity(); }
bool CCMenuItemSprite::doesOpacityModifyRGB() const {
    return adopted<CCRGBAProtocol>(normalImage_.get())->doesOpacityModifyRGB();
}

void CCMenuItemSprite::setColor(ccColor3B color) {
    // Pushed to every image that is set, so the state's shown image always matches.
    for (CCNode* n : {normalImage_.get(), selectedImage_.get(), disabledImage_.get()})
        if (n) adopted<CCRGBAProtocol>(n)->setColor(color);
}

void CCMenuItemSprite::setOpacity(std::uint8_t opacity) {
    for (CCNode* n : {normalImage_.get(), selectedImage_.get(), disabledImage_.get()})
        if (n) adopted<CCRGBAProtocol>(n)->setOpacity(opacity);
}

void CCMenuItemSprite::setOpacityModifyRGB(bool modify) {
    for (CCNode* n : {normalImage_.get(), selectedImage_.get(), disabledImage_.get()})
        if (n) adopted<CCRGBAProtocol>(n)->setOpacityModifyRGB(modify);
}

// ---- CCMenuItemImage --------------------------------------------------------------------------

CCMenuItemImage* CCMenuItemImage::itemFromNormalImage(const std::string& normal, const std::string& selected,
                                                      const std::string& disabled, CCMenuCallback callback) {
    return created<CCMenuItemImage>(
        [&](CCMenuItemImage* i) { return i->initFromNormalImage(normal, selected, disabled, callback); });
}

CCMenuItemImage* CCMenuItemImage::itemFromNormalImage(const std::string& normal, const std::string& selected,
                                                      const std::string& disabled, ns::Object* target,
                                                      ns::SEL selector) {
    return itemFromNormalImage(normal, selected, disabled, CCMenuCallback(target, selector));
}

CCMenuItemImage* CCMenuItemImage::itemFromNormalImage(const std::string& normal, const std::string& selected,
                                                      const std::string& disabled, ns::Object* target,
                                                      ns::SEL_O selector) {
    return itemFromNormalImage(normal, selected, disabled, CCMenuCallback(target, selector));
}

bool CCMenuItemImage::initFromNormalImage(const std::string& normal, const std::string& selected,
                                          const std::string& disabled, const CCMenuCallback& callback) {
    CCSprite* normalSprite = CCSprite::spriteWithFile(normal);
    CCSprite* selectedSprite = CCSprite::spriteWithFile(selected);
    // An empty disabled name means no disabled image, so the disabled item shows its normal image;
    // a non-empty name that fails to load fails the item.
    CCSprite* disabledSprite = disabled.empty() ? nullptr : CCSprite::spriteWithFile(disabled);
    if (!normalSprite || !selectedSprite || (!disabled.empty() && !disabledSprite)) {
        ns::Log("CCMenuItemImage: could not load %@, %@ or %@", normal, selected, disabled);
        return false;
    }
    return initFromNormalSprite(normalSprite, selectedSprite, disabledSprite, callback);
}

// ---- CCMenuItemToggle ---------------------------------------------------------------------------

CCMenuItemToggle* CCMenuItemToggle::itemWithItems(std::initializer_list<CCMenuItem*> items, CCMenuCallback callback) {
    return created<CCMenuItemToggle>([&](CCMenuItemToggle* i) { return i->initWithItems(items, callback); });
}

CCMenuItemToggle* CCMenuItemToggle::itemWithTarget(ns::Object* target, ns::SEL selector,
                                                   std::initializer_list<CCMenuItem*> items) {
    return itemWithItems(items, CCMenuCallback(target, selector));
}

CCMenuItemToggle* CCMenuItemToggle::itemWithTarget(ns::Object* target, ns::SEL_O selector,
                                                   std::initializer_list<CCMenuItem*> items) {
    return itemWithItems(items, CCMenuCallback(target, selector));
}

CCMenuItemToggle* CCMenuItemToggle::itemWithBlock(CCMenuItemBlock block, std::initializer_list<CCMenuItem*> items) {
    return itemWithItems(items, CCMenuCallback(std::move(block)));
}

bool CCMenuItemToggle::initWithItems(const std::vector<CCMenuItem*>& items, const CCMenuCallback& callback) {
    // An empty toggle would show item 0 of nothing and step modulo 0.
    NS_ASSERT(!items.empty(), "MenuItemToggle needs at least one item");
    if (!initWithCallback(callback)) return false;
    subItems_.reserve(2);
    for (CCMenuItem* item : items) {
        NS_ASSERT(item, "Argument must be non-nil");
        subItems_.emplace_back(item);
    }
    // The sentinel makes setSelectedIndex(0) differ from the current index, so item 0 is really
    // shown.
    selectedIndex_ = ~0u;
    setSelectedIndex(0);
    return true;
}

CCMenuItemToggle::~CCMenuItemToggle() = default;

void CCMenuItemToggle::showItem(unsigned index) {
    selectedIndex_ = index;
    // Removal without cleanup keeps the sub-item usable when it is shown again.
    removeChildByTag(kCCCurrentItemTag, false);
    CCMenuItem* item = subItems_[index].get();
    addChild(item, 0, kCCCurrentItemTag);
    CGSize s = item->contentSize();
    // The toggle takes the shown item's size and centres it inside itself.
    setContentSize(s);
    item->setPosition(CGPointMake(s.width / 2, s.height / 2));
}

void CCMenuItemToggle::setSelectedIndex(unsigned index) {
    NS_ASSERT(index < subItems_.size(), "Invalid index");
    if (index != selectedIndex_) showItem(index);
}

void CCMenuItemToggle::setSubItems(const std::vector<CCMenuItem*>& items) {
    NS_ASSERT(!items.empty(), "MenuItemToggle needs at least one item");
    // New references are taken before the old list is dropped.
    std::vector<ns::Ref<CCMenuItem>> next(items.begin(), items.end());
    removeChildByTag(kCCCurrentItemTag, false);
    subItems_ = std::move(next);
    // The index is kept when still valid, else reset: index 2 with a new list of two shows item 0.
    // The item is shown even when the index is unchanged, so a replaced item appears.
    showItem(selectedIndex_ < subItems_.size() ? selectedIndex_ : 0);
}

void CCMenuItemToggle::activate() {
    // The index advances before the call-back runs, so the call-back sees the new one: with 3
    // items, index 2 becomes 0.
    if (isEnabled_) setSelectedIndex(unsigned((selectedIndex_ + 1) % subItems_.size()));
    CCMenuItem::activate();
}

void CCMenuItemToggle::selected() {
    CCMenuItem::selected();
    // The shown sub-item is selected with the toggle, so its own effect (such as a label's zoom)
    // runs.
    selectedItem()->selected();
}

void CCMenuItemToggle::unselected() {
    CCMenuItem::unselected();
    selectedItem()->unselected();
}

void CCMenuItemToggle::setIsEnabled(bool enabled) {
    CCMenuItem::setIsEnabled(enabled);
    // Sub-items follow the toggle's state, so label sub-items grey and ungrey with it.
    for (auto& item : subItems_) item->setIsEnabled(enabled);
}

void CCMenuItemToggle::setColor(ccColor3B color) {
    // Stored for the toggle and pushed to each sub-item that takes a colour.
    color_ = color;
    for (auto& item : subItems_)
        if (auto* rgba = dynamic_cast<CCRGBAProtocol*>(item.get())) rgba->setColor(color);
}

void CCMenuItemToggle::setOpacity(std::uint8_t opacity) {
    opacity_ = opacity;
    for (auto& item : subItems_)
        if (auto* rgba = dynamic_cast<CCRGBAProtocol*>(item.get())) rgba->setOpacity(opacity);
}
