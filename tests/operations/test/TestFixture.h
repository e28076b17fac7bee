/*
 * Builds the fixture shared by the Test-command tests. SetUp creates a controller over settings in
 * a temporary folder, registers the listers, and hooks a TestOperation into the controller's
 * operation and Esc cancel slots, so Test() runs it as the menu does. The user is played by
 * fields: the selected rows, the folder answer and the password answer the questions, and each
 * question is recorded or counted for the checks. TMPDIR and PLR_FAKE_ARGS are pointed into the
 * temporary folder before anything runs; the fake archivers write their arguments to args.txt,
 * which RecordedArguments reads back. Helpers write, read, damage and shorten files and run the
 * real packing tools.
 */
#pragma once
// A main controller with its listers and the Test command over the real back-ends, a user
// who answers from a script, and the real tools that make the fixtures.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "TestOperation.h"
#include "session/ListerRegistry.h"
#include "session/MainController.h"
#include "settings/SettingsStore.h"
#include "support/Corpus.h"
#include "support/QStringPrinter.h"
#include "support/ScriptedUi.h"

class TestOpFixture : public ::testing::Test {
public:
    void SetUp() override {
        static int argc = 1;
        static char arg0[] = PELLORA_BINARY_DIR "/tests/TestOperationTests";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        ASSERT_TRUE(dir.isValid());
        // Temporary files of this process and its children go into the test's own "tmp", created
        // here since setting the variable does not create it.
        qputenv("TMPDIR", QFile::encodeName(Path("tmp")));
        QDir().mkpath(Path("tmp"));
        // TearDown removes this variable so that it does not carry over into later tests in the
        // same process.
        qputenv("PLR_FAKE_ARGS", QFile::encodeName(Path("args.txt")));
        store = std::make_unique<pellora::SettingsStore>(Path("machine"), Path("user"));
        c = std::make_unique<pellora::MainController>(ui, *store);
        pellora::RegisterListers(*c);
        // The controller's temp folder is given with a trailing slash.
        c->TempFolder = Path("tmp") + "/";
        op = std::make_unique<pellora::TestOperation>(*c, c->Back());
        // Tests that need another program folder overwrite this one.
        op->ProgramFolder = PELLORA_BINARY_DIR "/tests/fakes/deltest";
        // Each folder question is recorded with its start folder. The answer is folderAnswer,
        // which stays empty unless a test sets it.
        op->askFolder = [this](const QString& start) {
            folderQuestions << start;
            return folderAnswer;
        };
        c->operations.test = [this] { op->menutestClick(); };
        // Both cancel routes stop the same operation.
        c->cancels.sfvStop = [this] { op->Stop(); };
        c->cancels.operationCancel = [this] { op->Stop(); };
        // selectedRows and selectedCount read the same list, so the rows and the count always
        // agree.
        c->selectedRows = [this] { return selected; };
        c->pumpEvents = [this] { ui.ProcessEvents(); };
        c->selectedCount = [this] { return int(selected.size()); };
        c->showLastOutputWindow = [this] { ++lastOutputShown; };
        // Each password query is counted and answered with `password`, which is empty unless a
        // test sets it.
        ui.onPassword = [this](pellora::PasswordQuery& query) {
            ++passwordAsked;
            query.password = password;
        };
    }
    void TearDown() override { qunsetenv("PLR_FAKE_ARGS"); }

    QString Path(const QString& rel) const { return dir.filePath(rel); }
    // Parent folders are created first. The ASSERT only ends this helper, and the file is flushed
    // and closed when `f` goes out of scope.
    void Write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Returns an empty array when the file cannot be opened, for example when args.txt was never
    // written.
    QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList RecordedArguments() {
        // One recorded argument per line; empty lines, such as one after a final newline, are
        // dropped.
        return QString::fromUtf8(Read(Path("args.txt"))).split('\n', Qt::SkipEmptyParts);
    }
    // Runs a tool (never through a shell); true when it exits with 0.
    bool Tool(const QString& program, const QStringList& args, const QString& cwd) {
        QProcess p;
        p.setWorkingDirectory(cwd);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForStarted(10000)) return false;
        p.waitForFinished(120000);
        const QByteArray text = p.readAll();
        if (p.exitCode() != 0) ADD_FAILURE() << program.toStdString() << " failed: " << text.toStdString();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // Three files the tools pack: text, a 70 KB binary that compresses, a file in a folder.
    void MakeSource() {
        QByteArray bin;
        // `>>` binds tighter than `^`, so this is ((i*7919)>>3) ^ (i%251), truncated to a byte.
        for (int i = 0; i < 70000; ++i) bin += char((i * 7919) >> 3 ^ (i % 251));
        // 14 bytes repeated 40 times makes a.txt 560 bytes.
        Write(Path("src/a.txt"), QByteArray("hello archive\n").repeated(40));
        Write(Path("src/big.bin"), bin);
        Write(Path("src/sub/c.txt"), "deep text\n");
    }
    void OpenArchive(const QString& path) {
        c->Session().ArchivePath = path;
        c->OperationConfirmed = true;
        c->Open();
    }
    void Test() {
        ui.boxes.clear();
        lastOutputShown = 0;
        c->operations.test();
    }
    // A copy of `path` with one byte changed at `offset` (negative: from the end).
    QString Changed(const QString& path, qint64 offset, const QString& name) {
        QByteArray bytes = Read(path);
        const qint64 at = offset < 0 ? bytes.size() + offset : offset;
        bytes[at] = char(bytes[at] ^ 0x5A);
        Write(name, bytes);
        return name;
    }
    // A copy of `path` without its last `drop` bytes.
    QString Cut(const QString& path, qint64 drop, const QString& name) {
        Write(name, Read(path).chopped(drop));
        return name;
    }

    QTemporaryDir dir;
    pellora::test::ScriptedUi ui;
    std::unique_ptr<pellora::SettingsStore> store;
    std::unique_ptr<pellora::MainController> c;
    std::unique_ptr<pellora::TestOperation> op;
    QList<int> selected;
    QStringList folderQuestions;
    QString folderAnswer;
    QString password;
    int lastOutputShown = 0;
    int passwordAsked = 0;
};
