// The library as a loader sees it: the server entry points and the C interface.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <dlfcn.h>

#include "ShellFixture.h"
#include "plrshell.h"
#include "support/QStringPrinter.h"

using namespace pellora;
using pellora::test::ShellFixture;

namespace {

// ServerTest needs only the fixture's private environment and adds no members.
class ServerTest : public ShellFixture {};

// Builds the classes-root path of the handler's CLSID key, the key that registration writes and
// that unregistration must remove.
QString ClassIdKey() { return ClassPath("CLSID\\" + ShellClassId()); }

}  // namespace

TEST_F(ServerTest, ClassObjectOnlyForTheHandlerClass) {
    // The pointer starts out non-null, which proves that each failing call below resets it to
    // nullptr.
    void* object = reinterpret_cast<void*>(1);
    const plr_guid other = {0x12345678, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(DllGetClassObject(&other, &PLR_IID_CLASS_FACTORY, &object), PLR_CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    // The class is right, but the requested interface is the class id and not the class factory,
    // so E_NOINTERFACE is returned.
    EXPECT_EQ(DllGetClassObject(&PLR_CLSID_CONTEXT_MENU, &PLR_CLSID_CONTEXT_MENU, &object), PLR_E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    ASSERT_EQ(DllGetClassObject(&PLR_CLSID_CONTEXT_MENU, &PLR_IID_CLASS_FACTORY, &object), PLR_S_OK);
    auto* factory = static_cast<plr_class_factory*>(object);
    // Holding the factory alone does not keep the server loaded.
    EXPECT_EQ(DllCanUnloadNow(), PLR_S_OK);

    // Every request makes a fresh handler; the server stays loaded while one exists.
    void* first = nullptr;
    void* second = nullptr;
    // Two requests, even for different interfaces, give two distinct handler objects.
    ASSERT_EQ(factory->vtbl->CreateInstance(factory, nullptr, &PLR_IID_CONTEXT_MENU, &first), PLR_S_OK);
    ASSERT_EQ(factory->vtbl->CreateInstance(factory, nullptr, &PLR_IID_UNKNOWN, &second), PLR_S_OK);
    ASSERT_NE(first, second);
    EXPECT_EQ(DllCanUnloadNow(), PLR_S_FALSE);
    auto* a = static_cast<plr_context_menu_object*>(first);
    auto* b = static_cast<plr_context_menu_object*>(second);
    // Each handler owns its own menu.
    EXPECT_NE(a->vtbl->Menu(a), b->vtbl->Menu(b));
    plr_unknown dummy{};
    void* refused = nullptr;
    // A non-null outer object asks for aggregation, which the factory refuses.
    EXPECT_EQ(factory->vtbl->CreateInstance(factory, &dummy, &PLR_IID_UNKNOWN, &refused), PLR_CLASS_E_NOAGGREGATION);
    // Release returns the count that remains. After a is gone the server is still busy, because b
    // still exists.
    EXPECT_EQ(a->vtbl->Release(a), 0u);
    EXPECT_EQ(DllCanUnloadNow(), PLR_S_FALSE);
    EXPECT_EQ(b->vtbl->Release(b), 0u);
    EXPECT_EQ(DllCanUnloadNow(), PLR_S_OK);
    // A lock keeps the server as an object does.
    factory->vtbl->LockServer(factory, 1);
    EXPECT_EQ(DllCanUnloadNow(), PLR_S_FALSE);
    factory->vtbl->LockServer(factory, 0);
    EXPECT_EQ(DllCanUnloadNow(), PLR_S_OK);
}

TEST_F(ServerTest, RegistrationWritesAndRemovesTheClassKeys) {
    // In this fixture the machine root is a writable temporary path, so registration goes there.
    ASSERT_EQ(DllRegisterServer(), PLR_S_OK);
    SettingsStore store;
    SettingsRoot& root = store.Machine();  // the machine root can be written here
    EXPECT_EQ(root.ReadString(ClassIdKey(), "").value_or(""), "Pellora");
    const QString library = root.ReadString(ClassIdKey() + "\\InprocServer32", "").value_or("");
    // InprocServer32 holds the absolute path of the library file, and that file exists on disk. No
    // ThreadingModel value is written.
    EXPECT_TRUE(QFileInfo(library).isAbsolute());
    EXPECT_TRUE(library.endsWith("/libplrshell.so")) << library.toStdString();
    EXPECT_TRUE(QFileInfo::exists(library));
    EXPECT_FALSE(root.ValueExists(ClassIdKey() + "\\InprocServer32", "ThreadingModel"));

    ASSERT_EQ(DllUnregisterServer(), PLR_S_OK);
    // Both roots are reloaded so the reads below see what unregistration wrote rather than cached
    // values.
    store.Machine().Reload();
    store.User().Reload();
    EXPECT_FALSE(store.Machine().KeyExists(ClassIdKey()));
    EXPECT_FALSE(store.Machine().KeyExists(ClassIdKey() + "\\InprocServer32"));
    // Nothing left to remove is a failure.
    EXPECT_EQ(DllUnregisterServer(), PLR_E_FAIL);
}

TEST_F(ServerTest, RegistrationGoesToTheUserWhenTheMachineRootIsReadOnly) {
    // A plain file at the machine config path keeps the machine root from being written, and
    // registration falls back to the user root.
    QFile blocker(Path("machine"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_EQ(DllRegisterServer(), PLR_S_OK);
    SettingsStore store;
    EXPECT_EQ(store.User().ReadString(ClassIdKey(), "").value_or(""), "Pellora");
}

TEST_F(ServerTest, CInterfaceBuildsAndInvokes) {
    WriteClass(".zip");
    // Paths are passed in the local 8-bit file name encoding, because the C interface takes char*.
    const QByteArray report = QFile::encodeName(File("report.txt"));
    const QByteArray zip = QFile::encodeName(File("a.zip"));
    plr_menu* menu = plr_menu_new();
    const char* paths[] = {report.constData()};
    const int isFolder[] = {0};
    ASSERT_EQ(plr_menu_initialize(menu, paths, isFolder, 1, nullptr), PLR_S_OK);
    // plr_menu_build returns the item count. For a plain .txt file that is two add items.
    ASSERT_EQ(plr_menu_build(menu, 0), 2);
    // The favourite extension replaces the file's own, so report.txt becomes report.zip.
    EXPECT_STREQ(plr_menu_item_text(menu, 0), "&Add to \"report.zip\"");
    EXPECT_STREQ(plr_menu_item_action(menu, 0), "addone");
    EXPECT_STREQ(plr_menu_item_text(menu, 1), "&Add to.....");
    EXPECT_STREQ(plr_menu_item_action(menu, 1), "addoneto");
    // An index past the last item gives nullptr.
    EXPECT_EQ(plr_menu_item_text(menu, 2), nullptr);
    // A 10-byte buffer holds 9 characters plus the terminator, so the help text is cut to "Add the
    // s".
    char help[10];
    ASSERT_EQ(plr_menu_item_help(menu, 0, help, sizeof help), PLR_S_OK);
    EXPECT_STREQ(help, "Add the s");  // cut to the buffer, terminated
    // Index 1 is addoneto, so the program gets -addoneto and the path.
    ASSERT_EQ(plr_menu_invoke(menu, 1), PLR_S_OK);
    const pellora::test::StartRecord r = WaitForStart();
    EXPECT_EQ(r.args, (QStringList{"-addoneto", QString::fromUtf8(report)}));
    // Index 2 is past the two items, so the call fails with E_INVALIDARG.
    EXPECT_EQ(plr_menu_invoke(menu, 2), PLR_E_INVALIDARG);

    // The folder flags come from the caller: a "file" said to be a folder gets a name appended.
    const int said[] = {1};
    // Initialising the same menu again replaces its selection. Because the caller's flag says
    // folder, the whole name "report.txt" is kept and the extension is appended.
    plr_menu_initialize(menu, paths, said, 1, nullptr);
    plr_menu_build(menu, 0);
    EXPECT_STREQ(plr_menu_item_text(menu, 0), "&Add to \"report.txt.zip\"");

    const char* dropped[] = {report.constData()};
    // The archive is loaded as the drop target. drop_enter with 1 returns 1, and the drop then
    // starts -adddrop on the archive.
    ASSERT_EQ(plr_drop_load(menu, zip.constData()), PLR_S_OK);
    EXPECT_EQ(plr_drop_enter(menu, 1), 1u);
    ASSERT_EQ(plr_drop(menu, dropped, 1), PLR_S_OK);
    EXPECT_EQ(WaitForStart().args, (QStringList{"-adddrop", QString::fromUtf8(zip)}));
    plr_menu_free(menu);
}

TEST_F(ServerTest, TheSwitchFollowsTheRegisteredHandler) {
    // No class values have been written yet, so the switch reads off.
    EXPECT_EQ(plr_shell_extension_enabled(), 0);
    WriteClass(".zip", true);
    EXPECT_EQ(plr_shell_extension_enabled(), 1);
    SettingsStore store;
    // Deleting only the ContextMenuHandlers entry turns the switch off, even though the CLSID keys
    // remain.
    store.User().DeleteKey(ClassPath("*\\shellex\\ContextMenuHandlers\\Pellora"));
    EXPECT_EQ(plr_shell_extension_enabled(), 0);
}
