/*
 * Keeps each row's top in rowTops_, a running sum of row heights built by measure from the data
 * source's row count and the delegate's heights, and uses it to map y positions to rows and back.
 * tile gives cells only to the rows under the presented bounds: it asks the data source for cells
 * it lacks and sends rows that left the bounds to per-identifier queues through enqueue. Changing
 * the data source, delegate or row height clears measured_ so the next layout or tile re-measures;
 * reloadData re-measures at once. The selection is one optional row index held apart from the
 * cells, so a cell made later by tile gets the selected look back.
 */
#include "platform/uikit/UITableView.h"

#include <algorithm>

#include "platform/uikit/UINib.h"

namespace uikit {

bool UITableView::init() { return init(CGRectZero); }
bool UITableView::init(CGRect frame) { return init(frame, UITableViewStyle::Plain); }

bool UITableView::init(CGRect frame, UITableViewStyle style) {
    if (!UIScrollView::init(frame)) return false;
    style_ = style;
    setBackgroundColor(UIColor::whiteColor());
    return true;
}

UITableView::~UITableView() = default;

void UITableView::setDataSource(UITableViewDataSource* dataSource) {
    dataSource_ = dataSource;
    // Clearing measured_ leaves the re-measure to the next layoutSubviews or tile, so several
    // setters in a row measure only once.
    measured_ = false;
    setNeedsLayout();
}

void UITableView::setDelegate(UITableViewDelegate* delegate) {
    delegate_ = delegate;
    // The same object is also the scroll view's scroll delegate, since UITableViewDelegate derives
    // from UIScrollViewDelegate.
    setScrollDelegate(delegate);
    measured_ = false;
    setNeedsLayout();
}

void UITableView::setRowHeight(float height) {
    // A negative height becomes 0, and tile gives such rows no cell.
    rowHeight_ = std::max(height, 0.f);
    measured_ = false;
    setNeedsLayout();
}

void UITableView::setSeparatorStyle(UITableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    // Only cells now on screen are re-placed; cells made later pick up the style through placeCell
    // in tile.
    for (auto& [row, cell] : visible_) placeCell(cell, row);
}

void UITableView::setSeparatorColor(UIColor color) {
    separatorColor_ = color;
    for (auto& [row, cell] : visible_) placeCell(cell, row);
}

// rowTops_ ends with rows + 1 entries; for 3 rows where the delegate answers 44, 60 and -1 with
// rowHeight 44, it holds 0, 44, 104, 148 and the content height is 148. Without a data source it
// stays empty, so numberOfRows is 0.
void UITableView::measure() {
    measured_ = true;
    rowTops_.clear();
    if (!dataSource_) return;
    // Holds a reference so the table outlives any data source or delegate callback that releases
    // it.
    ns::Ref<UITableView> self(this);
    // A negative row count counts as no rows.
    const int rows = std::max(0, dataSource_->numberOfRowsInSection(this, 0));
    rowTops_.reserve(std::size_t(rows) + 1);
    float y = 0;
    rowTops_.push_back(0);
    for (int row = 0; row < rows; ++row) {
        float h = delegate_ ? delegate_->heightForRowAtIndexPath(this, NSIndexPath::indexPathForRow(row)) : -1;
        // Written as !(h >= 0) so a NaN height also falls back to rowHeight_.
        if (!(h >= 0)) h = rowHeight_;
        y += h;
        rowTops_.push_back(y);
    }
    // The content width follows the bounds width; boundsSizeDidChange keeps it in step later.
    setContentSize(CGSizeMake(bounds().size.width, y));
}

void UITableView::reloadData() {
    ns::Ref<UITableView> self(this);
    std::vector<int> rows;
    for (const auto& [row, cell] : visible_) rows.push_back(row);
    // Every on-screen cell goes to its queue first, so the data source can dequeue it again when
    // tile asks for the new cells.
    for (int row : rows) enqueue(row);
    measure();
    // A selection past the new last row is dropped; one still in range is kept even if the data
    // changed under it.
    if (selected_ && *selected_ >= numberOfRows()) selected_.reset();
    tile();
}

void UITableView::enqueue(int row) {
    auto it = visible_.find(row);
    if (it == visible_.end()) return;
    // The local Ref keeps the cell alive across erase and removeFromSuperview; a cell with an
    // empty reuse identifier is not queued.
    ns::Ref<UITableViewCell> cell = it->second;
    visible_.erase(it);
    cell->removeFromSuperview();
    if (!cell->reuseIdentifier().empty()) queues_[cell->reuseIdentifier()].push_back(cell);
}

UITableViewCell* UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = queues_.find(identifier);
    if (it == queues_.end() || it->second.empty()) return nullptr;
    // The cell leaves the queue through detach and ns::autoreleased, matching the +0 return the
    // header documents.
    UITableViewCell* cell = it->second.back().detach();
    it->second.pop_back();
    // A reused cell never carries the last row's selected or highlighted look; tile sets the right
    // selection after the data source returns it.
    cell->setSelected(false);
    cell->setHighlighted(false);
    cell->prepareForReuse();
    return ns::autoreleased(cell);
}

