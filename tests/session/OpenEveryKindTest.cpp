// Opening archives of every kind in the real main window with the real listers, as a user
// would from the Open dialog: real corpus files and archives made by Debian's tools.
#include <gtest/gtest.h>

#include "support/QtApplication.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTimer>
#include <QElapsedTimer>
#include <QtTest/QTest>

#include "host/ArchiveSession.h"
#include "session/EntryListModel.h"
#include "session/EntryListView.h"
#include "session/Tlumbra.h"
#include "settings/SettingsStore.h"
#include "support/Corpus.h"

using namespace pellora;

namespace {

// An archive to open, its kind and the fewest rows its listing has.
struct KindCase {
    QString path;
    TArchiveKind kind;
    int minRows;
};

class OpenEveryKindTest : public ::testing::Test {
protected:
    // Opens each archive as from the history list: the kind is detected, the rows are listed and
    // the window is usable again.
    void ExpectEachListed(const std::vector<KindCase>& cases) {
        Tlumbra w(*store, {});
        w.show();
        for (const KindCase& k : cases) {
            SCOPED_TRACE(k.path.toStdString());
            if (!QFile::exists(k.path)) {
                ADD_FAILURE() << "missing fixture";
                continue;
            }
            w.Controller().HistoryClick(k.path);
            EXPECT_EQ(w.Controller().Session().ArchiveKind, k.kind);
            EXPECT_GE(w.Controller().Model().Count(), k.minRows);
            EXPECT_TRUE(w.Action("menuExtract")->isEnabled() || k.kind == akSfv);
            EXPECT_TRUE(w.ToolBar()->isEnabled()) << "the window is usable again";
            EXPECT_EQ(w.windowTitle(), "Pellora v1.94  " + k.path);
        }
    }

    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        qputenv("PELLORA_NONINTERACTIVE", "1");
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
        store = std::make_unique<SettingsStore>(dir.filePath("m"), dir.filePath("u"));
        QDir(dir.path()).mkpath("src/docs");
        for (const char* n : {"src/readme.txt", "src/docs/guide.txt"}) {
            QFile f(dir.filePath(n));
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray("some text for ") + n);
        }
    }
    void Tool(const QString& program, const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir.filePath("src"));
        p.start(program, args);
        ASSERT_TRUE(p.waitForFinished(30000)) << program.toStdString();
        ASSERT_EQ(p.exitCode(), 0) << program.toStdString() << p.readAllStandardError().toStdString();
    }
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
};

}  // namespace

TEST_F(OpenEveryKindTest, EveryKindListsItsEntries) {
    Tool("zip", {"-q", "-r", dir.filePath("made.zip"), "."});
    Tool("7za", {"a", "-bd", "-y", dir.filePath("made.7z"), "."});
    Tool("bsdtar", {"-cf", dir.filePath("made.tar"), "."});
    Tool("bsdtar", {"-czf", dir.filePath("made.tgz"), "."});
    Tool("bsdtar", {"-cjf", dir.filePath("made.tbz"), "."});
    QFile md5(dir.filePath("made.md5"));  // the list form the program reads: one "MD5 (name) = digest" line
    ASSERT_TRUE(md5.open(QIODevice::WriteOnly));
    md5.write("MD5 (src/readme.txt) = 0123456789abcdef0123456789abcdef\r\n");
    md5.close();
    ExpectEachListed({
        {dir.filePath("made.zip"), akZip, 2},
        {dir.filePath("made.7z"), akSevenZip, 2},
        {dir.filePath("made.tar"), akTar, 2},
        // A compressed TAR opens as the TAR it holds.
        {dir.filePath("made.tgz"), akTar, 2},
        {dir.filePath("made.tbz"), akTar, 2},
        {dir.filePath("made.md5"), akMd5, 1},
    });
}

