/*
 * Wraps one plr_menu for the GTK file-manager modules and shares it among the items built from it.
 * plr_bridge_menu_new turns the selection into local paths and builds the menu. The label, tip and
 * name functions convert item texts. plr_bridge_menu_connect gives each item its own reference, so
 * the menu outlives the caller's unref. Positions count from the top and map to menu indices in
 * reverse: with three items, position 0 is index 2.
 */
#include "BridgeMenu.h"

#include <string.h>

/* count is read once after building, and every position-to-index conversion uses it. */
struct PlrBridgeMenu {
    gint refs;
    plr_menu* menu;
    int count;
};

/* The items are shown top to bottom in the reverse order of their numbers. */
static int IndexOf(PlrBridgeMenu* menu, int position) { return menu->count - 1 - position; }

PlrBridgeMenu* plr_bridge_menu_new(GFile** files, const gboolean* is_folder, guint count, GFile* target_folder) {
    if (count == 0 || !plr_shell_extension_enabled()) return NULL;
    /* The extra zeroed slot ends the array for g_strfreev, which also stops at any slot left empty
       when the loop ends early. */
    gchar** paths = g_new0(gchar*, count + 1);
    int* folders = g_new0(int, count);
    gboolean local = TRUE;
    for (guint i = 0; i < count && local; ++i) {
        paths[i] = files[i] ? g_file_get_path(files[i]) : NULL;
        folders[i] = is_folder[i] ? 1 : 0;
        /* A file with no local path ends the loop and means no menu. */
        if (!paths[i]) local = FALSE;
    }
    gchar* target = target_folder ? g_file_get_path(target_folder) : NULL;
    PlrBridgeMenu* result = NULL;
    /* A drag target with no local path also means no menu. */
    if (local && (!target_folder || target)) {
        plr_menu* menu = plr_menu_new();
        if (menu && plr_menu_initialize(menu, (const char* const*)paths, folders, count, target) == PLR_S_OK &&
            plr_menu_build(menu, 0) > 0) {
            result = g_new0(PlrBridgeMenu, 1);
            result->refs = 1;
            result->menu = menu;
            result->count = plr_menu_item_count(menu);
        } else {
            plr_menu_free(menu);
        }
    }
    g_free(target);
    g_free(folders);
    g_strfreev(paths);
    return result;
}

PlrBridgeMenu* plr_bridge_menu_ref(PlrBridgeMenu* menu) {
    g_atomic_int_inc(&menu->refs);
    return menu;
}

/* Takes a gpointer so that it can serve as a destroy notify. NULL is ignored. */
void plr_bridge_menu_unref(gpointer data) {
    PlrBridgeMenu* menu = data;
    if (menu && g_atomic_int_dec_and_test(&menu->refs)) {
        plr_menu_free(menu->menu);
        g_free(menu);
    }
}

int plr_bridge_menu_count(PlrBridgeMenu* menu) { return menu ? menu->count : 0; }

/* Traced: "&Add to" gives "_Add to", "A&&B" gives "A&B", "a_b" gives "a__b", and a final lone "&"
   is dropped. */
gchar* plr_bridge_mnemonic(const char* text) {
    GString* out = g_string_new(NULL);
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '&') {
            if (p[1] == '&') {
                g_string_append_c(out, '&');
                ++p;
            } else if (p[1]) {
                g_string_append_c(out, '_');
            }
        } else if (*p == '_') {
            g_string_append(out, "__");
        } else {
            g_string_append_c(out, *p);
        }
    }
    return g_string_free(out, FALSE);
}

gchar* plr_bridge_menu_label(PlrBridgeMenu* menu, int position) {
    return plr_bridge_mnemonic(plr_menu_item_text(menu->menu, IndexOf(menu, position)));
}

gchar* plr_bridge_menu_tip(PlrBridgeMenu* menu, int position) {
    char help[256] = "";
    /* The help text is read into a fixed 256-byte buffer. */
    plr_menu_item_help(menu->menu, IndexOf(menu, position), help, sizeof help);
    /* A tool tip has no access key: "&&" is one "&", a single "&" goes. */
    GString* out = g_string_new(NULL);
    /* Traced: "Save && quit" gives "Save & quit", and "&Open" gives "Open". */
    for (const char* p = help; *p; ++p) {
        if (*p == '&' && p[1] == '&')
            ++p;
        else if (*p == '&')
            continue;
        g_string_append_c(out, *p);
    }
    return g_string_free(out, FALSE);
}

gchar* plr_bridge_menu_item_name(PlrBridgeMenu* menu, int position, const char* prefix) {
    const char* action = plr_menu_item_action(menu->menu, IndexOf(menu, position));
    /* With prefix "Pellora" and no action, the name is "Pellora::none". */
    return g_strdup_printf("%s::%s", prefix, action ? action : "none");
}

typedef struct {
    PlrBridgeMenu* menu;
    int index;
} PlrItemCommand;

/* Runs when the handler is disconnected and drops the item's reference to the menu. */
static void FreeCommand(gpointer data, GClosure* closure) {
    (void)closure;
    PlrItemCommand* command = data;
    plr_bridge_menu_unref(command->menu);
    g_free(command);
}

static void Activate(GObject* item, gpointer data) {
    (void)item;
    PlrItemCommand* command = data;
    plr_menu_invoke(command->menu->menu, command->index);
}

void plr_bridge_menu_connect(PlrBridgeMenu* menu, GObject* item, int position) {
    PlrItemCommand* command = g_new0(PlrItemCommand, 1);
    /* Each connected item keeps the menu alive until its handler is gone. */
    command->menu = plr_bridge_menu_ref(menu);
    /* The index is converted once here, so Activate uses it directly. */
    command->index = IndexOf(menu, position);
    g_signal_connect_data(item, "activate", G_CALLBACK(Activate), command, FreeCommand, 0);
}
