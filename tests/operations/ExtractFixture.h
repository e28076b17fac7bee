/*
 * Shared scaffolding for the extraction tests. ScriptedExtractUi answers the extraction windows
 * from preset fields and records what it was asked. ReadTree and AllEntries turn a folder into
 * values that compare directly. ExtractTest builds a settings store, a controller and an
 * ExtractOperation inside one temporary folder. SetUp must run before any helper: it creates the
 * application object and points TMPDIR into that folder. It then wires the controller's extract
 * hook and row query to the fixture, so tests steer the operation through the xui fields and
 * `selected`.
 */
#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "../session/ScriptedUi.h"
#include "CabLister.h"
#include "ExtractNames.h"
#include "ExtractOperation.h"
#include "RarLister.h"
#include "ZipLister.h"
#include "ZuvListers.h"
#include "platform/PlatformPaths.h"
#include "session/Backends.h"
#include "session/ListerRegistry.h"
#include "session/MainController.h"
#include "settings/SettingsStore.h"

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// The visual side of an extraction, answered from a script.
struct ScriptedExtractUi : pellora::ExtractUi {
    // When false, AskTarget returns false without copying `choice`; the setup is still recorded.
    bool confirm = true;
    pellora::ExtractChoice choice;  // what the window returns
    // Every setup passed to AskTarget, in call order, including cancelled ones.
    std::vector<pellora::ExtractWindowSetup> windows;
    QString password;
    int passwordWindows = 0;
    int progressMax = 0;
    std::vector<int> positions;
    int lastOutputWindows = 0;
    QStringList openedFolders;

    // The setup is recorded before `confirm` is checked, so a test can inspect the window it
    // cancelled.
    bool AskTarget(const pellora::ExtractWindowSetup& setup, pellora::ExtractChoice& c) override {
        windows.push_back(setup);
        if (!confirm) return false;
        c = choice;
        return true;
    }
    // Counts every request. An empty `password` is still written into p, but the call reports
    // false, which reads as a cancel.
    bool AskPassword(QString& p) override {
        ++passwordWindows;
        p = password;
        return !password.isEmpty();
    }
    void SetProgressMax(int max) override { progressMax = max; }
    // Every position is kept so the sequence can be checked, while progressMax keeps only the last
    // maximum.
    void SetProgressPosition(int position) override { positions.push_back(position); }
    void SetProgressVisible(bool) override {}
    void ShowLastOutputWindow() override { ++lastOutputWindows; }
    void OpenFolder(const QString& folder) override { openedFolders << folder; }
};

// A file tree as names (relative, "/" separated) and contents; links show as "-> target".
using Tree = QMap<QString, QByteArray>;

// Only files are listed, so empty folders leave no trace. Hidden names are included. A link is
// recorded by its target text, not by the bytes it points at, so two trees match only when their
// links name the same targets. A file that cannot be opened reads as empty.
inline Tree ReadTree(const QString& root) {
    Tree tree;
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        const QFileInfo info(path);
        if (info.isSymLink()) {
            // For example, a link to "a.txt" is stored as "-> a.txt".
            tree[rel] = "-> " + QFile::encodeName(info.symLinkTarget());
        } else {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            tree[rel] = f.readAll();
        }
    }
    return tree;
}

// Every entry (files, folders, links) below root, relative.
inline QStringList AllEntries(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
    // Sorted so that a comparison does not depend on the iterator's order.
    out.sort();
    return out;
}

class ExtractTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The libraries are found beside the program, which needs the application object.
        static int argc = 1;
        // argc and argv are static because QCoreApplication keeps references to them for its whole
        // lifetime.
        static char arg0[] = PELLORA_BINARY_DIR "/tests/ExtractTests";
        static char* argv[] = {arg0, nullptr};
        // The application object is created once per process; later tests reuse the first
        // instance.
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        ASSERT_TRUE(dir.isValid());
        // Temporary files made by the code under test land inside `dir`, so they are removed with
        // it.
        qputenv("TMPDIR", QFile::encodeName(dir.filePath("tmp")));
        QDir().mkpath(dir.filePath("tmp"));
        // Both settings files live inside `dir`, so each test starts from empty settings.
        store = std::make_unique<pellora::SettingsStore>(dir.filePath("machine"), dir.filePath("user"));
        c = std::make_unique<pellora::MainController>(ui, *store);
        pellora::RegisterListers(*c);
        // Built after RegisterListers, so the controller already has its listers when the
        // operation takes c->Back().
        op = std::make_unique<pellora::ExtractOperation>(
            *c, *store, xui,
            c->Back());
        // The controller's extract entry runs the real operation's click handler.
        c->operations.extract = [this] { op->extractClick(); };
        // Reads `selected` at call time, so a test may change the selection after SetUp.
        c->selectedRows = [this] { return selected; };
    }

    QString Path(const QString& rel) const { return dir.filePath(rel); }

    // Parent folders are created first. The ASSERT inside this void helper ends only the helper,
    // not the calling test.
    void Write(const QString& rel, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(Path(rel)).absolutePath());
        QFile f(Path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The source tree the tools pack: a small text, a binary, a name with a blank, a deep folder.
    void MakeSource(const QString& rel) {
        QByteArray bin;
        // Builds 70000 bytes of varied binary data. For example, i = 1 gives 7919 >> 3 = 989,
        // which truncates to the byte 221. The largest product, 69999 * 7919, still fits in an
        // int.
        for (int i = 0; i < 70000; ++i) bin += char((i * 7919) >> 3);
        Write(rel + "/a.txt", "hello archive\n");
        Write(rel + "/sub/b.bin", bin);
        Write(rel + "/sub/deeper/c d.txt", "deep text\n");
    }

    // Runs a tool (never through a shell); true when it exits with 0.
    bool Tool(const QString& program, const QStringList& args, const QString& cwd, QByteArray* out = nullptr) {
        QProcess p;
        p.setWorkingDirectory(cwd);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        // Only a start failure returns false without recording a failure. The result of
        // waitForFinished is not checked.
        if (!p.waitForStarted(10000)) return false;
        p.waitForFinished(120000);
        const QByteArray text = p.readAll();
        if (out) *out = text;
        // A nonzero exit adds a test failure carrying the merged output, but the helper still
        // returns normally.
        if (p.exitCode() != 0) ADD_FAILURE() << program.toStdString() << " failed: " << text.toStdString();
        // A crash counts as a failure even when the exit code reads 0.
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // Opens the archive as the start modes do.
    void OpenArchive(const QString& path) {
        // The path and the confirmation flag are both set before Open, which reads them.
        c->Session().ArchivePath = path;
        c->OperationConfirmed = true;
        c->Open();
    }

    // "pellora <mode> <archive>".
    void StartMode(const QString& mode, const QString& archive) { c->RunCommandLine({mode, archive}); }

    // Declared first, so it is destroyed last: op, c and store are gone before the folder is
    // removed.
    QTemporaryDir dir;
    ScriptedUi ui;
    ScriptedExtractUi xui;
    QList<int> selected;
    std::unique_ptr<pellora::SettingsStore> store;
    std::unique_ptr<pellora::MainController> c;
    // Destroyed first, before the controller and store it was built on.
    std::unique_ptr<pellora::ExtractOperation> op;
};

// The corpus folder and the relative name are joined into one path.
inline QString Corpus(const QString& rel) { return QStringLiteral(PELLORA_CORPUS_DIR "/") + rel; }
