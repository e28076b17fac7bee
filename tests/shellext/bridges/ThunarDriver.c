/* Thunar as it loads its extensions: a type module that is also the provider plugin the
 * module registers its types through, which opens the module file, runs
 * thunar_extension_initialize and makes one object of each type the module lists. (Debian's
 * libthunarx looks for modules in its own folders only, so its factory cannot be pointed at the
 * build tree.) */
#include <gmodule.h>
#include <thunarx/thunarx.h>

#include "BridgeDriver.h"

/* Menu providers gathered from every module loaded so far: load appends to it across calls and
   items walks it in that order. Each kept object holds the reference it got from g_object_new, and
   nothing in this file removes an entry. */
static GList* providers = NULL;

/* path is set by load before the module is put in use, library by harness_plugin_load, and
   resident is only stored and returned through the provider-plugin interface. */
typedef struct {
    GTypeModule parent;
    gchar* path;
    GModule* library;
    gboolean resident;
} HarnessPlugin;
typedef struct {
    GTypeModuleClass parent_class;
} HarnessPluginClass;

static void harness_plugin_iface_init(ThunarxProviderPluginIface* iface);
G_DEFINE_TYPE_WITH_CODE(HarnessPlugin, harness_plugin, G_TYPE_TYPE_MODULE,
                        G_IMPLEMENT_INTERFACE(THUNARX_TYPE_PROVIDER_PLUGIN, harness_plugin_iface_init))

static gboolean harness_plugin_load(GTypeModule* type_module) {
    HarnessPlugin* plugin = (HarnessPlugin*)type_module;
    /* G_MODULE_BIND_LOCAL keeps this module's symbols out of the global namespace, so two modules
       that both export thunar_extension_initialize do not clash; the entry points are found on
       this handle alone. */
    plugin->library = g_module_open(plugin->path, G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL);
    if (!plugin->library) return FALSE;
    void (*initialize)(ThunarxProviderPlugin*) = NULL;
    void (*list_types)(const GType**, gint*) = NULL;
    /* A module missing either entry point makes load fail; load ignores the result of
       g_type_module_use, so such a module adds no providers. */
    if (!g_module_symbol(plugin->library, "thunar_extension_initialize", (gpointer*)&initialize) ||
        !g_module_symbol(plugin->library, "thunar_extension_list_types", (gpointer*)&list_types))
        return FALSE;
    /* initialize must run before list_types: the module registers its types through this plugin
       (plugin_register_type and the rest) during initialize, so the GTypes that list_types reports
       exist only afterwards. */
    initialize(THUNARX_PROVIDER_PLUGIN(plugin));
    const GType* types = NULL;
    gint count = 0;
    list_types(&types, &count);
    /* Each listed type is instantiated once, and only objects that implement the menu-provider
       interface are kept. */
    for (gint i = 0; i < count; ++i) {
        GObject* object = g_object_new(types[i], NULL);
        if (THUNARX_IS_MENU_PROVIDER(object))
            providers = g_list_append(providers, object);
        else
            g_object_unref(object);
    }
    return TRUE;
}
/* Nothing to undo, because g_type_module_unuse is never called in this file, so the library stays
   open and its types stay registered. */
static void harness_plugin_unload(GTypeModule* type_module) { (void)type_module; }
static void harness_plugin_class_init(HarnessPluginClass* klass) {
    G_TYPE_MODULE_CLASS(klass)->load = harness_plugin_load;
    G_TYPE_MODULE_CLASS(klass)->unload = harness_plugin_unload;
}
static void harness_plugin_init(HarnessPlugin* plugin) { (void)plugin; }

/* Nothing in this file reads the flag except this getter. */
static gboolean plugin_get_resident(const ThunarxProviderPlugin* plugin) { return ((HarnessPlugin*)plugin)->resident; }
static void plugin_set_resident(ThunarxProviderPlugin* plugin, gboolean resident) {
    ((HarnessPlugin*)plugin)->resident = resident;
}
/* Forwarding to GTypeModule makes each type the module registers belong to this plugin, so GObject
   loads it through harness_plugin_load. */
static GType plugin_register_type(ThunarxProviderPlugin* plugin, GType parent, const gchar* name, const GTypeInfo* info,
                                  GTypeFlags flags) {
    return g_type_module_register_type(G_TYPE_MODULE(plugin), parent, name, info, flags);
}
static void plugin_add_interface(ThunarxProviderPlugin* plugin, GType instance_type, GType interface_type,
                                 const GInterfaceInfo* info) {
    g_type_module_add_interface(G_TYPE_MODULE(plugin), instance_type, interface_type, info);
}
static GType plugin_register_enum(ThunarxProviderPlugin* plugin, const gchar* name, const GEnumValue* values) {
    return g_type_module_register_enum(G_TYPE_MODULE(plugin), name, values);
}
static GType plugin_register_flags(ThunarxProviderPlugin* plugin, const gchar* name, const GFlagsValue* values) {
    return g_type_module_register_flags(G_TYPE_MODULE(plugin), name, values);
}
static void harness_plugin_iface_init(ThunarxProviderPluginIface* iface) {
    iface->get_resident = plugin_get_resident;
    iface->set_resident = plugin_set_resident;
    iface->register_type = plugin_register_type;
    iface->add_interface = plugin_add_interface;
    iface->register_enum = plugin_register_enum;
    iface->register_flags = plugin_register_flags;
}

