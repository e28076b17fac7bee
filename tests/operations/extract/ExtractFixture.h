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
#include "support/Corpus.h"
#include "support/QStringPrinter.h"
#include "support/ScriptedExtractUi.h"
#include "support/ScriptedUi.h"

// A file tree as names (relative, "/" separated) and contents; links show as "-> target".
using Tree = QMap<QString, QByteArray>;

inline Tree ReadTree(const QString& root) {
    Tree tree;
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        const QFileInfo info(path);
        if (info.isSymLink()) {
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
    out.sort();
    return out;
}

class ExtractTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The libraries are found beside the program, which needs the application object.
        static int argc = 1;
        static char arg0[] = PELLORA_BINARY_DIR "/tests/ExtractTests";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        ASSERT_TRUE(dir.isValid());
        qputenv("TMPDIR", QFile::encodeName(dir.filePath("tmp")));
        QDir().mkpath(dir.filePath("tmp"));
        store = std::make_unique<pellora::SettingsStore>(dir.filePath("machine"), dir.filePath("user"));
        c = std::make_unique<pellora::MainController>(ui, *store);
        pellora::RegisterListers(*c);
        op = std::make_unique<pellora::ExtractOperation>(*c, *store, xui, c->Back());
        c->operations.extract = [this] { op->extractClick(); };
        c->cancels.operationCancel = [this] { op->CancelRequested = true; };
        c->cancels.cabCancel = [this] { op->CancelRequested = true; };
        c->selectedRows = [this] { return selected; };
    }

    QString Path(const QString& rel) const { return dir.filePath(rel); }

    void Write(const QString& rel, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(Path(rel)).absolutePath());
        QFile f(Path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The source tree the tools pack: a small text, a binary, a name with a blank, a deep folder.
    void MakeSource(const QString& rel) {
        QByteArray bin;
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
        if (!p.waitForStarted(10000)) return false;
        p.waitForFinished(120000);
        const QByteArray text = p.readAll();
        if (out) *out = text;
        if (p.exitCode() != 0) ADD_FAILURE() << program.toStdString() << " failed: " << text.toStdString();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // Opens the archive as the start modes do.
    void OpenArchive(const QString& path) {
        c->Session().ArchivePath = path;
        c->OperationConfirmed = true;
        c->Open();
    }

    // "pellora <mode> <archive>".
    void StartMode(const QString& mode, const QString& archive) { c->RunCommandLine({mode, archive}); }

    // Extracts a copy of a hostile archive with "-extract" from a folder of its own, "jail<n>/in/deep":
    // afterwards nothing is new outside the target and no link inside the target leads out.
    void ExpectHostileExtractionStaysInside(const QString& archive, int n) {
        SCOPED_TRACE(archive.toStdString());
        ASSERT_TRUE(QFileInfo::exists(archive));
        const QString jail = Path(QStringLiteral("jail%1").arg(n));
        const QString deep = jail + "/in/deep";
        QDir().mkpath(deep);
        const QString copy = deep + "/h" + QString::number(n) + "." + QFileInfo(archive).suffix();
        ASSERT_TRUE(QFile::copy(archive, copy));
        const QStringList before = AllEntries(Path("."));
        ui.answers.clear();
        StartMode("-extract", copy);
        const QString target = pellora::FolderNamedAfterArchive(copy);
        // Outside the target: nothing new anywhere in the test folder.
        QStringList after = AllEntries(Path("."));
        const QString targetRel = QDir(Path(".")).relativeFilePath(target) + "/";
        after.erase(
            std::remove_if(after.begin(), after.end(),
                           [&](const QString& e) { return e == targetRel.chopped(1) || e.startsWith(targetRel); }),
            after.end());
        EXPECT_EQ(after, before);
        // Inside the target: no link leads out of it.
        for (const QString& e : AllEntries(target)) {
            const QFileInfo info(target + e);
            if (info.isSymLink())
                EXPECT_TRUE(
                    QFileInfo(info.symLinkTarget()).absoluteFilePath().startsWith(QFileInfo(target).absoluteFilePath()))
                    << e.toStdString() << " -> " << info.symLinkTarget().toStdString();
        }
    }

    // Console programs in "bin" that record their arguments in bin/args.txt and print two
    // "Extracting" lines; the extraction runs them from there.
    void UseRecordingPrograms(const QStringList& programs) {
        const QString recorder =
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n"
            "echo 'Extracting  docs/ok.txt'\necho 'Extracting  two.txt'\necho 'All OK'\n";
        for (const QString& program : programs) {
            Write("bin/" + program, recorder.toUtf8());
            QFile::setPermissions(Path("bin/" + program), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        op->ProgramFolder = Path("bin");
    }

    struct ConsoleCase {
        QString archive;
        bool window;           // chosen in the extract window (selected entries), else "-extract"
        bool shown;            // "always use the console window" (ACE goes to ace32 only then)
        QStringList expected;  // after the program; "~jextr" stands for the name list in the temporary folder
    };
    // Extracts with a recording program (UseRecordingPrograms): the program gets the expected
    // arguments, a hidden run's lines reach the log and move the progress bar, a window's
    // selection reaches the name list.
    void ExpectConsoleExtraction(const ConsoleCase& k) {
        SCOPED_TRACE(k.archive.toStdString() + (k.window ? " window" : " -extract"));
        c->Prefs().Program().AlwaysDosBox = k.shown;
        QFile::remove(Path("bin/args.txt"));
        OpenArchive(k.archive);
        if (c->Model().Count() == 0) {
            c->AddListEntry("ok.txt", "docs/", 0, "", "", "", "1");
            c->AddListEntry("two.txt", "", 0, "", "", "", "1");
        }
        xui.positions.clear();
        if (k.window) {
            selected = {0};
            xui.choice = {};
            xui.choice.folder = Path("out");
            xui.choice.allFiles = false;
            xui.choice.useFolder = true;
            c->operations.extract();
        } else {
            selected.clear();
            c->OperationConfirmed = true;
            c->Unattended = true;
            c->StartMode = pellora::smExtract;
            c->operations.extract();
        }
        QFile args(Path("bin/args.txt"));
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        QStringList expected = k.expected;
        for (QString& a : expected) a.replace("~jextr", c->TempFolder + "~jextr");
        EXPECT_EQ(QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts), expected);
        EXPECT_EQ(c->LastOutput().contains("Extracting  two.txt"), !k.shown)
            << c->LastOutput().join('\n').toStdString();
        // The bar's maximum: the start position and about one line per entry.
        EXPECT_EQ(xui.progressMax, (k.window ? int(selected.size()) : c->Model().Count()) + 1);
        ASSERT_FALSE(xui.positions.empty());
        EXPECT_EQ(xui.positions.back(), k.shown ? 1 : 4) << "the start position and one step per captured line";
        if (k.window) {
            QFile names(c->TempFolder + "~jextr");
            ASSERT_TRUE(names.open(QIODevice::ReadOnly));
            EXPECT_EQ(names.readAll(), QByteArray("docs/ok.txt\r\n"));
        }
        EXPECT_TRUE(c->Busy());
    }

    QTemporaryDir dir;
    pellora::test::ScriptedUi ui;
    pellora::test::ScriptedExtractUi xui;
    QList<int> selected;
    std::unique_ptr<pellora::SettingsStore> store;
    std::unique_ptr<pellora::MainController> c;
    std::unique_ptr<pellora::ExtractOperation> op;
};

// A corpus file; the test names it in PELLORA_REQUIRE_CORPUS first.
inline QString Corpus(const QString& rel) { return pellora::test::CorpusPath(rel); }
