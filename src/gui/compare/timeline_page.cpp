/*
 * Shows how one folder's size changed across the snapshots kept in a snapshots folder. Run checks
 * the typed path and the snapshots folder, then hands a TThreadFolderHistory job to the runner;
 * End takes the job's history, fills the chart and the points list, and preselects a pair of
 * points. Clicks on chart points or list rows go through SelectPoint, which builds that pair, and
 * ShowGrowth ranks the subfolders between the pair's two snapshots. A double-click emits
 * CompareRequested with both snapshot files, and both lists read their cells on demand from
 * history_ and growth_ by column caption.
 */
#include "gui/compare/timeline_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/date_time.h"
#include "common/format_numbers.h"
#include "common/message_routines.h"
#include "common/paths.h"
#include "gui/shell/view_host.h"
#include "gui/widgets/accessible_names.h"
#include "gui/widgets/list_view_ex.h"
#include "gui/widgets/timeline_chart.h"
#include "platform/file_system.h"
#include "scan/scan_model.h"

namespace tandrel {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Formats a byte difference with its sign, for the Change and Growth columns.
QString Signed(std::int64_t bytes) { return Q(FormatSignedBytes(bytes)); }

// The subfolders a range can list; the chart's range is for looking, not
// for a report of every folder.
constexpr std::size_t kGrowthRows = 100;

}  // namespace

TFormTimeline::TFormTimeline(TViewHost& host, QWidget* page)
    : QObject(host.HostWindow()), host_(host), runner_(host, TJobSlot::Tools) {
    setObjectName("FormTimeline");
    BuildWidgets(page);
}

// Stops any running history job first, because its done callback captures this page.
TFormTimeline::~TFormTimeline() { runner_.Stop(); }

void TFormTimeline::BuildWidgets(QWidget* page) {
    auto* fields = new QHBoxLayout;
    edTimelineFolder = new QLineEdit(page);
    NameControl(edTimelineFolder, "edTimelineFolder", "Folder:");
    edTimelineSnapshots = new QLineEdit(page);
    NameControl(edTimelineSnapshots, "edTimelineSnapshots", "Snapshots in:");
    bTimelineShow = new QPushButton("Show", page);
    NameControl(bTimelineShow, "bTimelineShow", "Show");
    fields->addWidget(new QLabel("Folder:", page));
    fields->addWidget(edTimelineFolder, 2);
    fields->addWidget(new QLabel("Snapshots in:", page));
    fields->addWidget(edTimelineSnapshots, 1);
    fields->addWidget(bTimelineShow);

    chartTimeline = new TTimelineChart(page);
    chartTimeline->setObjectName("chartTimeline");
    lvTimelinePoints = new TListViewEx(page);
    NameControl(lvTimelinePoints, "lvTimelinePoints", "Snapshots");
    // PointCellText finds cells by caption, not by position, so a caption renamed here must be
    // renamed there too.
    lvTimelinePoints->SetDesignedColumns(
        {"Date:150:L:0", "Size:110:R:0", "Files:90:R:0", "Folders:90:R:0", "Change:110:R:0", "Snapshot:300:L:0"});
    lvTimelinePoints->FitSizeAndDateColumns();
    // The list is virtual: it holds only a row count, and each cell's text is asked for when
    // drawn.
    lvTimelinePoints->OnGetText = [this](int row, int column) { return PointCellText(row, column); };
    labelTimelineRange = new QLabel(page);
    NameControl(labelTimelineRange, "labelTimelineRange", "Range");
    lvTimelineGrowth = new TListViewEx(page);
    NameControl(lvTimelineGrowth, "lvTimelineGrowth", "Subfolders by growth");
    lvTimelineGrowth->SetDesignedColumns({"Folder:420:L:0", "Before:110:R:0", "After:110:R:0", "Growth:110:R:0"});
    lvTimelineGrowth->OnGetText = [this](int row, int column) { return GrowthCellText(row, column); };

    auto* lists = new QHBoxLayout;
    lists->addWidget(lvTimelinePoints, 1);
    auto* growth = new QVBoxLayout;
    growth->addWidget(labelTimelineRange);
    growth->addWidget(lvTimelineGrowth, 1);
    lists->addLayout(growth, 1);

    // Reuses the page's vertical layout if it already has one, so the page can carry widgets
    // placed before this call.
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    if (!layout) layout = new QVBoxLayout(page);
    layout->addLayout(fields);
    layout->addWidget(chartTimeline, 1);
    layout->addLayout(lists, 1);

    connect(bTimelineShow, &QPushButton::clicked, this, &TFormTimeline::bShowClick);
    connect(edTimelineFolder, &QLineEdit::returnPressed, this, &TFormTimeline::bShowClick);
    connect(chartTimeline, &TTimelineChart::PointClicked, this, &TFormTimeline::SelectPoint);
    connect(chartTimeline, &TTimelineChart::PointDoubleClicked, this, &TFormTimeline::OpenComparison);
    // A row of the list stands for its point: the keyboard reaches them too.
    lvTimelinePoints->OnSelectItem = [this](int row, bool selected) {
        // Deselection and negative rows are ignored; only a newly selected row feeds the point
        // pair.
        if (selected && row >= 0) SelectPoint(row);
    };
    connect(lvTimelinePoints, &TListViewEx::DblClick, this, [this](int row) { OpenComparison(row); });
}

