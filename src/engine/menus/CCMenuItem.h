// Menu items: the children of a CCMenu. An item highlights while a finger is
// on it (selected/unselected) and fires its call-back when the finger is
// lifted there (activate).
//
// The call-back is one of:
//  - a selector on a target, without an argument or with the item as the
//    sender (the invocation does NOT retain the target: it must outlive the
//    item);
//  - a callable (the block forms), called with the item.
//
//  - CCMenuItemLabel shows a label (CCLabel, CCLabelAtlas, CCBitmapFontAtlas:
//    any node with the label and colour interfaces) and grows to 1.2 times
//    its scale while selected; a disabled one shows its disabled colour.
//  - CCMenuItemAtlasFont / CCMenuItemFont make that label from a character
//    map / from a font (the class-wide name and size).
//  - CCMenuItemSprite shows one of three nodes: normal, selected, disabled;
//    CCMenuItemImage makes them from image files.
//  - CCMenuItemToggle cycles through sub-items, one step per activation.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/CCProtocols.h"
#include "engine/base/ccTypes.h"
#include "engine/nodes/CCNode.h"
#include "platform/foundation/Invocation.h"
#include "platform/foundation/Ref.h"
#include "platform/foundation/Selector.h"

class CCLabelProtocol;
class CCLabelAtlas;

// The tag of the label item's highlight action.
inline constexpr int kCCZoomActionTag = 0xC0C05002;
// The tag of the sub-item a toggle shows.
inline constexpr int kCCCurrentItemTag = 0xC0C05001;

// A block call-back: called with the item (the sender).
using CCMenuItemBlock = std::function<void(ns::Object* sender)>;

// What an item calls when it is activated: nothing, a selector on a target,
// or a callable. Converts from a target/selector pair and from a callable, so
// every initialiser takes one parameter for all forms.
class CCMenuCallback {
public:
    CCMenuCallback() = default;
    CCMenuCallback(ns::Object* target, ns::SEL selector) : target_(target), sel_(selector) {}
    CCMenuCallback(ns::Object* target, ns::SEL_O selector) : target_(target), selO_(selector) {}
    template <class F>
        requires std::is_invocable_v<F&, ns::Object*>
    CCMenuCallback(F block) : block_(std::move(block)) {}

    // The invocation for the item (autoreleased), or null when there is nothing to call.
    ns::Invocation* invocationFor(ns::Object* sender) const;
    const CCMenuItemBlock& block() const { return block_; }

private:
    ns::Object* target_ = nullptr;  // not retained
    ns::SEL sel_ = nullptr;
    ns::SEL_O selO_ = nullptr;
    CCMenuItemBlock block_;
};

class CCMenuItem : public CCNode {
public:
    CCMenuItem() = default;

    static CCMenuItem* itemWithTarget(ns::Object* target, ns::SEL selector);
    static CCMenuItem* itemWithTarget(ns::Object* target, ns::SEL_O selector);
    static CCMenuItem* itemWithBlock(CCMenuItemBlock block);
    // Throws ns::Exception "MenuItemInit": a call-back form is required.
    bool init();
    bool initWithCallback(const CCMenuCallback& callback);
    bool initWithTarget(ns::Object* target, ns::SEL selector) { return initWithCallback({target, selector}); }
    bool initWithTarget(ns::Object* target, ns::SEL_O selector) { return initWithCallback({target, selector}); }
    bool initWithBlock(CCMenuItemBlock block) { return initWithCallback(CCMenuCallback(std::move(block))); }

    // Calls the call-back when enabled.
    virtual void activate();
    virtual void selected() { isSelected_ = true; }
    virtual void unselected() { isSelected_ = false; }

    bool isEnabled() const { return isEnabled_; }
    virtual void setIsEnabled(bool enabled) { isEnabled_ = enabled; }
    bool isSelected() const { return isSelected_; }

    // The item's box in its parent's space.
    CGRect rect() const;

    ns::Invocation* invocation() const { return invocation_.get(); }
    const CCMenuItemBlock& block() const { return block_; }

protected:
    ~CCMenuItem() override;

    bool isEnabled_ = true;
    bool isSelected_ = false;

private:
    ns::Ref<ns::Invocation> invocation_;
    CCMenuItemBlock block_;
};

class CCMenuItemLabel : public CCMenuItem, public CCRGBAProtocol {
public:
    CCMenuItemLabel() = default;