/* A minimal ThunarxFileInfo: it owns location, which finalize releases, and folder is whatever
   NewFile was given, never checked on disk. */
typedef struct {
    GObject parent;
    GFile* location;
    gboolean folder;
} HarnessFile;
typedef struct {
    GObjectClass parent_class;
} HarnessFileClass;

static void harness_file_info_init(ThunarxFileInfoIface* iface);
G_DEFINE_TYPE_WITH_CODE(HarnessFile, harness_file, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(THUNARX_TYPE_FILE_INFO, harness_file_info_init))

static void harness_file_finalize(GObject* object) {
    g_clear_object(&((HarnessFile*)object)->location);
    G_OBJECT_CLASS(harness_file_parent_class)->finalize(object);
}
static void harness_file_class_init(HarnessFileClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = harness_file_finalize;
}
static void harness_file_init(HarnessFile* file) { (void)file; }

/* get_location hands out a new reference, and the string getters return newly allocated strings
   from GIO; callers free both. */
static GFile* file_location(ThunarxFileInfo* info) { return g_object_ref(((HarnessFile*)info)->location); }
static gchar* file_uri(ThunarxFileInfo* info) { return g_file_get_uri(((HarnessFile*)info)->location); }
static gchar* file_name(ThunarxFileInfo* info) { return g_file_get_basename(((HarnessFile*)info)->location); }
static gchar* file_scheme(ThunarxFileInfo* info) { return g_file_get_uri_scheme(((HarnessFile*)info)->location); }
static gboolean file_is_directory(ThunarxFileInfo* info) { return ((HarnessFile*)info)->folder; }

static void harness_file_info_init(ThunarxFileInfoIface* iface) {
    iface->get_location = file_location;
    iface->get_uri = file_uri;
    iface->get_name = file_name;
    iface->get_uri_scheme = file_scheme;
    iface->is_directory = file_is_directory;
}

/* Returns an owned reference; the GFile is built from the URI as given. */
static ThunarxFileInfo* NewFile(const char* uri, gboolean folder) {
    HarnessFile* file = g_object_new(harness_file_get_type(), NULL);
    file->location = g_file_new_for_uri(uri);
    file->folder = folder;
    return THUNARX_FILE_INFO(file);
}

/* Opens every file with the platform's module suffix, and g_type_module_use runs
   harness_plugin_load on it. The count is cumulative: a second call reports the providers of both
   folders, and an unreadable folder returns 0 however many were loaded before. */
static int load(const char* folder) {
    GDir* dir = g_dir_open(folder, 0, NULL);
    if (!dir) return 0;
    for (const char* name; (name = g_dir_read_name(dir));) {
        if (!g_str_has_suffix(name, "." G_MODULE_SUFFIX)) continue;
        /* The plugin object is not stored; only the providers it creates are. */
        HarnessPlugin* plugin = g_object_new(harness_plugin_get_type(), NULL);
        plugin->path = g_build_filename(folder, name, NULL);
        g_type_module_use(G_TYPE_MODULE(plugin));
    }
    g_dir_close(dir);
    return (int)g_list_length(providers);
}

/* target_uri picks the menu: with a target, a drag-and-drop menu for dropping the files on that
   folder; without one, the file menu. Two URIs and a null target give each provider's
   get_file_menu_items a list of two files. The result joins every provider's items in provider
   order. */
static GList* items(const char* const* uris, const gboolean* folders, int count, const char* target_uri) {
    GList* files = NULL;
    for (int i = 0; i < count; ++i) files = g_list_append(files, NewFile(uris[i], folders[i]));
    ThunarxFileInfo* target = target_uri ? NewFile(target_uri, TRUE) : NULL;
    GList* result = NULL;
    for (GList* p = providers; p; p = p->next) {
        /* Called through the interface: the wrappers insist on a window, which needs a display,
         * and Pellora's module never looks at it. */
        ThunarxMenuProvider* provider = THUNARX_MENU_PROVIDER(p->data);
        /* The window argument is NULL. */
        ThunarxMenuProviderIface* iface = THUNARX_MENU_PROVIDER_GET_IFACE(provider);
        GList* found = NULL;
        /* A provider without the hook for the chosen menu adds nothing: found stays NULL, and
           concatenating NULL changes nothing. */
        if (target && iface->get_dnd_menu_items) found = iface->get_dnd_menu_items(provider, NULL, target, files);
        if (!target && iface->get_file_menu_items) found = iface->get_file_menu_items(provider, NULL, files);
        result = g_list_concat(result, found);
    }
    if (target) g_object_unref(target);
    g_list_free_full(files, g_object_unref);
    return result;
}

/* Emits the item's activate signal, which runs whatever the module connected to it. */
static void activate(GObject* item) { thunarx_menu_item_activate(THUNARX_MENU_ITEM(item)); }

/* g_object_get returns copies of string properties, so the caller frees name, label and tip. */
static void describe(GObject* item, char** name, char** label, char** tip) {
    g_object_get(item, "name", name, "label", label, "tooltip", tip, NULL);
}

const BridgeDriver kBridgeDriver = {"Thunar", load, items, TRUE, activate, describe};
