/*
 * Exercises TListViewEx, a list whose rows show records through RowRecords, a list of record
 * indices that sorting reorders while the records stay put. The fixture owns a 400x300 list with
 * 20 px rows and two columns. It counts OnSelectItem calls, and most tests expect none from
 * code-driven selection. Fill wires the text and sort callbacks to a test-held vector. The tests
 * cover header sorting, keeping selection across sorts, centring and clamping, column layout
 * strings, dragging and resizing, mouse signals, painting colours, a million virtual rows, and the
 * plain text mode.
 */
#include "gui/widgets/list_view_ex.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <set>
#include <vector>

#include "common/types.h"
#include "gui/widgets/lv_x.h"

namespace tandrel {
namespace {

struct Rec {
    QString name;
    qint64 size = 0;
};

// Name A to Z, or size largest first; inverse turns the order round.
int CompareRec(int column, bool inverse, const Rec& a, const Rec& b) {
    int result = 0;
    // For column 1 a larger size gives -1 and comes first: sizes 30 and 10 give -1, so 30 leads.
    // Ties, and column 0, fall back to names without case, so "Alpha" sorts before "beta".
    if (column == 1) result = a.size == b.size ? 0 : (b.size < a.size ? -1 : 1);
    if (result == 0) result = QString::compare(a.name, b.name, Qt::CaseInsensitive);
    return inverse ? -result : result;
}

// Each line is caption:width:alignment:tag, as ParseColumnLine below reads it.
const QStringList kColumns{"Name:120:L:0", "Size:80:R:101"};

class ListViewEx : public ::testing::Test {
protected:
    void SetUp() override {
        lv.resize(400, 300);
        // ItemsPerPage below is computed from this 20 px row height.
        lv.SetRowHeight(20);
        lv.SetDesignedColumns(kColumns);
        lv.OnSelectItem = [this](int, bool) { ++selectEvents; };
        lv.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&lv));
    }

