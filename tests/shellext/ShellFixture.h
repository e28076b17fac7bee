#pragma once
// A private world for the shell extension: settings roots, temporary folder and a recording
// stand-in for the program on PATH.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include "platform/PlatformPaths.h"
#include "settings/ClassesRoot.h"
#include "settings/SettingsStore.h"

namespace pellora::test {

// What the stand-in program received.
struct StartRecord {
    bool started = false;
    QString cwd;
    QStringList args;
    bool hadList = false;
    QByteArray list;
};

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        savedPath_ = qgetenv("PATH");
        qputenv("TMPDIR", QFile::encodeName(Path("tmp")));
        QDir().mkpath(Path("tmp"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Path("cache")));
        qputenv("PELLORA_USER_CONFIG", QFile::encodeName(Path("user")));
        qputenv("PELLORA_MACHINE_CONFIG", QFile::encodeName(Path("machine")));
        qputenv("PATH", QByteArray(PLRSHELL_FAKE_DIR) + ":" + savedPath_);
        qputenv("PLR_FAKE_RECORD", QFile::encodeName(Path("record")));
        qputenv("PLR_FAKE_SHELL_LIST", QFile::encodeName(ShellListFile()));
        QDir().mkpath(Path("files"));
    }
    void TearDown() override {
        qputenv("PATH", savedPath_);
        for (const char* name : {"TMPDIR", "XDG_CACHE_HOME", "PELLORA_USER_CONFIG", "PELLORA_MACHINE_CONFIG",
                                 "PLR_FAKE_RECORD", "PLR_FAKE_SHELL_LIST"})
            qunsetenv(name);
    }

    QString Path(const QString& relative) const { return dir.filePath(relative); }
    QString File(const QString& relative, const QByteArray& bytes = "data") const {
        const QString path = Path(QStringLiteral("files/") + relative);
        QDir().mkpath(FolderPart(path));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    QString Folder(const QString& relative) const {
        const QString path = Path(QStringLiteral("files/") + relative);
        QDir().mkpath(path);
        return path;
    }

    // The class values as Pellora writes them: the program, the favourite, the extension on.
    void WriteClass(const QString& favorite = QStringLiteral(".zip"), bool extensionOn = true) {
        SettingsStore store;
        SettingsRoot& user = store.User();
        user.BeginBatch();
        user.WriteString(ClassPath("Pellorafile\\shell\\open\\command"), "", "pellora %1");
        if (!favorite.isNull()) user.WriteString(ClassPath("Pellorafile"), "mainformat", favorite);
        if (extensionOn) {
            user.WriteString(ClassPath("CLSID\\" + ShellClassId()), "", "Pellora");
            user.WriteString(ClassPath("CLSID\\" + ShellClassId() + "\\InProcServer32"), "", "/usr/lib/plrshell.so");
            user.WriteString(ClassPath("*\\shellex\\ContextMenuHandlers\\Pellora"), "", ShellClassId());
        }
        user.EndBatch();
    }

    // Waits for the detached stand-in to finish writing its record (it outlives the call that
    // started it); no record within the bound means it was not started.
    StartRecord WaitForStart(int boundMs = 20000) {
        StartRecord r;
        QElapsedTimer timer;
        timer.start();
        QFile file(Path("record"));
        while (!file.exists() && timer.elapsed() < boundMs) QThread::msleep(10);
        if (!file.open(QIODevice::ReadOnly)) return r;
        r.started = true;
        QByteArray bytes = file.readAll();
        file.close();
        file.remove();
        while (!bytes.isEmpty()) {
            const qsizetype nl = bytes.indexOf('\n');
            const QByteArray line = bytes.left(nl);
            bytes = nl < 0 ? QByteArray() : bytes.mid(nl + 1);
            const qsizetype tab = line.indexOf('\t');
            const QByteArray key = line.left(tab), value = line.mid(tab + 1);
            if (key == "cwd") r.cwd = QString::fromUtf8(value);
            if (key == "arg") r.args << QString::fromUtf8(value);
            if (key == "list") {
                r.hadList = true;
                r.list = bytes.left(value.toLongLong());
                bytes.clear();
            }
        }
        return r;
    }
    // Nothing starts within a short while (used only where a start would be a fault).
    bool NothingStarted() { return !WaitForStart(1500).started; }

    QTemporaryDir dir;
    QByteArray savedPath_;
};

}  // namespace pellora::test