    // The label must adopt the label and colour interfaces (CCLabel,
    // CCLabelAtlas, CCBitmapFontAtlas).
    static CCMenuItemLabel* itemWithLabel(CCNode* label, CCMenuCallback callback = {});
    static CCMenuItemLabel* itemWithLabel(CCNode* label, ns::Object* target, ns::SEL selector);
    static CCMenuItemLabel* itemWithLabel(CCNode* label, ns::Object* target, ns::SEL_O selector);
    using CCMenuItem::init;
    bool initWithLabel(CCNode* label, const CCMenuCallback& callback);

    CCNode* label() const { return label_.get(); }
    // Fails "Label must show a string and take a colour" for a node without
    // those interfaces. The item takes the label's size.
    void setLabel(CCNode* label);
    // Passes the text to the label and takes its new size.
    void setString(const std::string& string);

    ccColor3B disabledColor() const { return disabledColor_; }
    void setDisabledColor(ccColor3B color) { disabledColor_ = color; }

    // The highlight: 1.2 times the scale over 0.1 s while selected.
    void selected() override;
    void unselected() override;
    // Back at the original scale at once, then the call-back.
    void activate() override;
    // Shows the disabled colour while disabled, the label's own colour again after.
    void setIsEnabled(bool enabled) override;

    // CCRGBAProtocol: the label's.
    ccColor3B color() const override { return rgba_->color(); }
    void setColor(ccColor3B color) override { rgba_->setColor(color); }
    std::uint8_t opacity() const override { return rgba_->opacity(); }
    void setOpacity(std::uint8_t opacity) override { rgba_->setOpacity(opacity); }
    void setOpacityModifyRGB(bool modify) override { rgba_->setOpacityModifyRGB(modify); }
    bool doesOpacityModifyRGB() const override { return rgba_->doesOpacityModifyRGB(); }

    void draw() override;

protected:
    ~CCMenuItemLabel() override;

private:
    ns::Ref<CCNode> label_;
    CCLabelProtocol* labelText_ = nullptr;  // label_ seen through its interfaces
    CCRGBAProtocol* rgba_ = nullptr;
    ccColor3B colorBackup_ = ccWHITE;
    ccColor3B disabledColor_ = ccc3(126, 126, 126);
    float originalScale_ = 1;
};

class CCMenuItemAtlasFont : public CCMenuItemLabel {
public:
    // Null when the character map cannot be loaded. An empty string fails
    // "value lenght must be greater than 0".
    static CCMenuItemAtlasFont* itemFromString(const std::string& value, const std::string& charMapFile,
                                               int itemWidth, int itemHeight, char startCharMap,
                                               CCMenuCallback callback = {});
    static CCMenuItemAtlasFont* itemFromString(const std::string& value, const std::string& charMapFile,
                                               int itemWidth, int itemHeight, char startCharMap,
                                               ns::Object* target, ns::SEL selector);
    static CCMenuItemAtlasFont* itemFromString(const std::string& value, const std::string& charMapFile,
                                               int itemWidth, int itemHeight, char startCharMap,
                                               ns::Object* target, ns::SEL_O selector);
    bool initFromString(const std::string& value, const std::string& charMapFile, int itemWidth, int itemHeight,
                        char startCharMap, const CCMenuCallback& callback);
};

class CCMenuItemFont : public CCMenuItemLabel {
public:
    // The font of items made from now on ("Marker Felt", 32 at the start).
    static void setFontName(const std::string& name);
    static std::string fontName();
    static void setFontSize(int size);
    static int fontSize();

    // An empty string fails "Value lenght must be greater than 0".
    static CCMenuItemFont* itemFromString(const std::string& value, CCMenuCallback callback = {});
    static CCMenuItemFont* itemFromString(const std::string& value, ns::Object* target, ns::SEL selector);
    static CCMenuItemFont* itemFromString(const std::string& value, ns::Object* target, ns::SEL_O selector);
    bool initFromString(const std::string& value, const CCMenuCallback& callback);
};

class CCMenuItemSprite : public CCMenuItem, public CCRGBAProtocol {
public:
    CCMenuItemSprite() = default;