// The path as given, not read back from the field: a name need not be UTF-8.
void TFormTimeline::ShowFolder(const std::string& folder) {
    edTimelineFolder->setText(Q(folder));
    Run(folder);
}

void TFormTimeline::bShowClick() { Run(edTimelineFolder->text().trimmed().toStdString()); }

void TFormTimeline::Run(const std::string& folder) {
    // Empty: where the window keeps its snapshots (known once the settings are read).
    if (edTimelineSnapshots->text().trimmed().isEmpty()) edTimelineSnapshots->setText(Q(host_.Model().SnapshotsPath));
    const std::string snapshots = edTimelineSnapshots->text().trimmed().toStdString();
    // Only absolute paths are accepted; whether the folder exists is not checked here, only
    // whether the snapshots folder does.
    if (folder.empty() || folder.front() != '/') {
        ShowInfo("Type the full path of a folder, starting with \"/\"");
        emit Finished();
        return;
    }
    if (!platform::DirectoryExists(snapshots)) {
        ShowInfo("Snapshots folder not found: " + snapshots);
        emit Finished();
        return;
    }
    // folder_ is kept for the status text and for CompareRequested, both after the job ends.
    folder_ = FolderWithSlash(folder);
    auto job = std::make_unique<TThreadFolderHistory>(host_.Model(), snapshots, folder_, THistoryRange{});
    // If the runner does not take the job, no done callback will come, so Finished must be emitted
    // here or the caller would wait for it forever.
    if (!runner_.Run(std::move(job), {}, {.done = [this](TThreadFolderHistory& ended) { End(ended); }})) {
        emit Finished();
    }
}

void TFormTimeline::End(TThreadFolderHistory& job) {
    history_ = std::move(job.history);
    // Snapshots the job could not read are reported line by line to the error log instead of
    // stopping the timeline.
    for (const std::string& line : history_.skipped) host_.AddErrorLine("Timeline: skipped " + line);
    std::vector<TChartPoint> points;
    for (const THistoryPoint& point : history_.points)
        points.push_back({point.date, static_cast<double>(point.totals.size), Q(FormatDateTimeSec(point.date)),
                          Q(FormatBytes(point.totals.size))});
    chartTimeline->SetPoints(std::move(points));
    lvTimelinePoints->SetItemsCount(static_cast<int>(history_.points.size()));
    lvTimelinePoints->Invalidate();
    // Preselects the first and last points: with 5 points first_ is 0 and second_ is 4, with 1
    // point second_ is -1, and with none both are -1.
    first_ = history_.points.empty() ? -1 : 0;
    second_ = history_.points.size() < 2 ? -1 : static_cast<int>(history_.points.size()) - 1;
    ShowGrowth();
    host_.SetStatus(nullptr, history_.points.empty() ? "No snapshot holds " + folder_
                                                     : FormatCount(static_cast<double>(history_.points.size())) +
                                                           " snapshots hold " + folder_);
    emit Finished();
}