    // Rows show records[LvItems[row]]; the list sorts by its clicked column.
    void Fill(std::vector<Rec> data) {
        records = std::move(data);
        lv.RowRecords().Clear();
        for (int i = 0; i < static_cast<int>(records.size()); ++i) lv.RowRecords().Add(i);
        lv.SetItemsCount(lv.RowRecords().Count());
        lv.OnSort = [this] { lv.SortByClickedColumnOver(records, CompareRec); };
        lv.OnGetText = [this](int row, int column) {
            const Rec& rec = records[lv.RowRecords()[row]];
            return column == 0 ? rec.name : QString::number(rec.size);
        };
    }
    void FillNumbered(int count) {
        std::vector<Rec> data;
        // Names are zero-padded to five digits, so name order equals index order. 7919 shares no
        // factor with 10 or 1000, so the sizes are a permutation of 0..count-1. For count 10,
        // record 1 gets size 9 and record 2 gets 8.
        for (int i = 0; i < count; ++i) data.push_back({QString("r%1").arg(i, 5, 10, QChar('0')), (i * 7919) % count});
        Fill(std::move(data));
    }
    // Reads the display order through RowRecords directly rather than through OnGetText.
    QStringList ShownNames() const {
        QStringList names;
        for (int row = 0; row < lv.ItemsCount(); ++row) names << records[lv.RowRecords()[row]].name;
        return names;
    }
    void ClickHeader(int column) {
        QHeaderView* header = lv.horizontalHeader();
        // Clicks the middle of the section where it currently sits in the header's viewport.
        const QPoint centre(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    }
    std::vector<int> SelectedDataIndices() const {
        std::vector<int> result;
        // Record indices do not change when rows move, so they identify a selection across a sort.
        for (int row : lv.SelectedRows()) result.push_back(lv.RowRecords()[row]);
        return result;
    }

    TListViewEx lv;
    std::vector<Rec> records;
    int selectEvents = 0;
};

TEST_F(ListViewEx, HeaderClicksFollowTheColumnClickProtocol) {
    Fill({{"beta", 10}, {"Alpha", 30}, {"gamma", 20}});
    EXPECT_EQ(-1, lv.SortState().column);

    // Sizes are 10, 30 and 20, so size descending gives Alpha, gamma, beta. HeaderImage gives 1
    // for this first, descending arrow, 0 after the second click, and -1 for none.
    ClickHeader(1);  // size: largest first, descending arrow
    EXPECT_EQ(QStringList({"Alpha", "gamma", "beta"}), ShownNames());
    EXPECT_EQ(1, lv.SortState().column);
    EXPECT_EQ(-1, lv.SortState().previousColumn);
    EXPECT_FALSE(lv.SortState().inverse);
    EXPECT_EQ(1, lv.HeaderImage(1));

    ClickHeader(1);  // again: smallest first
    EXPECT_EQ(QStringList({"beta", "gamma", "Alpha"}), ShownNames());
    EXPECT_TRUE(lv.SortState().inverse);
    EXPECT_EQ(0, lv.HeaderImage(1));

    ClickHeader(0);  // name: A to Z, the size arrow goes away
    EXPECT_EQ(QStringList({"Alpha", "beta", "gamma"}), ShownNames());
    EXPECT_EQ(0, lv.SortState().column);
    EXPECT_EQ(1, lv.SortState().previousColumn);
    EXPECT_FALSE(lv.SortState().inverse);
    EXPECT_EQ(0, lv.HeaderImage(0));
    EXPECT_EQ(-1, lv.HeaderImage(1));

    // A refill keeps the sort state and can be sorted by it again.
    Fill({{"delta", 1}, {"Charlie", 2}});
    EXPECT_TRUE(lv.SortAgain());
    EXPECT_EQ(QStringList({"Charlie", "delta"}), ShownNames());
    EXPECT_EQ(0, lv.HeaderImage(0));

    lv.ClearSortColumn();
    EXPECT_EQ(-1, lv.SortState().column);
    EXPECT_EQ(-1, lv.HeaderImage(0));
    // With no sort column, SortAgain reports false and does nothing.
    EXPECT_FALSE(lv.SortAgain());
}

TEST_F(ListViewEx, SelectionSurvivesASortByRecordWithoutSelectEvents) {
    FillNumbered(1000);
    // A user's click raises the event; the restore below must not.
    const QRect firstRow = lv.visualRect(lv.model()->index(0, 0));
    QTest::mouseClick(lv.viewport(), Qt::LeftButton, Qt::NoModifier, firstRow.center());
    EXPECT_EQ(1, selectEvents);
    // A real click on row 0 is the one select event this test allows.
    EXPECT_EQ(std::vector<int>{0}, lv.SelectedRows());

    // Still unsorted, so rows 3, 4 and 700 are records 3, 4 and 700; the list is already in
    // ascending order.
    lv.SetSelectedRows({3, 4, 700}, -1, false);
    const std::vector<int> before = SelectedDataIndices();
    lv.SaveSelectionExXX();
    // The size sort moves these records to other rows between save and restore.
    ColumnClick(lv, 1);
    lv.RestoreSelectionExXX();
    EXPECT_EQ(1, selectEvents);

    std::vector<int> after = SelectedDataIndices();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);
    const std::vector<int> rows = lv.SelectedRows();
    ASSERT_EQ(3u, rows.size());
    EXPECT_NE((std::vector<int>{3, 4, 700}), rows);  // the records moved
    const int focused = lv.FocusedRow();
    // The focus goes to the first restored row, and that row lies within the visible page.
    EXPECT_EQ(rows.front(), focused);
    EXPECT_GE(focused, lv.TopItem());
    EXPECT_LT(focused, lv.TopItem() + lv.ItemsPerPage());
}

