// Pellora's module in a file manager: loaded as the file manager loads it, asked for the items of
// a selection, each item checked for its text and for what it starts.
#include <gtest/gtest.h>
#include <gio/gio.h>

#include <QFile>
#include <QUrl>

#include "../ShellFixture.h"
#include "BridgeDriver.h"
#include "support/QStringPrinter.h"

using namespace pellora;
using pellora::test::ShellFixture;

namespace {

// A path as a menu label shows it: "_" marks the access key there, "__" is one "_".
QString Label(const QString& text) { return QString(text).replace("_", "__"); }

// Holds one menu item's described strings and its object. The fixture keeps every object until
// TearDown.
struct Item {
    QString name, label, tip;
    GObject* object = nullptr;
};

// Each test loads nothing itself; it asks the driver's already loaded providers for items and
// releases every item it received in TearDown.
class BRIDGE_SUITE : public ShellFixture {
protected:
    // The modules are loaded once per suite because the driver keeps them in memory. The provider
    // count is kept for the first test.
    static void SetUpTestSuite() { providers_ = kBridgeDriver.load(PLRSHELL_MODULE_DIR); }

    // FullyEncoded percent-encodes characters such as spaces in the file URI.
    QString Uri(const QString& path) const { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }

    // The items top to bottom.
    std::vector<Item> Items(const QStringList& paths, const std::vector<gboolean>& folders,
                            const QString& target = {}) {
        std::vector<QByteArray> uris;
        // Strings that already contain "://" are passed unchanged, which is how the remote cases
        // are built. Other strings are turned into file URIs.
        for (const QString& p : paths) uris.push_back(p.contains("://") ? p.toUtf8() : Uri(p).toUtf8());
        // The pointers point into the buffers in uris, which must outlive the items call.
        std::vector<const char*> pointers;
        for (const QByteArray& u : uris) pointers.push_back(u.constData());
        // An empty target gives NULL and the menu of the selection; otherwise the driver is asked
        // for the drag menu.
        const QByteArray targetUri = target.isEmpty() ? QByteArray() : Uri(target).toUtf8();
        GList* list = kBridgeDriver.items(pointers.data(), folders.data(), int(pointers.size()),
                                          target.isEmpty() ? nullptr : targetUri.constData());
        std::vector<Item> result;
        for (GList* l = list; l; l = l->next) {
            Item item;
            char *name = nullptr, *label = nullptr, *tip = nullptr;
            // describe returns new strings, which are copied here and then freed.
            kBridgeDriver.describe(G_OBJECT(l->data), &name, &label, &tip);
            item.name = QString::fromUtf8(name);
            item.label = QString::fromUtf8(label);
            item.tip = QString::fromUtf8(tip);
            // The list's items belong to the caller. No extra reference is taken here; the one
            // received is released in TearDown.
            item.object = G_OBJECT(l->data);
            g_free(name);
            g_free(label);
            g_free(tip);
            result.push_back(item);
        }
        // Only the list cells are freed; the item objects are kept.
        g_list_free(list);
        // Every item from every call is recorded so that TearDown can release it.
        items_.insert(items_.end(), result.begin(), result.end());
        return result;
    }
    QStringList Labels(const std::vector<Item>& items) {
        QStringList labels;
        for (const Item& i : items) labels << i.label;
        return labels;
    }
    // The items are released before the base TearDown restores the environment.
    void TearDown() override {
        for (const Item& i : items_) g_object_unref(i.object);
        ShellFixture::TearDown();
    }

    static int providers_;
    std::vector<Item> items_;
};

int BRIDGE_SUITE::providers_ = 0;

}  // namespace

// The module folder must yield exactly one menu provider.
TEST_F(BRIDGE_SUITE, TheModuleGivesOneMenuProvider) { EXPECT_EQ(providers_, 1) << kBridgeDriver.file_manager; }

TEST_F(BRIDGE_SUITE, NoItemsWhileTheExtensionIsSwitchedOff) {
    WriteClass(".zip", false);
    EXPECT_TRUE(Items({File("report.txt")}, {FALSE}).empty());
}