void TFormTimeline::SelectPoint(int index) {
    if (index < 0 || index >= static_cast<int>(history_.points.size())) return;
    // A click starts a new pair when there is no first point or the pair is already complete;
    // otherwise it completes the pair, unless it is the first point again. Example: pair (0,4),
    // click 2 gives (2,-1), click 2 again changes nothing, then click 1 gives (2,1).
    if (first_ < 0 || second_ >= 0) {
        first_ = index;
        second_ = -1;
    } else if (index != first_) {
        second_ = index;
    }
    ShowGrowth();
}

void TFormTimeline::ShowGrowth() {
    chartTimeline->SetSelection(first_, second_);
    growth_.clear();
    // The growth list is left empty until two points are chosen, and the label says which step is
    // missing.
    if (first_ < 0 || second_ < 0) {
        labelTimelineRange->setText(first_ < 0 ? QString("No snapshot to compare")
                                               : "Click a second point to rank the subfolders from " +
                                                     Q(FormatDateTimeSec(history_.points[first_].date)));
    } else {
        // The lower index is taken as the older point, so the order of the two clicks does not
        // matter.
        const THistoryPoint& older = history_.points[static_cast<std::size_t>(std::min(first_, second_))];
        const THistoryPoint& newer = history_.points[static_cast<std::size_t>(std::max(first_, second_))];
        // Ranking is capped at kGrowthRows subfolders.
        growth_ = GrowthBetween(older, newer, kGrowthRows);
        labelTimelineRange->setText("Subfolders by growth from " + Q(FormatDateTimeSec(older.date)) + " to " +
                                    Q(FormatDateTimeSec(newer.date)) + " (double-click a point to compare)");
    }
    lvTimelineGrowth->SetItemsCount(static_cast<int>(growth_.size()));
    lvTimelineGrowth->Invalidate();
}

void TFormTimeline::OpenComparison(int index) {
    if (index < 0 || index >= static_cast<int>(history_.points.size())) return;
    // The partner is the first point unless that is the clicked point, then the second. Example:
    // with first_ 0 and second_ 4, double-clicking 4 pairs it with 0 and double-clicking 0 pairs
    // it with 4; with first_ 2 and no second, double-clicking 2 finds no partner.
    const int other = first_ >= 0 && first_ != index ? first_ : second_;
    if (other < 0 || other == index) {
        ShowInfo("Click another point first: its snapshot is compared with this one");
        return;
    }
    const THistoryPoint& older = history_.points[static_cast<std::size_t>(std::min(index, other))];
    const THistoryPoint& newer = history_.points[static_cast<std::size_t>(std::max(index, other))];
    // The paths are passed as raw bytes, keeping names that are not UTF-8 intact.
    emit CompareRequested(QByteArray::fromStdString(older.snapshotFile), QByteArray::fromStdString(newer.snapshotFile),
                          QByteArray::fromStdString(folder_));
}

QString TFormTimeline::PointCellText(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(history_.points.size())) return {};
    const THistoryPoint& point = history_.points[static_cast<std::size_t>(row)];
    const QString caption = lvTimelinePoints->ColumnCaption(column);
    if (caption == "Date") return Q(FormatDateTimeSec(point.date));
    if (caption == "Size") return Q(FormatBytes(point.totals.size));
    if (caption == "Files") return Q(FormatCount(static_cast<double>(point.totals.files)));
    if (caption == "Folders") return Q(FormatCount(static_cast<double>(point.totals.folders)));
    if (caption == "Change")
        return row == 0 ? QString() : Signed(point.totals.size - history_.points[row - 1].totals.size);
    if (caption == "Snapshot") return Q(point.snapshotFile);
    return {};
}

QString TFormTimeline::GrowthCellText(int row, int column) const {
    // Rows past the ranked list, as while only one point is chosen, draw as empty.
    if (row < 0 || row >= static_cast<int>(growth_.size())) return {};
    const TFolderGrowth& g = growth_[static_cast<std::size_t>(row)];
    const QString caption = lvTimelineGrowth->ColumnCaption(column);
    if (caption == "Folder") return Q(g.path);
    if (caption == "Before") return Q(FormatBytes(g.before));
    if (caption == "After") return Q(FormatBytes(g.after));
    if (caption == "Growth") return Signed(g.Growth());
    return {};
}

}  // namespace tandrel