TEST_F(ListViewEx, BoundRecordsKeepTheirSelection) {
    std::vector<Rec> data{{"d", 4}, {"a", 1}, {"c", 3}, {"b", 2}};
    TLvX<Rec> lx(&lv);
    // TLvX lists pointers to the records themselves rather than indices.
    for (Rec& rec : data) lx.LvItems.push_back(&rec);
    lx.UpdateItemsCount();
    lv.OnSort = [&] { lx.SortByClickedColumn(CompareRec); };

    // After the name sort the order is a, b, c, d, so "d" moves to row 3 and "b" to row 1.
    lv.SetSelectedRows({0, 3});  // "d" and "b"
    lx.SaveSelectionEx();
    ColumnClick(lv, 0);
    lx.RestoreSelectionEx();
    EXPECT_EQ("a", lx.Record(0)->name);
    EXPECT_EQ((std::vector<int>{1, 3}), lv.SelectedRows());
    // data[0] is "d", still selected. data[1] is "a", not selected. A pointer never listed is
    // never selected.
    EXPECT_TRUE(lx.IsSelectedSlow(&data[0]));
    EXPECT_FALSE(lx.IsSelectedSlow(&data[1]));
    Rec stranger{"x", 0};
    EXPECT_FALSE(lx.IsSelectedSlow(&stranger));
    // Index 4 is one past the four rows, so there is no record.
    EXPECT_EQ(nullptr, lx.Record(4));

    lx.SelectItemIdxCentered(&data[2]);  // "c"
    EXPECT_EQ(std::vector<int>{2}, lv.SelectedRows());
    // A pointer that is not listed clears the selection.
    lx.SelectItemIdxCentered(&stranger);
    EXPECT_TRUE(lv.SelectedRows().empty());
    EXPECT_EQ(0, selectEvents);
}

TEST_F(ListViewEx, SelectItemIdCenteredOrNearerStaysInsideTheList) {
    FillNumbered(10);
    // Requests past the end clamp to row 9, the last of ten, and negative ones clamp to row 0.
    const struct { int asked, selected; } cases[] = {{3, 3}, {10, 9}, {500, 9}, {-2, 0}};
    for (const auto& c : cases) {
        lv.SelectItemIdCentered_OrNearer(c.asked);
        EXPECT_EQ(std::vector<int>{c.selected}, lv.SelectedRows()) << c.asked;
        EXPECT_EQ(c.selected, lv.FocusedRow());
    }
    // The row 0 left by the last case stays, since SelectItemIdCentered ignores an out-of-range
    // row.
    lv.SelectItemIdCentered(10);  // outside: nothing changes
    EXPECT_EQ(std::vector<int>{0}, lv.SelectedRows());

    Fill({});
    // An empty list selects nothing, and nothing throws.
    EXPECT_NO_THROW(lv.SelectItemIdCentered_OrNearer(1));
    EXPECT_TRUE(lv.SelectedRows().empty());
    EXPECT_EQ(0, selectEvents);
}

TEST_F(ListViewEx, EnsureVisibleCenteredPutsTheRowMidPage) {
    FillNumbered(1000);
    const int perPage = lv.ItemsPerPage();
    // ItemsPerPage is the viewport height in 20 px rows, rounded; at 14 rows row 500 gives top
    // 493.
    EXPECT_EQ(qRound(lv.viewport()->height() / 20.0), perPage);
    ASSERT_GT(perPage, 4);
    lv.EnsureVisibleCentered(500);
    EXPECT_EQ(500 - perPage / 2, lv.TopItem());
    // The change flag is reported once and then reads false until the top moves again.
    EXPECT_TRUE(lv.IsTopItemChanged());
    EXPECT_FALSE(lv.IsTopItemChanged());
    lv.EnsureVisibleCentered(2);
    // Centring row 2 would need a negative top, so the top clamps to 0.
    EXPECT_EQ(0, lv.TopItem());
    try {
        // Rows run 0..999, so 1000 is out of range and throws.
        lv.EnsureVisibleCentered(1000);
        ADD_FAILURE() << "no error";
    } catch (const TandrelError& error) {
        EXPECT_STREQ("SPropertyOutOfRange", error.what());
    }

    // By data index: the row showing record 700 after a sort.
    ColumnClick(lv, 1);
    lv.SelectItemIdxCentered(700);
    const int row = lv.RowRecords().IndexOf(700);
    EXPECT_EQ(std::vector<int>{row}, lv.SelectedRows());
    // After the size sort, record 700 sits at some row found with IndexOf; its top row clamps at 0
    // for rows near the start.
    EXPECT_EQ(std::max(0, row - perPage / 2), lv.TopItem());

    // A smaller count keeps the top row while it still exists.
    lv.SetTopItem(300);
    // Row 300 still exists among 900 rows, so the top stays.
    lv.SetItemsCount(900);
    EXPECT_EQ(300, lv.TopItem());
}

