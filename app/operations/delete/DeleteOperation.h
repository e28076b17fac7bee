#pragma once
// `deletearchiveClick` of the main window: removes entries from the open archive through the
// ZIP component (ZIP), the LHA library's command entry (LHA) or the console archivers of JAR,
// ACE, RAR and 7-Zip, then shows what is left.
#include <QString>
#include <QStringList>
#include <functional>

#include "DeleteTypes.h"

namespace pellora {

class MainController;
struct Backends;

class DeleteOperation {
public:
    DeleteOperation(MainController& controller, Backends& backends) : c_(controller), b_(backends) {}
    DeleteOperation(const DeleteOperation&) = delete;
    DeleteOperation& operator=(const DeleteOperation&) = delete;

    void deletearchiveClick();

    // The delete window, modal: false when it was cancelled or the question not answered Yes.
    // The window calls `confirm` with its question when Delete is pressed.
    std::function<bool(const DeleteWindowSetup& setup, DeleteChoice& choice,
                       const std::function<bool(const QString& question)>& confirm)>
        askDelete;
    // Where the console archivers are looked for (empty: the settings, then PATH).
    QString ProgramFolder;

    // The delete list file "~jdel" in the temp folder.
    QString ListFile() const;
    // What the last console deletion ran: its argument vector and `CommandLine` as logged
    // (password masked).
    const QStringList& LastArguments() const { return lastArguments_; }
    const QString& LastCommandText() const { return lastCommandText_; }
    // The names the last deletion was given (`filelistbox`).
    const QStringList& LastNames() const { return lastNames_; }

private:
    QStringList NamesOf(TArchiveKind kind, const DeleteChoice& choice) const;
    void DeleteZip(const DeleteChoice& choice, const QStringList& names);
    void DeleteLha(const QString& archive, const QStringList& names);
    void DeleteWithConsole(TArchiveKind kind, const DeleteChoice& choice, const QStringList& names,
                           const QString& program, const QString& switches, const QStringList& switchArgs);
    void OpenAgain(const QString& archive);

    MainController& c_;
    Backends& b_;
    QStringList lastArguments_;
    QString lastCommandText_;
    QStringList lastNames_;
};

}  // namespace pellora
