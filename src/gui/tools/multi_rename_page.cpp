/*
 * Loads one folder's file names into a read-only list and an editable copy, and turns every edited
 * line of the copy into a rename. A folder edit, the Go button or a change of sort method refills
 * names_ and both lists through ListNamesToRename. The find/replace and add start/end tools
 * rewrite the copy's selection, or the whole copy. Every text change of the copy rebuilds batch_
 * through BuildRenameBatch and shows its queue. Rename copies the queue into a floating panel,
 * whose own Rename button rebuilds and checks the batch, asks, runs RunRenameBatch and reloads the
 * folder; names_, folder_, batch_ and unknownBytes_ carry the state between these steps.
 */
#include "gui/tools/multi_rename_page.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <functional>
#include <tuple>
#include <utility>

#include "common/format_numbers.h"
#include "common/message_routines.h"
#include "common/strings.h"
#include "gui/shell/settings_binding.h"
#include "gui/shell/view_host.h"
#include "gui/widgets/caption_panel_k.h"
#include "gui/widgets/radio_group.h"
#include "platform/file_system.h"

namespace tandrel {

namespace {

// Both conversions go through UTF-8, the encoding QString::fromStdString and toStdString use.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// Returns the widget it was given, so a construction and its naming fit in one assignment.
template <class W>
W* Named(W* widget, const char* name, const QString& accessible) {
    widget->setObjectName(name);
    widget->setAccessibleName(accessible);
    return widget;
}

// A selection's text with its paragraph separators as line feeds.
std::string SelectedText(const QTextCursor& cursor) {
    // QTextCursor::selectedText marks line breaks with U+2029 rather than '\n', so without these
    // replacements a selection would reach the tools as one line while the whole text would not.
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, '\n');
    text.replace(QChar::LineSeparator, '\n');
    return S(text);
}

// Calls back when the watched widget is shown.
class ShowWatcher : public QObject {
public:
    ShowWatcher(QObject* parent, std::function<void()> onShow) : QObject(parent), onShow_(std::move(onShow)) {}

protected:
    // The base result is returned, so the Show event is never consumed and still reaches the page.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) onShow_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onShow_;
};

}  // namespace

// BuildWidgets runs first because every connection below needs the widget pointers it sets.
TFormMultiRename::TFormMultiRename(TViewHost& host, QWidget* page) : QObject(host.HostWindow()), host_(host) {
    setObjectName("FormMultiRename");
    BuildWidgets(page);
    // No clipboard signal is connected, so the editor buttons are refreshed each time the page is
    // shown, in case the clipboard changed while it was hidden.
    page->installEventFilter(new ShowWatcher(this, [this] { HandleEditorButtons(); }));

    // Fires on every keystroke: each character typed clears both lists, and they refill only once
    // the text names an existing folder.
    connect(edRenameDirectory, &QLineEdit::textChanged, this, [this] { bRename_GetFilesClick(); });
    connect(edRenameDirectory, &QLineEdit::returnPressed, this, [this] { bRename_GetFilesClick(); });
    connect(bRename_GetFiles, &QPushButton::clicked, this, [this] { bRename_GetFilesClick(); });
    connect(rg_SortMethod, &TRadioGroup::itemIndexChanged, this, [this] { bRename_GetFilesClick(); });
    connect(bRenameSort, &QPushButton::clicked, this, [this] { bRenameSortClick(); });
    connect(bReplace, &QPushButton::clicked, this, [this] { bReplaceClick(); });
    // The button itself is passed along; bAddStartEndClick compares it with bAddStart to choose
    // the side.
    connect(bAddStart, &QPushButton::clicked, this, [this] { bAddStartEndClick(bAddStart); });
    connect(bAddEnd, &QPushButton::clicked, this, [this] { bAddStartEndClick(bAddEnd); });
    for (QPushButton* button : {bCut, bCopy, bPaste, bDelete, bUndo, bRedo})
        connect(button, &QPushButton::clicked, this, [this, button] { bEditorButton_GENERIC_Click(button); });
    connect(bRenamePreview, &QPushButton::clicked, this, [this] { bRenamePreviewClick(); });
    connect(bRename, &QPushButton::clicked, this, [this] { bRenameClick(); });
    connect(bRename2, &QPushButton::clicked, this, [this] { bRename2Click(); });
    connect(bCancelRename, &QPushButton::clicked, this, [this] { bCancelRenameClick(); });
    // This preview is silent (explicitRename false), so while the line counts differ batch_ and
    // the queue keep their previous state.
    connect(MemoEditor, &QPlainTextEdit::textChanged, this, [this] {
        bRenamePreviewClick();
        HandleEditorButtons();
    });
    connect(MemoEditor, &QPlainTextEdit::selectionChanged, this, [this] { HandleEditorButtons(); });
    connect(MemoEditor, &QPlainTextEdit::undoAvailable, this, [this] { HandleEditorButtons(); });
    connect(MemoEditor, &QPlainTextEdit::redoAvailable, this, [this] { HandleEditorButtons(); });
    // Both lists scroll together, so each new name stays beside its old one.
    QScrollBar* left = lbRenameOriginalList->verticalScrollBar();
    QScrollBar* right = MemoEditor->verticalScrollBar();
    // The value check stops a change from being written back to the bar it came from. Once the
    // lists hold different line counts, their ranges differ and a value may be clamped.
    connect(left, &QScrollBar::valueChanged, right, [right](int value) {
        if (right->value() != value) right->setValue(value);
    });
    connect(right, &QScrollBar::valueChanged, left, [left](int value) {
        if (left->value() != value) left->setValue(value);
    });
    // Sets the buttons' first state, before any show or edit.
    HandleEditorButtons();
}

