// The main window as a user first sees and uses it, offscreen: its size, tool bar and columns,
// the entry list's drawing and selection count, the archive history under File, and the
// extract window it opens.
#include <gtest/gtest.h>

#include "support/QtApplication.h"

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
#include <QScreen>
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
            if (qAbs(c.red() - color.red()) < 8 && qAbs(c.green() - color.green()) < 8 &&
                qAbs(c.blue() - color.blue()) < 8)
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
    const QRect selected = vst->visualRect(vst->model()->index(1, 0))
                               .united(vst->visualRect(vst->model()->index(1, EntryListModel::kColumnCount - 1)));
    ASSERT_FALSE(selected.isEmpty());
    const QColor highlight = vst->palette().color(QPalette::Active, QPalette::Highlight);
    // The selected row is filled with the selection colour (most of it) and carries its text.
    EXPECT_GT(PixelsOfColour(image, selected, highlight), selected.width() * selected.height() / 2);
    const QColor text = vst->palette().color(QPalette::Active, QPalette::HighlightedText);
    EXPECT_GT(PixelsOfColour(image, selected, text), 10);
    // The grid: a line under every row and between the columns (just outside each cell).
    const QColor base = vst->palette().color(QPalette::Active, QPalette::Base);
    const QRect unselected = vst->visualRect(vst->model()->index(2, 1));
    const QRect bottomLine(unselected.left(), unselected.bottom() + 1, unselected.width(), 1);
    EXPECT_LT(PixelsOfColour(image, bottomLine, base), bottomLine.width() / 2);
    const QRect rightLine(unselected.right() + 1, unselected.top(), 1, unselected.height());
    EXPECT_LT(PixelsOfColour(image, rightLine, base), rightLine.height() / 2);
    // Switched off in the Preferences: no lines.
    auto* box = qobject_cast<QCheckBox*>(w.Configuration()->Control("gridlines"));
    ASSERT_TRUE(box);
    box->setChecked(false);
    QApplication::processEvents();
    const QImage plain = vst->viewport()->grab().toImage();
    EXPECT_EQ(PixelsOfColour(plain, bottomLine, base), bottomLine.width());
}

TEST_F(MainWindowLookTest, FirstLookIsRoomyWithIconsAndWholeColumns) {
    Tlumbra w(*store, {});
    w.show();
    QApplication::processEvents();
    // No saved bounds: about 900 x 600, never more than the screen offers (frame included).
    const QRect screen = w.screen()->availableGeometry();
    const QSize frame = w.frameGeometry().size() - w.size();
    EXPECT_EQ(w.size(), QSize(900, 600).boundedTo(screen.size() - frame));
    EXPECT_TRUE(screen.contains(w.frameGeometry())) << "the window lies on the screen";
    // The tool bar: every shown button has an icon (the desktop theme's, else Qt's own) with
    // its caption beside or under it, and none is pushed into an overflow menu.
    QToolBar* bar = w.ToolBar();
    EXPECT_NE(bar->toolButtonStyle(), Qt::ToolButtonTextOnly);
    EXPECT_NE(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    int shown = 0;
    for (QAction* a : bar->actions()) {
        if (!a->isVisible() || a->isSeparator()) continue;
        ++shown;
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
        QWidget* button = bar->widgetForAction(a);
        ASSERT_TRUE(button) << a->objectName().toStdString();
        EXPECT_TRUE(button->isVisible()) << a->objectName().toStdString() << " is in the overflow menu";
    }
    EXPECT_EQ(shown, 9);
    // Every column caption fits its column and all six columns fit the list.
    QHeaderView* header = w.vst()->header();
    int total = 0;
    for (int col = 0; col < EntryListModel::kColumnCount; ++col) {
        EXPECT_GE(header->sectionSize(col), header->sectionSizeHint(col)) << col;
        total += header->sectionSize(col);
    }
    EXPECT_LE(total, w.vst()->viewport()->width());
    EXPECT_GE(w.vst()->columnWidth(0), 130) << "never narrower than the defaults";
}

TEST_F(MainWindowLookTest, ColumnsFitTheListedEntriesUnlessResizedByHand) {
    const QString longName = "a_rather_long_file_name_that_needs_room_in_the_list.txt";
    const QString zip = MakeZip("wide.zip", {longName, "folder_with_a_long_name/short.txt"});
    Tlumbra w(*store, {});
    w.show();
    w.Controller().HistoryClick(zip);
    ASSERT_EQ(w.vst()->model()->rowCount(), 2);
    QApplication::processEvents();
    EntryListView* vst = w.vst();
    for (int col : {0, 1, 4})
        EXPECT_GE(vst->columnWidth(col), static_cast<QAbstractItemView*>(vst)->sizeHintForColumn(col)) << col;
    // A column the user sized stays as it is on the next open.
    vst->header()->resizeSection(1, 90);
    w.Controller().HistoryClick(zip);
    QApplication::processEvents();
    EXPECT_EQ(vst->columnWidth(1), 90);
    EXPECT_GE(vst->columnWidth(0), static_cast<QAbstractItemView*>(vst)->sizeHintForColumn(0));
}

TEST_F(MainWindowLookTest, RestoreWindowSettingsGoesBackToTheDefaultSize) {
    Tlumbra w(*store, {});
    w.show();
    w.setGeometry(10, 10, 400, 300);
    w.Action("menuDefaultsize")->trigger();
    const QSize frame = w.frameGeometry().size() - w.size();
    EXPECT_EQ(w.size(), QSize(900, 600).boundedTo(w.screen()->availableGeometry().size() - frame));
}

TEST_F(MainWindowLookTest, RecentArchivesAreUnderFileAndOpen) {
    const QString a = MakeZip("first.zip", {"1.txt"});
    const QString b = MakeZip("second & more.zip", {"2.txt", "3.txt"});
    store->User().WriteString(PelloraKey(), "openbutton0", a);
    store->User().WriteString(PelloraKey(), "openbutton1", b);
    Tlumbra w(*store, {});
    w.show();
    QApplication::processEvents();  // the first activation builds the history
    QMenu* recent = w.findChild<QMenu*>("menurecent");
    ASSERT_TRUE(recent);
    // It hangs under "&File".
    QMenu* file = nullptr;
    for (QAction* top : w.menuBar()->actions())
        if (top->text() == "&File") file = top->menu();
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->actions().contains(recent->menuAction()));
    EXPECT_EQ(recent->menuAction()->text(), "Recent");
    EXPECT_TRUE(recent->menuAction()->isEnabled());
    QStringList captions;
    for (QAction* item : recent->actions()) captions << item->text();
    EXPECT_EQ(captions, (QStringList{a, dir.filePath("second && more.zip")}));

    recent->actions().at(1)->trigger();
    EXPECT_EQ(w.Controller().Session().ArchivePath, b);
    EXPECT_EQ(w.vst()->model()->rowCount(), 2);
    EXPECT_EQ(w.windowTitle(), "Pellora v1.94  " + b);

    // Opening another archive puts it on top, ten at most.
    for (int i = 0; i < 10; ++i) {
        const QString path = MakeZip(QString("more%1.zip").arg(i), {"x.txt"});
        w.Controller().HistoryClick(path);
    }
    ASSERT_EQ(recent->actions().size(), 10);
    EXPECT_EQ(recent->actions().front()->text(), dir.filePath("more9.zip"));
    EXPECT_FALSE(captions.isEmpty());

    // Cleared in the Preferences: the submenu is empty and disabled.
    w.Controller().ClearHistoryMenu();
    EXPECT_TRUE(recent->actions().isEmpty());
    EXPECT_FALSE(recent->menuAction()->isEnabled());
}
