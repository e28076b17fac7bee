#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "AddConfirm.h"
#include "AddOperation.h"
#include "session/Backends.h"
#include "session/ListerRegistry.h"
#include "session/MainController.h"
#include "settings/SettingsStore.h"
#include "support/QStringPrinter.h"
#include "support/ScriptedUi.h"

// A file tree as names (relative, "/" separated) and contents.
using Tree = QMap<QString, QByteArray>;

inline Tree ReadTree(const QString& root) {
    Tree tree;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        tree[QDir(root).relativeFilePath(path)] = f.readAll();
    }
    return tree;
}

inline QByteArray FileBytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Gives the file a time a minute ahead, so that it is newer than any copy made now.
inline void MakeNewer(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
}

// The New archive dialog and the add window answered from a script: the dialog gives `newName`
// with `filter`; the window starts as it would and `adjust` changes its controls.
class ScriptedAddUi : public pellora::AddUi {
public:
    QString newName;
    int filter = 3;
    std::function<void(pellora::AddOptions&)> adjust;
    bool cancelWindow = false;
    QStringList refusals;  // messages the window showed while it stayed open
    int windows = 0;
    int dialogs = 0;
    pellora::AddWindowSetup lastSetup;
    std::vector<int> positions;

    QString AskNewArchive(const QString&, const QString&, int& f) override {
        ++dialogs;
        if (!newName.isEmpty()) f = filter;
        return newName;
    }
    bool ShowAddWindow(const pellora::AddWindowSetup& setup, pellora::AddOptions& options,
                       pellora::AddPlan& plan) override {
        ++windows;
        lastSetup = setup;
        if (cancelWindow) return false;
        options = pellora::DefaultAddOptions(setup);
        if (adjust) adjust(options);
        const QString refused = pellora::ConfirmAdd(setup, options, plan);
        if (!refused.isEmpty()) {
            refusals << refused;
            return false;
        }
        return true;
    }
    void SetProgressMax(int) override {}
    void SetProgressPosition(int p) override { positions.push_back(p); }
    void SetProgressVisible(bool) override {}
};

class AddTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int argc = 1;
        static char arg0[] = PELLORA_BINARY_DIR "/tests/AddTests";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(Path("tmp"));
        qputenv("TMPDIR", QFile::encodeName(Path("tmp")));
        store = std::make_unique<pellora::SettingsStore>(Path("machine"), Path("user"));
        c = std::make_unique<pellora::MainController>(ui, *store);
        pellora::RegisterListers(*c);
        c->TempFolder = Path("tmp") + "/";
        op = std::make_unique<pellora::AddOperation>(*c, aui);
        c->operations.newArchive = [this] { op->newarchiveClick(); };
        c->operations.add = [this] { op->tooladdClick(); };
    }

    QString Path(const QString& rel) const { return dir.filePath(rel); }

    void Write(const QString& rel, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(Path(rel)).absolutePath());
        QFile f(Path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A small tree: text, a binary that compresses, a name with a blank, a deep folder.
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
        if (!p.waitForStarted(10000)) {
            ADD_FAILURE() << program.toStdString() << " did not start";
            return false;
        }
        p.waitForFinished(120000);
        const QByteArray text = p.readAll();
        if (out) *out = text;
        if (p.exitCode() != 0) ADD_FAILURE() << program.toStdString() << " failed: " << text.toStdString();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // New archive through the dialog (filter 1..13) with the window's defaults changed by `adjust`.
    void NewArchive(const QString& name, int filter, const std::function<void(pellora::AddOptions&)>& adjust) {
        aui.newName = name;
        aui.filter = filter;
        aui.adjust = adjust;
        c->operations.newArchive();
    }

    QTemporaryDir dir;
    pellora::test::ScriptedUi ui;
    ScriptedAddUi aui;
    std::unique_ptr<pellora::SettingsStore> store;
    std::unique_ptr<pellora::MainController> c;
    std::unique_ptr<pellora::AddOperation> op;
};
