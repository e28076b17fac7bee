/*
 * Gives each test its own temporary folder, which holds the settings files, TMPDIR and the
 * controller's temp folder. A MainController is built over those settings, with the listers
 * registered and an ExtractOperation wired in as its extract command. The controller learns which
 * rows are selected through callbacks that read the fixture's selected list, so a test sets that
 * list before it triggers a command. Tests write their inputs with Write, build archives with
 * Tool, open them with OpenArchive and find rows with RowOf, and each of these needs SetUp to have
 * run first.
 */
#pragma once
// A main controller with the real listers and extraction, a scripted user and a private temp
// folder: what the view, install, drag-out and properties tests drive.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "ExtractOperation.h"
#include "session/ListerRegistry.h"
#include "session/MainController.h"
#include "settings/SettingsStore.h"
#include "support/QStringPrinter.h"
#include "support/QtApplication.h"
#include "support/ScriptedExtractUi.h"
#include "support/ScriptedUi.h"

namespace pellora::test {

// Every file below root, relative and sorted.
inline QStringList FilesBelow(const QString& root) {
    QStringList out;
    // Only files are listed, hidden ones included, so folders left empty by a cleanup never show
    // up in the result.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    // A missing or unreadable file gives an empty array, the same result as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class OperationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // TMPDIR points inside the private folder, so temporary files made by the code under test
        // are removed along with it.
        qputenv("TMPDIR", QFile::encodeName(dir.filePath("tmp")));
        QDir().mkpath(dir.filePath("tmp"));
        store = std::make_unique<SettingsStore>(dir.filePath("machine"), dir.filePath("user"));
        c = std::make_unique<MainController>(ui, *store);
        RegisterListers(*c);
        // Needs the controller and the store to exist already, and it is handed the controller's
        // Back().
        extract = std::make_unique<ExtractOperation>(*c, *store, xui, c->Back());
        c->operations.extract = [this] { extract->extractClick(); };
        c->selectedRows = [this] { return selected; };
        c->selectedCount = [this] { return int(selected.size()); };
        // The trailing slash lets callers append names directly, as in TempFolder + "view".
        c->TempFolder = dir.filePath("temp") + "/";
        QDir().mkpath(c->TempFolder);
        QFile::setPermissions(c->TempFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString Path(const QString& rel) const { return dir.filePath(rel); }

    void Write(const QString& rel, const QByteArray& bytes) {
        // Parent folders are made first, so a nested name such as "src/docs/readme.txt" can be
        // written in one call.
        QDir().mkpath(QFileInfo(Path(rel)).absolutePath());
        QFile f(Path(rel));
        // A failed ASSERT here returns only from this helper, and the calling test keeps running.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Runs a tool (never through a shell) in `cwd`; true when it exits with 0.
    bool Tool(const QString& program, const QStringList& args, const QString& cwd) {
        QProcess p;
        p.setWorkingDirectory(cwd);
        // With merged channels, the failure message shows stdout and stderr together.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForStarted(10000)) {
            ADD_FAILURE() << program.toStdString() << " did not start";
            return false;
        }
        p.waitForFinished(120000);
        if (p.exitCode() != 0) ADD_FAILURE() << program.toStdString() << ": " << p.readAll().toStdString();
        // Both a crash and a non-zero exit code give false.
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    void OpenArchive(const QString& path) {
        c->Session().ArchivePath = path;
        c->OperationConfirmed = true;
        c->Open();
    }

    // The row of the entry `dir` + `name`; -1 when it is not listed.
    int RowOf(const QString& entryDir, const QString& name) const {
        for (int r = 0; r < c->Model().Count(); ++r) {
            const TTreeData e = c->Model().Row(r);
            QString d = e.EntryDir;
            // Backslashes become slashes, so a folder stored as "docs\\" matches "docs/". The name
            // and the folder must both match, and the first matching row is returned.
            d.replace('\\', '/');
            if (e.EntryName == name && d == entryDir) return r;
        }
        return -1;
    }

    // Declared first, so it is destroyed last, after every member that uses paths inside it. In
    // the same way extract goes before c, and c goes before store.
    QTemporaryDir dir;
    ScriptedUi ui;
    ScriptedExtractUi xui;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainController> c;
    std::unique_ptr<ExtractOperation> extract;
    // An empty list makes the controller see no selection.
    QList<int> selected;
};

}  // namespace pellora::test
