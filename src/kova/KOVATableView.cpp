/*
 * Adapts the platform's one-section table to item-based callbacks. KOVATableView owns the inner
 * table and is its data source and delegate. Each row callback becomes an itemAtRow lookup on the
 * data source, a cell made and filled by the cell factory, or a selection or deletion notice to
 * the delegate. Two array-backed sources are defined: a read-only one whose delete and move throw,
 * and a mutex-guarded one that edits its array. The default factory styles a cell once when it
 * makes it and sets the texts on every update through selector functions.
 */
#include "kova/KOVATableView.h"

#include <algorithm>

#include <mutex>

#include "platform/foundation/Exception.h"
#include "platform/uikit/UINib.h"

using uikit::NSIndexPath;
using uikit::UITableView;
using uikit::UITableViewCell;

// Object items report their own class name. Every other property-list type maps to a fixed name,
// and any type not listed here falls to "NSNumber".
std::string KOVAItemClassName(const KOVAItem& item) {
    switch (item.type()) {
    case ns::plist::Type::Object: return item.asObject()->className();
    case ns::plist::Type::Dictionary: return "NSDictionary";
    case ns::plist::Type::Array: return "NSArray";
    case ns::plist::Type::String: return "NSString";
    case ns::plist::Type::Data: return "NSData";
    case ns::plist::Type::Date: return "NSDate";
    case ns::plist::Type::Null: return "NSNull";
    default: return "NSNumber";
    }
}

// --- KOVATableView ---

bool KOVATableView::init() { return init(CGRect{}); }

bool KOVATableView::init(CGRect frame) {
    // setUp runs only after the base init succeeds, because it reads bounds() for the inner
    // table's frame.
    if (!UIControl::init(frame)) return false;
    setUp();
    return true;
}

void KOVATableView::registerLayoutClass() {
    // call_once makes repeated or concurrent calls register the class a single time.
    static std::once_flag once;
    std::call_once(once, [] { uikit::ClassRegistry::registerClass<KOVATableView>("KOVATableView"); });
}

void KOVATableView::setUp() {
    setAutoresizesSubviews(true);
    // The inner table starts at the view's current bounds and then follows its size through the
    // autoresizing mask.
    tableView_ = ns::adopt(ns::makeWith<UITableView>([&](UITableView* t) {
        return t->init(CGRect{{0, 0}, bounds().size}, uikit::UITableViewStyle::Plain);
    }));
    tableView_->setAutoresizingMask(uikit::UIViewAutoresizingFlexibleWidth | uikit::UIViewAutoresizingFlexibleHeight);
    tableView_->setSeparatorStyle(uikit::UITableViewCellSeparatorStyle::None);
    // The table holds a plain pointer to this view; the destructor clears both links before
    // tableView_ is let go, so the table cannot call into a destroyed view.
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(tableView_.get());
}

KOVATableView::~KOVATableView() {
    // tableView_ is null when init stopped before setUp ran.
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

void KOVATableView::setBackgroundColor(uikit::UIColor color) {
    UIControl::setBackgroundColor(color);
    // The null check lets the colour be set before setUp has built the inner table.
    if (tableView_) tableView_->setBackgroundColor(color);
}

void KOVATableView::reloadData() { tableView_->reloadData(); }

int KOVATableView::selectedRow() const {
    auto path = tableView_->indexPathForSelectedRow();
    // Only the row is returned, since the table has a single section.
    return path ? path->row : -1;
}

void KOVATableView::selectRow(int row, uikit::UITableViewScrollPosition position, bool animated) {
    tableView_->selectRowAtIndexPath(NSIndexPath::indexPathForRow(row), animated, position);
}

void KOVATableView::deselectRow(int row, bool animated) {
    tableView_->deselectRowAtIndexPath(NSIndexPath::indexPathForRow(row), animated);
}

void KOVATableView::scrollToRow(int row, uikit::UITableViewScrollPosition position, bool animated) {
    tableView_->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(row), position, animated);
}

void KOVATableView::selectItem(const KOVAItem& item, uikit::UITableViewScrollPosition position, bool animated) {
    // Item-based calls map the item to a row through the data source. With no source, or an item
    // not found (-1), they do nothing.
    if (!dataSource_) return;
    int row = dataSource_->rowForItem(item);
    if (row >= 0) selectRow(row, position, animated);
}

void KOVATableView::deselectItem(const KOVAItem& item, bool animated) {
    if (!dataSource_) return;
    int row = dataSource_->rowForItem(item);
    if (row >= 0) deselectRow(row, animated);
}

