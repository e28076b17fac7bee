/*
 * Keeps the main window's session state behind the widgets: the entry model, contents lines,
 * status panels, column captions, progress bar, command states and history, with each change
 * announced by a signal. Open gets an archive path, either by asking or from the session, and
 * finds its kind from the extension, the name and content rules, or a self-extractor scan. It then
 * runs the lister registered for that kind, with the controller as host, and Close resets
 * everything that belongs to one archive. Start-up turns the command line into a start mode that
 * opens, extracts, adds or tests through operation hooks and usually ends the program.
 * OperationConfirmed is shared state: while true, Open uses session_.ArchivePath instead of
 * asking, and FinishOpen, StandardEnd and RecoverAfterFailure clear it.
 */
#include "session/MainController.h"

#include "SharedConsole.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDirIterator>
#include <QRegularExpression>
#include <algorithm>

#include "platform/PlatformPaths.h"
#include "kinds/KindTable.h"
#include "session/Backends.h"
#include "session/KindDetection.h"
#include "settings/SettingsStore.h"
#include "settings/languageunit.h"

namespace pellora {
namespace {

// Number of recent archives kept in the history, saved as "openbutton0" to "openbutton9".
constexpr int kHistorySize = 10;
// While a lister runs the window handles its events at most this often: often enough to stay
// responsive and to repaint the count, rarely enough not to slow a large listing down.
constexpr qint64 kListingPumpMs = 30;

// Panel 1 text while a lister reads. EndListingStatus compares panel 1 against exactly this text
// to decide whether to restore the previous text.
QString ReadArchiveText() { return Tr("Mainmessages", "02", "Read archive") + QStringLiteral(" ....."); }
// Panel 2 text for the running count. EndListingStatus compares against it to tell its own count
// from totals written by the lister.
QString FileCountText(int count) {
    return Tr("Mainform", "51", "File(s)") + QStringLiteral(" : ") + QString::number(count);
}

}  // namespace

// TempFolder starts as the private temp folder until ApplyProgramSettings finds a configured one.
MainController::MainController(UserInterface& ui, SettingsStore& settings, QObject* parent)
    : QObject(parent), ui_(ui), settings_(settings), prefs_(settings), caption_(BaseCaption()) {
    TempFolder = PrivateTempDir();
    ResetColumns();
}

MainController::~MainController() = default;

// Case-insensitive whole-name match: "SETUP.EXE" counts, but "mysetup.exe" does not.
bool IsSetupProgramName(const QString& name) {
    for (const char* setup : {"setup.exe", "install.exe", "setup.sh", "install.sh"})
        if (name.compare(QLatin1String(setup), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The backends are made on first use with BackendLibraryFolder, so that folder must be set before
// the first call. Changing it later does not affect backends that already exist.
Backends& MainController::Back() {
    if (!backends_) backends_ = std::make_unique<Backends>(BackendLibraryFolder);
    return *backends_;
}

// ---------------------------------------------------------------- list host

void MainController::AddListEntry(const QString& name, const QString& dir, double date, const QString& ratio,
                                  const QString& dateText, const QString& attr, const QString& size) {
    // SetCommandsEnabled offers the install command only when exactly one such entry was listed.
    if (IsSetupProgramName(name)) ++session_.InstallCandidates;
    // Every entry passes through pathCheck_, and FinishOpen shows the warning it collected once
    // listing ends.
    pathCheck_.Check(dir, name);
    // The sequence number records the order in which the lister delivered the rows, counting from
    // 0 in each Open.
    model_.Append(name, dir, date, ratio, dateText, attr, size, session_.EntrySequence);
    ++session_.EntrySequence;
}

void MainController::AddContentsLine(const QString& line) {
    contents_ << line;
    emit contentsChanged();
}

void MainController::InsertContentsLine(int position, const QString& line) {
    // The position is clamped: a position past the end appends, and a negative one inserts first.
    // For example, position 9 in a list of 3 lines inserts at 3.
    contents_.insert(qBound(0, position, int(contents_.size())), line);
    emit contentsChanged();
}

void MainController::ClearContents() {
    contents_.clear();
    emit contentsChanged();
}

void MainController::SetCommentText(const QString& text) {
    // Splits on CRLF, LF or CR, so a comment gives one line per line whatever its line ends. An
    // empty text gives no lines instead of one empty line. The lines are kept in contentsListBox_
    // and also appended to contents_.
    contentsListBox_ = text.isEmpty() ? QStringList() : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    contents_ << contentsListBox_;
    emit contentsChanged();
}

// Columns are numbered from 1 and others are ignored. A width of 0 or less keeps the stored width,
// so Close can reset column 6's caption alone. The signal carries the width in effect.
void MainController::SetColumn(int column, const QString& caption, int width) {
    if (column < 1 || column > EntryListModel::kColumnCount) return;
    model_.SetColumnCaption(column, caption);
    if (width > 0) columnWidths_[column - 1] = width;
    emit columnChanged(column, caption, columnWidths_[column - 1]);
}

// A column out of range gives 0.
int MainController::ColumnWidth(int column) const {
    return column >= 1 && column <= EntryListModel::kColumnCount ? columnWidths_[column - 1] : 0;
}

// Restores only the captions, not the widths. keys and texts hold six entries for columns 1 to 6,
// so kColumnCount must not exceed six.
void MainController::ResetColumns() {
    const char* const keys[] = {"43", "44", "45", "46", "47", "48"};
    const char* const texts[] = {"Filename", "Directory", "Size", "Attr.", "Date   -   Time", "Ratio"};
    for (int c = 1; c <= EntryListModel::kColumnCount; ++c)
        model_.SetColumnCaption(c, Tr("Mainform", keys[c - 1], texts[c - 1]));
}

void MainController::SetCaption(const QString& caption) {
    caption_ = caption;
    emit captionChanged(caption_);
}

// Panels are numbered 1 to 4: selection or reading notice, file count, bytes and ratio, as
// ShowTotals and ShowSelectedCount use them. Other numbers are ignored.
void MainController::SetStatusPanel(int panel, const QString& text) {
    if (panel < 1 || panel > 4) return;
    status_[panel - 1] = text;
    emit statusChanged(panel, text);
}

QString MainController::StatusPanel(int panel) const {
    return panel >= 1 && panel <= 4 ? status_[panel - 1] : QString();
}

void MainController::ShowTotals(const QString& sizeText, const QString& ratioText) {
    // The count comes from the model, not from the lister, so it matches the rows actually listed.
    SetStatusPanel(2, Tr("Mainform", "51", "File(s)") + QStringLiteral(" : ") + QString::number(model_.Count()));
    SetStatusPanel(3, Tr("Mainform", "52", "Bytes") + QStringLiteral(" : ") + sizeText);
    // "%" is appended here, so ratioText must be the number alone.
    SetStatusPanel(4, Tr("Mainform", "48", "Ratio") + QStringLiteral(" : ") + ratioText + QStringLiteral("%"));
}

void MainController::ShowSelectedCount() {
    // Without a selectedCount callback from the window, the panel shows 0.
    const int count = selectedCount ? selectedCount() : 0;
    SetStatusPanel(1, Tr("Mainmessages", "01", "Selected files") + QStringLiteral(" : ") + QString::number(count));
}

// Clears the size and packed totals on every call. busyOn_ true is the idle state: StandardEnd and
// RecoverAfterFailure set it after work, and EscPressed does nothing while it is set.
void MainController::SetBusy(bool on) {
    session_.TotalSize = 0;
    session_.TotalPacked = 0;
    busyOn_ = on;
    emit busyChanged(on);
}

void MainController::SetDropAccepted(bool accepted) { dropAccepted_ = accepted; }

// While opening_ is set, a call within 30 ms of the last pump returns at once. A lister calling
// every 1 ms therefore pumps about every 30th call. listingPump_ is invalid before the first pump,
// so the first call always goes through.
void MainController::ProcessEvents() {
    if (opening_) {
        // Listers call this as often as they like; the count is shown only when the window
        // repaints anyway, so a large listing costs no per-row work in the widgets.
        if (listingPump_.isValid() && listingPump_.elapsed() < kListingPumpMs) return;
        ShowListingCount();
        // A lister that cannot tell how far it is still shows that it works: a busy bar.
        if (!listingShowedProgress_) ShowBusyProgress();
    }
    if (pumpEvents) pumpEvents();
    // Restarting after the pump makes the 30 ms count from the end of event handling.
    if (opening_) listingPump_.restart();
}

void MainController::ShowListingCount() {
    const int count = model_.Count();
    // Zero and an unchanged count write nothing, so the panel and its signal change only when the
    // number moves.
    if (count == 0 || count == listingCountShown_) return;
    listingCountShown_ = count;
    SetStatusPanel(2, FileCountText(count));
}

// Panel 2 is corrected only while it still shows a stale count: last shown 480 with 500 rows
// becomes "File(s) : 500". Totals written through ShowTotals have other text and stay as they are.
void MainController::EndListingStatus(const QString& panelBeforeListing) {
    // A lister that ended without its totals leaves no half-way count or reading notice behind.
    if (listingCountShown_ >= 0 && StatusPanel(2) == FileCountText(listingCountShown_) &&
        listingCountShown_ != model_.Count())
        SetStatusPanel(2, FileCountText(model_.Count()));
    listingCountShown_ = -1;
    if (StatusPanel(1) == ReadArchiveText()) SetStatusPanel(1, panelBeforeListing);
    HideProgress();
}

void MainController::AddLastOutputLine(const QString& line) {
    // Converts a pending capture first. Otherwise a later LastOutput call would replace
    // lastOutput_ with the capture and lose this line.
    LastOutput();  // a captured log comes first
    lastOutput_ << line;
}

void MainController::SetLastOutput(QStringList lines) {
    // Plain lines replace any capture that was not yet converted.
    capturedOutput_.reset();
    lastOutput_ = std::move(lines);
}

void MainController::SetCapturedOutput(const ConsoleLines& captured) {
    lastOutput_.clear();
    // The conversion to lines is put off until LastOutput is asked, so a run whose log is never
    // viewed pays nothing for it.
    capturedOutput_ = std::make_shared<const ConsoleLines>(captured);  // shares the capture's chunks
}

// Converts the capture at most once and drops it, so later calls return the same list without
// converting again.
const QStringList& MainController::LastOutput() const {
    if (capturedOutput_) {
        lastOutput_ = capturedOutput_->toStringList();
        capturedOutput_.reset();
    }
    return lastOutput_;
}

void MainController::ShowProgress(int maximum) {
    listingShowedProgress_ = true;
    progressVisible_ = true;
    // The maximum is at least 1, so this is never the moving busy bar, which has maximum 0.
    progressMax_ = qMax(1, maximum);
    progressPos_ = 0;
    emit progressChanged();
}

void MainController::ShowBusyProgress() {
    listingShowedProgress_ = true;
    progressVisible_ = true;
    progressMax_ = 0;  // a bar without a maximum moves on its own
    progressPos_ = 0;
    emit progressChanged();
}

void MainController::SetProgress(int position) {
    // Clamped to 0 through progressMax_. With the busy bar every position becomes 0 and nothing is
    // emitted, and an unchanged position emits nothing, so frequent calls cost little.
    const int clamped = qBound(0, position, progressMax_);
    if (clamped == progressPos_) return;
    progressPos_ = clamped;
    emit progressChanged();
}

void MainController::SetProgressMaximum(int maximum) {
    // Also ends the busy bar. A position beyond the new maximum is pulled down: position 80 with
    // maximum 50 becomes 50.
    progressMax_ = qMax(1, maximum);
    progressPos_ = qMin(progressPos_, progressMax_);
    emit progressChanged();
}

void MainController::SetProgressShown(bool shown) {
    if (shown == progressVisible_) return;
    progressVisible_ = shown;
    emit progressChanged();
}

void MainController::HideProgress() {
    if (!progressVisible_) return;
    progressVisible_ = false;
    emit progressChanged();
}

// Re-enables the current kind's commands, marks the controller idle, refreshes the selection
// count, and makes the next Open ask for a file.
void MainController::StandardEnd() {
    SetCommandsEnabled(true);
    SetBusy(true);
    ShowSelectedCount();
    OperationConfirmed = false;
}

// ---------------------------------------------------------------- commands

void MainController::SetCommandsEnabled(bool on) {
    const TArchiveKind k = session_.ArchiveKind;
    CommandStates& c = commands_;
    // With two or more setup-named entries, install stays off.
    c.install = session_.InstallCandidates == 1;
    c.installButtonShown = c.install;
    // A command the kind does not offer keeps its state; the others follow `on`.
    auto follow = [&](bool& state, KindCommand command) {
        // A command is taken over from `on` only when KindOffers says the kind has it.
        if (KindOffers(k, command)) state = on;
    };
    // A locked archive never has its add state changed here.
    if (!session_.Flags.Locked) follow(c.add, kcAdd);
    follow(c.del, kcDelete);
    follow(c.changeMenu, kcChangeMenu);
    follow(c.changeButton, kcChangeButton);
    follow(c.view, kcView);
    follow(c.extract, kcExtract);
    follow(c.properties, kcProperties);
    follow(c.test, kcTest);
    follow(c.search, kcSearch);
    // Select and close follow `on` for every kind.
    c.select = on;
    c.close = on;
    emit commandsChanged();
}

// Only add and close are turned on; every other command state stays as it was.
void MainController::EnableEmptyArchiveCommands() {
    commands_.add = true;
    commands_.close = true;
    emit commandsChanged();
}

// Returns false without touching SessionPassword when query.asked stays false. Otherwise it stores
// the answer, which may be empty, and returns true only when the answer is not empty.
bool MainController::AskPassword() {
    PasswordQuery query;
    query.kind = session_.ArchiveKind;
    query.passwordProtected = session_.Flags.PasswordProtected;
    ui_.Answer(query);
    if (!query.asked) return false;
    SessionPassword = query.password;
    // For ZIP the answer is also copied to the ZIP backend's Password.
    if (session_.ArchiveKind == akZip) Back().zip.Password = SessionPassword;
    return !SessionPassword.isEmpty();
}

// A missing path or a folder shows "<path> not found !" and returns false.
bool MainController::RequireProgramFile(const QString& path) {
    if (QFileInfo(path).isFile()) return true;
    ui_.ShowInfo(path + QStringLiteral(" ") + Tr("Mainmessages", "05", "not found") + QStringLiteral(" !"));
    return false;
}

// ---------------------------------------------------------------- Open and Close

void MainController::Open() {
    // Every return path below calls EndUpdate. If a lister throws, RecoverAfterFailure ends any
    // update still open.
    model_.BeginUpdate();  // rows of this open are shown (and sorted) once, at the end
    session_.EntrySequence = 0;
    pathCheck_.Reset();
    outputError_ = false;

    QString chosen;
    // With OperationConfirmed, the path is already in session_.ArchivePath, from a history click
    // or a start mode, and no file window is shown.
    if (!OperationConfirmed) {
        chosen = ui_.AskOpenArchive(SourceFolder, openFilterIndex_);
        if (chosen.isEmpty()) {
            // The open archive stays; so does its drop rule.
            if (session_.ArchivePath.isEmpty() || KindAcceptsDrop(session_.ArchiveKind, session_.Flags.Locked))
                dropAccepted_ = true;
            model_.EndUpdate();
            return;
        }
    }
    session_.ChapterText.clear();
    // Only opens without a start mode remember the chosen folder.
    if (StartMode == smNone) SourceFolder = FolderPart(chosen);
    // Close runs before the new path is stored. It keeps session_.ArchivePath while
    // OperationConfirmed holds, which is how confirmed opens carry their path through it.
    Close();
    if (!OperationConfirmed) session_.ArchivePath = chosen;
    // With no path yet, the path is taken from the command-line tail.
    if (session_.ArchivePath.isEmpty() && !arguments_.isEmpty() && !arguments_.front().isEmpty())
        session_.ArchivePath = LongForm(PathFromCommandTail(CommandTail(arguments_)));

    // The path joins the history before its existence is checked. AddToHistory skips empty and
    // duplicate paths.
    AddToHistory(session_.ArchivePath);

    QString extension = UpperExtension(session_.ArchivePath);
    const QFileInfo info(session_.ArchivePath);
    if (!info.exists()) {
        ui_.ShowInfo(Tr("Mainmessages", "91", "Archive does not exists") + QStringLiteral(" !"));
        OperationConfirmed = false;
        session_.ArchivePath.clear();  // nothing runs on an archive that is not there
        dropAccepted_ = true;
        model_.EndUpdate();
        return;
    }
    // An empty extension is replaced, so the rules and the table below always get a non-empty key.
    if (extension.isEmpty()) extension = QStringLiteral("???");
    // Position 2 is the "All files" filter. Only then do the name and content rules run; they may
    // rewrite the extension or show the unknown-extension window. The table lookup that follows
    // keeps the current kind for an extension it does not know.
    if (openFilterIndex_ == 2)
        ApplyNameAndContentRules(extension, session_.ArchiveKind, session_.ArchivePath,
                                 [this] { return ui_.AskUnknownKind(); });
    session_.ArchiveKind = KindOfExtension(extension, session_.ArchiveKind);
    // For ".EXE" the scan alone sets the kind, overriding the table, and the scan's description
    // lines go into contents.
    if (extension == QLatin1String(".EXE")) {
        // A folder or unreadable file yields no signature and so kind 0 below.
        const SfxScanResult scan = info.isFile() ? ScanSelfExtractor(session_.ArchivePath) : SfxScanResult{};
        session_.ArchiveKind = scan.kind;
        for (const QString& line : scan.contentsLines) AddContentsLine(line);
    }
    // Checked after the ".EXE" case, since the scan already gives a folder kind none.
    if (info.isDir() && extension != QLatin1String(".EXE")) {
        // A folder is never an archive, whatever its name says.
        session_.ArchiveKind = akNone;
    }

    // Every kind-none case ends here: unknown, folder, or an ".EXE" without a signature. The path
    // is cleared so no command acts on it.
    if (session_.ArchiveKind == akNone) {
        ui_.ShowInfo(Tr("Mainmessages", "12", "No supported archive") + QStringLiteral(" ! "));
        OperationConfirmed = false;
        session_.ArchivePath.clear();
        dropAccepted_ = true;
        model_.EndUpdate();
        return;
    }

    // A kind with no registered lister gets an error box instead of a listing.
    const ListerFunction& lister = listers_[session_.ArchiveKind];
    if (lister) {
        // Panel 1 is saved so EndListingStatus can put it back after the reading notice.
        const QString panelBeforeListing = StatusPanel(1);
        SetStatusPanel(1, ReadArchiveText());
        // Resets the listing state: -1 means no count shown yet, and an invalid timer makes the
        // first ProcessEvents pump at once.
        listingCountShown_ = -1;
        listingPump_.invalidate();
        listingShowedProgress_ = false;
        opening_ = true;
        // The lister runs synchronously and calls back into this controller as its host. If it
        // throws, opening_ stays set until RecoverAfterFailure, reached through RunCommand, clears
        // it.
        lister(*this);
        opening_ = false;
        EndListingStatus(panelBeforeListing);
    } else {
        ui_.ShowMessageBox(ArchiveKindName(session_.ArchiveKind) +
                               QStringLiteral(" archives cannot be listed by this build of Pellora."),
                           mkError, 0, mbOK);
        OperationConfirmed = false;
    }
    // FinishOpen runs even when the kind had no lister.
    FinishOpen();
}

// Returns true when the command completes. On any exception it resets state through
// RecoverAfterFailure, shows the text in an error box and returns false; an std::exception text is
// read as local 8-bit.
bool MainController::RunCommand(const std::function<void()>& command) {
    QString failure;
    try {
        command();
        return true;
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = QStringLiteral("Unexpected error");
    }
    RecoverAfterFailure(failure);
    return false;
}

void MainController::RecoverAfterFailure(const QString& text) {
    // A failure during a listing closes the half-listed archive. A failure at any other time keeps
    // the archive and re-enables its commands.
    const bool wasOpening = opening_;
    opening_ = false;
    listingCountShown_ = -1;
    while (model_.Updating()) model_.EndUpdate();
    HideProgress();
    if (console) console->Capture().ClearRedirectLines();
    Unattended = false;
    OperationConfirmed = false;
    if (wasOpening) {
        // Clearing the keep flag makes Close drop the path and the password.
        session_.KeepArchivePath = false;
        Close();
    } else {
        SetCommandsEnabled(!session_.ArchivePath.isEmpty());
    }
    SetBusy(true);
    dropAccepted_ = true;
    ShowSelectedCount();
    ui_.ShowMessageBox(text, mkError, 0, mbOK);
}

void MainController::FinishOpen() {
    // Applies the new archive's drop rule. EndUpdate then shows and sorts the rows at once, and
    // only afterwards does the path warning appear.
    dropAccepted_ = session_.ArchivePath.isEmpty() || KindAcceptsDrop(session_.ArchiveKind, session_.Flags.Locked);
    model_.EndUpdate();
    // Whatever the lister did, the next Open asks for its file again.
    OperationConfirmed = false;
    lastPathWarning_ = pathCheck_.WarningText();
    if (!lastPathWarning_.isEmpty()) ui_.ShowInfo(lastPathWarning_);
}

// Resets the per-archive state: caption, columns, password, path, rows, contents, last output,
// commands, status panels, flags and the viewed temp files.
void MainController::Close() {
    session_.InstallCandidates = 0;
    SetCaption(BaseCaption());
    // These three columns get their captions back. Column 6 keeps its width, because SetColumn
    // ignores width 0.
    SetColumn(2, Tr("Mainmessages", "72", "Directory"), 114);
    SetColumn(4, Tr("Mainform", "46", "Attr."), 39);
    SetColumn(6, Tr("Mainform", "48", "Ratio"), 0);
    // A password belongs to its archive: only a re-read of the same archive keeps it.
    if (!session_.KeepArchivePath) SessionPassword.clear();
    // The path is kept when a re-read asked for it, and the flag is used up here, or when an
    // operation is confirmed, because Open then needs the stored path.
    if (session_.KeepArchivePath || OperationConfirmed)
        session_.KeepArchivePath = false;
    else
        session_.ArchivePath.clear();
    // During Open, opening_ is false here, so events are pumped without the listing throttle.
    ProcessEvents();
    model_.Clear();
    contents_.clear();
    contentsListBox_.clear();
    // A confirmed operation keeps the current last output.
    if (!OperationConfirmed) SetLastOutput(QStringList());
    if (console) console->Capture().ClearRedirectLines();
    emit contentsChanged();
    SetCommandsEnabled(false);
    for (int panel = 1; panel <= 4; ++panel) SetStatusPanel(panel, QString());
    session_.Flags = ArchiveFlags{};
    for (const QString& file : std::as_const(delViewList_)) {
        // Owner read and write are granted first, so read-only copies can be removed.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(file);
    }
    delViewList_.clear();
    dropAccepted_ = true;
    // Names to add are dropped when an archive path was kept. The add-by-drop mode is the
    // exception: it fills names_ before opening the target archive and adds them afterwards.
    if (!session_.ArchivePath.isEmpty() && StartMode != smAddDrop) names_.clear();
}

void MainController::AddToHistory(const QString& path) {
    // A duplicate is ignored without moving it to the front. A new path goes first, and the oldest
    // falls off after 10.
    if (path.isEmpty() || history_.contains(path)) return;
    while (history_.size() >= kHistorySize) history_.removeLast();
    history_.prepend(path);
    emit historyChanged();
}

void MainController::HistoryClick(const QString& path) {
    session_.ArchivePath = path;
    // Reopens without a file window; Open's Close keeps the path because OperationConfirmed is
    // set.
    OperationConfirmed = true;
    Open();
}

void MainController::LoadHistory() {
    history_.clear();
    // Reads openbutton0 to openbutton9 in order and skips missing or empty entries, so later
    // entries move up.
    for (int n = 0; n < kHistorySize; ++n) {
        const auto value = settings_.User().ReadString(PelloraKey(), QStringLiteral("openbutton") + QString::number(n));
        if (value && !value->isEmpty()) history_ << *value;
    }
    emit historyChanged();
}

// ---------------------------------------------------------------- start-up

void MainController::FirstActivation(const QStringList& arguments) {
    // Runs only on the first activation of this controller.
    if (firstActivation_) return;
    firstActivation_ = true;
    LoadHistory();
    ProcessEvents();
    RunCommandLine(arguments);
}

void MainController::RunCommandLine(const QStringList& arguments) {
    // A start mode that ends the program ends it after a failure too: scripts wait for it.
    if (!RunCommand([&] { RunStartSwitch(arguments); }) && StartMode != smNone) {
        StartMode = smNone;
        EndProgram();
    }
}

void MainController::RunStartSwitch(const QStringList& arguments) {
    arguments_ = arguments;
    const ParsedSwitch parsed = ParseStartSwitch(arguments);
    // StartupDone is false only for the NoLanguage and Config switches.
    StartupDone = parsed.what != StartSwitch::NoLanguage && parsed.what != StartSwitch::Config;
    if (parsed.what == StartSwitch::None) return;
    RunStartMode(parsed, arguments);
}

void MainController::RunHook(const std::function<void()>& hook, const char* what) {
    if (hook) {
        hook();
        return;
    }
    ui_.ShowMessageBox(QString::fromLatin1(what) + QStringLiteral(" is not available in this build of Pellora."),
                       mkError, 0, mbOK);
}

void MainController::MissingShellList() {
    ui_.ShowInfo(Tr("Mainmessages", "69", "Temp file not found") + QStringLiteral(" ! ") +
                 Tr("Mainmessages", "70", "Make sure you have permission to write to") + QStringLiteral(" \"") +
                 FolderPart(ShellListFile()) + QStringLiteral("/\""));
}

void MainController::RunStartMode(const ParsedSwitch& parsed, const QStringList& arguments) {
    const QString tail = CommandTail(arguments);
    // An empty path stays empty, so Open falls back to the command tail. FinishOpen clears
    // OperationConfirmed, so it is set again for the hook that follows.
    auto openConfirmed = [this](const QString& path) {
        // A bare name is the current folder's file: every start mode works on the full path.
        session_.ArchivePath = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
        OperationConfirmed = true;
        Open();
        OperationConfirmed = true;
    };
    auto extractMode = [&](const QString& path, bool unattended) {
        openConfirmed(path);
        if (unattended) Unattended = true;
        // Extracts only when Open kept a path, since a missing or unsupported archive clears it.
        // EndProgram runs either way.
        if (!session_.ArchivePath.isEmpty()) RunHook(operations.extract, "Extract");
        EndProgram();
    };
    // Takes the destination folder from the first line of the shell list and makes sure it ends in
    // "/", then extracts unattended. A missing or empty list shows an error and leaves the program
    // open.
    auto dropMode = [&](int cut) {
        const QString path = CutTail(tail, cut);
        QStringList lines;
        if (!LoadShellListLines(ShellListFile(), lines) || lines.isEmpty()) {
            ui_.ShowMessageBox(
                Tr("Mainmessages", "69", "Temp file not found") + QStringLiteral(" : ") + ShellListFile(), mkError, 0,
                mbOK);
            return;  // the program stays open
        }
        DropFolder = lines.front();
        if (!DropFolder.endsWith(QLatin1Char('/'))) DropFolder += QLatin1Char('/');
        extractMode(path, true);
    };
    // A file is added by itself. A folder becomes a recursive spec and turns AddRecursive on.
    auto setItem = [this](const QString& item) {
        SourceFolder = FolderPart(item);
        names_.clear();
        if (QFileInfo(item).isFile()) {
            names_ << item;
        } else {
            names_ << RecursiveFolderSpec(item);
            AddRecursive = true;
        }
    };

    if (parsed.what == StartSwitch::NoLanguage) return;
    if (parsed.what == StartSwitch::Config) {
        RunHook(operations.preferences, "Preferences");
        return;
    }
    if (parsed.what == StartSwitch::FilePath) {
        // A ".PLR" path goes to the encryption hook when one is set; otherwise it is opened like
        // any other file.
        if (UpperExtension(tail) == QLatin1String(".PLR") && operations.encryption) {
            operations.encryption(PathFromCommandTail(tail));
            return;
        }
        OperationConfirmed = true;
        // Uses the "All files" rules for kind detection. The path is cleared so Open takes it from
        // the command tail.
        openFilterIndex_ = 2;
        session_.ArchivePath.clear();
        Open();
        return;
    }

    // StartMode is set before the mode runs; Close and the cabinet lister read it.
    StartMode = parsed.mode;
    switch (parsed.mode) {
        case smExtract:
        case smExtractTo:
            // smExtract runs unattended, while smExtractTo leaves Unattended as it is.
            extractMode(CutThroughFirstBlank(tail), parsed.mode == smExtract);
            break;
        case smExtractHere:
            extractMode(CutTail(tail, 13), true);
            break;
        case smExtractDrop:
            dropMode(13);
            break;
        case smExtractDropHere:
            dropMode(17);
            break;
        case smAddOne: {
            const QString item = CutTail(tail, 8);
            setItem(item);
            const QFileInfo info(item);
            // A file keeps its own name; anything else gets ".?" appended.
            NewArchiveName = info.isFile() ? item : item + QStringLiteral(".?");
            AutoAdd = OperationConfirmed = Unattended = true;
            RunHook(operations.newArchive, "New archive");
            EndProgram();
            break;
        }
        case smAddOneTo: {
            const QString item = CutTail(tail, 10);
            setItem(item);
            const QString last = QFileInfo(item).fileName();
            const QFileInfo relative(QDir::current(), last);
            // A folder, or a name not found in the current folder, is used whole. An existing file
            // there loses its last suffix, so "a.tar.gz" gives "a.tar".
            NewArchiveName = (relative.isDir() || !relative.exists()) ? last : relative.completeBaseName();
            OperationConfirmed = true;
            RunHook(operations.newArchive, "New archive");
            EndProgram();
            break;
        }
        case smAddFiles:
        case smMultiArchive: {
            // smAddFiles passes true and smMultiArchive false. The list can turn AddRecursive on
            // but never off.
            const ShellListResult list = ReadShellList(ShellListFile(), parsed.mode == smAddFiles);
            if (list.found) {
                names_ = list.names;
                SourceFolder = list.sourceFolder;
                AddRecursive = AddRecursive || list.addRecursive;
                OperationConfirmed = true;
                if (parsed.mode == smAddFiles)
                    RunHook(operations.newArchive, "New archive");
                else
                    RunHook(operations.multiArchiveExtract, "Multi archive extract");
            } else {
                // A missing list shows a message, and EndProgram still runs.
                MissingShellList();
            }
            EndProgram();
            break;
        }
        case smAddDrop: {
            const QString path = CutTail(tail, 9);
            const ShellListResult list = ReadShellList(ShellListFile(), true);
            if (list.found) {
                names_ = list.names;
                SourceFolder = list.sourceFolder;
                AddRecursive = AddRecursive || list.addRecursive;
                openConfirmed(path);
                Unattended = true;
                if (!session_.ArchivePath.isEmpty()) RunHook(operations.add, "Add");
            } else {
                MissingShellList();
            }
            EndProgram();
            break;
        }
        case smSfvTest:
            openConfirmed(CutTail(tail, 9));
            if (!session_.ArchivePath.isEmpty()) RunHook(operations.test, "Test");
            EndProgram();
            break;
        case smCmdl: {
            AutoAdd = true;
            // Any "-r" anywhere in the tail turns recursion on before the form is parsed.
            if (tail.contains(QLatin1String("-r"))) AddRecursive = true;
            // value(1) gives an empty string when there is no second argument, which leads to the
            // else branch.
            const QString form = arguments.value(1);
            if (form == QLatin1String("-a")) {
                const CmdlAdd add = ParseCmdlAdd(tail, AddRecursive);
                names_ = add.names;
                SourceFolder = add.sourceFolder;
                NewArchiveName = add.archiveName;
                // The mode is rewritten, so later code treats "-a" as smAddOne and "-x" as
                // smExtractDrop.
                StartMode = smAddOne;
                OperationConfirmed = Unattended = true;
                RunHook(operations.newArchive, "New archive");
                EndProgram();
            } else if (form == QLatin1String("-x")) {
                const CmdlExtract x = ParseCmdlExtract(tail);
                DropFolder = x.dropFolder;
                StartMode = smExtractDrop;
                openConfirmed(x.archivePath);
                Unattended = true;
                if (!session_.ArchivePath.isEmpty()) RunHook(operations.extract, "Extract");
                EndProgram();
            } else {
                // An unknown form resets the mode, and the program stays open.
                StartMode = smNone;
            }
            break;
        }
        default:
            break;
    }
}

// ---------------------------------------------------------------- entry list commands

void MainController::SetSortingTicked(bool on) {
    // Ticked sorts ascending by column 1 with auto sort. Unticked turns auto sort off and sets
    // sort column 0.
    sortTicked_ = on;
    if (on) {
        model_.SetDirection(EntryListModel::Direction::Ascending);
        model_.SetSortColumn(1);
        model_.SetAutoSort(true);
    } else {
        model_.SetAutoSort(false);
        model_.SetSortColumn(0);
    }
    emit sortingChanged(on);
}

void MainController::ToggleSorting() { SetSortingTicked(!sortTicked_); }

void MainController::HeaderClick(int column) { model_.HeaderClick(column); }

void MainController::EscPressed() {
    // Idle state: Esc asks nothing. Otherwise the kind's cancel route chooses the callbacks, and a
    // route whose callback is missing does nothing after its question.
    if (busyOn_) return;  // no operation runs
    QString question = Tr("Mainmessages", "09", "Cancel operation") + QStringLiteral(" ?");
    auto ask = [&](const QString& text) { return ui_.ShowMessageBox(text, mkConfirmation, 0, mbYesNo) == 0; };
    // A console run is cancelled first; the kind's own cancel runs only when none was found.
    auto consoleFirst = [&](const std::function<void()>& otherwise) {
        const bool found = cancels.cancelConsoleRun && cancels.cancelConsoleRun();
        if (!found && otherwise) otherwise();
    };
    switch (KindInfo(session_.ArchiveKind).cancel) {
        case CancelRoute::Console:
            if (ask(question) && cancels.cancelConsoleRun) cancels.cancelConsoleRun();
            break;
        case CancelRoute::ConsoleThenAce:
            if (ask(question)) consoleFirst(cancels.aceCancel);
            break;
        case CancelRoute::ConsoleThenRar:
            if (ask(question)) consoleFirst(cancels.rarStop);
            break;
        case CancelRoute::ZipWhenBusy:
            // ZIP asks only while the backend reports busy, so Esc is silent otherwise.
            if (cancels.zipBusy && cancels.zipBusy() && ask(question) && cancels.zipCancel) cancels.zipCancel();
            break;
        case CancelRoute::Cabinet:
            if (ask(question) && cancels.cabCancel) cancels.cabCancel();
            break;
        case CancelRoute::Operation:
            if (ask(question) && cancels.operationCancel) cancels.operationCancel();
            break;
        case CancelRoute::ChecksumList:
            if (ask(question + QStringLiteral(" ")) && cancels.sfvStop) cancels.sfvStop();
            break;
        case CancelRoute::None:
            break;
    }
}

// ---------------------------------------------------------------- persisted state

bool MainController::SaveSettingsOn() const { return prefs_.Program().SaveOnExit; }

void MainController::LoadPreferences() {
    // Create runs first so Program() holds values before they are applied.
    prefs_.Create();
    ApplyProgramSettings();
}

void MainController::ApplyProgramSettings() {
    SourceFolder = prefs_.Program().StartFolder;
    // An empty configured folder keeps the private temp folder.
    if (!prefs_.Program().TempFolder.isEmpty()) TempFolder = prefs_.Program().TempFolder;
}

void MainController::ClearHistoryMenu() {
    prefs_.ClearArchiveHistory(int(history_.size()));
    history_.clear();
    emit historyChanged();
}

std::optional<MainController::WindowState> MainController::SavedWindowState() const {
    // Nothing is restored unless saving on exit is on. All four bounds must be present, and the
    // list height defaults to 217.
    if (!SaveSettingsOn()) return std::nullopt;
    const SettingsRoot& user = settings_.User();
    const auto w = user.ReadInteger(PelloraKey(), QStringLiteral("Width"));
    const auto l = user.ReadInteger(PelloraKey(), QStringLiteral("Left"));
    const auto t = user.ReadInteger(PelloraKey(), QStringLiteral("Top"));
    const auto h = user.ReadInteger(PelloraKey(), QStringLiteral("Height"));
    if (!w || !l || !t || !h) return std::nullopt;
    WindowState state;
    state.bounds = QRect(*l, *t, *w, *h);
    state.listHeight = user.ReadInteger(PelloraKey(), QStringLiteral("Infowindow")).value_or(217);
    return state;
}

void MainController::SaveState(const WindowState& state) {
    SettingsRoot& user = settings_.User();
    user.BeginBatch();
    user.CreateKey(PelloraKey());
    user.WriteInteger(PelloraKey(), QStringLiteral("Width"), state.bounds.width());
    user.WriteInteger(PelloraKey(), QStringLiteral("Left"), state.bounds.left());
    user.WriteInteger(PelloraKey(), QStringLiteral("Top"), state.bounds.top());
    user.WriteInteger(PelloraKey(), QStringLiteral("Height"), state.bounds.height());
    user.WriteInteger(PelloraKey(), QStringLiteral("Infowindow"), state.listHeight);
    user.WriteBool(PelloraKey(), QStringLiteral("Sort"), sortTicked_);
    for (int i = 0; i < history_.size(); ++i)
        user.WriteString(PelloraKey(), QStringLiteral("openbutton") + QString::number(i), history_.at(i));
    user.EndBatch();
}

void MainController::CleanUpOnClose() {
    // The work names are joined to TempFolder without a separator, so it must end with one. An
    // empty TempFolder skips every cleanup step, including the viewed files.
    if (TempFolder.isEmpty()) return;
    for (const char* work : {"~jcomment", "~jdel", "~jview", "~jextr", "~jadd"})
        QFile::remove(TempFolder + QLatin1String(work));
    for (const QString& file : std::as_const(delViewList_)) {
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(file);
    }
    delViewList_.clear();
    // Empty folders only: files left there by the user are not ours to delete.
    for (const char* sub : {"view", "extract", "~setup"}) {
        const QString root = TempFolder + QLatin1String(sub);
        if (!QFileInfo(root).isDir()) continue;
        QStringList folders;
        QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) folders << it.next();
        // Longest paths first, so children go before their parents. rmdir leaves any folder that
        // still holds files.
        std::sort(folders.begin(), folders.end(),
                  [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& folder : folders) QDir().rmdir(folder);
        QDir().rmdir(root);
    }
}

}  // namespace pellora