// The page's vertical layout is reused when it has one; otherwise a new one is made for it.
void TFormMultiRename::BuildWidgets(QWidget* page) {
    // Scrolled, so that the page's many controls never dictate the window's smallest size.
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    FormPanel_MultiRename = new QWidget(scroll);
    FormPanel_MultiRename->setObjectName("FormPanel_MultiRename");
    scroll->setWidget(FormPanel_MultiRename);
    auto* pageLayout = qobject_cast<QVBoxLayout*>(page->layout());
    if (!pageLayout) pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(scroll, 1);
    QWidget* panel = FormPanel_MultiRename;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel("<b>Multiple file renamer</b>", panel));

    auto* top = new QGridLayout;
    edRenameDirectory = Named(new QLineEdit(panel), "edRenameDirectory", "Folder:");
    bRename_GetFiles = Named(new QPushButton("Go", panel), "bRename_GetFiles", "Go");
    edRenameFilter = Named(new QLineEdit("*.*", panel), "edRenameFilter", "Mask:");
    host_.Settings().Bind(edRenameDirectory, &TSettings::RenameDirectory);
    host_.Settings().Bind(edRenameFilter, &TSettings::RenameFilter);
    auto* folderLabel = new QLabel("Folder:", panel);
    folderLabel->setBuddy(edRenameDirectory);
    auto* maskLabel = new QLabel("Mask:", panel);
    maskLabel->setBuddy(edRenameFilter);
    top->addWidget(folderLabel, 0, 0);
    top->addWidget(edRenameDirectory, 0, 1);
    top->addWidget(bRename_GetFiles, 0, 2);
    top->addWidget(maskLabel, 1, 0);
    top->addWidget(edRenameFilter, 1, 1);
    rg_SortMethod = Named(new TRadioGroup("Sort method", panel), "rg_SortMethod", "Sort method");
    rg_SortMethod->setItems({"Alphabetic", "Natural", "Date Modified"});
    // The item order must match the mapping in bRename_GetFilesClick: 0 Alphabetic, 1 Natural, 2
    // Date Modified.
    rg_SortMethod->setItemIndex(static_cast<int>(TRenameSort::Natural));
    top->addWidget(rg_SortMethod, 0, 3, 2, 1);
    layout->addLayout(top);

    auto* tools = new QGridLayout;
    // The button's accessible name comes from the caption without its last character, lower-cased:
    // "Replace:" gives "Go replace".
    auto tool = [&](int row, const char* editName, const QString& caption, const char* buttonName) {
        auto* edit = Named(new QLineEdit(panel), editName, caption);
        auto* label = new QLabel(caption, panel);
        label->setBuddy(edit);
        auto* go = Named(new QPushButton("Go", panel), buttonName, "Go " + caption.chopped(1).toLower());
        tools->addWidget(label, row, 0);
        tools->addWidget(edit, row, 1);
        tools->addWidget(go, row, 2);
        return std::make_pair(edit, go);
    };
    // Find has no Go button of its own; bReplaceClick reads it together with edReplace.
    edFind = Named(new QLineEdit(panel), "edFind", "Find:");
    auto* findLabel = new QLabel("Find:", panel);
    findLabel->setBuddy(edFind);
    tools->addWidget(findLabel, 0, 0);
    tools->addWidget(edFind, 0, 1);
    std::tie(edReplace, bReplace) = tool(1, "edReplace", "Replace:", "bReplace");
    std::tie(edAddStart, bAddStart) = tool(2, "edAddStart", "Add start:", "bAddStart");
    std::tie(edAddEnd, bAddEnd) = tool(3, "edAddEnd", "Add end:", "bAddEnd");
    layout->addLayout(tools);

    auto* editorButtons = new QHBoxLayout;
    auto editorButton = [&](const char* name, const QString& text) {
        auto* button = Named(new QPushButton(text, panel), name, text);
        editorButtons->addWidget(button);
        return button;
    };
    bCut = editorButton("bCut", "Cut");
    bCopy = editorButton("bCopy", "Copy");
    bPaste = editorButton("bPaste", "Paste");
    bDelete = editorButton("bDelete", "Clear selection");
    bUndo = editorButton("bUndo", "Undo");
    bRedo = editorButton("bRedo", "Redo");
    editorButtons->addStretch(1);
    bRenameSort = editorButton("bRenameSort", "Reset editings");
    bRenamePreview = editorButton("bRenamePreview", "Preview");
    // Still connected but hidden, because every edit of the copy already previews.
    bRenamePreview->hide();
    bRename = editorButton("bRename", "Rename");
    layout->addLayout(editorButtons);

    auto* lists = new QHBoxLayout;
    lbRenameOriginalList = Named(new QPlainTextEdit(panel), "lbRenameOriginalList", "Original names");
    lbRenameOriginalList->setReadOnly(true);
    MemoEditor = Named(new QPlainTextEdit(panel), "MemoEditor", "New names");
    for (QPlainTextEdit* editor : {lbRenameOriginalList, MemoEditor}) {
        editor->setLineWrapMode(QPlainTextEdit::NoWrap);
        lists->addWidget(editor, 1);
    }
    layout->addLayout(lists, 3);
    layout->addWidget(new QLabel("rename queue", panel));
    edRenameQueue = Named(new QPlainTextEdit(panel), "edRenameQueue", "rename queue");
    edRenameQueue->setReadOnly(true);
    edRenameQueue->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(edRenameQueue, 1);

    // Parented to the host window rather than the page, so the panel floats over the window when
    // ShowCentred is called; its caption button cancels just like Cancel.
    cpanelRenameToBeRenamed = new TCaptionPanelK("Files to be renamed", host_.HostWindow());
    Named(cpanelRenameToBeRenamed, "cpanelRenameToBeRenamed", "Files to be renamed");
    edRenameQueue2 = Named(new QPlainTextEdit(cpanelRenameToBeRenamed), "edRenameQueue2", "Files to be renamed");
    edRenameQueue2->setReadOnly(true);
    edRenameQueue2->setLineWrapMode(QPlainTextEdit::NoWrap);
    edRenameQueue2->setMinimumSize(520, 240);
    cpanelRenameToBeRenamed->Body()->addWidget(edRenameQueue2);
    auto* panelButtons = new QHBoxLayout;
    panelButtons->addStretch(1);
    bRename2 = Named(new QPushButton("Rename", cpanelRenameToBeRenamed), "bRename2", "Rename");
    bCancelRename = Named(new QPushButton("Cancel", cpanelRenameToBeRenamed), "bCancelRename", "Cancel");
    panelButtons->addWidget(bRename2);
    panelButtons->addWidget(bCancelRename);
    cpanelRenameToBeRenamed->Body()->addLayout(panelButtons);
    cpanelRenameToBeRenamed->OnCaptionButton = [this] { bCancelRenameClick(); };
    cpanelRenameToBeRenamed->hide();
}