void KOVATableView::scrollToItem(const KOVAItem& item, uikit::UITableViewScrollPosition position, bool animated) {
    if (!dataSource_) return;
    int row = dataSource_->rowForItem(item);
    if (row >= 0) scrollToRow(row, position, animated);
}

// Without a data source no row can be edited or moved.
bool KOVATableView::canEditRow(int row) { return dataSource_ && dataSource_->canDeleteRow(row); }
bool KOVATableView::canMoveRow(int row) { return dataSource_ && dataSource_->canMoveRow(row); }

void KOVATableView::commitDeleteRow(int row) {
    if (!dataSource_) return;
    // The item stays alive for the calls even when the source drops it.
    const KOVAItem item = dataSource_->itemAtRow(row);
    // A delegate answering false stops the delete before the data source changes; with no delegate
    // the delete goes ahead.
    if (delegate_ && !delegate_->willDeleteItem(item)) return;
    // KOVAArrayDataSource throws here, so with that source the exception leaves this method and
    // didDeleteItem is not sent.
    dataSource_->deleteRow(row);
    if (delegate_) delegate_->didDeleteItem(item);
}

void KOVATableView::moveRow(int from, int to) {
    if (dataSource_) dataSource_->moveRow(from, to);
}

// The section argument is ignored, and without a data source the table is empty.
int KOVATableView::numberOfRowsInSection(UITableView*, int) { return dataSource_ ? dataSource_->numberOfRows() : 0; }

UITableViewCell* KOVATableView::cellForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) {
    // With no data source the row gets a default-constructed item, and its class name still picks
    // the reuse identifier.
    const KOVAItem item = dataSource_ ? dataSource_->itemAtRow(indexPath.row) : KOVAItem();
    // Cells are reused only under the item's class name, so a dequeued cell was made for the same
    // class. The factory is asked for a new cell only when the queue has none.
    UITableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(KOVAItemClassName(item));
    if (!cell && cellFactory_) cell = cellFactory_->createCellForItem(item);
    if (!cell) {
        // Without a factory a row still needs a cell.
        cell = ns::createWith<UITableViewCell>(
            [&](UITableViewCell* c) { return c->init(uikit::UITableViewCellStyle::Default, KOVAItemClassName(item)); });
    }
    // updateCell runs for reused and new cells alike, so each display gets the current item's
    // texts. The fallback cell gets no text when there is no factory.
    if (cellFactory_) cellFactory_->updateCell(cell, item, static_cast<unsigned>(indexPath.row));
    return cell;
}

float KOVATableView::heightForRowAtIndexPath(UITableView*, NSIndexPath indexPath) {
    // Without both a factory and a source there is no item to measure, and -1 is returned in place
    // of a height.
    if (!cellFactory_ || !dataSource_) return -1;
    return cellFactory_->heightForItem(dataSource_->itemAtRow(indexPath.row));
}

void KOVATableView::didSelectRowAtIndexPath(UITableView*, NSIndexPath indexPath) {
    // The item is fetched from the source when the callback arrives, so it is the one at that row
    // now, not at the time of the tap.
    if (delegate_ && dataSource_) delegate_->didSelectItem(dataSource_->itemAtRow(indexPath.row));
}

void KOVATableView::didDeselectRowAtIndexPath(UITableView*, NSIndexPath indexPath) {
    if (delegate_ && dataSource_) delegate_->didDeselectItem(dataSource_->itemAtRow(indexPath.row));
}

// --- KOVAArrayDataSource ---

namespace {

// std::find compares with KOVAItem's ==, so the first equal item wins: in [a, b, a], rowForItem(a)
// is 0 and the second a is never found.
int indexOf(const ns::plist::Array& array, const KOVAItem& item) {
    auto it = std::find(array.begin(), array.end(), item);
    return it == array.end() ? -1 : static_cast<int>(it - array.begin());
}

// The sign check comes before the unsigned cast. Example: row 3 with count 3 throws "Row 3 beyond
// bounds 3", and row -1 is rejected rather than wrapped.
void checkRow(int row, std::size_t count) {
    if (row < 0 || static_cast<std::size_t>(row) >= count)
        throw ns::Exception("NSRangeException",
                            "Row " + std::to_string(row) + " beyond bounds " + std::to_string(count));
}

}  // namespace

bool KOVAArrayDataSource::init(ns::plist::Array array) {
    array_ = std::move(array);
    return true;
}

KOVAItem KOVAArrayDataSource::itemAtRow(int row) {
    checkRow(row, array_.size());
    return array_[static_cast<std::size_t>(row)];
}

int KOVAArrayDataSource::rowForItem(const KOVAItem& item) { return indexOf(array_, item); }

