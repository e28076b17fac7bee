// The four in-process server entry points over a small class factory of our own.
#include <QFile>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <new>

#include "plrshell.h"
#include "settings/ClassesRoot.h"
#include "settings/SettingsStore.h"

using namespace pellora;

extern "C" {
// The four identifiers below are compared byte for byte by Same: the class id picks the only class
// DllGetClassObject serves, and the interface ids decide what the handler and factory queries
// accept.
const plr_guid PLR_CLSID_CONTEXT_MENU = {0x9F1C3EF1, 0x1C73, 0x11D1, {0x99, 0xB1, 0x00, 0x00, 0x92, 0x9B, 0x06, 0xC1}};
const plr_guid PLR_IID_UNKNOWN = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const plr_guid PLR_IID_CLASS_FACTORY = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const plr_guid PLR_IID_CONTEXT_MENU = {0x6C1D2A40, 0x58B3, 0x4E0F, {0x9A, 0x21, 0x3D, 0x7E, 0x51, 0xC4, 0x08, 0x9B}};
}

namespace {

// Counts live handler objects: FactoryCreate raises it, and HandlerRelease lowers it when it frees
// one. DllCanUnloadNow needs it at zero.
std::atomic<long> objectCount{0};
// Net count of FactoryLock calls: each nonzero lock adds one and each zero lock takes one away.
// DllCanUnloadNow reads it as well.
std::atomic<long> lockCount{0};

// A null pointer never matches, so a caller passing no id gets PLR_E_NOINTERFACE or
// PLR_CLASS_E_CLASSNOTAVAILABLE.
bool Same(const plr_guid* a, const plr_guid& b) { return a && memcmp(a, &b, sizeof b) == 0; }

// One handler object: an unknown with the handler interface, holding its own menu.
struct HandlerObject {
    // Kept as the first member, because the handler functions cast the interface pointer they
    // receive straight back to the HandlerObject that holds it.
    plr_context_menu_object base;
    // Starts at one for the creating reference, which FactoryCreate gives up after its query.
    std::atomic<uint32_t> references{1};
    // Owned by the object and freed with it on the last release.
    plr_menu* menu = nullptr;
};

int32_t HandlerQuery(plr_context_menu_object* self, const plr_guid* iid, void** object);
uint32_t HandlerAddRef(plr_context_menu_object* self) { return ++reinterpret_cast<HandlerObject*>(self)->references; }
// Once the count reaches zero, the menu and the object are gone and self must not be used again.
// The return value is the count left.
uint32_t HandlerRelease(plr_context_menu_object* self) {
    auto* h = reinterpret_cast<HandlerObject*>(self);
    const uint32_t left = --h->references;
    if (left == 0) {
        plr_menu_free(h->menu);
        delete h;
        --objectCount;
    }
    return left;
}
// Takes no reference: the menu lives only as long as its handler.
plr_menu* HandlerMenu(plr_context_menu_object* self) { return reinterpret_cast<HandlerObject*>(self)->menu; }

// The order must follow the fields of plr_context_menu_vtbl. HandlerQuery is declared earlier so
// that it can be named here.
const plr_context_menu_vtbl kHandlerVtbl = {HandlerQuery, HandlerAddRef, HandlerRelease, HandlerMenu};

// On every failure *object is left null. A success adds the caller's reference.
int32_t HandlerQuery(plr_context_menu_object* self, const plr_guid* iid, void** object) {
    if (!object) return PLR_E_INVALIDARG;
    *object = nullptr;
    if (!Same(iid, PLR_IID_UNKNOWN) && !Same(iid, PLR_IID_CONTEXT_MENU)) return PLR_E_NOINTERFACE;
    HandlerAddRef(self);
    *object = self;
    return PLR_S_OK;
}

// The class factory lives as long as the library: its references do not count as objects.
int32_t FactoryQuery(plr_class_factory* self, const plr_guid* iid, void** object);
// Fixed counts: the factory is a static object that is never freed, so nothing is counted.
uint32_t FactoryAddRef(plr_class_factory*) { return 2; }
uint32_t FactoryRelease(plr_class_factory*) { return 1; }
// Trace: the new object holds one reference, a successful query raises it to two, and the release
// leaves one, the caller's. For an interface it lacks, the query fails, the release drops the
// count to zero and frees the object, and objectCount returns to its earlier value.
int32_t FactoryCreate(plr_class_factory*, plr_unknown* outer, const plr_guid* iid, void** object) {
    if (!object) return PLR_E_INVALIDARG;
    *object = nullptr;
    if (outer) return PLR_CLASS_E_NOAGGREGATION;
    auto* h = new (std::nothrow) HandlerObject;
    if (!h) return PLR_E_FAIL;
    h->base.vtbl = &kHandlerVtbl;
    h->menu = plr_menu_new();
    // Raised before the query, so that the release after a failed query, which lowers it, keeps
    // the count balanced.
    ++objectCount;
    const int32_t status = HandlerQuery(&h->base, iid, object);
    HandlerRelease(&h->base);  // the caller's reference is the only one left
    return status;
}
int32_t FactoryLock(plr_class_factory*, int lock) {
    if (lock)
        ++lockCount;
    else
        --lockCount;
    return PLR_S_OK;
}

const plr_class_factory_vtbl kFactoryVtbl = {FactoryQuery, FactoryAddRef, FactoryRelease, FactoryCreate, FactoryLock};
// The single factory instance; every successful DllGetClassObject returns its address.
plr_class_factory factory = {&kFactoryVtbl};

// Hands out the static factory itself and counts no reference.
int32_t FactoryQuery(plr_class_factory* self, const plr_guid* iid, void** object) {
    if (!object) return PLR_E_INVALIDARG;
    *object = nullptr;
    if (!Same(iid, PLR_IID_UNKNOWN) && !Same(iid, PLR_IID_CLASS_FACTORY)) return PLR_E_NOINTERFACE;
    *object = self;
    return PLR_S_OK;
}

// The full path of this library.
QString LibraryPath() {
    // dladdr on an address inside this library gives the file it was loaded from. realpath then
    // resolves links; if realpath fails, the name as loaded is used. The result is empty when
    // dladdr finds nothing.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) == 0 || !info.dli_fname) return {};
    char resolved[4096];
    if (!realpath(info.dli_fname, resolved)) return QFile::decodeName(info.dli_fname);
    return QFile::decodeName(resolved);
}

QString ClassIdKey() { return QStringLiteral("CLSID\\") + ShellClassId(); }

// Where a write to the merged classes goes: the root that holds the key, else the machine
// root when it can be written, else the user root.
SettingsRoot& WriteRootFor(SettingsStore& store, const QString& classKey) {
    // CreateKey in the machine root doubles as the test that the machine root can be written. When
    // it succeeds, it leaves the key there.
    if (store.User().KeyExists(ClassPath(classKey))) return store.User();
    if (store.Machine().KeyExists(ClassPath(classKey))) return store.Machine();
    return store.Machine().CreateKey(ClassPath(classKey)) ? store.Machine() : store.User();
}

}  // namespace