// Real archives of the other kinds, from the corpus.
TEST_F(OpenEveryKindTest, EveryCorpusKindListsItsEntries) {
    struct CorpusKind {
        const char* file;
        TArchiveKind kind;
    };
    const CorpusKind corpus[] = {
        {"rar/libarchive/rar5_compressed.rar", akRar},
        {"ace/sflock/ace_plain.ace", akAce},
        {"lha/patool/t.lzh", akLha},
        {"arj/patool/t.arj", akArj},
        {"cab/cabextract/split-2.cab", akCab},
        {"sfv/cksfv/c1.sfv", akSfv},
        {"uue/libarchive/lha_lh0.lzh.uue", akUue},
    };
    PELLORA_REQUIRE_CORPUS(pellora::test::CorpusFiles(corpus, &CorpusKind::file));
    std::vector<KindCase> cases;
    for (const CorpusKind& k : corpus)
        cases.push_back({pellora::test::CorpusPath(QString::fromUtf8(k.file)), k.kind, 1});
    ExpectEachListed(cases);
}

// A console listing runs on the window's own runner: the captured lines can be shown over the
// entry list while it runs and are hidden at its end, the log holds the program's output, and
// the progress bar is shown for the rows and hidden again.
TEST_F(OpenEveryKindTest, SevenZipListsThroughTheWindowsRunner) {
    Tool("7za", {"a", "-bd", "-y", dir.filePath("made.7z"), "."});
    Tlumbra w(*store, {});
    w.show();
    MainController& c = w.Controller();
    ASSERT_NE(c.console, nullptr);
    QAction* show = w.Action("showredirect");
    ASSERT_NE(show, nullptr);
    EXPECT_FALSE(show->isEnabled());  // a hidden item; nothing in the window turns it on
    show->setEnabled(true);
    show->trigger();
    EXPECT_TRUE(w.redirectlistbox()->isVisible());
    QList<int> maxima;
    bool barShown = false;
    QObject::connect(&c, &MainController::progressChanged, [&] {
        if (c.ProgressVisible()) {
            barShown = true;
            maxima << c.ProgressMaximum();
        }
    });
    c.HistoryClick(dir.filePath("made.7z"));
    EXPECT_EQ(c.Model().Count(), 2);
    EXPECT_FALSE(w.redirectlistbox()->isVisible()) << "the end of a run hides the captured lines";
    EXPECT_TRUE(barShown);
    EXPECT_TRUE(maxima.contains(2));
    EXPECT_FALSE(c.ProgressVisible());
    EXPECT_FALSE(w.progress()->isVisible());
    EXPECT_TRUE(c.LastOutput().join('\n').contains("docs/guide.txt")) << c.LastOutput().join('\n').toStdString();
    show->trigger();
    EXPECT_TRUE(w.redirectlistbox()->isVisible());
    EXPECT_EQ(w.redirectlistbox()->count(), 0) << "the listing emptied the captured lines";
}

// A long console run keeps the window alive (timers fire while it runs) and Esc, answered with
// Yes, stops the program; the window is usable again at once.
TEST_F(OpenEveryKindTest, EscStopsALongConsoleListing) {
    QDir(dir.path()).mkpath("bin");
    QFile program(dir.filePath("bin/unhki"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\necho 'slow listing'\nexec sleep 30\n");
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile archive(dir.filePath("slow.hki"));
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.write("HKI");
    archive.close();
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.filePath("bin")) + ":" + path);

    Tlumbra w(*store, {});
    w.show();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    QTimer::singleShot(600, [&] { QTest::keyClick(w.vst(), Qt::Key_Escape); });
    QElapsedTimer clock;
    clock.start();
    w.Controller().HistoryClick(archive.fileName());
    const qint64 took = clock.elapsed();
    qputenv("PATH", path);

    EXPECT_LT(took, 10000) << "Esc stopped the program";
    EXPECT_GE(ticks, 5) << "the window kept running its timers";
    EXPECT_TRUE(w.Controller().Busy());
    EXPECT_TRUE(w.ToolBar()->isEnabled());
}

