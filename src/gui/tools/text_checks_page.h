#pragma once
// The text file checks of the file-operations page: find files with CR LF
// line ends, convert them to LF after asking, find files holding tabs. Each
// runs on a worker behind the progress window; the files found are listed
// with one column per fact.
#include <QObject>
#include <memory>
#include <optional>
#include <vector>

#include "gui/shell/job_runner.h"
#include "gui/widgets/lv_x.h"
#include "scan/text_checks.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

namespace tandrel {

class TViewHost;
class ScanModel;
class TListViewEx;

// The page's components; tests reach them through WidgetsForTest.
struct TFormTextChecksUi {
    QLineEdit* DirectoryEdit3 = nullptr;
    QLineEdit* edFilesWithTabFilter = nullptr;
    QPushButton *bFindCrLfFiles = nullptr, *bConvertCrLfToLf = nullptr, *bFindFilesWithTab = nullptr;
    QCheckBox* chkRemoveReadOnlyFlag = nullptr;
    // The files the last search found.
    TListViewEx* lvTextCheckResults = nullptr;
};

class TFormTextChecks : public QObject, private TFormTextChecksUi {
    Q_OBJECT
public:
    // Adds its controls to the page's layout.
    TFormTextChecks(TViewHost& host, QWidget* page);
    ~TFormTextChecks() override;

    void FindCrLfFilesClick();
    // Asks first, listing the files; converts every file listed.
    void ConvertCrLfToLfClick();
    void FindFilesWithTabClick();
    bool Running() const { return runner_.Running(); }
    TJobRunner& Runner() { return runner_; }

    // Where the line-end search logs (the settings folder by default).
    void SetOptionsForTest(const TTextCheckOptions& options) { options_ = options; }
    TFormTextChecksUi& WidgetsForTest() { return *this; }

signals:
    // A tool ended (also when it was refused or not confirmed).
    void Finished();

private:
    void Start(TTextCheckJob job, TStringList files);
    void End(TThreadTextChecks& job);
    void ShowFindings(TTextCheckJob search, TTextCheckFindings findings);
    // Drops the rows of files that need no conversion any more.
    void DropConverted(const std::vector<TFixResult>& fixes);
    void RefillRows();
    QString CellText(int row, int column) const;
    void SortRows();
    // The search whose columns the list has (the line-end search at first).
    TTextCheckJob Shown() const { return shown_.value_or(TTextCheckJob::FindCrLf); }

    TViewHost& host_;
    ScanModel& model_;
    TTextCheckOptions options_;
    // Which search the list shows, none before the first.
    std::optional<TTextCheckJob> shown_;
    std::vector<TTextCheckFile> files_;
    TLvX<TTextCheckFile> rows_{nullptr};
    TJobRunner runner_;  // last: its job ends before the rest goes
};

}  // namespace tandrel
