// The table view kit: KOVATableView holds the platform's one-section table
// and turns its row callbacks into item callbacks. A data source supplies
// items, a cell factory makes and fills the cells for items, and a delegate
// hears of selections and deletions by item.
//
//   auto* source = ns::make<KOVAArrayDataSource>(ns::plist::Array{a, b, c});
//   table->setDataSource(source);          // none of the three is retained
//   table->setCellFactory(factory);
//   table->reloadData();
//
// Items are property-list values: objects of the project's classes (a
// Score), dictionaries, strings. A reused cell is looked for under the
// item's class name ("Score", "NSDictionary", "NSString", ...), so items of
// two classes never share cells.
//
// The platform table here has no editing gestures; its editing callbacks are
// operations of KOVATableView (canEditRow, commitDeleteRow, moveRow, ...)
// with the platform's rules: every row's editing style is delete, a
// proposed move target is taken as proposed, and after a delete the owner
// reloads the table.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"
#include "platform/plist/Value.h"
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIFont.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"

using KOVAItem = ns::plist::Value;

class KOVATableViewDataSource {
public:
    virtual ~KOVATableViewDataSource() = default;
    virtual int numberOfRows() = 0;
    virtual KOVAItem itemAtRow(int row) = 0;
    // The item's row, or -1.
    virtual int rowForItem(const KOVAItem& item) = 0;
    virtual bool canDeleteRow(int row) = 0;
    virtual void deleteRow(int row) = 0;
    virtual bool canMoveRow(int row) = 0;
    virtual void moveRow(int from, int to) = 0;
};

class KOVATableViewCellFactory {
public:
    virtual ~KOVATableViewCellFactory() = default;
    // A new cell (autoreleased) whose reuse identifier is the item's class name.
    virtual uikit::UITableViewCell* createCellForItem(const KOVAItem& item) = 0;
    virtual void updateCell(uikit::UITableViewCell* cell, const KOVAItem& item, unsigned index) = 0;
    virtual float heightForItem(const KOVAItem& item) = 0;
};

class KOVATableViewDelegate {
public:
    virtual ~KOVATableViewDelegate() = default;
    virtual void didSelectItem(const KOVAItem& item) {}
    virtual void didDeselectItem(const KOVAItem& item) {}
    // NO keeps the row; by default every delete goes ahead.
    virtual bool willDeleteItem(const KOVAItem& item) { return true; }
    virtual void didDeleteItem(const KOVAItem& item) {}
};

// The class name of an item, as reuse identifiers use it.
std::string KOVAItemClassName(const KOVAItem& item);

class KOVATableView : public uikit::UIControl, public uikit::UITableViewDataSource, public uikit::UITableViewDelegate {
public:
    // Subviews resize with the view; a plain table fills it (flexible
    // width and height) without separators.
    bool init();
    bool init(CGRect frame);
    // Makes "KOVATableView" known to layout files (safe to call often).
    static void registerLayoutClass();

    uikit::UITableView* tableView() const { return tableView_.get(); }
    KOVATableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(KOVATableViewDataSource* dataSource) { dataSource_ = dataSource; }
    KOVATableViewDelegate* delegate() const { return delegate_; }
    void setDelegate(KOVATableViewDelegate* delegate) { delegate_ = delegate; }
    KOVATableViewCellFactory* cellFactory() const { return cellFactory_; }
    void setCellFactory(KOVATableViewCellFactory* factory) { cellFactory_ = factory; }

    // On the view and the table (a layout's colour reaches the table too).
    void setBackgroundColor(uikit::UIColor color) override;
    void reloadData();

    // -1 when no row is selected.
    int selectedRow() const;
    void selectRow(int row, uikit::UITableViewScrollPosition position, bool animated);
    void deselectRow(int row, bool animated);
    void scrollToRow(int row, uikit::UITableViewScrollPosition position, bool animated);
    void selectItem(const KOVAItem& item, uikit::UITableViewScrollPosition position, bool animated);
    void deselectItem(const KOVAItem& item, bool animated);
    void scrollToItem(const KOVAItem& item, uikit::UITableViewScrollPosition position, bool animated);

    // --- editing ---
    bool canEditRow(int row);
    bool canMoveRow(int row);
    // The platform's delete style for every row.
    static constexpr int kEditingStyleDelete = 1;
    int editingStyleForRow(int) const { return kEditingStyleDelete; }
    int targetRowForMove(int from, int proposed) const { return proposed; }
    // A delete the user committed: asks the delegate (willDeleteItem), then
    // the data source deletes the row and the delegate hears didDeleteItem.
    void commitDeleteRow(int row);
    void moveRow(int from, int to);

    // --- the platform table's callbacks ---
    int numberOfRowsInSection(uikit::UITableView* tableView, int section) override;
    uikit::UITableViewCell* cellForRowAtIndexPath(uikit::UITableView* tableView, uikit::NSIndexPath indexPath) override;
    float heightForRowAtIndexPath(uikit::UITableView* tableView, uikit::NSIndexPath indexPath) override;
    void didSelectRowAtIndexPath(uikit::UITableView* tableView, uikit::NSIndexPath indexPath) override;
    void didDeselectRowAtIndexPath(uikit::UITableView* tableView, uikit::NSIndexPath indexPath) override;

protected:
    ~KOVATableView() override;

private:
    void setUp();

