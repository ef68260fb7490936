/*
 * Implements a list view on a table view whose model stores no data. In virtual mode (OwnerData)
 * the list keeps only a row count and gets every cell text and icon from callbacks. In non-virtual
 * mode it keeps rows of cell strings itself. Columns are described as text lines of caption,
 * width, alignment and tag, and LV_Create_Columns rebuilds them from the current lines, carrying
 * sort arrows, selection, focus and scroll place across. A header click sets or flips the sort
 * state and arrow, then calls OnSort to reorder the data. Selection changes reach OnSelectItem and
 * SelectItem unless selectEventDetached_ is above zero, and the programmatic changes here hold a
 * SelectEventDetached for their duration.
 */
#include "gui/widgets/list_view_ex.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFocusEvent>
#include <QItemSelection>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <string>

#include "common/column_layout.h"
#include "common/date_time.h"
#include "common/types.h"

namespace tandrel {

// Knows only the row count and the columns; cell texts come from the list's
// callback (virtual mode) or its rows (non-virtual mode) when asked, for the
// display role and for assistive technology alike.
class TListViewExModel : public QAbstractTableModel {
public:
    explicit TListViewExModel(TListViewEx& lv) : QAbstractTableModel(&lv), lv_(lv) {}

    // The table is flat: only the invalid root has rows and columns, so no item ever has children.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : lv_.ItemsCount();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : lv_.ColumnCount();
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        switch (role) {
            case Qt::DisplayRole:
            case Qt::AccessibleTextRole:
                // Screen readers get the same text as the display, through GetText_K, in both
                // modes.
                return lv_.GetText_K(index.row(), index.column());
            case Qt::DecorationRole: {
                const QIcon icon = lv_.GetIcon_K(index.row(), index.column());
                // A null icon gives an empty variant, so the cell gets no decoration.
                return icon.isNull() ? QVariant() : QVariant(icon);
            }
            case Qt::TextAlignmentRole:
                return static_cast<int>(Alignment(index.column()));
            case Qt::CheckStateRole:
                // The check state comes from the list's stored row, not from the model.
                if (HasCheckBox(index)) return lv_.IsChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
                return {};
            default:
                return {};
        }
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        // Only a check-box change on a column-0 cell of a non-virtual list is accepted. SetChecked
        // stores the flag in the row and emits dataChanged.
        if (role != Qt::CheckStateRole || !HasCheckBox(index)) return false;
        lv_.SetChecked(index.row(), value.toInt() == Qt::Checked);
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // ItemIsEditable is never set, so cells cannot be edited in place. Cells are checkable
        // only where HasCheckBox holds.
        Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
        if (HasCheckBox(index)) result |= Qt::ItemIsUserCheckable;
        return result;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= lv_.ColumnCount()) return {};
        // The header captions come straight from the columns, which LV_Create_Columns replaces on
        // each rebuild.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return lv_.Column(section).Caption;
        if (role == Qt::TextAlignmentRole) return static_cast<int>(Alignment(section));
        return {};
    }

private:
    friend class TListViewEx;

    Qt::Alignment Alignment(int column) const {
        // A column out of range falls back to left alignment.
        const bool right = column >= 0 && column < lv_.ColumnCount() && lv_.Column(column).AlignRight;
        return (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    }
    bool HasCheckBox(const QModelIndex& index) const {
        // Check boxes exist only in column 0 and only in non-virtual mode, because the checked
        // flags are kept on stored rows.
        return index.isValid() && index.column() == 0 && lv_.Checkboxes() && !lv_.OwnerData();
    }

    TListViewEx& lv_;
};

namespace {

// The header with the sort arrows of the columns: image 0 points up
// (ascending), image 1 down (descending).
class TListViewExHeader : public QHeaderView {
public:
    explicit TListViewExHeader(TListViewEx& lv) : QHeaderView(Qt::Horizontal, &lv), lv_(lv) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        // The save and restore keep the style's painter changes from reaching the arrow drawing.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        const int image = lv_.HeaderImage(logicalIndex);
        // Any other index, such as -1, means the column is not sorted and gets no arrow.
        if (image != 0 && image != 1) return;
        // Opposite the caption, so the arrow does not cover it.
        const int width = 8, height = 4;
        const bool captionRight = lv_.Column(logicalIndex).AlignRight;
        // Example: a left-aligned section from x 100 to 199 gives left = 199 - 4 - 8 = 187, so the
        // arrow spans 187 to 195 at the right edge.
        const int left = captionRight ? rect.left() + 4 : rect.right() - 4 - width;
        const int top = rect.center().y() - height / 2;
        QPolygon arrow;
        // Image 0 has its base at the bottom and its tip at the top, so it points up. Image 1 is
        // the same shape turned over.
        if (image == 0)
            arrow << QPoint(left, top + height) << QPoint(left + width, top + height) << QPoint(left + width / 2, top);
        else
            arrow << QPoint(left, top) << QPoint(left + width, top) << QPoint(left + width / 2, top + height);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::ButtonText));
        painter->drawPolygon(arrow);
        painter->restore();
    }

