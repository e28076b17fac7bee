/* Nemo as it loads its extensions: a type module per module file that runs the module's
 * initialise entry point, then one object of each type the module lists. */
#include <gmodule.h>
#include <libnemo-extension/nemo-menu-provider.h>

#include "BridgeDriver.h"

/* A GTypeModule for one module file. load sets path before first use, and library stays open
   because unload does nothing. */
typedef struct {
    GTypeModule parent;
    gchar* path;
    GModule* library;
} HarnessModule;
typedef struct {
    GTypeModuleClass parent_class;
} HarnessModuleClass;

G_DEFINE_TYPE(HarnessModule, harness_module, G_TYPE_TYPE_MODULE)

static GList* providers = NULL;

/* Runs on first g_type_module_use. Both entry points must be present, or the load fails.
   Initialise registers the module's types with this type module, list_types then reports them, and
   one object is made for each type. */
static gboolean harness_module_load(GTypeModule* type_module) {
    HarnessModule* module = (HarnessModule*)type_module;
    /* Lazy binding resolves symbols on first call, and local binding keeps the module's symbols
       from other modules. */
    module->library = g_module_open(module->path, G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL);
    if (!module->library) return FALSE;
    void (*initialize)(GTypeModule*) = NULL;
    void (*list_types)(const GType**, int*) = NULL;
    if (!g_module_symbol(module->library, "nemo_module_initialize", (gpointer*)&initialize) ||
        !g_module_symbol(module->library, "nemo_module_list_types", (gpointer*)&list_types))
        return FALSE;
    /* This must run before list_types, so that the listed types are already registered. */
    initialize(type_module);
    const GType* types = NULL;
    int count = 0;
    list_types(&types, &count);
    for (int i = 0; i < count; ++i) {
        GObject* object = g_object_new(types[i], NULL);
        /* Only menu providers are kept; the global list holds their references for the process
           lifetime. Other objects are unreffed at once. */
        if (NEMO_IS_MENU_PROVIDER(object))
            providers = g_list_append(providers, object);
        else
            g_object_unref(object);
    }
    return TRUE;
}

/* Modules stay in memory, as in the file manager. */
static void harness_module_unload(GTypeModule* type_module) { (void)type_module; }

/* Sets the module's load and unload hooks so that g_type_module_use reaches harness_module_load. */
static void harness_module_class_init(HarnessModuleClass* klass) {
    G_TYPE_MODULE_CLASS(klass)->load = harness_module_load;
    G_TYPE_MODULE_CLASS(klass)->unload = harness_module_unload;
}
static void harness_module_init(HarnessModule* module) { (void)module; }

/* The minimal file-info object: a location and whether it is a folder. */
typedef struct {
    /* HarnessFile owns a reference to location, released in finalize. folder is taken from the
       caller and never checked on disk. */
    GObject parent;
    GFile* location;
    gboolean folder;
} HarnessFile;
typedef struct {
    GObjectClass parent_class;
} HarnessFileClass;

static void harness_file_info_init(NemoFileInfoInterface* iface);
G_DEFINE_TYPE_WITH_CODE(HarnessFile, harness_file, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(NEMO_TYPE_FILE_INFO, harness_file_info_init))

static void harness_file_finalize(GObject* object) {
    /* g_clear_object drops the reference and nulls the field, then finalize passes on to the
       parent class. */
    g_clear_object(&((HarnessFile*)object)->location);
    G_OBJECT_CLASS(harness_file_parent_class)->finalize(object);
}
static void harness_file_class_init(HarnessFileClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = harness_file_finalize;
}
static void harness_file_init(HarnessFile* file) { (void)file; }

/* The caller receives a reference of its own through g_object_ref. */
static GFile* file_location(NemoFileInfo* info) { return g_object_ref(((HarnessFile*)info)->location); }
static char* file_uri(NemoFileInfo* info) { return g_file_get_uri(((HarnessFile*)info)->location); }
static char* file_name(NemoFileInfo* info) { return g_file_get_basename(((HarnessFile*)info)->location); }
static char* file_scheme(NemoFileInfo* info) { return g_file_get_uri_scheme(((HarnessFile*)info)->location); }
static gboolean file_is_directory(NemoFileInfo* info) { return ((HarnessFile*)info)->folder; }
/* A file is never reported as gone. */
static gboolean file_is_gone(NemoFileInfo* info) {
    (void)info;
    return FALSE;
}
/* The file type comes only from the folder flag: directory or regular. */
static GFileType file_type(NemoFileInfo* info) {
    return ((HarnessFile*)info)->folder ? G_FILE_TYPE_DIRECTORY : G_FILE_TYPE_REGULAR;
}

/* The activation URI is the same as the plain URI. */
static void harness_file_info_init(NemoFileInfoInterface* iface) {
    iface->get_location = file_location;
    iface->get_uri = file_uri;
    iface->get_activation_uri = file_uri;
    iface->get_name = file_name;
    iface->get_uri_scheme = file_scheme;
    iface->is_directory = file_is_directory;
    iface->is_gone = file_is_gone;
    iface->get_file_type = file_type;
}

/* Makes one type module for each .so file and uses it, which loads it. Returns the length of the
   global provider list, or 0 when the folder cannot be opened. Modules are never unreffed. */
static int load(const char* folder) {
    GDir* dir = g_dir_open(folder, 0, NULL);
    if (!dir) return 0;
    for (const char* name; (name = g_dir_read_name(dir));) {
        if (!g_str_has_suffix(name, ".so")) continue;
        HarnessModule* module = g_object_new(harness_module_get_type(), NULL);
        module->path = g_build_filename(folder, name, NULL);
        /* A failed load makes g_type_module_use return FALSE, and that result is ignored here. */
        g_type_module_use(G_TYPE_MODULE(module));
    }
    g_dir_close(dir);
    return (int)g_list_length(providers);
}

/* Returns NULL for any target, because this driver has no drag menu. Otherwise it wraps each URI
   in a HarnessFile and joins every provider's items in provider order, passing a NULL window. */
static GList* items(const char* const* uris, const gboolean* folders, int count, const char* target_uri) {
    if (target_uri) return NULL;
    GList* files = NULL;
    for (int i = 0; i < count; ++i) {
        HarnessFile* file = g_object_new(harness_file_get_type(), NULL);
        file->location = g_file_new_for_uri(uris[i]);
        file->folder = folders[i];
        files = g_list_append(files, file);
    }
    GList* result = NULL;
    for (GList* p = providers; p; p = p->next)
        result = g_list_concat(result, nemo_menu_provider_get_file_items(NEMO_MENU_PROVIDER(p->data), NULL, files));
    /* Drops the driver's own references to the file objects; a provider that keeps one holds its
       own reference. */
    g_list_free_full(files, g_object_unref);
    return result;
}

static void activate(GObject* item) { nemo_menu_item_activate(NEMO_MENU_ITEM(item)); }

static void describe(GObject* item, char** name, char** label, char** tip) {
    /* g_object_get copies the string properties, so the caller frees them with g_free. */
    g_object_get(item, "name", name, "label", label, "tip", tip, NULL);
}

/* has_drag_menu is FALSE, which matches items returning NULL whenever a target is given. */
const BridgeDriver kBridgeDriver = {"Nemo", load, items, FALSE, activate, describe};