// The same tree packed by each kind's own tool: in the window every kind shows the folder as
// "img/" and the file's time in one date form (the system's short date and time), and the
// kinds that know packed sizes fill the Ratio column and the totals.
TEST_F(OpenEveryKindTest, FoldersDatesRatiosAndTotalsHaveOneFormInEveryKind) {
    QDir(dir.path()).mkpath("tree/img");
    for (const char* n : {"tree/img/a.png", "tree/readme.txt"}) {
        QFile f(dir.filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3000, 'x') + n);
        f.close();
        QProcess touch;
        touch.start("touch", {"-d", "2021-03-04 05:06:08", dir.filePath(n)});
        ASSERT_TRUE(touch.waitForFinished(10000));
    }
    const quint32 dos = quint32(2021 - 1980) << 25 | 3u << 21 | 4u << 16 | 5u << 11 | 6u << 5 | 4u;
    const QString date = DosDateTimeText(dos);
    auto make = [&](const QString& program, const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir.filePath("tree"));
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << p.readAllStandardError().toStdString();
    };
    make("zip", {"-q", "-r", dir.filePath("k.zip"), "img", "readme.txt"});
    make("7za", {"a", "-bd", "-y", dir.filePath("k.7z"), "img", "readme.txt"});
    make("bsdtar", {"-cf", dir.filePath("k.tar"), "./img", "./readme.txt"});
    make("lha", {"a", dir.filePath("k.lzh"), "img/a.png", "readme.txt"});
    make("arj", {"a", "-y", dir.filePath("k.arj"), "img/a.png", "readme.txt"});
    make("gcab", {"-c", "-z", dir.filePath("k.cab"), "img/a.png", "readme.txt"});
    Tlumbra w(*store, {});
    w.show();
    for (const char* archive : {"k.zip", "k.7z", "k.tar", "k.lzh", "k.arj", "k.cab"}) {
        SCOPED_TRACE(archive);
        w.Controller().HistoryClick(dir.filePath(archive));
        const EntryListModel& m = w.Controller().Model();
        ASSERT_EQ(m.Count(), 2);
        QStringList paths;
        for (int r = 0; r < m.Count(); ++r) {
            const TTreeData row = m.Row(r);
            paths << row.EntryDir + row.EntryName;
            EXPECT_EQ(row.DateText, date) << row.EntryName.toStdString();
            EXPECT_NE(row.DateValue, 0.0) << "sorts by the date itself";
            EXPECT_TRUE(row.RatioText.trimmed().endsWith('%')) << row.RatioText.toStdString();
        }
        paths.sort();
        EXPECT_EQ(paths, (QStringList{"img/a.png", "readme.txt"}));
        EXPECT_EQ(w.StatusLabel(3)->text(), "Bytes : " + QString::number(2 * 3000 + 14 + 15));
        EXPECT_TRUE(QRegularExpression("^Ratio : \\d+%$").match(w.StatusLabel(4)->text()).hasMatch())
            << w.StatusLabel(4)->text().toStdString();
    }
}

// Archives of other programs keep their stored separators inside; the list shows one form.
TEST_F(OpenEveryKindTest, CorpusFoldersUseOneSeparator) {
    Tlumbra w(*store, {});
    w.show();
    PELLORA_REQUIRE_CORPUS();
    QDir corpus(pellora::test::CorpusDir());
    int folders = 0;
    for (const char* sub : {"rar", "ace", "arj", "lha", "cab", "zip"}) {
        QDirIterator it(corpus.filePath(sub), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            SCOPED_TRACE(path.toStdString());
            w.Controller().HistoryClick(path);
            const EntryListModel& m = w.Controller().Model();
            for (int r = 0; r < m.Count(); ++r) {
                const QString folder = m.Row(r).EntryDir;
                if (!folder.isEmpty()) ++folders;
                EXPECT_FALSE(folder.contains('\\')) << folder.toStdString();
                EXPECT_FALSE(folder.startsWith("./")) << folder.toStdString();
                if (!folder.isEmpty()) EXPECT_TRUE(folder.endsWith('/')) << folder.toStdString();
            }
        }
    }
    EXPECT_GT(folders, 0);
}