private:
    TListViewEx& lv_;
};

}  // namespace

// Paints every cell through the list's OnDrawCell, or its text with the
// list's selection colours when no callback is set.
class TListViewExDelegate : public QStyledItemDelegate {
public:
    explicit TListViewExDelegate(TListViewEx& lv) : QStyledItemDelegate(&lv), lv_(lv) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        // The selection colour depends on the focus: navy while the list has focus, grey when it
        // does not (see SelectionBackground).
        const bool listFocused = lv_.hasFocus();
        if (lv_.OnDrawCell) {
            painter->save();
            // The clip keeps the callback's drawing inside its cell.
            painter->setClipRect(option.rect);
            lv_.OnDrawCell(*painter, option.rect, index.row(), index.column(), selected, listFocused);
            // The icon is drawn after the callback, so the callback cannot paint over it. It is
            // 16x16, IconLeft pixels from the cell's left edge and centred vertically.
            const QIcon icon = lv_.GetIcon_K(index.row(), index.column());
            if (!icon.isNull()) {
                const QRect& cell = option.rect;
                icon.paint(painter,
                           QRect(cell.left() + TListViewEx::IconLeft, cell.top() + (cell.height() - 16) / 2, 16, 16));
            }
            painter->restore();
            return;
        }
        QStyleOptionViewItem opt(option);
        // The style option is filled from the model, which gives the text, alignment and check
        // state.
        initStyleOption(&opt, index);
        painter->save();
        TListViewEx::FillCellBackground(*painter, opt.rect, selected, listFocused);
        // The background is ours; the style only adds the check box and text.
        opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        opt.backgroundBrush = Qt::NoBrush;
        // The text colour is set by hand because the selected state was just removed: white on a
        // selected row, black otherwise.
        opt.palette.setColor(QPalette::Text, TListViewEx::CellColors(selected, listFocused).second);
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        painter->restore();
    }

private:
    TListViewEx& lv_;
};

// The model is made in the initialiser because the header, the delegate and the selection
// connection below all need it.
TListViewEx::TListViewEx(QWidget* parent) : QTableView(parent), model_(new TListViewExModel(*this)) {
    auto* header = new TListViewExHeader(*this);
    setHorizontalHeader(header);
    setModel(model_);
    setItemDelegate(new TListViewExDelegate(*this));
    // Whole rows are selected, which is why column 0 can stand for its row in IsRowSelected.
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    // With ScrollPerItem the vertical scroll bar's value is a row index, which TopItem and
    // SetTopItem depend on.
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
    QPalette colours = palette();
    // A fixed white background with black text, matching the colours that CellColors uses for
    // unselected cells.
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    setPalette(colours);

    verticalHeader()->hide();
    // Every row has the same fixed height, which keeps the row arithmetic in ItemsPerPage and
    // SetSelectedRows exact.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    // The row height is the font's line height plus 4 pixels.
    SetRowHeight(fontMetrics().height() + 4);

    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The filter on the header viewport tracks mouse press and release, which tells the user's
    // column resizes apart from those made by code.
    header->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) { ColumnClick(*this, column); });
    connect(header, &QHeaderView::sectionMoved, this, [this] { HeaderSectionMoved(); });
    connect(header, &QHeaderView::sectionResized, this, [this] { HeaderSectionResized(); });

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                // Programmatic selection changes report nothing, so handlers run only on the
                // user's changes.
                if (selectEventDetached_ > 0) return;
                // The current index may not have moved yet when the selection
                // changes, so the row comes from the change itself.
                int row = FocusedRow();
                bool isSelected = row >= 0 && IsRowSelected(row);
                // Example: current row 2 is not selected and the user selects row 5. The change
                // holds row 5, so row 5 is reported as selected.
                if (!selected.isEmpty() && !isSelected) {
                    row = selected.first().top();
                    isSelected = true;
                } else if (selected.isEmpty() && !deselected.isEmpty() && row < 0) {
                    row = deselected.first().top();
                }
                // A row past the end, as after rows were removed, is reported as -1.
                if (row >= ItemsCount()) row = -1;
                if (OnSelectItem) OnSelectItem(row, isSelected);
                emit SelectItem(row, isSelected);
                // previousItemIndex keeps the row that was last reported, -1 included.
                previousItemIndex = row;
            });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) emit DblClick(index.row());
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { emit RowContextMenu(viewport()->mapToGlobal(pos), rowAt(pos.y())); });
}

TListViewEx::~TListViewEx() = default;

// --- columns -----------------------------------------------------------------