TEST_F(BRIDGE_SUITE, ItemsOfAPlainFileAndWhatTheyStart) {
    WriteClass(".zip");
    const QString report = File("my_report.txt");
    const std::vector<Item> items = Items({report}, {FALSE});
    // addoneto comes before addone. The favourite .zip replaces .txt, and the "_" in the file name
    // is doubled in the label because a single "_" marks the access key.
    ASSERT_EQ(Labels(items), (QStringList{"_Add to.....", "_Add to \"my__report.zip\""}));
    EXPECT_EQ(items[0].name, "Pellora::addoneto");
    EXPECT_EQ(items[1].name, "Pellora::addone");
    EXPECT_EQ(items[1].tip, "Add the selected file(s) with Pellora");
    kBridgeDriver.activate(items[1].object);
    const pellora::test::StartRecord r = WaitForStart();
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.args, (QStringList{"-addone", report}));
    // The started program's working folder is the folder that holds the selection.
    EXPECT_EQ(r.cwd, Path("files"));
}

TEST_F(BRIDGE_SUITE, AFolderTakenFromTheFileInfo) {
    WriteClass(".7z");
    // The file manager says it is a folder; the module does not look on disk.
    const QString folder = Path("files/photos");
    // The folder is never created on disk; only the flag passed in makes it a folder.
    const std::vector<Item> items = Items({folder}, {TRUE});
    // For a folder, the favourite extension is appended to the whole name, giving photos.7z.
    EXPECT_EQ(Labels(items), (QStringList{"_Add to.....", "_Add to \"photos.7z\""}));
}

TEST_F(BRIDGE_SUITE, SeveralFilesGiveOneListFile) {
    WriteClass(".zip");
    const QString a = File("a.txt"), b = File("b c.txt"), folder = Folder("sub");
    const std::vector<Item> items = Items({a, b, folder}, {FALSE, FALSE, TRUE});
    // Three entries give one addfiles item. Its arguments carry no paths; each path goes into the
    // list file ended by CRLF.
    ASSERT_EQ(Labels(items), QStringList{"_Add files with Pellora"});
    kBridgeDriver.activate(items[0].object);
    const pellora::test::StartRecord r = WaitForStart();
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.args, QStringList{"-addfiles"});
    EXPECT_EQ(r.list,
              QFile::encodeName(a) + "\r\n" + QFile::encodeName(b) + "\r\n" + QFile::encodeName(folder) + "\r\n");
}

TEST_F(BRIDGE_SUITE, ArchiveItemsAndExtractHere) {
    WriteClass(".zip");
    const QString zip = File("a.zip");
    const std::vector<Item> items = Items({zip}, {FALSE});
    // An archive gets extract items only, with the same "_" escaping applied to the path in the
    // label.
    ASSERT_EQ(Labels(items),
              (QStringList{"Extract here", "_Extract to....", "_Extract to \"" + Label(Path("files/a")) + "\""}));
    EXPECT_EQ(items[0].tip, "Extract file to current directory");
    kBridgeDriver.activate(items[0].object);
    EXPECT_EQ(WaitForStart().args, (QStringList{"-extracthere", zip}));
}

TEST_F(BRIDGE_SUITE, FilesThatAreNotLocalGetNoItems) {
    WriteClass(".zip");
    // A single non-local URI in the selection removes every item, even when the other file is
    // local.
    EXPECT_TRUE(Items({"sftp://example.invalid/a.zip"}, {FALSE}).empty());
    EXPECT_TRUE(Items({File("a.txt"), "sftp://example.invalid/b.txt"}, {FALSE, FALSE}).empty());
}

TEST_F(BRIDGE_SUITE, RightButtonDragOfAnArchiveOntoAFolder) {
    // A file manager without a drag menu is skipped; the Nemo driver returns NULL whenever a
    // target is given.
    if (!kBridgeDriver.has_drag_menu) GTEST_SKIP() << kBridgeDriver.file_manager << " has no menu for dragged files";
    WriteClass(".zip");
    const QString zip = File("a.zip");
    const QString target = Folder("D");
    const std::vector<Item> items = Items({zip}, {FALSE}, target);
    // The drag menu extracts into a folder named after the archive without its extension, inside
    // the target folder.
    ASSERT_EQ(Labels(items), (QStringList{"Extract here", "_Extract to \"" + Label(target) + "/a\""}));
    kBridgeDriver.activate(items[0].object);
    const pellora::test::StartRecord r = WaitForStart();
    EXPECT_EQ(r.args, (QStringList{"-extractdrophere", zip}));
    EXPECT_EQ(r.list, QFile::encodeName(target) + "\r\n");
}
