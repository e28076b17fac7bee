/* Nemo module: the items of Pellora's context menu in the menu of the selected files. */
#include <libnemo-extension/nemo-menu-provider.h>
#include <libnemo-extension/nemo-file-info.h>
#include <libnemo-extension/nemo-extension-types.h>

#include "BridgeMenu.h"

/* The provider keeps no state of its own; its instance and class hold only their parents. */
typedef struct {
    GObject parent;
} PlrNemoProvider;
typedef struct {
    GObjectClass parent_class;
} PlrNemoProviderClass;

static void plr_nemo_menu_provider_init(NemoMenuProviderIface* iface);

/* A dynamic type registered with the module's GTypeModule, which is why a class_finalize is
   defined below. */
G_DEFINE_DYNAMIC_TYPE_EXTENDED(PlrNemoProvider, plr_nemo_provider, G_TYPE_OBJECT, 0,
                               G_IMPLEMENT_INTERFACE_DYNAMIC(NEMO_TYPE_MENU_PROVIDER, plr_nemo_menu_provider_init))

static void plr_nemo_provider_class_init(PlrNemoProviderClass* klass) { (void)klass; }
static void plr_nemo_provider_class_finalize(PlrNemoProviderClass* klass) { (void)klass; }
static void plr_nemo_provider_init(PlrNemoProvider* self) { (void)self; }

/* Collects each file's location and folder flag, builds the menu with no drag target, and makes
   one item per position, top first. */
static GList* plr_nemo_get_file_items(NemoMenuProvider* provider, GtkWidget* window, GList* files) {
    (void)provider;
    (void)window;
    const guint count = g_list_length(files);
    if (count == 0) return NULL;
    GFile** locations = g_new0(GFile*, count);
    gboolean* folders = g_new0(gboolean, count);
    guint i = 0;
    for (GList* l = files; l; l = l->next, ++i) {
        /* Each location is a new reference. It is dropped right after plr_bridge_menu_new, which
           uses it only while that call runs. */
        locations[i] = nemo_file_info_get_location(NEMO_FILE_INFO(l->data));
        folders[i] = nemo_file_info_is_directory(NEMO_FILE_INFO(l->data));
    }
    PlrBridgeMenu* menu = plr_bridge_menu_new(locations, folders, count, NULL);
    for (i = 0; i < count; ++i) g_clear_object(&locations[i]);
    g_free(locations);
    g_free(folders);
    if (!menu) return NULL;
    GList* items = NULL;
    for (int position = 0; position < plr_bridge_menu_count(menu); ++position) {
        gchar* name = plr_bridge_menu_item_name(menu, position, "Pellora");
        gchar* label = plr_bridge_menu_label(menu, position);
        gchar* tip = plr_bridge_menu_tip(menu, position);
        NemoMenuItem* item = nemo_menu_item_new(name, label, tip, "pellora");
        /* The item takes its own reference to the menu here. */
        plr_bridge_menu_connect(menu, G_OBJECT(item), position);
        items = g_list_append(items, item);
        g_free(name);
        g_free(label);
        g_free(tip);
    }
    /* Drops only the reference from plr_bridge_menu_new; the items keep the menu alive. */
    plr_bridge_menu_unref(menu);
    return items;
}

static void plr_nemo_menu_provider_init(NemoMenuProviderIface* iface) {
    iface->get_file_items = plr_nemo_get_file_items;
}

/* Filled by nemo_module_initialize and reported by nemo_module_list_types. */
static GType provider_types[1];

G_MODULE_EXPORT void nemo_module_initialize(GTypeModule* module) {
    plr_nemo_provider_register_type(module);
    provider_types[0] = plr_nemo_provider_get_type();
}

G_MODULE_EXPORT void nemo_module_shutdown(void) {}

G_MODULE_EXPORT void nemo_module_list_types(const GType** types, int* num_types) {
    *types = provider_types;
    *num_types = G_N_ELEMENTS(provider_types);
}