// Clears names_ and both lists first, so an empty or missing folder leaves everything empty, while
// folder_ keeps the last folder that was loaded. The repaints show the cleared lists before the
// listing, which may be slow.
void TFormMultiRename::bRename_GetFilesClick() {
    lbRenameOriginalList->clear();
    MemoEditor->clear();
    names_.clear();
    lbRenameOriginalList->repaint();
    MemoEditor->repaint();
    const std::string folder = Trim(S(edRenameDirectory->text()));
    if (folder.empty() || !platform::DirectoryExists(folder)) return;
    folder_ = folder;
    const int sort = rg_SortMethod->itemIndex();
    // Index 0 gives Alphabetic and 2 gives DateModified; any other index, 1 or none, gives
    // Natural.
    names_ = ListNamesToRename(folder, S(edRenameFilter->text()),
                               sort == 0   ? TRenameSort::Alphabetic
                               : sort == 2 ? TRenameSort::DateModified
                                           : TRenameSort::Natural);
    lbRenameOriginalList->setPlainText(Q(NamesToLines(names_)));
    // The copy starts equal to the list line by line. Setting it clears the editor's undo history
    // and, through textChanged, builds a batch in which no line differs.
    MemoEditor->setPlainText(lbRenameOriginalList->toPlainText());
}

