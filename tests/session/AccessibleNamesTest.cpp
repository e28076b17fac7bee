// Every control of every window has an accessible name that says what it is, so that screen
// readers and GUI test tools find the entry list, the buttons and the fields by name. Read
// through Qt's accessibility interfaces, which is what the accessibility bus serves.
#include <gtest/gtest.h>

#include "support/QtApplication.h"
#include "support/ScriptedUi.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QToolBar>
#include <functional>
#include <set>

#include "Tselextractfolder.h"
#include "formats/plr/Tcryptplr.h"
#include "operations/PasswordWindow.h"
#include "session/EntryListView.h"
#include "session/LastOutputWindow.h"
#include "session/Tlumbra.h"
#include "session/UnknownKindDialog.h"
#include "settings/AboutWindow.h"
#include "settings/ConfigurationWindow.h"
#include "settings/SettingsStore.h"

using namespace pellora;

namespace {

// Roles of things a user acts on or reads; each needs a name of its own.
bool IsControl(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::List:
        case QAccessible::Tree:
        case QAccessible::Table:
        case QAccessible::PageTab:
        case QAccessible::PageTabList:
        case QAccessible::ProgressBar:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::MenuItem:  // a menu is named by the item that opens it
        case QAccessible::ToolBar:
        case QAccessible::StatusBar:
            return true;
        default:
            return false;
    }
}

struct Control {
    QString where;  // the chain of roles and names from the window down
    QAccessible::Role role;
    QString name;
};

// On Linux Qt gives a combo box its text as its name and its caption as a "labelled by"
// relation (from a buddy label); an editable combo may instead name its edit field.
QString ComboName(QAccessibleInterface* combo) {
    for (const auto& [other, relation] : combo->relations(QAccessible::Label))
        if (other && !other->text(QAccessible::Name).isEmpty()) return other->text(QAccessible::Name);
    for (int i = 0; i < combo->childCount(); ++i)
        if (QAccessibleInterface* part = combo->child(i); part && part->role() == QAccessible::EditableText)
            return part->text(QAccessible::Name);
    return {};
}

// Walks the accessible tree below `iface`, recording every node. The rows of lists and tables
// are data named by their text, and the parts of a combo or spin box belong to it: neither is
// walked into.
void Collect(QAccessibleInterface* iface, const QString& where, std::vector<Control>& out) {
    if (!iface || !iface->isValid()) return;
    const QAccessible::Role role = iface->role();
    const QString name = role == QAccessible::ComboBox ? ComboName(iface) : iface->text(QAccessible::Name);
    const QObject* object = iface->object();
    const QString here =
        where + QStringLiteral(" > ") + QString::number(role, 16) + QLatin1Char(' ') +
        (object ? QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(':') + object->objectName()
                : QString()) +
        QStringLiteral(" \"") + name + QLatin1Char('"');
    out.push_back({here, role, name});
    if (role == QAccessible::List || role == QAccessible::Tree || role == QAccessible::Table ||
        role == QAccessible::ComboBox || role == QAccessible::SpinBox || out.size() > 2000)
        return;
    for (int i = 0; i < iface->childCount(); ++i) Collect(iface->child(i), here, out);
}

std::vector<Control> Nodes(QWidget* window) {
    std::vector<Control> out;
    Collect(QAccessible::queryAccessibleInterface(window), window->metaObject()->className(), out);
    return out;
}

std::vector<Control> Controls(QWidget* window) {
    std::vector<Control> controls;
    for (const Control& c : Nodes(window))
        if (IsControl(c.role)) controls.push_back(c);
    return controls;
}

// A name says what the control is: it has a letter ("...", ">" and "●" do not).
bool Says(const QString& name) { return name.contains(QRegularExpression(QStringLiteral("\\p{L}"))); }

// Every control is named, and no two controls of one role share a name in a window (menu items
// excepted: the same command is in the menu bar and the pop-up menu).
void ExpectNamed(QWidget* window, int atLeast) {
    const std::vector<Control> controls = Controls(window);
    EXPECT_GE(int(controls.size()), atLeast) << window->metaObject()->className();
    std::set<std::pair<int, QString>> seen;
    for (const Control& c : controls) {
        EXPECT_TRUE(Says(c.name)) << "no name: " << c.where.toStdString();
        if (c.role == QAccessible::MenuItem) continue;
        EXPECT_TRUE(seen.insert({int(c.role), c.name.trimmed()}).second)
            << "name used twice: " << c.where.toStdString();
    }
}

// The control of `role` named `name` in `window`.
int Count(QWidget* window, QAccessible::Role role, const QString& name) {
    int n = 0;
    for (const Control& c : Nodes(window)) n += c.role == role && c.name == name;
    return n;
}

class AccessibleNamesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        qputenv("PELLORA_NONINTERACTIVE", "1");
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        store = std::make_unique<SettingsStore>(dir.filePath("m"), dir.filePath("u"));
    }
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
};

}  // namespace

TEST_F(AccessibleNamesTest, MainWindow) {
    Tlumbra w(*store, {});
    w.show();
    ExpectNamed(&w, 40);
    // What tools look for: the list with its table, the tool buttons by their word (the
    // captions are padded with blanks), the status panels and the indicator lights.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w.vst());
    EXPECT_EQ(list->text(QAccessible::Name), "Archive entries");
    EXPECT_NE(list->tableInterface(), nullptr);
    for (const char* button : {"New", "Extract", "Change", "Exit"})
        EXPECT_EQ(Count(&w, QAccessible::PushButton, button), 1) << button;
    EXPECT_EQ(Count(&w, QAccessible::ProgressBar, "Progress"), 1);
    EXPECT_EQ(Count(&w, QAccessible::StatusBar, "Status"), 1);
    EXPECT_EQ(Count(&w, QAccessible::ToolBar, "Tool bar"), 1);
    EXPECT_EQ(Count(&w, QAccessible::StaticText, "Ready"), 1);
    EXPECT_EQ(Count(&w, QAccessible::StaticText, "Working"), 1);
    // A status panel is named by its text, which is what a reader says; the description tells
    // which panel it is.
    QAccessibleInterface* files = QAccessible::queryAccessibleInterface(w.StatusLabel(2));
    EXPECT_EQ(files->role(), QAccessible::StaticText);
    EXPECT_EQ(files->text(QAccessible::Description), "Number of files");
    w.StatusLabel(2)->setText("File(s) : 3");
    EXPECT_EQ(files->text(QAccessible::Name), "File(s) : 3");
    ExpectNamed(w.popm(), 10);
    ExpectNamed(w.openpopup(), 0);
}

TEST_F(AccessibleNamesTest, PreferencesWindow) {
    Tlumbra w(*store, {});
    TConfiguration* window = w.Configuration();
    ExpectNamed(window, 20);
    // The edits are named by their captions, each "..." by the edit it fills.
    EXPECT_EQ(Count(window, QAccessible::EditableText, "Default extraction folder"), 1);
    EXPECT_EQ(Count(window, QAccessible::PushButton, "Browse: Default extraction folder"), 1);
    EXPECT_EQ(Count(window, QAccessible::PushButton, "Browse: Temp folder"), 1);
    EXPECT_EQ(Count(window, QAccessible::ComboBox, "Favorite program"), 1);
}

TEST_F(AccessibleNamesTest, ExtractWindow) {
    ExtractWindowSetup setup;
    setup.kind = akJar;  // the kind that shows every control
    setup.archivePath = dir.filePath("a.j");
    setup.startFolder = dir.path();
    setup.selectedCount = 1;
    setup.chapterCount = 3;
    Tselextractfolder window(setup, store->User());
    ExpectNamed(&window, 15);
    EXPECT_EQ(Count(&window, QAccessible::ComboBox, "Extract folder"), 1);
    EXPECT_EQ(Count(&window, QAccessible::Tree, "Folders"), 1);
    EXPECT_EQ(Count(&window, QAccessible::PushButton, "Extract"), 1);
    EXPECT_EQ(Count(&window, QAccessible::SpinBox, "First chapter"), 1);
    EXPECT_EQ(Count(&window, QAccessible::SpinBox, "Last chapter"), 1);
}

TEST_F(AccessibleNamesTest, SmallWindows) {
    Tlastoutput output;
    ExpectNamed(&output, 2);
    EXPECT_EQ(Count(&output, QAccessible::EditableText, "Last output"), 1);
    Tunknown unknown;
    ExpectNamed(&unknown, 3);
    EXPECT_EQ(Count(&unknown, QAccessible::ComboBox, "Select program or cancel !"), 1);
    TPassword password(akZip);
    ExpectNamed(&password, 4);
    EXPECT_EQ(Count(&password, QAccessible::EditableText, "Password"), 1);
    Tlumbrainfo about;
    ExpectNamed(&about, 1);
}

TEST_F(AccessibleNamesTest, EncryptionWindow) {
    test::ScriptedUi ui;  // answers any box with its first button
    Tcryptplr window(ui, dir.path());
    ExpectNamed(&window, 10);
    for (const char* field : {"File to encrypt / decrypt", "Output directory"})
        EXPECT_EQ(Count(&window, QAccessible::EditableText, field), 1) << field;
    EXPECT_EQ(Count(&window, QAccessible::PushButton, "Browse: Output directory"), 1);
    EXPECT_EQ(Count(&window, QAccessible::ProgressBar, "Passphrase quality"), 1);
}
