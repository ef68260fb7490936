/*
 * Loads and saves a top-level window's settings file and keeps the window's geometry in a separate
 * session file, both in the application settings folder. The constructor works out both file
 * names, merges any legacy geometry file into the session file and installs itself as the window's
 * event filter. The first Show event then opens the settings file and restores the geometry, and
 * Close saves only the geometry. OpenProject pushes the file's values through the settings binding
 * into the controls, and SaveProjectX collects them back and writes them.
 */
#include "gui/app/brenix_project.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <optional>

#include "common/app_folders.h"
#include "common/compare.h"
#include "common/date_time.h"
#include "common/files.h"
#include "common/messages.h"
#include "common/paths.h"
#include "common/split.h"
#include "common/strings.h"
#include "common/text_file.h"
#include "gui/shell/settings.h"
#include "gui/shell/settings_binding.h"
#include "platform/file_system.h"
#include "platform/text_collate.h"

namespace tandrel {

namespace {

void Report(const std::string& text) { GetMessages().ShowMessage(MessageKind::Info, text); }

// Passes the explicit length, so a string_view with no terminating null converts correctly.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string S(const QString& text) { return text.toStdString(); }

QRect WorkArea(const QWidget* window) {
    QScreen* screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    // Falls back to an 800x600 rectangle at the origin when Qt reports no screen at all.
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

GeometryRect ToGeometry(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// "Projects|*.ini" -> "Projects (*.ini)" for the file dialog.
QString DialogFilter(const std::string& filter) {
    std::vector<std::string> parts = SplitString(filter, "|", true);
    QStringList filters;
    // Takes the parts in description/pattern pairs and drops an odd trailing part. For example,
    // "Projects|*.ini" becomes "Projects (*.ini)", and several pairs are joined with ";;".
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) filters << Q(parts[i] + " (" + parts[i + 1] + ")");
    return filters.join(QStringLiteral(";;"));
}

}  // namespace

TBrenixProject::TBrenixProject(QWidget* owner, TSettingsBinding& settings, const std::string& exeFileName)
    : QObject(owner), owner_(owner), settings_(settings) {
    names_ = SettingsFileNamesFor(exeFileName.empty() ? ExtractFileName(platform::ExecutablePath()) : exeFileName);
    settingsFn_ = AppSettingsFile(names_.settings);
    sessionFn_ = AppSettingsFile(names_.session);
    // Without a top-level owner, owner_ is null and no event filter is installed. Nothing then
    // loads at show, and the geometry functions return at once.
    if (!owner_ || !owner_->isWindow()) {
        Report("project: self.Owner is not TForm");
        owner_ = nullptr;
        return;
    }
    AlignFileNameCase(sessionFn_);
    MergeLegacyGeometry();
    Active = true;
    Modified = false;
    // Installed last, so Show and Close only arrive once the file names are set and the legacy
    // geometry is merged.
    owner_->installEventFilter(this);
}

void TBrenixProject::SetProjectExtension(const std::string& extension) {
    // Examples: "ini" becomes ".ini", ".ini" stays as it is, and an empty value stays empty.
    projectExtension_ = extension.empty() || extension.front() == '.' ? extension : "." + extension;
}

std::string TBrenixProject::Filter() const {
    if (Contains(filter_, "|")) return filter_;
    // Example: the filter "Projects" with the extension ".ini" gives "Projects|*..ini", and
    // collapsing ".." turns it into "Projects|*.ini".
    return ReplaceAll(filter_ + "|*." + projectExtension_, "..", ".");
}

void TBrenixProject::MergeLegacyGeometry() {
    const std::string legacy = AppSettingsFile(names_.legacyGeometry);
    if (!platform::FileExists(legacy)) return;
    try {
        TStringList legacyLines = ReadFromFile(legacy);
        TStringList merged;
        auto firstLine = std::find_if(legacyLines.begin(), legacyLines.end(),
                                      [](const std::string& line) { return !Trim(line).empty(); });
        // A legacy file that already starts with the section needs no second header.
        if (firstLine == legacyLines.end() || *firstLine != SectionHeader(kFormGeometrySection))
            merged.push_back(SectionHeader(kFormGeometrySection));
        for (auto& line : legacyLines)
            if (!Trim(line).empty()) merged.push_back(std::move(line));
        // The session file's own lines follow the legacy section. A read failure throws and is
        // caught below, which leaves the legacy file in place.
        for (auto& line : ReadFromFile(sessionFn_)) merged.push_back(std::move(line));
        // The legacy file goes only once its content is safe in the session file.
        if (SaveSettingsLines(merged, sessionFn_))
            platform::DeleteFile(legacy);
        else
            GetMessages().ShowMessage(MessageKind::Error, "Saving to " + sessionFn_ + " FAILED");
    } catch (const std::exception& error) {
        GetMessages().ShowMessage(MessageKind::Error, error.what());
    }
}

void TBrenixProject::SetupSingleProject() {
    // A second call only reports and changes nothing.
    if (setSingleProjectInitialized_) {
        Report("setSingleProjectInitialized");
        return;
    }
    setSingleProjectInitialized_ = true;
    SingleProjectMode = true;
    AlignFileNameCase(settingsFn_);
    OpenProject(settingsFn_);
    FormSize_Load();
}

void TBrenixProject::OpenProject(const std::string& fileName) {
    std::string path = fileName;
    if (ExtractFileExt(path).empty()) path += projectExtension_;
    path = AppSettingsFile(path);
    ProjectFn = path;
    ProjectName = ChangeFileExt(ExtractFileName(path), "");
    // Taken before reading, so ProjectModifiedExternally compares against the file as it was at
    // this load.
    LastLoadedFileDt = FileModificationTime(path);

    TStringList lines;
    const SettingsRead state = LoadSettingsLines(path, lines);
    // Remembered so that SaveProjectX refuses to overwrite a file whose values never reached the
    // controls.
    unreadableAtLoad_ = state == SettingsRead::Unreadable;
    ApplyLegacyRenames(lines);
    ReadSettings(lines, settings_.Values());
    settings_.ToControls();
    // Applying stored values does not count as a user change.
    Modified = false;

    // Defaults run only for a missing file, and only after whatever was read has been applied.
    if (state == SettingsRead::Missing && OnSetProjectDefaultValues) OnSetProjectDefaultValues();
    if (!ProjectName.empty() && OnProjectLoad) OnProjectLoad();
}

TStringList TBrenixProject::CollectValues() {
    // FromControls must run first, or Values would still hold what was last loaded.
    settings_.FromControls();
    return WriteSettings(settings_.Values());
}

bool TBrenixProject::AskProjectFile() {
    const QString chosen =
        QFileDialog::getSaveFileName(owner_, QString(), Q(AppSettingsFolder()), DialogFilter(Filter()));
    // A cancelled dialog returns false and leaves ProjectFn as it was.
    if (chosen.isEmpty()) return false;
    std::string path = S(chosen);
    if (ExtractFileExt(path).empty()) path += projectExtension_;
    ProjectFn = AppSettingsFile(path);
    ProjectName = ChangeFileExt(ExtractFileName(ProjectFn), "");
    return true;
}

bool TBrenixProject::SaveProjectX() {
    if (!Active) return false;
    if (ProjectFn.empty() && !AskProjectFile()) return false;
    if (unreadableAtLoad_ && platform::FileExists(ProjectFn)) {
        GetMessages().ShowMessage(MessageKind::Error,
                                  "The settings were not saved: " + ProjectFn +
                                      " could not be read when the settings were loaded, and saving now would "
                                      "replace the values it holds.");
        return false;
    }
    if (OnProjectBeforeSave) OnProjectBeforeSave();
    const TStringList lines = CollectValues();
    const bool written = SaveSettingsLines(lines, ProjectFn);
    // Read right after writing, so this program's own write is not later taken as an external
    // change.
    LastLoadedFileDt = FileModificationTime(ProjectFn);
    // A zero-length file counts as a failed save even when the writer reports success.
    if (!written || FileSizeOf(ProjectFn) == 0) {
        GetMessages().ShowMessage(MessageKind::Error, "Saving to " + ProjectFn + " FAILED");
        return false;
    }
    Modified = false;
    // The file now holds readable values, so later saves may replace it.
    unreadableAtLoad_ = false;
    if (OnProjectSave) OnProjectSave();
    return true;
}

bool TBrenixProject::ReloadProject() {
    if (ProjectFn.empty() || !platform::FileExists(ProjectFn)) {
        LastLoadedFileDt = 0;
        return false;
    }
    OpenProject(ProjectFn);
    return true;
}

bool TBrenixProject::IsProjectChanged() {
    // An empty name, or a path containing "empty.ini" in any letter case, never counts as changed.
    if (ProjectName.empty() || Contains(platform::LowerCase(ProjectFn), "empty.ini")) return false;
    // A missing file or a set Modified flag counts as changed without any comparison.
    if (!platform::FileExists(ProjectFn) || Modified) return true;
    // The values go through the same writer and reader as the file itself.
    const std::string current =
        AddTimestampToFileName(DataFile("intermediate-" + std::to_string(QCoreApplication::applicationPid()) + ".ini"));
    const bool written = SaveSettingsLines(CollectValues(), current);
    TStringList currentLines;
    if (written) LoadTextFile(currentLines, current);
    DeleteFileIfExists(current);
    // When the temporary file cannot be written, the values are reported as unchanged.
    if (!written) return false;
    TStringList storedLines;
    LoadSettingsLines(ProjectFn, storedLines);
    return !SameSettingsContent(storedLines, currentLines);
}

bool TBrenixProject::ProjectModifiedExternally() const {
    if (ProjectFn.empty() || !platform::FileExists(ProjectFn)) return false;
    // Compared with SameFileTime rather than exact equality.
    return !SameFileTime(FileModificationTime(ProjectFn), LastLoadedFileDt);
}

void TBrenixProject::FormSize_Load() {
    if (!owner_ || !SaveFormSize) return;
    TStringList lines;
    LoadSettingsLines(sessionFn_, lines);
    const std::string section = ReadSection(lines, kFormGeometrySection);
    // With no stored section, the window fills the work area of its screen.
    if (section.empty()) {
        owner_->setGeometry(WorkArea(owner_));
        return;
    }
    const TStringList sectionLines = TextToLines(section);
    // Only the section's first line holds the geometry.
    const StoredGeometry stored = DecodeGeometryLine(sectionLines.front());
    if (stored.maximized) {
        QRect area = WorkArea(owner_);
        // Back on the screen it was maximised on, when that screen is still there.
        if (stored.hasPosition && stored.width && stored.height) {
            const QRect bounds(stored.left, stored.top, *stored.width, *stored.height);
            // When no screen lies under the stored rectangle's centre, the current screen's work
            // area is kept.
            if (QScreen* screen = QGuiApplication::screenAt(bounds.center())) area = screen->availableGeometry();
        }
        owner_->setGeometry(area);
        owner_->setWindowState((owner_->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        owner_->update();
        return;
    }
    // Maximised and minimised are cleared first, so the normal geometry set below takes effect.
    owner_->setWindowState(owner_->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    QRect bounds = owner_->geometry();
    bounds.moveTo(stored.left, stored.top);
    // A missing width or height keeps the window's current one.
    if (stored.width) bounds.setWidth(*stored.width);
    if (stored.height) bounds.setHeight(*stored.height);
    owner_->setGeometry(bounds);
}

void TBrenixProject::FormSize_Save() {
    if (!owner_) return;
    const std::optional<std::string> line =
        EncodeGeometryLine(ToGeometry(owner_->geometry()), owner_->isMaximized(), ToGeometry(WorkArea(owner_)));
    // When the encoder yields nothing, the session file is not touched.
    if (!line) return;
    try {
        // A session file that cannot be read is left alone rather than
        // replaced by one holding only the geometry.
        TStringList lines = ReadFromFile(sessionFn_);
        // Replaces the geometry section and keeps every other line of the session file.
        WriteSection(lines, kFormGeometrySection, *line);
        if (!SaveSettingsLines(lines, sessionFn_))
            GetMessages().ShowMessage(MessageKind::Error, "Saving to " + sessionFn_ + " FAILED");
    } catch (const std::exception& error) {
        GetMessages().ShowMessage(MessageKind::Error, error.what());
    }
}

bool TBrenixProject::eventFilter(QObject* watched, QEvent* event) {
    // Ignores every other object. The filter always returns false, so the window still handles
    // each event itself.
    if (watched != owner_ || !owner_) return false;
    try {
        if (event->type() == QEvent::Show && !formInitialized_) {
            // Before the window's own show handling, which expects the values in place.
            formInitialized_ = true;
            if (SingleProjectMode) SetupSingleProject();
        } else if (event->type() == QEvent::Close) {
            // The geometry only: values are saved when the user closes the
            // settings panel, never on the way out. A window closed before it
            // was ever shown has no geometry worth keeping.
            if (Active && SaveFormSize && formInitialized_) FormSize_Save();
        }
    } catch (const std::exception& error) {
        // Exceptions are reported here and never propagate into Qt's event dispatch.
        GetMessages().ShowMessage(MessageKind::Error, error.what());
    }
    return false;
}

}  // namespace tandrel