std::size_t UITableView::queuedCellCount(const std::string& identifier) const {
    auto it = queues_.find(identifier);
    return it == queues_.end() ? 0 : it->second.size();
}

int UITableView::rowAtY(float y) const {
    // The last row whose top is at or above y.
    auto it = std::upper_bound(rowTops_.begin(), rowTops_.end() - 1, y);
    // Searching only up to end() - 1 leaves out the content-height entry: with tops 0, 44, 104,
    // 148, y = 50 gives row 1, y = -5 gives -1 and y = 200 gives row 2. rowTops_ must not be
    // empty.
    return int(it - rowTops_.begin()) - 1;
}

CGRect UITableView::rectForRowAtIndexPath(NSIndexPath path) const {
    // Out-of-range rows, and every row before measure, give CGRectZero.
    if (path.row < 0 || path.row >= numberOfRows()) return CGRectZero;
    const float top = rowTops_[std::size_t(path.row)];
    return CGRectMake(0, top, bounds().size.width, rowTops_[std::size_t(path.row) + 1] - top);
}

void UITableView::placeCell(UITableViewCell* cell, int row) {
    cell->setFrame(rectForRowAtIndexPath(NSIndexPath::indexPathForRow(row)));
    cell->setShowsSeparator(separatorStyle_ == UITableViewCellSeparatorStyle::SingleLine, separatorColor_);
}

void UITableView::tile() {
    if (tiling_ || !dataSource_) return;
    ns::Ref<UITableView> self(this);
    tiling_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{tiling_};
    if (!measured_) measure();
    const int rows = numberOfRows();
    // The rows under the bounds as shown now (an animated scroll goes through
    // the rows between, re-tiled each frame).
    const CGRect shown = presentationBounds();
    const float top = shown.origin.y;
    const float bottom = shown.origin.y + shown.size.height;
    int first = 0, last = -1;
    if (rows > 0 && bottom > top) {
        first = std::max(0, rowAtY(top));
        // Stepping just below the bottom edge keeps a row that starts exactly there out: bounds 0
        // to 88 with 44-point rows give rows 0 and 1, not 0 to 2.
        last = std::min(rows - 1, rowAtY(std::nextafter(bottom, top)));
    }
    std::vector<int> gone;
    for (const auto& [row, cell] : visible_)
        if (row < first || row > last) gone.push_back(row);
    // Rows that left go to the queues before new cells are asked for, so the data source can reuse
    // them in this same pass.
    for (int row : gone) enqueue(row);
    for (int row = first; row <= last; ++row) {
        if (rowTops_[std::size_t(row) + 1] <= rowTops_[std::size_t(row)]) continue;  // no height: nothing shows
        auto it = visible_.find(row);
        if (it == visible_.end()) {
            ns::Ref<UITableViewCell> cell = dataSource_->cellForRowAtIndexPath(this, NSIndexPath::indexPathForRow(row));
            // A null cell leaves the row empty; the next tile asks for it again.
            if (!cell) continue;
            cell->setSelected(selected_ && *selected_ == row);
            visible_[row] = cell;
            placeCell(cell, row);
            addSubview(cell);
        } else {
            placeCell(it->second, row);
        }
    }
}

void UITableView::layoutSubviews() {
    if (!measured_) measure();
    tile();
    // Keep following an animated scroll.
    if (isAnimating()) setNeedsLayout();
}

void UITableView::contentOffsetDidChange() {
    tile();
    // An animated scroll is followed frame by frame by the layout pass.
    if (isAnimating()) setNeedsLayout();
}

void UITableView::boundsSizeDidChange(CGSize oldSize) {
    UIScrollView::boundsSizeDidChange(oldSize);
    // Only the width changes; heights are not asked for again.
    if (measured_) setContentSize(CGSizeMake(bounds().size.width, contentSize().height));
}

UITableViewCell* UITableView::cellForRowAtIndexPath(NSIndexPath path) const {
    auto it = visible_.find(path.row);
    return it == visible_.end() ? nullptr : it->second.get();
}

