// The real main window when things go wrong: a missing archiver library, and the answer
// Escape gives to a question.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "support/QtApplication.h"
#include "session/MainController.h"
#include "session/Tlumbra.h"
#include "settings/SettingsStore.h"

using namespace pellora;

namespace {

QString LibraryFolder() { return QStringLiteral(PELLORA_BINARY_DIR "/lib/pellora"); }

bool RunTool(const QString& folder, const QString& program, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Answers every message box the window shows while it lives: `answer` handles it, and each
// text is recorded.
class BoxAnswerer {
public:
    explicit BoxAnswerer(std::function<void(QMessageBox*)> answer) : answer_(std::move(answer)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == last_) return;
            last_ = box;
            texts << box->text();
            answer_(box);
        });
        timer_.start();
    }
    QStringList texts;

private:
    std::function<void(QMessageBox*)> answer_;
    QTimer timer_;
    QPointer<QMessageBox> last_;  // null once that box is gone: the next may reuse its address
};

void PressDefault(QMessageBox* box) {
    QMetaObject::invokeMethod(
        box, [box] { box->defaultButton()->click(); }, Qt::QueuedConnection);
}

class WindowFailureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        qunsetenv("PELLORA_NONINTERACTIVE");  // the real boxes are what is tested
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        store = std::make_unique<SettingsStore>(dir.filePath("m"), dir.filePath("u"));
    }
    void TearDown() override { qputenv("PELLORA_NONINTERACTIVE", "1"); }

    // A ZIP archive holding a.txt ("new"), made by zip.
    QString MakeZip(const QString& name) {
        WriteFile(dir.filePath("src/a.txt"), "new");
        const QString zip = dir.filePath(name);
        EXPECT_TRUE(RunTool(dir.filePath("src"), "zip", {"-q", zip, "a.txt"}));
        return zip;
    }

    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
};

struct MissingLibraryCase {
    const char* library;
    const char* archive;
    const char* program;  // the tool that makes the archive; empty: `bytes` are the archive
    QStringList args;
    QByteArray bytes;
};

void PrintTo(const MissingLibraryCase& c, std::ostream* os) { *os << c.library; }

class MissingLibraryTest : public WindowFailureTest, public ::testing::WithParamInterface<MissingLibraryCase> {};

}  // namespace

// Each archiver library removed in turn: opening an archive of its family says why it cannot be
// listed, the program goes on, and the next archive opens as in a fresh window.
TEST_P(MissingLibraryTest, OpenSaysWhyAndTheWindowStaysUsable) {
    const MissingLibraryCase& c = GetParam();
    if (QString(c.library) == "libplr_unrar.so" && QLibrary("libunrar.so").load())
        GTEST_SKIP() << "the RAR makers' libunrar.so is installed and would be used instead";

    QTemporaryDir libs;
    for (const QFileInfo& lib : QDir(LibraryFolder()).entryInfoList({"*.so"}, QDir::Files))
        if (lib.fileName() != QLatin1String(c.library))
            ASSERT_TRUE(QFile::link(lib.absoluteFilePath(), libs.filePath(lib.fileName())));

    WriteFile(dir.filePath("src/f.txt"), "some text\n");
    const QString archive = dir.filePath(c.archive);
    if (QString(c.program).isEmpty())
        WriteFile(archive, c.bytes);
    else
        ASSERT_TRUE(RunTool(dir.filePath("src"), c.program, QStringList(c.args).replaceInStrings("ARCHIVE", archive)));
    const QString zip = MakeZip("good.zip");

    Tlumbra w(*store, {}, nullptr, libs.path());
    MainController& m = w.Controller();
    BoxAnswerer boxes(&PressDefault);
    m.RunCommand([&] { m.HistoryClick(archive); });
    ASSERT_FALSE(boxes.texts.isEmpty()) << "a box says why the archive is not listed";
    EXPECT_EQ(m.Model().Count(), 0);
    EXPECT_TRUE(m.Busy()) << "no operation is left running";
    EXPECT_FALSE(m.OperationConfirmed);
    EXPECT_FALSE(m.Model().Updating());

    const int shown = int(boxes.texts.size());
    m.RunCommand([&] { m.HistoryClick(zip); });
    EXPECT_EQ(int(boxes.texts.size()), shown) << boxes.texts.join('\n').toStdString();
    EXPECT_EQ(m.Model().Count(), 1);
    EXPECT_TRUE(m.Commands().extract);
    EXPECT_EQ(m.Session().ArchivePath, zip);
}