// Drops trailing lines that are empty or blank. For "a\nb\n\n " the last line " " is cut, giving
// "a\nb\n"; the empty last line is cut next, giving "a\nb"; "b" stops the loop.
void TFormMultiRename::bRenameSortClick() {
    QString original = lbRenameOriginalList->toPlainText();
    while (!original.isEmpty()) {
        const qsizetype lineStart = original.lastIndexOf('\n') + 1;
        if (!original.mid(lineStart).trimmed().isEmpty()) break;
        original.truncate(lineStart > 0 ? lineStart - 1 : 0);
    }
    // The original list is rewritten only when trimming changed it. The copy is always reset,
    // which also clears its undo history and previews again.
    if (original != lbRenameOriginalList->toPlainText()) lbRenameOriginalList->setPlainText(original);
    MemoEditor->setPlainText(original);
}

std::string TFormMultiRename::ToolInput() const {
    const QTextCursor cursor = MemoEditor->textCursor();
    return cursor.hasSelection() ? SelectedText(cursor) : S(MemoEditor->toPlainText());
}

// With no selection, the whole document is selected so the result replaces all of it. The edit
// block makes the replacement a single undo step.
void TFormMultiRename::ApplyToolResult(const std::string& result) {
    QTextCursor cursor = MemoEditor->textCursor();
    if (!cursor.hasSelection()) cursor.select(QTextCursor::Document);
    cursor.beginEditBlock();
    // Only the line break a tool leaves at the end goes: blanks that begin or
    // end a name are part of it.
    std::string text = result;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // The insertion fires textChanged, so the preview is rebuilt before this method returns.
    cursor.insertText(Q(text));
    cursor.endEditBlock();
    // Leaves the caret after the inserted text, with no selection.
    MemoEditor->setTextCursor(cursor);
    HandleEditorButtons();
}

void TFormMultiRename::bReplaceClick() {
    const std::string find = S(edFind->text());
    // An empty search is ignored, leaving the text unchanged.
    if (find.empty()) return;
    ApplyToolResult(ReplaceAllIgnoreCase(ToolInput(), find, S(edReplace->text())));
}

// Walks the input line by line. The condition `start <= input.size()` also visits the empty line
// after a final '\n', and treats empty input as one empty line. A '\n' is added back only where
// one was found, so the line count is kept. For example, "a\n\nb" with "x_" added at the start
// gives "x_a\n\nx_b", because blank lines are left as they are.
void TFormMultiRename::bAddStartEndClick(QObject* sender) {
    const bool atStart = sender == bAddStart;
    const std::string add = S(atStart ? edAddStart->text() : edAddEnd->text());
    const std::string input = ToolInput();
    std::string result;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        std::string line = input.substr(start, end - start);
        if (!Trim(line).empty()) line = atStart ? add + line : line + add;
        result += line;
        if (end < input.size()) result += '\n';
        start = end + 1;
    }
    ApplyToolResult(result);
}

// Dispatches on the button pointer; a Delete acts on the editor's document even through the cursor
// copy that textCursor returns.
void TFormMultiRename::bEditorButton_GENERIC_Click(QObject* sender) {
    if (sender == bCut)
        MemoEditor->cut();
    else if (sender == bCopy)
        MemoEditor->copy();
    else if (sender == bPaste)
        MemoEditor->paste();
    else if (sender == bDelete)
        MemoEditor->textCursor().removeSelectedText();
    else if (sender == bUndo)
        MemoEditor->undo();
    else if (sender == bRedo)
        MemoEditor->redo();
    else
        ShowInfo("Unknown sender");
    HandleEditorButtons();
}

void TFormMultiRename::HandleEditorButtons() {
    QTextDocument* document = MemoEditor->document();
    bUndo->setEnabled(document->isUndoAvailable());
    bRedo->setEnabled(document->isRedoAvailable());
    const bool selected = MemoEditor->textCursor().hasSelection();
    bCut->setEnabled(selected);
    bCopy->setEnabled(selected);
    bDelete->setEnabled(selected);
    const QMimeData* clipboard = QApplication::clipboard()->mimeData();
    // Paste is enabled for any clipboard content that has a format, not only text.
    bPaste->setEnabled(clipboard != nullptr && !clipboard->formats().isEmpty());
}