std::vector<UITableViewCell*> UITableView::visibleCells() const {
    std::vector<UITableViewCell*> cells;
    for (const auto& [row, cell] : visible_) cells.push_back(cell.get());
    return cells;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() const {
    std::vector<NSIndexPath> paths;
    for (const auto& [row, cell] : visible_) paths.push_back(NSIndexPath::indexPathForRow(row));
    return paths;
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point) const {
    // Points above the content or at or below its height give no row; x is not checked.
    if (point.y < 0 || numberOfRows() == 0 || point.y >= rowTops_.back()) return std::nullopt;
    return NSIndexPath::indexPathForRow(rowAtY(point.y));
}

void UITableView::scrollToRowAtIndexPath(NSIndexPath path, UITableViewScrollPosition position, bool animated) {
    if (!measured_) measure();
    if (path.row < 0 || path.row >= numberOfRows()) return;
    const CGRect r = rectForRowAtIndexPath(path);
    const float h = bounds().size.height;
    float y = contentOffset().y;
    switch (position) {
    case UITableViewScrollPosition::Top: y = r.origin.y; break;
    case UITableViewScrollPosition::Middle: y = r.origin.y + r.size.height / 2 - h / 2; break;
    case UITableViewScrollPosition::Bottom: y = r.origin.y + r.size.height - h; break;
    // None scrolls only as far as needed: with height 100 and offset 0, a row spanning 120 to 164
    // moves the offset to 64, and a row already in view leaves it. No position is clamped to the
    // content here.
    case UITableViewScrollPosition::None:
        if (r.origin.y < y) y = r.origin.y;
        else if (r.origin.y + r.size.height > y + h) y = r.origin.y + r.size.height - h;
        break;
    }
    setContentOffset(CGPointMake(contentOffset().x, y), animated);
    tile();
}

void UITableView::selectRowAtIndexPath(NSIndexPath path, bool animated, UITableViewScrollPosition position) {
    if (!measured_) measure();
    if (path.row < 0 || path.row >= numberOfRows()) return;
    // Only an on-screen cell of the old row needs unselecting; cells made later get their state
    // from selected_ in tile.
    if (selected_ && *selected_ != path.row)
        if (UITableViewCell* old = cellForRowAtIndexPath(NSIndexPath::indexPathForRow(*selected_)))
            old->setSelected(false);
    selected_ = path.row;
    if (UITableViewCell* cell = cellForRowAtIndexPath(path)) cell->setSelected(true, animated);
    if (position != UITableViewScrollPosition::None) scrollToRowAtIndexPath(path, position, animated);
}

void UITableView::deselectRowAtIndexPath(NSIndexPath path, bool animated) {
    if (!selected_ || *selected_ != path.row) return;
    selected_.reset();
    if (UITableViewCell* cell = cellForRowAtIndexPath(path)) cell->setSelected(false, animated);
}

std::optional<NSIndexPath> UITableView::indexPathForSelectedRow() const {
    if (!selected_) return std::nullopt;
    return NSIndexPath::indexPathForRow(*selected_);
}

void UITableView::tapAt(CGPoint point) {
    auto path = indexPathForRowAtPoint(point);
    if (!path) return;
    ns::Ref<UITableView> self(this);
    // didDeselect is sent only when another row was selected, and before didSelect; tapping the
    // selected row again still sends didSelect.
    if (selected_ && *selected_ != path->row) {
        const NSIndexPath old = NSIndexPath::indexPathForRow(*selected_);
        deselectRowAtIndexPath(old, false);
        if (delegate_) delegate_->didDeselectRowAtIndexPath(this, old);
    }
    selectRowAtIndexPath(*path, false, UITableViewScrollPosition::None);
    if (delegate_) delegate_->didSelectRowAtIndexPath(this, *path);
}

// Names not handled here go to UIScrollView; a bad separatorStyle goes to ctx.fail and still
// returns true.
bool UITableView::applyLayoutAttribute(const std::string& name, const std::string& value, LayoutContext& ctx) {
    if (name == "rowHeight") setRowHeight(ctx.parseFloat(value));
    else if (name == "separatorStyle") {
        if (value == "none") setSeparatorStyle(UITableViewCellSeparatorStyle::None);
        else if (value == "singleLine") setSeparatorStyle(UITableViewCellSeparatorStyle::SingleLine);
        else ctx.fail("not a separator style (none, singleLine): '" + value + "'");
    } else if (name == "separatorColor") setSeparatorColor(ctx.parseColor(value));
    else return UIScrollView::applyLayoutAttribute(name, value, ctx);
    return true;
}

}  // namespace uikit