TEST_F(ListViewEx, ColumnLayoutLines) {
    const struct {
        const char* line;
        const char* caption;
        int width;
        bool right;
        int tag;
    } cases[] = {
        {"Path", "Path", TListViewEx::DefaultColumnWidth, false, 0},
        {"Total Size:90:R:101", "Total Size", 90, true, 101},
        {"Date:70:L:0", "Date", 70, false, 0},
        {"Bar:wide:C:x", "Bar", TListViewEx::DefaultColumnWidth, false, 0},
        {"At 10:30:40:R:5", "At 10:30", 40, true, 5},
    };
    for (const auto& c : cases) {
        const TListViewExColumn column = TListViewEx::ParseColumnLine(c.line);
        EXPECT_EQ(c.caption, column.Caption) << c.line;
        EXPECT_EQ(c.width, column.Width) << c.line;
        EXPECT_EQ(c.right, column.AlignRight) << c.line;
        EXPECT_EQ(c.tag, column.Tag) << c.line;
    }
    EXPECT_EQ("Date:70:L:0", TListViewEx::ColumnLine("Date", 70, false, 0));

    TListViewEx other;
    other.SetDesignedColumns({"Path", "Size:80:R:101"});
    ASSERT_EQ(2, other.ColumnCount());
    EXPECT_EQ(TListViewEx::DefaultColumnWidth, other.ColumnWidth(0));
    EXPECT_EQ(0, other.ColumnTag(0));
    EXPECT_EQ(101, other.ColumnTag(1));
    // A right-aligned column also centres its header text vertically.
    EXPECT_EQ(static_cast<int>(Qt::AlignRight | Qt::AlignVCenter),
              other.model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
}

TEST_F(ListViewEx, ADroppedColumnIsTakenOverInItsNewPlace) {
    TListViewEx three;
    three.resize(400, 200);
    three.SetDesignedColumns({"Name:120:L:0", "Size:80:R:101", "Date:70:R:101"});
    three.show();
    // The list is sorted by Size before the drag, so the sort column can be seen to follow the
    // move.
    ColumnClick(three, 1);
    int dragged = 0;
    three.OnDraggingFinished = [&] { ++dragged; };
    QHeaderView* header = three.horizontalHeader();
    header->resizeSection(1, 95);
    // Moving visual section 2 to the front is what dropping the Date header there does.
    header->moveSection(2, 0);  // what a drop does
    EXPECT_TRUE(three.DraggingColumn());
    EXPECT_EQ(0, dragged);  // taken over a moment later, not inside the drop
    EXPECT_TRUE(QTest::qWaitFor([&] { return dragged == 1; }, 5000)) << dragged;
    EXPECT_FALSE(three.DraggingColumn());
    // The columns are rebuilt in the new order, keeping Size's resized width of 95. Logical and
    // visual positions then agree again, as visualIndex(0) shows.
    EXPECT_EQ(QStringList({"Date:70:R:101", "Name:120:L:0", "Size:95:R:101"}), three.ColumnLayout());
    EXPECT_EQ("Date", three.ColumnCaption(0));
    EXPECT_EQ(0, header->visualIndex(0));
    EXPECT_EQ(95, three.ColumnWidth(2));
    EXPECT_EQ(2, three.SortState().column);  // the sort column follows its caption
    // Size is now column 2 and keeps its first, descending arrow.
    EXPECT_EQ(1, three.HeaderImage(2));

    three.ResetColumns_LVEX();
    EXPECT_EQ(three.DesignedColumnLayout(), three.ColumnLayout());
    EXPECT_EQ("Size", three.ColumnCaption(1));
    // Resetting to the designed layout returns Size, and the sort, to column 1 without another
    // drag event.
    EXPECT_EQ(1, three.SortState().column);
    EXPECT_EQ(1, dragged);
}

TEST_F(ListViewEx, HeaderMouseResizeAndRightClick) {
    int resized = 0;
    lv.OnResizingFinished = [&] { ++resized; };
    QHeaderView* header = lv.horizontalHeader();
    QWidget* area = header->viewport();
    // One pixel left of section 1's start is the right edge of section 0, the Name column, 120 px
    // wide.
    const int edge = header->sectionViewportPosition(1) - 1;
    const int y = header->height() / 2;
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(edge, y));
    // A move event sent directly with the left button held drags the section edge.
    QMouseEvent move(QEvent::MouseMove, QPointF(edge + 30, y), area->mapToGlobal(QPointF(edge + 30, y)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    EXPECT_TRUE(lv.ResizingColumn());
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(edge + 30, y));
    EXPECT_FALSE(lv.ResizingColumn());
    EXPECT_TRUE(QTest::qWaitFor([&] { return resized == 1; }, 5000)) << resized;
    // A drag of 30 px from 120 gives 150, and the resize ends with one OnResizingFinished call.
    EXPECT_EQ(150, lv.ColumnWidth(0));
    EXPECT_EQ(-1, lv.SortState().column);  // a resize is no click
}

TEST_F(ListViewEx, RowDoubleClickAndContextMenuNameTheRow) {
    FillNumbered(3);
    QSignalSpy doubleClicks(&lv, &TListViewEx::DblClick);
    QSignalSpy menus(&lv, &TListViewEx::RowContextMenu);
    const QPoint secondRow = lv.visualRect(lv.model()->index(2, 0)).center();
    // A double click is a press and release followed by the double-click press.
    QTest::mouseClick(lv.viewport(), Qt::LeftButton, Qt::NoModifier, secondRow);
    // The double click must report its row index, 2, and happen exactly once.
    QTest::mouseDClick(lv.viewport(), Qt::LeftButton, Qt::NoModifier, secondRow);
    ASSERT_EQ(1, doubleClicks.count());
    EXPECT_EQ(2, doubleClicks[0][0].toInt());
    // The second point is 5 px above the viewport bottom, well below the three 20 px rows.
    for (const QPoint& at : {secondRow, QPoint(10, lv.viewport()->height() - 5)}) {
        QContextMenuEvent context(QContextMenuEvent::Mouse, at, lv.viewport()->mapToGlobal(at));
        QApplication::sendEvent(lv.viewport(), &context);
    }
    ASSERT_EQ(2, menus.count());
    // Each signal carries the global point and the row, and the row is -1 when no row is under the
    // point.
    EXPECT_EQ(2, menus[0][1].toInt());
    EXPECT_EQ(lv.viewport()->mapToGlobal(secondRow), menus[0][0].toPoint());
    EXPECT_EQ(-1, menus[1][1].toInt());  // below the rows
}

TEST_F(ListViewEx, SelectedRowsPaintNavyWithWhiteTextAndGreyWithoutFocus) {
    Fill({{"MMMMMMMM", 1}, {"MMMMMMMM", 2}});
    lv.SetSelectedRows({0});
    lv.activateWindow();
    lv.setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return lv.hasFocus(); }, 5000));
    const auto rowImage = [&](int row) {
        const QRect rect = lv.visualRect(lv.model()->index(row, 0));
        return lv.viewport()->grab(rect).toImage();
    };
    const auto countColour = [](const QImage& image, QColor colour) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == colour;
        return count;
    };
    const QImage selected = rowImage(0);
    const QImage plain = rowImage(1);
    // The pixel near the right edge of the Name cell lies beyond the text, so it shows the
    // background alone. Counting more than 10 pixels of the text colour shows that text was drawn.
    EXPECT_EQ(QColor(0, 0, 0x80), selected.pixelColor(selected.width() - 2, selected.height() / 2));
    EXPECT_GT(countColour(selected, Qt::white), 10);  // the text
    EXPECT_EQ(QColor(Qt::white), plain.pixelColor(plain.width() - 2, plain.height() / 2));
    EXPECT_GT(countColour(plain, Qt::black), 10);

    lv.clearFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lv.hasFocus(); }, 5000));
    const QImage unfocused = rowImage(0);
    // Without focus the selected row turns grey.
    EXPECT_EQ(QColor(0xAA, 0xAA, 0xAA), unfocused.pixelColor(unfocused.width() - 2, unfocused.height() / 2));
}