TListViewExColumn TListViewEx::ParseColumnLine(const QString& line) {
    const ColumnLayoutLine parsed = ParseColumnLayoutLine(line.toStdString(), DefaultColumnWidth);
    TListViewExColumn column;
    // The parsed caption also serves as the column's key: arrows, samples and sort columns are
    // matched by caption.
    column.Caption = QString::fromStdString(parsed.caption);
    column.Width = parsed.width;
    column.AlignRight = parsed.alignRight;
    column.Tag = parsed.tag;
    return column;
}

QString TListViewEx::ColumnLine(const TListViewExColumn& column) {
    return ColumnLine(column.Caption, column.Width, column.AlignRight, column.Tag);
}

QString TListViewEx::ColumnLine(const QString& caption, int width, bool alignRight, int tag) {
    // Example: caption Name, width 120, right-aligned, tag 3 gives "Name:120:R:3".
    // TakeOverMovedColumns stores lines in this form for LV_Create_Columns to parse.
    return QStringLiteral("%1:%2:%3:%4").arg(caption).arg(width).arg(alignRight ? "R" : "L").arg(tag);
}

void TListViewEx::SetDesignedColumns(const QStringList& lines) {
    // The original lines are kept for ResetColumns_LVEX. The current lines, which can hold the
    // user's moved and resized columns, are set only when empty, so a second call keeps the user's
    // layout.
    columsOriginalSl = lines;
    if (columsCurrentSl.isEmpty()) columsCurrentSl = lines;
    LV_Create_Columns();
}

void TListViewEx::ReplaceDesignedColumns(const QStringList& lines) {
    // Clearing the current lines first makes the new lines the current layout as well.
    columsCurrentSl.clear();
    SetDesignedColumns(lines);
}

void TListViewEx::LV_Create_Columns() {
    // The sort columns are remembered by caption, because indices change when lines are reordered.
    // After the rebuild they are looked up again and become -1 if their caption is gone.
    const QString clicked = ClickedCaption();
    const QString clickedPrev = ColumnCaption(sort_.previousColumn);
    const std::vector<TListViewExColumn> old = columns_;
    std::vector<TListViewExColumn> built;
    for (const QString& line : columsCurrentSl) {
        TListViewExColumn column = ParseColumnLine(line);
        // A column keeps its sort arrow when a column of the same caption existed before. A new
        // column has the arrow index that parsing gives it.
        for (const TListViewExColumn& before : old)
            if (before.Caption == column.Caption) {
                column.ImageIndex = before.ImageIndex;
                break;
            }
        built.push_back(column);
    }
    // Selection, focus and top row are read before the model reset, which clears them.
    const std::vector<int> selected = SelectedRows();
    const int focused = FocusedRow();
    const int top = TopItem();

    // While rebuildingColumns_ is set, the header's move and resize signals are ignored, so the
    // rebuild is not taken as a user action.
    rebuildingColumns_ = true;
    model_->beginResetModel();
    columns_ = std::move(built);
    model_->endResetModel();
    QHeaderView* header = horizontalHeader();
    // Logical order becomes the shown order again.
    for (int i = 0; i < ColumnCount(); ++i)
        if (header->visualIndex(i) != i) header->moveSection(header->visualIndex(i), i);
    for (int i = 0; i < ColumnCount(); ++i) {
        // A sample can only widen a column, to the sample's width plus 16 pixels. Example: a
        // 60-pixel column with a 90-pixel sample becomes 106.
        for (const auto& [caption, sample] : columnSamples_)
            if (caption == columns_[i].Caption)
                columns_[i].Width = std::max(columns_[i].Width, fontMetrics().horizontalAdvance(sample) + 16);
        header->resizeSection(i, columns_[i].Width);
    }
    rebuildingColumns_ = false;

    sort_.column = clicked.isEmpty() ? -1 : ColumnIndexOfCaption(clicked);
    sort_.previousColumn = clickedPrev.isEmpty() ? -1 : ColumnIndexOfCaption(clickedPrev);
    // The rows are restored without scrolling, and the saved top row then puts the view back where
    // it was.
    SetSelectedRows(selected, focused, false);
    if (top >= 0) SetTopItem(top);
    Invalidate();
}

void TListViewEx::SetColumnSample(const QString& caption, const QString& sample) {
    // Samples accumulate: each call adds one and rebuilds the columns.
    columnSamples_.emplace_back(caption, sample);
    LV_Create_Columns();
}

void TListViewEx::FitSizeAndDateColumns() {
    // The widest digit times twelve, with separators, and the latest date
    // of two-digit fields; digits are of one width in most fonts.
    const QString size = QStringLiteral("888,888,888,888");
    const QString date = QString::fromStdString(FormatDateTimeSec(EncodeDateTime(2088, 12, 28, 20, 58, 58, 0)));
    for (const TListViewExColumn& column : columns_) {
        // Matching is case-insensitive. A caption containing "size" gets the size sample. A
        // caption containing "date", or exactly "modified" or "created", gets the date sample.
        const QString caption = column.Caption.toLower();
        if (caption.contains("size"))
            columnSamples_.emplace_back(column.Caption, size);
        else if (caption.contains("date") || caption == "modified" || caption == "created")
            columnSamples_.emplace_back(column.Caption, date);
    }
    LV_Create_Columns();
}

