// Tables on scroll views: only the rows on screen have cells, cells are
// reused by identifier only, scrolling to a row, dragging and tap selection.
#include <map>
#include <string>
#include <vector>

#include "UIKitTestSupport.h"
#include "platform/uikit/UITableView.h"

namespace {

using namespace uikit;

// 200 rows by default; even rows are of kind "A" (plain cells), odd ones of
// kind "B" (subtitle cells), when `twoKinds`.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
    int count = 200;
    bool twoKinds = false;
    std::map<std::string, int> made;  // new cells by identifier
    std::vector<std::string> log;
    std::map<int, float> heights;

    static std::string kindOf(int row, bool two) { return two && row % 2 ? "B" : "A"; }
    int numberOfRowsInSection(UITableView*, int) override { return count; }
    UITableViewCell* cellForRowAtIndexPath(UITableView* table, NSIndexPath path) override {
        const std::string kind = kindOf(path.row, twoKinds);
        UITableViewCell* cell = table->dequeueReusableCellWithIdentifier(kind);
        if (!cell) {
            ++made[kind];
            cell = ns::create<UITableViewCell>(kind == "A" ? UITableViewCellStyle::Default : UITableViewCellStyle::Subtitle,
                                               kind);
        }
        cell->textLabel()->setText("Row " + std::to_string(path.row));
        cell->setTag(path.row);
        return cell;
    }
    float heightForRowAtIndexPath(UITableView*, NSIndexPath path) override {
        auto it = heights.find(path.row);
        return it == heights.end() ? -1.f : it->second;
    }
    void didSelectRowAtIndexPath(UITableView*, NSIndexPath path) override {
        log.push_back("select " + std::to_string(path.row));
    }
    void didDeselectRowAtIndexPath(UITableView*, NSIndexPath path) override {
        log.push_back("deselect " + std::to_string(path.row));
    }
};

class UIKitTables : public UIKitTest {
protected:
    // A 300 x 440 table (ten rows of 44) at (100, 100) of the landscape root.
    UITableView* table() {
        if (!makeWindow()) return nullptr;
        UIView* root = makeLandscapeRoot();
        table_ = ns::create<UITableView>(CGRectMake(100, 100, 300, 440));
        table_->setDataSource(&rows_);
        table_->setDelegate(&rows_);
        root->addSubview(table_);
        draw();
        return table_;
    }
    std::vector<int> visibleRows() const {
        std::vector<int> out;
        for (const auto& p : table_->indexPathsForVisibleRows()) out.push_back(p.row);
        return out;
    }
    void TearDown() override {
        if (table_) {
            table_->setDataSource(nullptr);
            table_->setDelegate(nullptr);
        }
        UIKitTest::TearDown();
    }
    Rows rows_;
    UITableView* table_ = nullptr;
};

