#pragma once
// `menuRecoverClick` of the main window: repairs a damaged archive chosen in a file dialog,
// whether or not an archive is open, and opens the repaired copy.
#include <QString>
#include <QStringList>
#include <functional>

#include "kinds/ArchiveKind.h"

namespace pellora {

class MainController;

class RecoverArchive {
public:
    explicit RecoverArchive(MainController& controller) : c_(controller) {}

    // The filter list of the "Recover archive" dialog.
    static QString DialogFilter();
    // The kind a chosen file is repaired as: by its extension, else `current`.
    static TArchiveKind KindOfDamagedFile(const QString& path, TArchiveKind current);
    // The file the repair of `path` writes (for the console kinds: in the current folder).
    static QString RepairedFileName(TArchiveKind kind, const QString& path);

    void menuRecoverClick();

    // The "Recover archive" dialog: start folder and filter in, chosen file out ("" = Cancel).
    std::function<QString(const QString& startFolder, const QString& filter)> askDamagedArchive;
    // The busy mouse cursor on or off.
    std::function<void(bool)> busyCursor;
    // Where the console archivers are looked for (empty: the configured folder, then PATH).
    QString ProgramFolder;
    // Whether a repaired archive is opened in the main window (benchmarks time the repair alone).
    bool openRepaired = true;

    // What the last console repair was given (the program first) and the text logged.
    const QStringList& LastArguments() const { return lastArguments_; }
    const QString& CommandLine() const { return commandLine_; }
    // Entries written by the last ZIP repair; -1 when it wrote none (failed, refused, or no ZIP).
    qint64 LastRepairedEntries() const { return lastRepairedEntries_; }

private:
    void RepairZipFile(const QString& file);
    void RepairWithConsole(TArchiveKind kind, const QString& file);
    void OpenRepaired(const QString& path);
    void Finish();

    MainController& c_;
    QStringList lastArguments_;
    QString commandLine_;
    qint64 lastRepairedEntries_ = -1;
};

}  // namespace pellora
