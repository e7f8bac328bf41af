// The table view kit: item-based data sources over the platform table,
// moves, read-only sources, deletes the delegate refuses, and cells reused
// only among items of one class.
#include <gtest/gtest.h>

#include "kova/KOVATableView.h"
#include "kova/Score.h"
#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Exception.h"

namespace {

using ns::plist::Array;
using ns::plist::Value;

// Collects the string form of each element, in order, so that an Array can be compared with a
// plain vector of strings.
std::vector<std::string> strings(const Array& a) {
    std::vector<std::string> out;
    for (auto& v : a) out.push_back(v.asString());
    return out;
}

// moveRow(from, to) removes the item at `from` and reinserts it so that it ends at index `to`. For
// example, moving 0 to 2 in A B C D leaves B C D, then inserts A at 2 to give B C A D. A move onto
// its own row changes nothing.
TEST(KovaTableKit, MutableSourceMovesEndAtTheTarget) {
    ns::AutoreleasePool pool;
    struct Case {
        int from, to;
        std::vector<std::string> expected;
    } cases[] = {
        {0, 2, {"B", "C", "A", "D"}},
        {3, 1, {"A", "D", "B", "C"}},
        {1, 1, {"A", "B", "C", "D"}},
        {0, 3, {"B", "C", "D", "A"}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh source, so every move starts from A B C D and not from the
        // previous case's result.
        auto source = ns::adopt(ns::make<KOVAMutableArrayDataSource>(Array{"A", "B", "C", "D"}));
        source->moveRow(c.from, c.to);
        EXPECT_EQ(strings(source->array()), c.expected) << c.from << "->" << c.to;
    }
    auto source = ns::adopt(ns::make<KOVAMutableArrayDataSource>(Array{"A", "B"}));
    // A target past the end throws, and the next line checks that nothing was removed before the
    // bounds were found wrong.
    EXPECT_THROW(source->moveRow(0, 5), ns::Exception);
    EXPECT_EQ(strings(source->array()), (std::vector<std::string>{"A", "B"}));
}

// The read-only source answers no to both edit queries and throws a named ns::Exception if an edit
// is called anyway. Counting rows and looking up items still work.
TEST(KovaTableKit, ReadOnlySourceRefusesEdits) {
    ns::AutoreleasePool pool;
    auto source = ns::adopt(ns::make<KOVAArrayDataSource>(Array{"A", "B"}));
    EXPECT_FALSE(source->canDeleteRow(0));
    EXPECT_FALSE(source->canMoveRow(0));
    try {
        source->deleteRow(0);
        // Reached only if deleteRow returned without throwing.
        FAIL();
    } catch (const ns::Exception& e) {
        EXPECT_EQ(e.name(), "Invalid method call");
        EXPECT_EQ(e.reason(), "This data source does not support deleting");
    }
    try {
        source->moveRow(0, 1);
        FAIL();
    } catch (const ns::Exception& e) {
        EXPECT_EQ(e.reason(), "This data source does not support moving");
    }
    EXPECT_EQ(source->numberOfRows(), 2);
    EXPECT_EQ(source->rowForItem("B"), 1);
    // An item that is not in the array maps to row -1.
    EXPECT_EQ(source->rowForItem("Z"), -1);
}

// Records each delegate callback as a string, so the test can check both which callbacks ran and
// in what order.
class Recorder : public KOVATableViewDelegate {
public:
    // The answer willDeleteItem gives; false makes the table keep the item.
    bool allow = true;
    std::vector<std::string> events;
    void didSelectItem(const KOVAItem& i) override { events.push_back("select " + i.asString()); }
    void didDeselectItem(const KOVAItem& i) override { events.push_back("deselect " + i.asString()); }
    bool willDeleteItem(const KOVAItem& i) override {
        events.push_back("will delete " + i.asString());
        return allow;
    }
    void didDeleteItem(const KOVAItem& i) override { events.push_back("deleted " + i.asString()); }
};

// A delete committed on the table asks the delegate first. On false the source is left unchanged
// and no didDeleteItem follows. On true the item goes, and didDeleteItem comes after
// willDeleteItem.
TEST(KovaTableKit, DeletesGoThroughTheDelegate) {
    ns::AutoreleasePool pool;
    auto table = ns::adopt(ns::make<KOVATableView>(CGRect{{0, 0}, {320, 400}}));
    auto source = ns::adopt(ns::make<KOVAMutableArrayDataSource>(Array{"A", "B", "C"}));
    auto factory = ns::adopt(ns::make<KOVADefaultCellFactory>());
    Recorder delegate;
    table->setDataSource(source.get());
    table->setCellFactory(factory.get());
    table->setDelegate(&delegate);
    table->reloadData();
    EXPECT_TRUE(table->canEditRow(1));
    EXPECT_EQ(table->editingStyleForRow(1), KOVATableView::kEditingStyleDelete);
    delegate.allow = false;
    table->commitDeleteRow(1);
    EXPECT_EQ(strings(source->array()), (std::vector<std::string>{"A", "B", "C"}));
    delegate.allow = true;
    table->commitDeleteRow(1);
    EXPECT_EQ(strings(source->array()), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"will delete B", "will delete B", "deleted B"}));
    // After the delete the source is A C; moving row 0 to row 1 gives C A, so "A" is then found at
    // row 1.
    table->moveRow(0, 1);
    EXPECT_EQ(strings(source->array()), (std::vector<std::string>{"C", "A"}));
    table->reloadData();
    table->selectItem("A", uikit::UITableViewScrollPosition::None, false);
    EXPECT_EQ(table->selectedRow(), 1);
    // Through the platform table's own callback, as a tap does.
    table->didSelectRowAtIndexPath(table->tableView(), uikit::NSIndexPath::indexPathForRow(0));
    // The tap path reports the item now at row 0, which is C.
    EXPECT_EQ(delegate.events.back(), "select C");
    // Detaches the stack-allocated Recorder before it is destroyed, so the table keeps no pointer
    // to it.
    table->setDelegate(nullptr);
}