INSTANTIATE_TEST_SUITE_P(
    EachLibrary, MissingLibraryTest,
    ::testing::Values(MissingLibraryCase{"libplr_unlha32.so", "x.lzh", "lha", {"-aq", "ARCHIVE", "f.txt"}, {}},
                      MissingLibraryCase{"libplr_unarj32j.so", "x.arj", "arj", {"a", "-y", "ARCHIVE", "f.txt"}, {}},
                      MissingLibraryCase{"libplr_tar32.so", "x.tar", "bsdtar", {"-cf", "ARCHIVE", "f.txt"}, {}},
                      MissingLibraryCase{"libplr_cabinet.so", "x.cab", "gcab", {"-c", "ARCHIVE", "f.txt"}, {}},
                      MissingLibraryCase{
                          "libplr_unrar.so", "x.rar", "", {}, QByteArray("Rar!\x1a\x07\x00", 7) + QByteArray(64, '\0')},
                      MissingLibraryCase{
                          "libplr_unace.so", "x.ace", "", {}, QByteArray(7, '\0') + "**ACE**" + QByteArray(64, '\0')}),
    [](const ::testing::TestParamInfo<MissingLibraryCase>& info) {
        return QString(info.param.library).remove("libplr_").remove(".so").toStdString();
    });

// Escape at "... already exists ! Overwrite with: ... ?" (Yes, No, All) is No for that file:
// the existing file stays as it was.
TEST_F(WindowFailureTest, EscapeAtTheOverwriteQuestionKeepsTheExistingFile) {
    const QString zip = MakeZip("x.zip");
    WriteFile(dir.filePath("a.txt"), "old");

    Tlumbra w(*store, {});
    BoxAnswerer boxes([](QMessageBox* box) {
        QMetaObject::invokeMethod(
            box, [box] { QTest::keyClick(box, Qt::Key_Escape); }, Qt::QueuedConnection);
    });
    w.Controller().RunCommandLine({"-extracthere", zip});

    const QStringList questions = boxes.texts.filter("already exists");
    ASSERT_EQ(questions.size(), 1) << boxes.texts.join('\n').toStdString();
    EXPECT_FALSE(questions.front().contains("//")) << questions.front().toStdString();
    EXPECT_EQ(ReadFile(dir.filePath("a.txt")), "old");
}

// Esc pressed at the window while a ZIP extraction runs (the focus is not on the list) asks
// "Cancel operation ?"; Yes stops the run before every file is out. The Cancel button beside
// the progress is there while the run lasts and gone after it.
TEST_F(WindowFailureTest, EscAtTheWindowCancelsARunningExtraction) {
    // Large enough that the run spans many of the window's 30 ms event slices on a fast machine.
    QStringList names;
    for (int i = 0; i < 300; ++i) {
        names << QStringLiteral("f%1.bin").arg(i);
        WriteFile(dir.filePath("many/" + names.back()), QByteArray(400000, char('a' + i % 26)));
    }
    const QString zip = dir.filePath("pack.zip");
    ASSERT_TRUE(RunTool(dir.filePath("many"), "zip", QStringList{"-q", "-0", zip} + names));

    Tlumbra w(*store, {});
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    MainController& m = w.Controller();
    m.RunCommand([&] { m.HistoryClick(zip); });
    ASSERT_EQ(m.Model().Count(), 300);
    auto* cancel = w.findChild<QToolButton*>("progresscancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->isVisible());

    bool cancelShown = false;
    BoxAnswerer boxes([](QMessageBox* box) {
        QMetaObject::invokeMethod(
            box,
            [box] {
                for (QAbstractButton* b : box->buttons())
                    if (b->text().remove('&') == "Yes") b->click();
            },
            Qt::QueuedConnection);
    });
    QTimer::singleShot(0, &w, [&] {
        cancelShown = cancel->isVisible();
        w.statusBar()->setFocus();  // anywhere but the list
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_Escape);
    });
    m.OperationConfirmed = true;
    m.Unattended = true;
    m.StartMode = smExtract;
    m.RunCommand([&] { m.operations.extract(); });

    EXPECT_TRUE(boxes.texts.contains("Cancel operation ?")) << boxes.texts.join('\n').toStdString();
    EXPECT_TRUE(cancelShown);
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_LT(QDir(dir.filePath("pack")).entryList(QDir::Files).size(), 300);
    EXPECT_TRUE(m.Busy());
}