void TListViewEx::ResetColumns_LVEX() {
    columsCurrentSl = columsOriginalSl;
    LV_Create_Columns();
}

QString TListViewEx::ColumnCaption(int column) const {
    return column >= 0 && column < ColumnCount() ? columns_[column].Caption : QString();
}

int TListViewEx::ColumnIndexOfCaption(const QString& caption) const {
    for (int i = 0; i < ColumnCount(); ++i)
        if (columns_[i].Caption == caption) return i;
    return -1;
}

int TListViewEx::ColumnTag(int column) const {
    return column >= 0 && column < ColumnCount() ? columns_[column].Tag : 0;
}

int TListViewEx::HeaderImage(int column) const {
    return column >= 0 && column < ColumnCount() ? columns_[column].ImageIndex : -1;
}

void TListViewEx::SetHeaderImage(int column, int image) {
    if (column < 0 || column >= ColumnCount()) return;
    // Only 0 and 1 are kept as arrow indices. Any other value removes the arrow.
    columns_[column].ImageIndex = image == 0 || image == 1 ? image : -1;
    horizontalHeader()->viewport()->update();
}

void TListViewEx::ClearSortColumn() {
    // Only the current sort column's arrow is cleared, and the direction goes back to ascending.
    SetHeaderImage(sort_.column, -1);
    sort_.column = -1;
    sort_.previousColumn = -1;
    sort_.inverse = false;
}

int TListViewEx::ColumnWidth(int column) const {
    // The width is read from the header, so a user's drag counts at once, before columns_ is
    // updated.
    return column >= 0 && column < ColumnCount() ? horizontalHeader()->sectionSize(column) : 0;
}

void TListViewEx::HeaderSectionMoved() {
    // Section moves made by LV_Create_Columns itself are not column drags.
    if (rebuildingColumns_) return;
    LvDraggingColumn = true;
    // A drag can move several sections, but only one take-over is scheduled.
    if (dragTakeOverPending_) return;
    dragTakeOverPending_ = true;
    // Not inside the header's own move handling: it still uses the sections.
    QTimer::singleShot(10, this, [this] { TakeOverMovedColumns(); });
}

void TListViewEx::TakeOverMovedColumns() {
    dragTakeOverPending_ = false;
    LvDraggingColumn = false;
    const QHeaderView* header = horizontalHeader();
    QStringList lines;
    // The columns are stored in shown order with their current widths, so the shown order becomes
    // the logical order. LV_Create_Columns then finds every section already in place.
    for (int visual = 0; visual < ColumnCount(); ++visual) {
        const int logical = header->logicalIndex(visual);
        TListViewExColumn column = columns_[logical];
        column.Width = header->sectionSize(logical);
        lines << ColumnLine(column);
    }
    columsCurrentSl = lines;
    LV_Create_Columns();
    // OnDraggingFinished runs after the columns have been rebuilt in their new order.
    if (OnDraggingFinished) OnDraggingFinished();
}

void TListViewEx::HeaderSectionResized() {
    if (rebuildingColumns_) return;
    // Only a resize made while a mouse button is down on the header counts as the user's. Resizes
    // made by code do not set LvResizingColumn.
    if (headerPressed_) LvResizingColumn = true;
}

bool TListViewEx::eventFilter(QObject* watched, QEvent* event) {
    if (watched == horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            headerPressed_ = true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            headerPressed_ = false;
            if (LvResizingColumn) {
                LvResizingColumn = false;
                // Let the header finish the resize before the view looks at it.
                QTimer::singleShot(0, this, [this] {
                    if (OnResizingFinished) OnResizingFinished();
                });
            }
        }
    }
    return QTableView::eventFilter(watched, event);
}

// --- rows --------------------------------------------------------------------

void TListViewEx::SetOwnerData(bool virtualMode) {
    // Switching mode drops every stored row, the virtual count and the row-record list. Setting
    // the current mode again changes nothing.
    if (virtualMode == ownerData_) return;
    model_->beginResetModel();
    ownerData_ = virtualMode;
    rows_.clear();
    virtualCount_ = 0;
    model_->endResetModel();
    rowRecords_.Clear();
}

int TListViewEx::ItemsCount() const { return ownerData_ ? virtualCount_ : static_cast<int>(rows_.size()); }