TEST_F(ListViewEx, OnGetIconIsTheDecorationAndDrawnBesideOwnerDrawnText) {
    Fill({{"a", 1}, {"b", 2}});
    QPixmap red(16, 16);
    red.fill(Qt::red);
    lv.OnGetIcon = [&](int row, int column) { return row == 0 && column == 0 ? QIcon(red) : QIcon(); };
    // Only row 0 of column 0 returns an icon, so only that cell has a decoration.
    EXPECT_TRUE(lv.model()->data(lv.model()->index(0, 0), Qt::DecorationRole).isValid());
    EXPECT_FALSE(lv.model()->data(lv.model()->index(1, 0), Qt::DecorationRole).isValid());
    EXPECT_FALSE(lv.model()->data(lv.model()->index(0, 1), Qt::DecorationRole).isValid());

    // The owner-drawn cell only fills its background, so any red comes from the list's own icon
    // drawing.
    lv.OnDrawCell = [&](QPainter& painter, const QRect& cell, int, int, bool selected, bool focused) {
        TListViewEx::FillCellBackground(painter, cell, selected, focused);
    };
    const auto cellImage = [&](int row) {
        return lv.viewport()->grab(lv.visualRect(lv.model()->index(row, 0))).toImage();
    };
    const QImage withIcon = cellImage(0);
    const int middle = withIcon.height() / 2;
    EXPECT_EQ(QColor(Qt::white), withIcon.pixelColor(TListViewEx::IconLeft - 1, middle));
    // The 16 px icon covers IconLeft through IconLeft + 15, with white on both sides.
    EXPECT_EQ(QColor(Qt::red), withIcon.pixelColor(TListViewEx::IconLeft, middle));
    EXPECT_EQ(QColor(Qt::red), withIcon.pixelColor(TListViewEx::IconLeft + 15, middle));
    EXPECT_EQ(QColor(Qt::white), withIcon.pixelColor(TListViewEx::IconLeft + 16, middle));
    EXPECT_EQ(QColor(Qt::white), cellImage(1).pixelColor(TListViewEx::IconLeft + 8, middle));
}

