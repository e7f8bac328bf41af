// UITableView: one section of rows on a scroll view. Only the rows on screen
// have cells; a cell that scrolls away goes back to the queue of its reuse
// identifier, from which dequeueReusableCellWithIdentifier hands it out again
// (cells of different identifiers are never mixed). Row heights come from the
// delegate or rowHeight. A tap (a touch that does not drag) selects a row.
// No editing gestures.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UITableViewCell.h"

namespace uikit {

class UITableView;

class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual int numberOfRowsInSection(UITableView* tableView, int section) = 0;
    // An autoreleased cell for the row (from dequeueReusableCellWithIdentifier
    // or new).
    virtual UITableViewCell* cellForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) = 0;
};

class UITableViewDelegate : public UIScrollViewDelegate {
public:
    // Below 0: the table's rowHeight.
    virtual float heightForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) { return -1; }
    virtual void didSelectRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) {}
    virtual void didDeselectRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) {}
};

class UITableView : public UIScrollView {
public:
    bool init();
    bool init(CGRect frame);
    bool init(CGRect frame, UITableViewStyle style);

    UITableViewStyle style() const { return style_; }
    // Neither is retained.
    UITableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(UITableViewDataSource* dataSource);
    UITableViewDelegate* delegate() const { return delegate_; }
    void setDelegate(UITableViewDelegate* delegate);

    float rowHeight() const { return rowHeight_; }
    void setRowHeight(float height);
    UITableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle style);
    UIColor separatorColor() const { return separatorColor_; }
    void setSeparatorColor(UIColor color);

    // Asks the data source again for the rows and the cells on screen.
    void reloadData();
    int numberOfRows() const { return int(rowTops_.empty() ? 0 : rowTops_.size() - 1); }
    // A queued cell of that identifier (+0), or null.
    UITableViewCell* dequeueReusableCellWithIdentifier(const std::string& identifier);
    std::size_t queuedCellCount(const std::string& identifier) const;

    // The cell of a row on screen, or null.
    UITableViewCell* cellForRowAtIndexPath(NSIndexPath indexPath) const;
    std::vector<UITableViewCell*> visibleCells() const;
    std::vector<NSIndexPath> indexPathsForVisibleRows() const;
    // The row at a point of the content (this view's points), if any.
    std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint point) const;
    CGRect rectForRowAtIndexPath(NSIndexPath indexPath) const;

    void scrollToRowAtIndexPath(NSIndexPath indexPath, UITableViewScrollPosition position, bool animated);
    void selectRowAtIndexPath(NSIndexPath indexPath, bool animated, UITableViewScrollPosition position);
    void deselectRowAtIndexPath(NSIndexPath indexPath, bool animated);
    std::optional<NSIndexPath> indexPathForSelectedRow() const;

    void layoutSubviews() override;
    bool applyLayoutAttribute(const std::string& name, const std::string& value, LayoutContext& ctx) override;

protected:
    ~UITableView() override;
    void contentOffsetDidChange() override;
    void tapAt(CGPoint point) override;
    void boundsSizeDidChange(CGSize oldSize) override;

private:
    void measure();
    void tile();
    void enqueue(int row);
    void placeCell(UITableViewCell* cell, int row);
    int rowAtY(float y) const;

    UITableViewStyle style_ = UITableViewStyle::Plain;
    UITableViewDataSource* dataSource_ = nullptr;  // not retained
    UITableViewDelegate* delegate_ = nullptr;      // not retained
    float rowHeight_ = 44;
    UITableViewCellSeparatorStyle separatorStyle_ = UITableViewCellSeparatorStyle::SingleLine;
    UIColor separatorColor_ = UIColor::colorWithWhite(0.88f, 1);
    std::vector<float> rowTops_;  // rows + 1 entries; the last is the content height
    bool measured_ = false;
    bool tiling_ = false;
    std::map<int, ns::Ref<UITableViewCell>> visible_;
    std::map<std::string, std::vector<ns::Ref<UITableViewCell>>> queues_;
    std::optional<int> selected_;
};

}  // namespace uikit
