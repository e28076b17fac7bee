/*
 * A gtest fixture for controller tests. Each test gets a fresh temporary folder, which serves as
 * TMPDIR and holds the "machine" and "user" settings paths. It also gets a MainController driven
 * by a ScriptedUi, with FakeLister set as the lister for every archive kind from 1 upward.
 * FakeLister lists whatever rows a test queued in FakeRows and counts its own calls. SetUp resets
 * both, so nothing carries over between tests.
 */
#pragma once
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "session/MainController.h"
#include "settings/SettingsStore.h"
#include "support/ScriptedUi.h"

// Rows the fake lister adds: name, folder, size.
struct FakeRow {
    QString name, dir, size;
};
// Function-local statics let the header be included by many test files while one shared vector and
// counter exist.
inline std::vector<FakeRow>& FakeRows() {
    static std::vector<FakeRow> rows;
    return rows;
}
inline int& FakeListerCalls() {
    static int calls = 0;
    return calls;
}
// Calls the host in listing order: clears busy, adds each queued row with date 0, ratio "0%" and
// attribute "?", sets the caption to the base caption plus the archive path, shows zero totals,
// then StandardEnd.
inline void FakeLister(pellora::ListerHost& host) {
    ++FakeListerCalls();
    host.SetBusy(false);
    for (const FakeRow& r : FakeRows()) host.AddListEntry(r.name, r.dir, 0, "0%", "?", "", r.size);
    host.SetCaption(pellora::MainController::BaseCaption() + host.Session().ArchivePath);
    host.ShowTotals("0", "0");
    host.StandardEnd();
}

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Set before the controller is built, so its temporary files land inside the test folder.
        qputenv("TMPDIR", QFile::encodeName(dir.filePath("tmp")));
        QDir().mkpath(dir.filePath("tmp"));
        store = std::make_unique<pellora::SettingsStore>(dir.filePath("machine"), dir.filePath("user"));
        c = std::make_unique<pellora::MainController>(ui, *store);
        // The loop starts at 1, so kind 0 keeps whatever lister the controller had.
        for (int k = 1; k < pellora::kArchiveKindCount; ++k) c->SetLister(pellora::TArchiveKind(k), &FakeLister);
        FakeRows().clear();
        FakeListerCalls() = 0;
    }

    // Missing parent folders are created first; the default content is "data".
    QString MakeFile(const QString& name, const QByteArray& bytes = "data") {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    // Open then runs with the path and OperationConfirmed already set on the controller.
    void OpenConfirmed(const QString& path) {
        c->Session().ArchivePath = path;
        c->OperationConfirmed = true;
        c->Open();
    }

    QTemporaryDir dir;
    pellora::test::ScriptedUi ui;
    std::unique_ptr<pellora::SettingsStore> store;
    std::unique_ptr<pellora::MainController> c;
};