TEST_F(ListViewEx, AMillionRowsAreNeverMaterialised) {
    std::vector<qint64> sizes(1'000'000);
    for (int i = 0; i < static_cast<int>(sizes.size()); ++i) sizes[i] = (i * 7919LL) % 1'000'003;
    std::set<int> drawnRows;
    lv.OnDrawCell = [&](QPainter& painter, const QRect& cell, int row, int column, bool selected, bool focused) {
        drawnRows.insert(row);
        TListViewEx::FillCellBackground(painter, cell, selected, focused);
        // Draw calls are recorded per row, so the test can count the rows painted.
        TListViewEx::_DrawTextW_Right(painter, cell, QString::number(sizes[lv.RowRecords()[row]]));
    };
    lv.OnSort = [&] {
        lv.SortByClickedColumn([&](int column, bool inverse, int a, int b) {
            // Ties fall back to the index difference, so the order is total. Larger sizes come
            // first.
            const int result = sizes[a] == sizes[b] ? a - b : (sizes[b] < sizes[a] ? -1 : 1);
            return inverse ? -result : result;
        });
    };
    lv.RowRecords().Reserve(1'000'000);
    for (int i = 0; i < 1'000'000; ++i) lv.RowRecords().Add(i);
    lv.SetItemsCount(1'000'000);
    ColumnClick(lv, 1);
    lv.SelectItemIdxCentered(123456);
    // Grabbing the viewport forces a paint of the current page only.
    lv.viewport()->grab();

    const int row = lv.FocusedRow();
    EXPECT_EQ(123456, lv.RowRecords()[row]);
    EXPECT_GE(sizes[lv.RowRecords()[0]], sizes[lv.RowRecords()[999'999]]);
    EXPECT_FALSE(drawnRows.empty());
    // Only the visible page, plus at most two partly shown rows, is drawn, and the painted range
    // includes the focused row.
    EXPECT_LE(static_cast<int>(drawnRows.size()), lv.ItemsPerPage() + 2);
    EXPECT_LE(*drawnRows.begin(), row);
    EXPECT_GE(*drawnRows.rbegin(), row);
}

TEST_F(ListViewEx, RowsOfTextInTheNonVirtualMode) {
    // Turns off the virtual mode: the list now stores its own rows of text.
    lv.SetOwnerData(false);
    lv.AddRange({"two", "2"});
    lv.AddRangeTop({"one", "1"});
    lv.SetAddToTop(true);
    // With add-to-top on, AddRange inserts at the top, giving the order zero, one, two, odd.
    lv.AddRange({"zero", "0"});
    lv.SetAddToTop(false);
    lv.AddRange({"odd"});
    ASSERT_EQ(4, lv.ItemsCount());
    EXPECT_EQ("one", lv.GetText_K(1, 0));
    EXPECT_EQ("2", lv.model()->index(2, 1).data().toString());
    // A missing cell reads as empty text.
    EXPECT_EQ("", lv.GetText_K(3, 1));
    // The lookup ignores case and surrounding spaces, so "  TWO " finds row 2.
    EXPECT_EQ(2, lv.IndexOf_CI("  TWO "));
    EXPECT_EQ(-1, lv.IndexOf_CI("three"));
    // The row count cannot be set in this mode, so SetItemsCount throws.
    EXPECT_THROW(lv.SetItemsCount(3), TandrelError);

    lv.SelectItemIdCentered(0);
    lv.MoveSelectedByX(1);  // "zero" moves down, the selection with it
    // Row 0 swaps with row 1, and the selection follows to row 1.
    EXPECT_EQ(QStringList({"zero", "0"}), lv.GetLVLineAr(1));
    EXPECT_EQ(std::vector<int>{1}, lv.SelectedRows());
    lv.MoveSelectedByX(-5);  // out of bounds: nothing
    EXPECT_EQ(QStringList({"one", "1"}), lv.GetLVLineAr(0));
    lv.SelectItemIdCentered(2);
    try {
        lv.MoveSelectedByX(1);  // "two" has two cells, "odd" one
        ADD_FAILURE() << "no error";
    } catch (const TandrelError& error) {
        EXPECT_STREQ("cannot exhcange rows", error.what());
    }
    // The failed swap leaves both rows in place.
    EXPECT_EQ("two", lv.GetText_K(2, 0));

    lv.SelectItemIdxCentered(3);  // without a row index list: the row
    // Without a row index list, the data index is the row itself.
    EXPECT_EQ(std::vector<int>{3}, lv.SelectedRows());
    lv.SelectItemIdCentered(2);

    lv.MoveFocusByX(10);
    // Focus moves clamp to rows 0 through 3.
    EXPECT_EQ(3, lv.FocusedRow());
    lv.MoveFocusByX(-10);
    EXPECT_EQ(0, lv.FocusedRow());

    lv.SaveSelectionExXX();
    lv.SetFromSL({"a", "b", "c"});
    lv.RestoreSelectionExXX();
    // Row 2 was saved, and row 2 of the new three-row list is selected again.
    EXPECT_EQ(std::vector<int>{2}, lv.SelectedRows());
    lv.Clear();
    EXPECT_EQ(0, lv.ItemsCount());
    EXPECT_EQ(0, selectEvents);
}

}  // namespace
}  // namespace tandrel
