/* Thunar module: the items of Pellora's context menu in the menu of the selected files, and in
 * the menu of files dragged with the right button onto a folder. */
#include <thunarx/thunarx.h>

#include "BridgeMenu.h"

/* The provider keeps no state; its instance and class hold only their parents. */
typedef struct {
    GObject parent;
} PlrThunarProvider;
typedef struct {
    GObjectClass parent_class;
} PlrThunarProviderClass;

static void plr_thunar_menu_provider_init(ThunarxMenuProviderIface* iface);

THUNARX_DEFINE_TYPE_WITH_CODE(PlrThunarProvider, plr_thunar_provider, G_TYPE_OBJECT,
                              THUNARX_IMPLEMENT_INTERFACE(THUNARX_TYPE_MENU_PROVIDER, plr_thunar_menu_provider_init))

static void plr_thunar_provider_class_init(PlrThunarProviderClass* klass) { (void)klass; }
static void plr_thunar_provider_init(PlrThunarProvider* self) { (void)self; }

/* Serves both menus: target is the drop folder of a drag, or NULL for the files' own menu. The
   locations, including the target's, are new references, dropped as soon as the menu is built. */
static GList* Items(GList* files, ThunarxFileInfo* target) {
    const guint count = g_list_length(files);
    if (count == 0) return NULL;
    GFile** locations = g_new0(GFile*, count);
    gboolean* folders = g_new0(gboolean, count);
    guint i = 0;
    for (GList* l = files; l; l = l->next, ++i) {
        locations[i] = thunarx_file_info_get_location(THUNARX_FILE_INFO(l->data));
        folders[i] = thunarx_file_info_is_directory(THUNARX_FILE_INFO(l->data));
    }
    GFile* targetLocation = target ? thunarx_file_info_get_location(target) : NULL;
    PlrBridgeMenu* menu = plr_bridge_menu_new(locations, folders, count, targetLocation);
    g_clear_object(&targetLocation);
    for (i = 0; i < count; ++i) g_clear_object(&locations[i]);
    g_free(locations);
    g_free(folders);
    if (!menu) return NULL;
    GList* items = NULL;
    /* One item per position, top first. Each item holds its own menu reference through
       plr_bridge_menu_connect. */
    for (int position = 0; position < plr_bridge_menu_count(menu); ++position) {
        gchar* name = plr_bridge_menu_item_name(menu, position, "Pellora");
        gchar* label = plr_bridge_menu_label(menu, position);
        gchar* tip = plr_bridge_menu_tip(menu, position);
        ThunarxMenuItem* item = thunarx_menu_item_new(name, label, tip, "pellora");
        plr_bridge_menu_connect(menu, G_OBJECT(item), position);
        items = g_list_append(items, item);
        g_free(name);
        g_free(label);
        g_free(tip);
    }
    /* Drops only the creating reference; the items keep the menu alive. */
    plr_bridge_menu_unref(menu);
    return items;
}

static GList* plr_thunar_get_file_menu_items(ThunarxMenuProvider* provider, GtkWidget* window, GList* files) {
    (void)provider;
    (void)window;
    return Items(files, NULL);
}

/* Without a drop folder nothing is offered. */
static GList* plr_thunar_get_dnd_menu_items(ThunarxMenuProvider* provider, GtkWidget* window, ThunarxFileInfo* folder,
                                            GList* files) {
    (void)provider;
    (void)window;
    return folder ? Items(files, folder) : NULL;
}

static void plr_thunar_menu_provider_init(ThunarxMenuProviderIface* iface) {
    iface->get_file_menu_items = plr_thunar_get_file_menu_items;
    iface->get_dnd_menu_items = plr_thunar_get_dnd_menu_items;
}

/* Filled by thunar_extension_initialize and reported by thunar_extension_list_types. */
static GType provider_types[1];

G_MODULE_EXPORT void thunar_extension_initialize(ThunarxProviderPlugin* plugin) {
    /* Checks the running Thunar against the version the module was built for. On a mismatch the
       module logs a warning and registers no type. */
    const gchar* mismatch = thunarx_check_version(THUNARX_MAJOR_VERSION, THUNARX_MINOR_VERSION, THUNARX_MICRO_VERSION);
    if (mismatch) {
        g_warning("Pellora's Thunar module: %s", mismatch);
        return;
    }
    plr_thunar_provider_register_type(plugin);
    provider_types[0] = plr_thunar_provider_get_type();
}

G_MODULE_EXPORT void thunar_extension_shutdown(void) {}

G_MODULE_EXPORT void thunar_extension_list_types(const GType** types, gint* n_types) {
    *types = provider_types;
    *n_types = G_N_ELEMENTS(provider_types);
}