void TFormMultiRename::bRenamePreviewClick(bool explicitRename) {
    std::vector<std::string> original;
    original.reserve(names_.size());
    // The left side is the escaped form each name takes in the list, line for line with names_.
    for (const std::string& name : names_) original.push_back(EscapeLineName(name));
    std::vector<std::string> modified = EditorLines(S(MemoEditor->toPlainText()));
    unknownBytes_.clear();
    // A name shown with replacement characters (bytes that are not UTF-8)
    // keeps its bytes while its line is unchanged; an edited one cannot.
    for (std::size_t i = 0; i < modified.size() && i < original.size(); ++i) {
        const QString shown = Q(original[i]);
        const QString typed = Q(modified[i]);
        if (typed == shown)
            modified[i] = original[i];
        else if (typed.contains(QChar::ReplacementCharacter))
            unknownBytes_.push_back(S(typed));
    }
    TRenameBatch batch = BuildRenameBatch(folder_, original, modified);
    // On unequal line counts, batch_ and the queue are left as they were; only the explicit call
    // from bRenameClick reports it.
    if (batch.linesDiffer) {
        if (explicitRename) ShowInfo("Lists do not contain same number of Items");
        return;
    }
    batch_ = std::move(batch);
    ShowQueue();
}

// Fills the queue from batch_, one line for each entry RenameQueueLines returns.
void TFormMultiRename::ShowQueue() {
    QStringList lines;
    for (const std::string& line : RenameQueueLines(batch_)) lines << Q(line);
    edRenameQueue->setPlainText(lines.join('\n'));
}

// Previews with the report on. The panel opens only when the batch holds items, and its text is a
// copy of the queue taken at this moment.
void TFormMultiRename::bRenameClick() {
    bRenamePreviewClick(true);
    if (batch_.items.empty()) return;
    edRenameQueue2->setPlainText(edRenameQueue->toPlainText());
    cpanelRenameToBeRenamed->ShowCentred();
}

void TFormMultiRename::bRename2Click() {
    // Rebuilt again because the copy may have been edited while the panel was open.
    bRenamePreviewClick();
    if (batch_.items.empty()) return;
    // Refused as a whole before the question: nothing is renamed then.
    std::vector<std::string> problems = CheckRenameBatch(batch_);
    for (const std::string& typed : unknownBytes_)
        problems.push_back(typed + ": the name holds characters that could not be shown; type it anew");
    // The panel stays open on a refusal, a cancelled question or a folder change, so the user can
    // correct the names and try again.
    if (!problems.empty()) {
        std::string text = "Nothing was renamed:";
        for (const std::string& problem : problems) text += "\n" + problem;
        ShowError(text);
        return;
    }
    const std::string count = FormatCount(static_cast<double>(batch_.items.size()));
    if (AskOkCancel("You are about to rename " + count + " Items") != MessageAnswer::Ok) return;

    // A negative result means nothing was renamed, and the reasons are left in batch_.problems.
    // Otherwise the queue is re-rendered to show each item's outcome.
    const int renamed = RunRenameBatch(batch_);
    ShowQueue();
    edRenameQueue2->setPlainText(edRenameQueue->toPlainText());
    if (renamed < 0) {  // the folder changed since the check
        std::string text = "Nothing was renamed:";
        for (const std::string& problem : batch_.problems) text += "\n" + problem;
        ShowError(text);
        return;
    }
    // The lists show the folder as it is now, so the next edit starts from
    // the new names; the queue keeps this run's marks until then.
    const QString marked = edRenameQueue->toPlainText();
    // Reloading clears and refills the copy, whose textChanged rewrites the queue; the marked text
    // saved just before is therefore put back afterwards.
    bRename_GetFilesClick();
    edRenameQueue->setPlainText(marked);
    ShowInfo(FormatCount(renamed) + " files processed");
    bool allDone = true;
    // Any item that is neither Renamed nor Skipped triggers the failure report, which goes both to
    // the host's error lines and to a message.
    for (const TRenameItem& item : batch_.items)
        allDone &= item.outcome == TRenameOutcome::Renamed || item.outcome == TRenameOutcome::Skipped;
    if (!allDone) {
        const std::string report = RenameFailureReport(batch_);
        host_.AddErrorLine(report);
        ShowError(report);
    }
    cpanelRenameToBeRenamed->hide();
}

// Only hides the panel; batch_ and both queues stay as they are.
void TFormMultiRename::bCancelRenameClick() { cpanelRenameToBeRenamed->hide(); }

}  // namespace tandrel
