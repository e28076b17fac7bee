// The main window as a user first sees and uses it, offscreen: its size, tool bar and columns,
// the entry list's drawing and selection count, the archive history under File, and the
// extract window it opens.
#include <gtest/gtest.h>

#include "QtApplication.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "Tselextractfolder.h"
#include "session/EntryListView.h"
#include "session/Tlumbra.h"
#include "settings/ConfigurationWindow.h"
#include "settings/SettingsStore.h"

using namespace pellora;

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class MainWindowLookTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        qputenv("PELLORA_NONINTERACTIVE", "1");
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
        store = std::make_unique<SettingsStore>(dir.filePath("m"), dir.filePath("u"));
    }
    // A real ZIP archive made by Debian's zip from the given files (name -> text).
    QString MakeZip(const QString& name, const QStringList& files) {
        const QString src = dir.filePath("src-" + name);
        QDir().mkpath(src);
        for (const QString& f : files) {
            QDir().mkpath(QFileInfo(src + "/" + f).path());
            QFile out(src + "/" + f);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("text of " + f.toUtf8());
        }
        const QString archive = dir.filePath(name);
        QProcess p;
        p.setWorkingDirectory(src);
        p.start("zip", QStringList{"-q", "-r", archive} + files);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return archive;
    }
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
};

}  // namespace

TEST_F(MainWindowLookTest, ExtractWindowOpensAtTheSavedExtractionFolder) {
    qunsetenv("PELLORA_NONINTERACTIVE");  // the extract window itself is looked at
    // A folder the user has not made yet: extracting makes it.
    const QString saved = dir.filePath("unpacked");
    // Saved by the Preferences window in the settings root (the machine root here).
    store->Machine().WriteString(PelloraKey(), "ExtractFolder", saved);
    const QString zip = MakeZip("a.zip", {"one.txt"});
    Tlumbra w(*store, {});
    w.show();
    w.Controller().HistoryClick(zip);
    ASSERT_EQ(w.vst()->model()->rowCount(), 1);
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<Tselextractfolder*>(QApplication::activeModalWidget());
        if (!window) return;
        // The folder tree fills itself in the background; what it reports later must not move
        // the window away from the saved folder.
        QTest::qWait(1500);
        shown = window->extractdirectory->currentText();
        window->CancelClick();
    });
    w.Action("menuExtract")->trigger();
    EXPECT_EQ(shown, saved + "/");
}

TEST_F(MainWindowLookTest, ExtractWindowOpensAtTheFolderSetInPreferences) {
    qunsetenv("PELLORA_NONINTERACTIVE");
    const QString chosen = dir.filePath("chosen");
    ASSERT_TRUE(QDir().mkpath(chosen));
    const QString zip = MakeZip("b.zip", {"two.txt"});
    Tlumbra w(*store, {});
    w.show();
    QTimer::singleShot(0, [&] {
        auto* edit = qobject_cast<QLineEdit*>(w.Configuration()->Control("extractfolder"));
        if (edit) edit->setText(chosen);
        if (auto* ok = w.Configuration()->findChild<QPushButton*>("configexit")) ok->click();
    });
    w.Action("menuconfig")->trigger();
    w.Controller().HistoryClick(zip);
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<Tselextractfolder*>(QApplication::activeModalWidget());
        if (!window) return;
        shown = window->extractdirectory->currentText();
        window->CancelClick();
    });
    w.Action("menuExtract")->trigger();
    EXPECT_EQ(shown, chosen + "/");
    // A new start reads it back from the settings.
    SettingsStore again(dir.filePath("m"), dir.filePath("u"));
    Tlumbra second(again, {});
    EXPECT_EQ(second.Controller().Program().ExtractFolder, chosen);
}

TEST_F(MainWindowLookTest, KeyboardSelectionUpdatesTheSelectedCount) {
    const QString zip = MakeZip("keys.zip", {"a.txt", "b.txt", "c.txt", "d.txt"});
    Tlumbra w(*store, {});
    w.show();
    w.Controller().HistoryClick(zip);
    ASSERT_EQ(w.vst()->model()->rowCount(), 4);
    w.vst()->setFocus();
    QTest::keyClick(w.vst(), Qt::Key_Home);
    EXPECT_EQ(w.StatusLabel(1)->text(), "Selected files : 1");
    QTest::keyClick(w.vst(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(w.vst(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(w.StatusLabel(1)->text(), "Selected files : 3");
    QTest::keyClick(w.vst(), Qt::Key_End);
    EXPECT_EQ(w.StatusLabel(1)->text(), "Selected files : 1");
    // Typing a name selects that row: the count follows as well.
    QTest::keyClicks(w.vst(), "b");
    EXPECT_EQ(w.StatusLabel(1)->text(), "Selected files : 1");
    EXPECT_EQ(w.vst()->currentIndex().data().toString(), "b.txt");
}

namespace {

// Pixels of `image` inside `rect` whose colour is `color` (within a small tolerance).
int PixelsOfColour(const QImage& image, const QRect& rect, const QColor& color) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - color.red()) < 8 && qAbs(c.green() - color.green()) < 8 && qAbs(c.blue() - color.blue()) < 8)
                ++count;
        }
    return count;
}

}  // namespace

TEST_F(MainWindowLookTest, SelectedRowsAreDrawnWithGridLinesOn) {
    store->Machine().WriteBool(PelloraKey(), "gridlines", true);
    const QString zip = MakeZip("grid.zip", {"first.txt", "second.txt", "third.txt"});
    Tlumbra w(*store, {});
    w.show();
    w.Controller().HistoryClick(zip);
    ASSERT_EQ(w.vst()->model()->rowCount(), 3);
    EntryListView* vst = w.vst();
    vst->selectionModel()->select(vst->model()->index(1, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    vst->setFocus();
    QApplication::processEvents();
    const QImage image = vst->viewport()->grab().toImage();
    const QRect selected = vst->visualRect(vst->model()->index(1, 0)).united(
        vst->visualRect(vst->model()->index(1, EntryListModel::kColumnCount - 1)));
    ASSERT_FALSE(selected.isEmpty());
    const QColor highlight = vst->palette().color(QPalette::Active, QPalette::Highlight);
    // The selected row is filled with the selection colour (most of it) and carries its text.
    EXPECT_GT(PixelsOfColour(image, selected, highlight), selected.width() * selected.height() / 2);
    const QColor text = vst->palette().color(QPalette::Active, QPalette::HighlightedText);
    EXPECT_GT(PixelsOfColour(image, selected, text), 10);
    // The grid: a line under every row and between the columns.
    const QColor base = vst->palette().color(QPalette::Active, QPalette::Base);
    const QRect unselected = vst->visualRect(vst->model()->index(2, 1));
    const QRect bottomLine(unselected.left(), unselected.bottom(), unselected.width(), 1);
    EXPECT_LT(PixelsOfColour(image, bottomLine, base), bottomLine.width() / 2);
    const QRect rightLine(unselected.right(), unselected.top(), 1, unselected.height());
    EXPECT_LT(PixelsOfColour(image, rightLine, base), rightLine.height() / 2);
    // Switched off in the Preferences: no lines.
    auto* box = qobject_cast<QCheckBox*>(w.Configuration()->Control("gridlines"));
    ASSERT_TRUE(box);
    box->setChecked(false);
    QApplication::processEvents();
    const QImage plain = vst->viewport()->grab().toImage();
    EXPECT_EQ(PixelsOfColour(plain, bottomLine, base), bottomLine.width());
}