void KOVAArrayDataSource::deleteRow(int) {
    throw ns::Exception("Invalid method call", "This data source does not support deleting");
}

void KOVAArrayDataSource::moveRow(int, int) {
    throw ns::Exception("Invalid method call", "This data source does not support moving");
}

// --- KOVAMutableArrayDataSource ---

bool KOVAMutableArrayDataSource::init(ns::plist::Array array) {
    // No lock is taken in init, because the object is not yet shared with another thread.
    array_ = std::move(array);
    return true;
}

ns::plist::Array KOVAMutableArrayDataSource::array() const {
    // Returns a copy made under the lock, so the caller keeps a snapshot that later edits do not
    // change.
    std::lock_guard<std::mutex> g(lock_);
    return array_;
}

void KOVAMutableArrayDataSource::setArray(ns::plist::Array array) {
    std::lock_guard<std::mutex> g(lock_);
    array_ = std::move(array);
}

int KOVAMutableArrayDataSource::numberOfRows() {
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<int>(array_.size());
}

KOVAItem KOVAMutableArrayDataSource::itemAtRow(int row) {
    std::lock_guard<std::mutex> g(lock_);
    // Check and read happen under one lock, so the count cannot change between them.
    checkRow(row, array_.size());
    return array_[static_cast<std::size_t>(row)];
}

int KOVAMutableArrayDataSource::rowForItem(const KOVAItem& item) {
    std::lock_guard<std::mutex> g(lock_);
    return indexOf(array_, item);
}

void KOVAMutableArrayDataSource::deleteRow(int row) {
    std::lock_guard<std::mutex> g(lock_);
    checkRow(row, array_.size());
    array_.erase(array_.begin() + row);
}

void KOVAMutableArrayDataSource::moveRow(int from, int to) {
    std::lock_guard<std::mutex> g(lock_);
    checkRow(from, array_.size());
    checkRow(to, array_.size());
    // The item is copied before insert, since insert can move the array's storage.
    KOVAItem item = array_[static_cast<std::size_t>(from)];
    // Moving down inserts after the target first, so from stays valid. Example: [a,b,c,d], from 1
    // to 3 gives [a,b,c,d,b], then [a,c,d,b]. Moving up erases first, which leaves to unchanged:
    // from 3 to 1 gives [a,b,c], then [a,d,b,c]. from == to erases and reinserts in place.
    if (from < to) {
        array_.insert(array_.begin() + to + 1, item);
        array_.erase(array_.begin() + from);
    } else {
        array_.erase(array_.begin() + from);
        array_.insert(array_.begin() + to, item);
    }
}

// --- KOVADefaultCellFactory ---

std::string KOVADefaultCellFactory::itemDescription(const KOVAItem& item) {
    // Objects describe themselves, strings are shown as they are, and every other value uses its
    // debug string.
    if (item.isObject()) return item.asObject()->description();
    if (item.isString()) return item.asString();
    return item.debugString();
}

UITableViewCell* KOVADefaultCellFactory::createCellForItem(const KOVAItem& item) {
    // The reuse identifier is the item's class name, the same key KOVATableView dequeues by.
    UITableViewCell* cell =
        ns::createWith<UITableViewCell>([&](UITableViewCell* c) { return c->init(style_, KOVAItemClassName(item)); });
    cell->setSelectionStyle(selectionStyle_);
    if (uikit::UILabel* label = cell->textLabel()) {
        // Unset optional font and colours leave the cell's own defaults in place; alignment, line
        // break mode and line count are always applied.
        if (font_) label->setFont(*font_);
        if (textColor_) label->setTextColor(*textColor_);
        label->setTextAlignment(textAlignment_);
        label->setLineBreakMode(lineBreakMode_);
        label->setNumberOfLines(numberOfLines_);
    }
    if (uikit::UILabel* label = cell->detailTextLabel()) {
        if (detailFont_) label->setFont(*detailFont_);
        if (detailTextColor_) label->setTextColor(*detailTextColor_);
        label->setTextAlignment(detailTextAlignment_);
        label->setLineBreakMode(detailLineBreakMode_);
        label->setNumberOfLines(detailNumberOfLines_);
    }
    return cell;
}

void KOVADefaultCellFactory::updateCell(UITableViewCell* cell, const KOVAItem& item, unsigned) {
    if (!cell) return;
    // Each text is set only when its selector is set, so with no detail selector the detail label
    // keeps whatever it had. The index argument is not used.
    if (cell->textLabel() && textSelector_) cell->textLabel()->setText(textSelector_(item));
    if (detailTextSelector_ && cell->detailTextLabel()) cell->detailTextLabel()->setText(detailTextSelector_(item));
}