extern "C" {

// Only the context menu class is served. The factory is then queried for the requested interface.
int32_t DllGetClassObject(const plr_guid* clsid, const plr_guid* iid, void** object) {
    if (!object) return PLR_E_INVALIDARG;
    *object = nullptr;
    if (!Same(clsid, PLR_CLSID_CONTEXT_MENU)) return PLR_CLASS_E_CLASSNOTAVAILABLE;
    return FactoryQuery(&factory, iid, object);
}

int32_t DllCanUnloadNow(void) { return objectCount == 0 && lockCount == 0 ? PLR_S_OK : PLR_S_FALSE; }

int32_t DllRegisterServer(void) {
    const QString path = LibraryPath();
    if (path.isEmpty()) return PLR_E_FAIL;
    SettingsStore store;
    SettingsRoot& root = WriteRootFor(store, ClassIdKey());
    root.BeginBatch();
    // Each write runs before ok is tested, so a failed first write does not skip the second, and
    // EndBatch always runs.
    bool ok = root.WriteString(ClassPath(ClassIdKey()), QString(), QStringLiteral("Pellora"));
    ok = root.WriteString(ClassPath(ClassIdKey() + QStringLiteral("\\InprocServer32")), QString(), path) && ok;
    ok = root.EndBatch() && ok;
    return ok ? PLR_S_OK : PLR_E_FAIL;
}

int32_t DllUnregisterServer(void) {
    SettingsStore store;
    ClassesView classes(store);
    // Having nothing to remove counts as a failure. The subkey is deleted before its parent, and
    // success is judged by whether the key is still there afterwards.
    if (!classes.KeyExists(ClassIdKey())) return PLR_E_FAIL;
    classes.Delete(ClassIdKey() + QStringLiteral("\\InprocServer32"));
    classes.Delete(ClassIdKey());
    return classes.KeyExists(ClassIdKey()) ? PLR_E_FAIL : PLR_S_OK;
}

}  // extern "C"