    // The nodes must adopt the colour interface (sprites do); the disabled
    // one may be null (then the normal one shows while disabled).
    static CCMenuItemSprite* itemFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled = nullptr,
                                                  CCMenuCallback callback = {});
    static CCMenuItemSprite* itemFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled,
                                                  ns::Object* target, ns::SEL selector);
    static CCMenuItemSprite* itemFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled,
                                                  ns::Object* target, ns::SEL_O selector);
    bool initFromNormalSprite(CCNode* normal, CCNode* selected, CCNode* disabled, const CCMenuCallback& callback);

    CCNode* normalImage() const { return normalImage_.get(); }
    CCNode* selectedImage() const { return selectedImage_.get(); }
    CCNode* disabledImage() const { return disabledImage_.get(); }
    // The normal image also gives the item its size. Each fails "Image must
    // take a colour" for a node without the colour interface.
    void setNormalImage(CCNode* image);
    void setSelectedImage(CCNode* image);
    void setDisabledImage(CCNode* image);

    // The image the item draws in its present state.
    CCNode* shownImage() const;

    // CCRGBAProtocol: set on all three, read from the normal image.
    ccColor3B color() const override;
    void setColor(ccColor3B color) override;
    std::uint8_t opacity() const override;
    void setOpacity(std::uint8_t opacity) override;
    void setOpacityModifyRGB(bool modify) override;
    bool doesOpacityModifyRGB() const override;

    void draw() override;

protected:
    ~CCMenuItemSprite() override;

private:
    ns::Ref<CCNode> normalImage_, selectedImage_, disabledImage_;
};

class CCMenuItemImage : public CCMenuItemSprite {
public:
    // Sprites from the image files; an empty name for the disabled image
    // means none. Null (logged) when the normal or selected image cannot be
    // loaded.
    static CCMenuItemImage* itemFromNormalImage(const std::string& normal, const std::string& selected,
                                                const std::string& disabled = {}, CCMenuCallback callback = {});
    static CCMenuItemImage* itemFromNormalImage(const std::string& normal, const std::string& selected,
                                                const std::string& disabled, ns::Object* target,
                                                ns::SEL selector);
    static CCMenuItemImage* itemFromNormalImage(const std::string& normal, const std::string& selected,
                                                const std::string& disabled, ns::Object* target,
                                                ns::SEL_O selector);
    bool initFromNormalImage(const std::string& normal, const std::string& selected, const std::string& disabled,
                             const CCMenuCallback& callback);
};

class CCMenuItemToggle : public CCMenuItem, public CCRGBAProtocol {
public:
    CCMenuItemToggle() = default;

    // Shows the first sub-item. An empty list fails "MenuItemToggle needs at
    // least one item".
    static CCMenuItemToggle* itemWithItems(std::initializer_list<CCMenuItem*> items, CCMenuCallback callback = {});
    static CCMenuItemToggle* itemWithTarget(ns::Object* target, ns::SEL selector,
                                            std::initializer_list<CCMenuItem*> items);
    static CCMenuItemToggle* itemWithTarget(ns::Object* target, ns::SEL_O selector,
                                            std::initializer_list<CCMenuItem*> items);
    static CCMenuItemToggle* itemWithBlock(CCMenuItemBlock block, std::initializer_list<CCMenuItem*> items);
    bool initWithItems(const std::vector<CCMenuItem*>& items, const CCMenuCallback& callback);

    unsigned selectedIndex() const { return selectedIndex_; }
    // Shows sub-item `index` (out of range fails "Invalid index").
    void setSelectedIndex(unsigned index);
    const std::vector<ns::Ref<CCMenuItem>>& subItems() const { return subItems_; }
    // Replaces the sub-items (not empty); the index is kept when it is still
    // valid, else the first sub-item shows.
    void setSubItems(const std::vector<CCMenuItem*>& items);
    // The sub-item shown.
    CCMenuItem* selectedItem() const { return subItems_[selectedIndex_].get(); }

    // The next sub-item (wrapping), then the call-back, which sees the new index.
    void activate() override;
    void selected() override;
    void unselected() override;
    void setIsEnabled(bool enabled) override;

    // CCRGBAProtocol: stored and passed on to every sub-item.
    ccColor3B color() const override { return color_; }
    void setColor(ccColor3B color) override;
    std::uint8_t opacity() const override { return opacity_; }
    void setOpacity(std::uint8_t opacity) override;
    void setOpacityModifyRGB(bool) override {}
    bool doesOpacityModifyRGB() const override { return false; }

protected:
    ~CCMenuItemToggle() override;

private:
    void showItem(unsigned index);

    unsigned selectedIndex_ = 0;
    std::vector<ns::Ref<CCMenuItem>> subItems_;
    std::uint8_t opacity_ = 255;
    ccColor3B color_ = ccWHITE;
};