void TListViewEx::SetItemsCount(int count) {
    // Only a virtual list has a count that can be set. A plain list counts its stored rows.
    if (!ownerData_) throw TandrelError("SetItemsCount needs a virtual list");
    // A negative count is taken as zero.
    count = std::max(0, count);
    const int top = TopItem();
    // Rows that go take their selection with them; that is no user's choice,
    // and a handler must not look up rows that no longer exist.
    const SelectEventDetached detached(*this);
    if (count > virtualCount_) {
        // Rows are added or removed only at the end, so the rows that stay keep their selection.
        // Example: going from 10 rows to 4 removes rows 4 to 9.
        model_->beginInsertRows(QModelIndex(), virtualCount_, count - 1);
        virtualCount_ = count;
        model_->endInsertRows();
    } else if (count < virtualCount_) {
        model_->beginRemoveRows(QModelIndex(), count, virtualCount_ - 1);
        virtualCount_ = count;
        model_->endRemoveRows();
    }
    // The old top row is put back only when it still exists.
    if (top >= 0 && top < count && TopItem() != top) SetTopItem(top);
    Invalidate();
}

void TListViewEx::SetRowHeight(int height) {
    // The height is at least 1, so the divisions by rowHeight_ never divide by zero.
    rowHeight_ = std::max(1, height);
    verticalHeader()->setDefaultSectionSize(rowHeight_);
}

bool TListViewEx::SortAgain() {
    // Nothing is sorted without a valid sort column and an OnSort handler. The result tells the
    // caller whether sorting ran.
    if (sort_.column < 0 || sort_.column >= ColumnCount() || !OnSort) return false;
    OnSort();
    Invalidate();
    return true;
}

void TListViewEx::Invalidate() {
    viewport()->update();
    horizontalHeader()->viewport()->update();
}

// --- selection -----------------------------------------------------------------

std::vector<int> TListViewEx::SelectedRows() const {
    std::vector<int> rows;
    // A row can appear in several ranges, so the rows are sorted and repeats are removed.
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int TListViewEx::SelectedCount() const { return static_cast<int>(SelectedRows().size()); }

bool TListViewEx::IsRowSelected(int row) const {
    // Column 0 stands for the whole row, because whole rows are selected. A list without columns
    // has no cells, so nothing in it is selected.
    if (row < 0 || row >= ItemsCount() || ColumnCount() == 0) return false;
    return selectionModel()->isSelected(model_->index(row, 0));
}

int TListViewEx::SelectedRow() const {
    int first = -1;
    // The smallest top of all ranges is the first selected row. The result is -1 when nothing is
    // selected.
    for (const QItemSelectionRange& range : selectionModel()->selection())
        if (first < 0 || range.top() < first) first = range.top();
    return first;
}

int TListViewEx::FocusedRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TListViewEx::SetSelectedRows(const std::vector<int>& rows, int focusRow, bool scrollIntoView) {
    const SelectEventDetached detached(*this);
    const int count = ItemsCount();
    // Without columns no index is valid, so nothing can be selected or focused.
    if (ColumnCount() == 0) return;
    const int lastColumn = ColumnCount() - 1;
    QItemSelection selection;
    // Runs of consecutive rows become one range each. Example: rows {2,3,4,7} become 2..4 and
    // 7..7. Each range is clipped to 0..count-1 and skipped if nothing is left.
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i + 1;
        while (j < rows.size() && rows[j] == rows[j - 1] + 1) ++j;
        const int first = std::max(0, rows[i]);
        const int last = std::min(count - 1, rows[j - 1]);
        i = j;
        if (first > last) continue;
        selection.select(model_->index(first, 0), model_->index(last, lastColumn));
    }
    // ClearAndSelect replaces the whole old selection, so passing no rows deselects everything.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    int focus = focusRow;
    // A focus row outside the list falls back to the top of the first selected range, or to no
    // focus when nothing was selected.
    if (focus < 0 || focus >= count) focus = selection.isEmpty() ? -1 : selection.first().top();
    if (focus < 0) return;
    // Keep the horizontal scroll: focus a column that is already in view.
    const int column = std::max(0, columnAt(0));
    // NoUpdate moves only the current index and leaves the selection just made as it is.
    selectionModel()->setCurrentIndex(model_->index(focus, column), QItemSelectionModel::NoUpdate);
    if (!scrollIntoView) return;
    // Any pending layout is done first, so the viewport height and scroll range are current.
    executeDelayedItemsLayout();
    const int top = TopItem();
    // Example: 10 full rows and top row 20. Focus 35 gives top 26, with row 35 at the bottom.
    // Focus 15 gives top 15.
    const int fullRows = std::max(1, viewport()->height() / rowHeight_);
    if (focus < top)
        SetTopItem(focus);
    else if (focus >= top + fullRows)
        SetTopItem(std::max(0, focus - fullRows + 1));
}

