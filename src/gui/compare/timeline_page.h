#pragma once
// The "Timeline" page: one folder's size over the kept snapshots of its root,
// as a chart and as a list, and its subfolders ranked by growth between two
// points chosen on the chart (the first and the last until then). A
// double-click on a point compares its snapshot with the other chosen one.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <string>

#include "gui/shell/job_runner.h"
#include "scan/folder_history.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tandrel {

class TViewHost;
class TListViewEx;
class TTimelineChart;

struct TFormTimelineUi {
    QLineEdit* edTimelineFolder = nullptr;
    QLineEdit* edTimelineSnapshots = nullptr;
    QPushButton* bTimelineShow = nullptr;
    TTimelineChart* chartTimeline = nullptr;
    TListViewEx* lvTimelinePoints = nullptr;  // the chart's values, one row per snapshot
    QLabel* labelTimelineRange = nullptr;
    TListViewEx* lvTimelineGrowth = nullptr;
};

class TFormTimeline : public QObject, private TFormTimelineUi {
    Q_OBJECT
public:
    TFormTimeline(TViewHost& host, QWidget* page);
    ~TFormTimeline() override;

    // Shows the history of folder (from the treemap's menu).
    void ShowFolder(const std::string& folder);
    void bShowClick();
    // A click on a point: the first click starts a new range, the second ends it.
    void SelectPoint(int index);
    // A double-click: the snapshots of the other chosen point and this one.
    void OpenComparison(int index);

    bool Running() const { return runner_.Running(); }
    const TFolderHistory& History() const { return history_; }
    QString PointCellText(int row, int column) const;
    QString GrowthCellText(int row, int column) const;
    TFormTimelineUi& WidgetsForTest() { return *this; }

signals:
    void Finished();
    // The older and the newer snapshot, and the folder to look at, as the
    // paths' exact bytes.
    void CompareRequested(const QByteArray& older, const QByteArray& newer, const QByteArray& folder);

private:
    void BuildWidgets(QWidget* page);
    // Runs the history of folder (a full path).
    void Run(const std::string& folder);
    void End(TThreadFolderHistory& job);
    // The growth list for the chosen range.
    void ShowGrowth();

    TViewHost& host_;
    TFolderHistory history_;
    std::string folder_;
    std::vector<TFolderGrowth> growth_;
    int first_ = -1, second_ = -1;
    TJobRunner runner_;  // last: its job ends before the state it writes goes
};

}  // namespace tandrel