    ns::Ref<uikit::UITableView> tableView_;
    KOVATableViewDataSource* dataSource_ = nullptr;    // not retained
    KOVATableViewDelegate* delegate_ = nullptr;        // not retained
    KOVATableViewCellFactory* cellFactory_ = nullptr;  // not retained
};

// An immutable array of items; deleting and moving raise "Invalid method call".
class KOVAArrayDataSource : public ns::Object, public KOVATableViewDataSource {
public:
    bool init() { return true; }
    bool init(ns::plist::Array array);

    const ns::plist::Array& array() const { return array_; }
    void setArray(ns::plist::Array array) { array_ = std::move(array); }

    int numberOfRows() override { return static_cast<int>(array_.size()); }
    KOVAItem itemAtRow(int row) override;
    int rowForItem(const KOVAItem& item) override;
    bool canDeleteRow(int) override { return false; }
    void deleteRow(int row) override;
    bool canMoveRow(int) override { return false; }
    void moveRow(int from, int to) override;

private:
    ns::plist::Array array_;
};

// A mutable array of items (guarded: safe to set from another thread).
class KOVAMutableArrayDataSource : public ns::Object, public KOVATableViewDataSource {
public:
    bool init() { return true; }
    bool init(ns::plist::Array array);

    ns::plist::Array array() const;
    void setArray(ns::plist::Array array);

    int numberOfRows() override;
    KOVAItem itemAtRow(int row) override;
    int rowForItem(const KOVAItem& item) override;
    bool canDeleteRow(int) override { return true; }
    void deleteRow(int row) override;
    bool canMoveRow(int) override { return true; }
    // The element ends at index `to`.
    void moveRow(int from, int to) override;

private:
    mutable std::mutex lock_;
    ns::plist::Array array_;
};

// One text (and optionally a detail text) per item.
class KOVADefaultCellFactory : public ns::Object, public KOVATableViewCellFactory {
public:
    using TextSelector = std::function<std::string(const KOVAItem&)>;

    bool init() { return true; }

    // The default: the item's description.
    static std::string itemDescription(const KOVAItem& item);

    const TextSelector& textSelector() const { return textSelector_; }
    void setTextSelector(TextSelector s) { textSelector_ = std::move(s); }
    const TextSelector& detailTextSelector() const { return detailTextSelector_; }
    void setDetailTextSelector(TextSelector s) { detailTextSelector_ = std::move(s); }
    uikit::UITableViewCellStyle style() const { return style_; }
    void setStyle(uikit::UITableViewCellStyle s) { style_ = s; }
    uikit::UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(uikit::UITableViewCellSelectionStyle s) { selectionStyle_ = s; }
    float height() const { return height_; }
    void setHeight(float h) { height_ = h; }
    const std::optional<uikit::UIFont>& font() const { return font_; }
    void setFont(std::optional<uikit::UIFont> f) { font_ = std::move(f); }
    const std::optional<uikit::UIColor>& textColor() const { return textColor_; }
    void setTextColor(std::optional<uikit::UIColor> c) { textColor_ = c; }
    uikit::UITextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(uikit::UITextAlignment a) { textAlignment_ = a; }
    uikit::UILineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(uikit::UILineBreakMode m) { lineBreakMode_ = m; }
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int n) { numberOfLines_ = n; }
    const std::optional<uikit::UIFont>& detailFont() const { return detailFont_; }
    void setDetailFont(std::optional<uikit::UIFont> f) { detailFont_ = std::move(f); }
    const std::optional<uikit::UIColor>& detailTextColor() const { return detailTextColor_; }
    void setDetailTextColor(std::optional<uikit::UIColor> c) { detailTextColor_ = c; }
    uikit::UITextAlignment detailTextAlignment() const { return detailTextAlignment_; }
    void setDetailTextAlignment(uikit::UITextAlignment a) { detailTextAlignment_ = a; }
    uikit::UILineBreakMode detailLineBreakMode() const { return detailLineBreakMode_; }
    void setDetailLineBreakMode(uikit::UILineBreakMode m) { detailLineBreakMode_ = m; }
    int detailNumberOfLines() const { return detailNumberOfLines_; }
    void setDetailNumberOfLines(int n) { detailNumberOfLines_ = n; }

    uikit::UITableViewCell* createCellForItem(const KOVAItem& item) override;
    void updateCell(uikit::UITableViewCell* cell, const KOVAItem& item, unsigned index) override;
    float heightForItem(const KOVAItem&) override { return height_; }

private:
    TextSelector textSelector_ = &KOVADefaultCellFactory::itemDescription;
    TextSelector detailTextSelector_;
    uikit::UITableViewCellStyle style_ = uikit::UITableViewCellStyle::Default;
    uikit::UITableViewCellSelectionStyle selectionStyle_ = uikit::UITableViewCellSelectionStyle::Blue;
    float height_ = 44.0f;
    std::optional<uikit::UIFont> font_;
    std::optional<uikit::UIColor> textColor_;
    uikit::UITextAlignment textAlignment_ = uikit::UITextAlignment::Left;
    uikit::UILineBreakMode lineBreakMode_ = uikit::UILineBreakMode::TailTruncation;
    int numberOfLines_ = 1;
    std::optional<uikit::UIFont> detailFont_;
    std::optional<uikit::UIColor> detailTextColor_;
    uikit::UITextAlignment detailTextAlignment_ = uikit::UITextAlignment::Left;
    uikit::UILineBreakMode detailLineBreakMode_ = uikit::UILineBreakMode::TailTruncation;
    int detailNumberOfLines_ = 1;
};