// Odd rows hold Score objects and even rows hold strings. Every visible cell must carry its own
// item's class as reuse identifier, so a cell dequeued for one class never shows an item of the
// other.
TEST(KovaTableKit, CellsAreReusedOnlyWithinOneItemClass) {
    ns::AutoreleasePool pool;
    Score::registerArchiveClass();
    auto table = ns::adopt(ns::make<KOVATableView>(CGRect{{0, 0}, {320, 100}}));
    table->setBackgroundColor(uikit::UIColor::blackColor());
    EXPECT_EQ(table->tableView()->backgroundColor(), uikit::UIColor::blackColor());
    Array items;
    for (int i = 0; i < 30; ++i) {
        if (i % 2)
            items.emplace_back(Score::scoreWithScore(i, 0, 1, "s" + std::to_string(i)));
        else
            items.emplace_back("t" + std::to_string(i));
    }
    auto source = ns::adopt(ns::make<KOVAArrayDataSource>(items));
    auto factory = ns::adopt(ns::make<KOVADefaultCellFactory>());
    // With 20-point rows in a 100-point table only a few rows are visible, so scrolling pushes
    // cells off screen and into reuse queues.
    factory->setHeight(20);
    factory->setTextSelector([](const KOVAItem& i) {
        // Score items show "score " plus their alias, and any other item shows its string form;
        // row 3, for example, shows "score s3".
        if (Score* s = i.object<Score>()) return "score " + s->alias();
        return i.asString();
    });
    table->setDataSource(source.get());
    table->setCellFactory(factory.get());
    table->reloadData();
    auto* t = table->tableView();
    // 30 rows of 20 points give 600 points of content, which a 100-point view reaches at offset
    // 500, so the last step shows the last rows.
    for (int y = 0; y <= 500; y += 20) {
        t->setContentOffset({0, float(y)});
        for (auto* cell : t->visibleCells()) {
            // Finds the cell's row by probing one point inside its top-left corner.
            auto row = t->indexPathForRowAtPoint({1, cell->frame().origin.y + 1});
            ASSERT_TRUE(row);
            const bool isScore = row->row % 2;
            EXPECT_EQ(cell->reuseIdentifier(), isScore ? "Score" : "NSString");
            EXPECT_EQ(cell->textLabel()->text(),
                      isScore ? "score s" + std::to_string(row->row) : "t" + std::to_string(row->row));
        }
    }
    // At least one cell is waiting in a queue, so cells were put back for reuse and not only
    // created.
    EXPECT_GT(t->queuedCellCount("Score") + t->queuedCellCount("NSString"), 0u);
    // The factory's height also reaches the platform table's row geometry.
    EXPECT_FLOAT_EQ(t->rectForRowAtIndexPath(uikit::NSIndexPath::indexPathForRow(3)).size.height, 20.f);
}

}  // namespace