namespace {

// The desktop's opener, as a desktop without a program for the address has it: it starts,
// notes its argument and process id in `record`, and ends with `status` (3: no program found).
QString FakeOpener(const QString& folder, int status, const QString& record) {
    const QString opener = folder + "/xdg-open";
    WriteFile(opener, QStringLiteral("#!/bin/sh\necho \"$$ $1\" >> '%1'\nexit %2\n").arg(record).arg(status).toUtf8());
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return opener;
}

// PATH with `folder` first, for the life of the object.
class PathFirst {
public:
    explicit PathFirst(const QString& folder) : old_(qgetenv("PATH")) {
        qputenv("PATH", QFile::encodeName(folder) + ":" + old_);
    }
    ~PathFirst() { qputenv("PATH", old_); }

private:
    QByteArray old_;
};

// The record's lines ("pid argument") once `count` openers have written theirs, have ended and
// the window has taken their answers.
QStringList OpenerRuns(const QString& record, int count) {
    QStringList lines;
    const bool written = QTest::qWaitFor(
        [&] {
            lines = QString::fromUtf8(ReadFile(record)).split('\n', Qt::SkipEmptyParts);
            return lines.size() >= count;
        },
        30000);
    EXPECT_TRUE(written) << "the opener ran " << lines.size() << " times, not " << count;
    // An ended opener stays in /proc until the window has collected its exit status.
    for (const QString& line : lines) {
        const QString pid = line.section(' ', 0, 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists("/proc/" + pid); }, 30000))
            << "opener " << pid.toStdString();
    }
    QCoreApplication::processEvents();
    return lines;
}

}  // namespace

// Help and the home page go through the desktop's opener, which starts even when the desktop
// has no browser and only says so by its exit status: the window says it.
TEST_F(WindowFailureTest, HelpAndHomepageSayWhenTheDesktopHasNoBrowser) {
    const QString record = dir.filePath("opened.txt");
    FakeOpener(dir.filePath("bin"), 3, record);
    PathFirst path(dir.filePath("bin"));
    Tlumbra w(*store, {});
    BoxAnswerer boxes(&PressDefault);

    w.Action("menuhelp1")->trigger();
    QStringList runs = OpenerRuns(record, 1);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(runs.at(0).endsWith("/share/doc/pellora/help/index.html")) << runs.at(0).toStdString();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts.at(0), "Can not find a Program to display Help file !");

    w.Action("menuHomepage")->trigger();
    runs = OpenerRuns(record, 2);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_TRUE(runs.at(1).endsWith(" https://pellora.org/")) << runs.at(1).toStdString();
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_EQ(boxes.texts.at(1), "Can not find a web browser to show https://pellora.org/ !");
}

TEST_F(WindowFailureTest, HelpAndHomepageOpenQuietlyWhenTheDesktopCanShowThem) {
    const QString record = dir.filePath("opened.txt");
    FakeOpener(dir.filePath("bin"), 0, record);
    PathFirst path(dir.filePath("bin"));
    Tlumbra w(*store, {});
    BoxAnswerer boxes(&PressDefault);
    w.Action("menuhelp1")->trigger();
    w.Action("menuHomepage")->trigger();
    const QStringList runs = OpenerRuns(record, 2);
    EXPECT_TRUE(runs.join('\n').contains("/share/doc/pellora/help/index.html"));
    EXPECT_TRUE(runs.join('\n').contains(" https://pellora.org/"));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(" | ").toStdString();
}