void TListViewEx::SaveSelectionExXX() {
    // A virtual list saves the record ids of its selected rows through rowRecords_, so the
    // selection can follow records whose rows have moved. A plain list saves the first selected
    // row and the top row as indices.
    if (ownerData_) {
        selectedRecordId.clear();
        for (int row : SelectedRows())
            if (row < rowRecords_.Count()) selectedRecordId.push_back(rowRecords_[row]);
    } else {
        selectedRecordIdx = SelectedRow();
        topRecordIdx = TopItem();
    }
}

void TListViewEx::RestoreSelectionExXX() {
    if (!ownerData_) {
        std::vector<int> rows;
        // A saved index that is no longer in range restores as no selection.
        if (selectedRecordIdx >= 0 && selectedRecordIdx < ItemsCount()) rows.push_back(selectedRecordIdx);
        SetSelectedRows(rows, -1, false);
        if (topRecordIdx >= 0 && topRecordIdx < ItemsCount()) SetTopItem(topRecordIdx);
        return;
    }
    std::vector<int> wanted = selectedRecordId;
    // The ids are sorted for binary_search. Every row whose record is wanted is selected, and the
    // first of these is scrolled into view.
    std::sort(wanted.begin(), wanted.end());
    std::vector<int> rows;
    const int shown = std::min(ItemsCount(), rowRecords_.Count());
    if (!wanted.empty())
        for (int row = 0; row < shown; ++row)
            if (std::binary_search(wanted.begin(), wanted.end(), rowRecords_[row])) rows.push_back(row);
    SetSelectedRows(rows, -1, true);
}

void TListViewEx::SelectItemIdxCentered(int dataIndex) {
    if (!ownerData_) {
        // Without a row index list the data index is the row.
        selectedRecordIdx = dataIndex;
        topRecordIdx = -1;
        RestoreSelectionExXX();
        if (IsRowSelected(dataIndex)) EnsureVisibleCentered(dataIndex);
        return;
    }
    // The data index is taken as a record id and looked up through rowRecords_. The focus then
    // falls on the first row that holds it.
    selectedRecordId = {dataIndex};
    RestoreSelectionExXX();
    const int row = FocusedRow();
    if (row >= 0 && IsRowSelected(row)) EnsureVisibleCentered(row);
}

void TListViewEx::SelectItemIdCentered(int row) {
    if (row < 0 || row >= ItemsCount()) return;
    // The row gets both the selection and the focus and is scrolled into view, but not centred.
    SetSelectedRows({row}, row, true);
}

void TListViewEx::SelectItemIdCentered_OrNearer(int row) {
    const int count = ItemsCount();
    if (count == 0) return;
    // Example: with 10 rows, row 14 selects row 9 and row -3 selects row 0.
    SelectItemIdCentered(std::clamp(row, 0, count - 1));
}

// --- scrolling --------------------------------------------------------------------

void TListViewEx::EnsureVisibleCentered(int row) {
    // A row outside the list throws TandrelError instead of being ignored.
    if (row < 0 || row >= ItemsCount()) throw TandrelError("SPropertyOutOfRange");
    // Example: 20 rows per page and row 50 give top row 40, which puts row 50 in the middle.
    SetTopItem(std::max(0, row - ItemsPerPage() / 2));
}

int TListViewEx::ItemsPerPage() const {
    // Rounding counts a partly visible last row when at least half of it shows. The result is
    // never below 1.
    return std::max(1, qRound(static_cast<double>(viewport()->height()) / rowHeight_));
}

int TListViewEx::TopItem() const {
    const int count = ItemsCount();
    if (count == 0) return -1;
    // Scrolling by whole rows: the scroll position is the top row.
    return std::clamp(verticalScrollBar()->value(), 0, count - 1);
}

void TListViewEx::SetTopItem(int row) {
    // A row outside the list is ignored.
    if (row < 0 || row >= ItemsCount()) return;
    executeDelayedItemsLayout();
    // With per-item scrolling the scroll value is the top row.
    verticalScrollBar()->setValue(row);
}

bool TListViewEx::IsTopItemChanged() {
    // Each call compares the top row with the one from the previous call and stores the new one,
    // so a change is reported once.
    const int top = TopItem();
    const bool changed = top != lastTopItemIndex;
    lastTopItemIndex = top;
    return changed;
}

QRect TListViewEx::GetAbsColumnRect(int column) const {
    if (column < 0 || column >= ColumnCount()) return {};
    const QHeaderView* header = horizontalHeader();
    // The rectangle is in viewport coordinates: its x follows the horizontal scroll and its height
    // is the viewport's.
    return QRect(header->sectionViewportPosition(column), 0, header->sectionSize(column), viewport()->height());
}

QRect TListViewEx::GetAbsColumnRectT2(int column) const {
    QRect rect = GetAbsColumnRect(column);
    // The top moves down 2 pixels. The empty rectangle of an invalid column stays as it is.
    if (rect.isValid()) rect.setTop(rect.top() + 2);
    return rect;
}