TEST_F(UIKitTables, TwoHundredRowsKeepOnlyTheVisibleCellsAndRowOneFiftyScrollsToTheMiddle) {
    ASSERT_NE(table(), nullptr);
    EXPECT_EQ(table_->numberOfRows(), 200);
    EXPECT_EQ(table_->contentSize().height, 200 * 44);
    EXPECT_EQ(visibleRows(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(table_->subviews().size(), 10u);

    table_->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(150), UITableViewScrollPosition::Middle, false);
    EXPECT_EQ(table_->contentOffset().y, 150 * 44 + 22 - 220);
    UITableViewCell* cell = table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(150));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->textLabel()->text(), "Row 150");
    // Its middle is the table's middle on screen.
    const CGRect onScreen = cell->convertRectToView(cell->bounds(), table_->superview());
    EXPECT_NEAR(onScreen.origin.y + onScreen.size.height / 2, 100 + 220, 1e-3);
    // Cells were reused: never more than what one screen needs.
    EXPECT_LE(rows_.made["A"], 11);
    EXPECT_LE(table_->visibleCells().size(), 11u);
    Picture p = draw();
    EXPECT_GT(p.countNot(CGRectMake(100 + 10, 100 + 200, 150, 40), {255, 255, 255, 255}, 40), 20);  // its text

    // Top and bottom; the end of the content limits the offset.
    table_->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(20), UITableViewScrollPosition::Top, false);
    EXPECT_EQ(table_->contentOffset().y, 20 * 44);
    table_->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(20), UITableViewScrollPosition::Bottom, false);
    EXPECT_EQ(table_->contentOffset().y, 21 * 44 - 440);
    table_->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(199), UITableViewScrollPosition::Top, false);
    EXPECT_EQ(table_->contentOffset().y, 200 * 44 - 440);
    EXPECT_EQ(visibleRows().back(), 199);
    // Animated, the rows on the way come and go; at the end only the screen's.
    table_->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(0), UITableViewScrollPosition::Top, true);
    advance(1);
    draw();
    EXPECT_EQ(visibleRows(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_LE(rows_.made["A"], 22);

    // Fewer rows after a reload: the content shrinks and the cells go.
    rows_.count = 3;
    table_->reloadData();
    EXPECT_EQ(visibleRows(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(table_->contentSize().height, 3 * 44);
}

TEST_F(UIKitTables, IdentifiersShareNoCellsAndHeightsComeFromTheDelegate) {
    rows_.twoKinds = true;
    rows_.heights = {{0, 100}, {1, 10}};
    ASSERT_NE(table(), nullptr);
    EXPECT_TRUE(CGRectEqualToRect(table_->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(1)), CGRectMake(0, 100, 300, 10)));
    EXPECT_TRUE(CGRectEqualToRect(table_->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(2)), CGRectMake(0, 110, 300, 44)));
    for (int row = 0; row < 200; row += 7) {
        table_->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(row), UITableViewScrollPosition::Top, false);
        for (UITableViewCell* cell : table_->visibleCells()) {
            ASSERT_EQ(cell->reuseIdentifier(), Rows::kindOf(cell->tag(), true)) << "row " << cell->tag();
            ASSERT_EQ(cell->style(), cell->tag() % 2 ? UITableViewCellStyle::Subtitle : UITableViewCellStyle::Default);
        }
    }
    EXPECT_LE(rows_.made["A"], 12);
    EXPECT_LE(rows_.made["B"], 12);
}

TEST_F(UIKitTables, DragsScrollAndTapsSelect) {
    ASSERT_NE(table(), nullptr);
    // A tap on the third row selects it; another row's tap moves the selection.
    tap(200, 100 + 2 * 44 + 20);
    EXPECT_EQ(rows_.log, std::vector<std::string>{"select 2"});
    EXPECT_TRUE(table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2))->isSelected());
    Picture p = draw();
    EXPECT_TRUE(near(p.at(380, 100 + 2 * 44 + 5), {5, 115, 237, 255}, 8)) << rgbText(p.at(380, 100 + 2 * 44 + 5));
    tap(200, 100 + 5 * 44 + 20);
    EXPECT_EQ(rows_.log, (std::vector<std::string>{"select 2", "deselect 2", "select 5"}));
    EXPECT_FALSE(table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2))->isSelected());

    // A drag moves the content with the finger and selects nothing.
    rows_.log.clear();
    press(200, 400);
    drag(200, 395);  // within the slop: not yet a drag
    EXPECT_EQ(table_->contentOffset().y, 0);
    drag(200, 200);
    EXPECT_TRUE(table_->isDragging());
    EXPECT_EQ(table_->contentOffset().y, 200);
    release(200, 200);
    EXPECT_TRUE(rows_.log.empty());
    EXPECT_EQ(visibleRows().front(), 4);
    // Dragging down at the top stops at the top.
    press(200, 150);
    drag(200, 530);
    release(200, 530);
    EXPECT_EQ(table_->contentOffset().y, 0);
    EXPECT_FALSE(table_->isDragging());
    // The selection survives scrolling: row 5 comes back selected.
    EXPECT_TRUE(table_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(5))->isSelected());
}

TEST_F(UIKitTables, ATouchWhoseCellWentAwayDoesNotHoldTheTable) {
    ASSERT_NE(table(), nullptr);
    // The rows are reloaded away while a finger is down on a cell, so the
    // rest of that touch never reaches the table: the next touch still works.
    press(200, 120);
    drag(200, 60);
    EXPECT_TRUE(table_->isDragging());
    rows_.count = 0;
    table_->reloadData();
    release(200, 60);
    rows_.count = 200;
    table_->reloadData();
    tap(200, 100 + 3 * 44 + 20);
    EXPECT_EQ(rows_.log, std::vector<std::string>{"select 3"});
    EXPECT_FALSE(table_->isDragging());
}

}  // namespace