// --- drawing helpers ------------------------------------------------------------

QColor TListViewEx::SelectionBackground(bool listFocused) {
    return listFocused ? QColor(0x00, 0x00, 0x80) : QColor(0xAA, 0xAA, 0xAA);
}

std::pair<QColor, QColor> TListViewEx::CellColors(bool selected, bool listFocused) {
    // The pair is the background colour, then the text colour.
    if (selected) return {SelectionBackground(listFocused), QColor(Qt::white)};
    return {QColor(Qt::white), QColor(Qt::black)};
}

void TListViewEx::FillCellBackground(QPainter& painter, const QRect& cell, bool selected, bool listFocused) {
    const auto [background, text] = CellColors(selected, listFocused);
    painter.fillRect(cell, background);
    painter.setPen(text);
}

namespace {

void DrawCellText(QPainter& painter, const QRect& cell, const QString& text, int leftMargin, int rightMargin,
                  Qt::Alignment alignment) {
    const QRect area = cell.adjusted(leftMargin, 0, -rightMargin, 0);
    // Nothing is drawn when the margins leave no width.
    if (area.width() <= 0 || text.isEmpty()) return;
    QString line = text;
    // Line breaks become spaces so the text stays on one line. Text that is too long ends in an
    // ellipsis.
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QString shown = painter.fontMetrics().elidedText(line, Qt::ElideRight, area.width());
    painter.drawText(area, alignment | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace

void TListViewEx::_DrawTextW_Left(QPainter& painter, const QRect& cell, const QString& text, int leftMargin,
                                  int rightMargin) {
    DrawCellText(painter, cell, text, leftMargin, rightMargin, Qt::AlignLeft);
}

void TListViewEx::_DrawTextW_Right(QPainter& painter, const QRect& cell, const QString& text, int leftMargin,
                                   int rightMargin) {
    DrawCellText(painter, cell, text, leftMargin, rightMargin, Qt::AlignRight);
}

// --- non-virtual mode -------------------------------------------------------------

void TListViewEx::CheckRow(int row) const {
    // Row access throws in virtual mode and for an index out of range.
    if (ownerData_) throw TandrelError("a virtual list holds no rows of its own");
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        throw TandrelError("List index out of bounds (" + std::to_string(row) + ")");
}

void TListViewEx::SetCheckboxes(bool on) {
    if (on == checkboxes_) return;
    checkboxes_ = on;
    // Only column 0 holds a check box, so only its cells are repainted.
    if (ItemsCount() > 0) emit model_->dataChanged(model_->index(0, 0), model_->index(ItemsCount() - 1, 0));
}

bool TListViewEx::IsChecked(int row) const {
    return !ownerData_ && row >= 0 && row < static_cast<int>(rows_.size()) && rows_[row].checked;
}

void TListViewEx::SetChecked(int row, bool checked) {
    CheckRow(row);
    // An unchanged flag emits no signal.
    if (rows_[row].checked == checked) return;
    rows_[row].checked = checked;
    const QModelIndex cell = model_->index(row, 0);
    emit model_->dataChanged(cell, cell, {Qt::CheckStateRole});
}

int TListViewEx::InsertRow(int row, const QStringList& cells) {
    if (ownerData_) throw TandrelError("a virtual list holds no rows of its own");
    model_->beginInsertRows(QModelIndex(), row, row);
    // A new row starts unchecked, and the rows at and after row move down one.
    rows_.insert(row, Row{cells, false});
    model_->endInsertRows();
    return row;
}

int TListViewEx::AddRange(const QStringList& cells) {
    // With AddToTop set, AddRange inserts at the top instead of appending.
    return InsertRow(AddToTop ? 0 : static_cast<int>(rows_.size()), cells);
}

int TListViewEx::AddRangeTop(const QStringList& cells) { return InsertRow(0, cells); }

void TListViewEx::SetFromSL(const QStringList& lines) {
    if (ownerData_) throw TandrelError("a virtual list holds no rows of its own");
    model_->beginResetModel();
    rows_.clear();
    // Each line becomes a one-cell row, which is shown in column 0.
    for (const QString& line : lines) rows_.append(Row{QStringList{line}, false});
    model_->endResetModel();
}

QStringList TListViewEx::GetLVLineAr(int row) const {
    CheckRow(row);
    return rows_[row].cells;
}

void TListViewEx::SetLVLineAr(int row, const QStringList& cells) {
    CheckRow(row);
    rows_[row].cells = cells;
    if (ColumnCount() > 0) emit model_->dataChanged(model_->index(row, 0), model_->index(row, ColumnCount() - 1));
}

QString TListViewEx::GetText_K(int row, int column) const {
    if (row < 0 || row >= ItemsCount() || column < 0) return {};
    if (ownerData_) return OnGetText ? OnGetText(row, column) : QString();
    // value() gives empty text for a column the row has no cell for.
    return rows_[row].cells.value(column);
}

QIcon TListViewEx::GetIcon_K(int row, int column) const {
    // Icons exist only in virtual mode, through OnGetIcon.
    if (!ownerData_ || !OnGetIcon || row < 0 || row >= ItemsCount() || column < 0) return {};
    return OnGetIcon(row, column);
}

int TListViewEx::IndexOf_CI(const QString& caption) const {
    if (ownerData_) return -1;
    // First-column texts are trimmed and compared without case, and the first match wins. A
    // virtual list always gives -1.
    const QString wanted = caption.trimmed();
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row)
        if (rows_[row].cells.value(0).trimmed().compare(wanted, Qt::CaseInsensitive) == 0) return row;
    return -1;
}

void TListViewEx::ExchangeItems(int row1, int row2) {
    CheckRow(row1);
    CheckRow(row2);
    if (row1 == row2) return;
    // Only the two rows' cells are swapped, and only those two rows are repainted.
    rows_.swapItemsAt(row1, row2);
    if (ColumnCount() == 0) return;
    for (int row : {row1, row2}) emit model_->dataChanged(model_->index(row, 0), model_->index(row, ColumnCount() - 1));
}

void TListViewEx::ClearItems() {
    if (ownerData_) {
        // A virtual list is cleared by setting its count to 0, which removes the rows without
        // selection events.
        SetItemsCount(0);
        return;
    }
    model_->beginResetModel();
    rows_.clear();
    model_->endResetModel();
}

void TListViewEx::Clear() {
    ClearItems();
    rowRecords_.Clear();
    // The guard keeps clearing the selection from calling the selection handlers.
    const SelectEventDetached detached(*this);
    selectionModel()->clear();
}

void TListViewEx::MoveSelectedByX(int offset) {
    if (ownerData_) throw TandrelError("a virtual list holds no rows of its own");
    int row = FocusedRow();
    // The row to move is the focused row if it is selected, otherwise the first selected row.
    if (row < 0 || !IsRowSelected(row)) row = SelectedRow();
    const int target = row + offset;
    // Example: row 3 with offset -1 swaps rows 3 and 2, then selects and focuses row 2. A move
    // past either end does nothing.
    if (row < 0 || offset == 0 || target < 0 || target >= ItemsCount()) return;
    if (rows_[row].cells.size() != rows_[target].cells.size()) throw TandrelError("cannot exhcange rows");
    ExchangeItems(row, target);
    SetSelectedRows({target}, target, true);
}

void TListViewEx::MoveFocusByX(int offset) {
    const int count = ItemsCount();
    if (count == 0 || ColumnCount() == 0) return;
    // Without a focused row the move starts from row 0.
    const int row = std::max(0, FocusedRow());
    const int target = std::clamp(row + offset, 0, count - 1);
    const int column = std::max(0, columnAt(0));
    // Only the current index moves. The selection stays as it is.
    selectionModel()->setCurrentIndex(model_->index(target, column), QItemSelectionModel::NoUpdate);
}

void TListViewEx::keyboardSearch(const QString& search) {
    // Type-to-find searches only stored rows. In a virtual list typed keys search nothing.
    if (!ownerData_) QTableView::keyboardSearch(search);
}

// --- focus --------------------------------------------------------------------------

void TListViewEx::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    viewport()->update();  // the selection colour follows the focus
}

void TListViewEx::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

// --- the column-click protocol -----------------------------------------------------

void ColumnClick(TListViewEx& lv, int column) {
    // Clicks on columns out of range are ignored.
    if (column < 0 || column >= lv.ColumnCount()) return;
    lv.sort_.previousColumn = lv.sort_.column;
    lv.sort_.column = column;
    TListViewExColumn& clicked = lv.columns_[column];
    // A second click on the sort column flips the direction and the arrow. Example: an up arrow
    // (0) becomes a down arrow (1).
    if (column == lv.sort_.previousColumn) {
        lv.sort_.inverse = !lv.sort_.inverse;
        clicked.ImageIndex = clicked.ImageIndex == 1 ? 0 : 1;
    } else {
        lv.sort_.inverse = false;
        // A new sort column starts with inverse false and an up arrow, or a down arrow when its
        // tag is DescendingTag. The previous sort column loses its arrow.
        clicked.ImageIndex = clicked.Tag == TListViewEx::DescendingTag ? 1 : 0;
        if (lv.sort_.previousColumn >= 0 && lv.sort_.previousColumn < lv.ColumnCount())
            lv.columns_[lv.sort_.previousColumn].ImageIndex = -1;
    }
    // OnSort is expected to read sort_ and reorder the data, and the repaint then shows the new
    // order.
    if (lv.OnSort) lv.OnSort();
    lv.Invalidate();
}

}  // namespace tandrel
