/* What the file-manager modules share: the menu of one selection, kept alive by the items that
 * start its commands, and the item texts in the form the file managers' menus read. */
#ifndef PELLORA_BRIDGE_MENU_H
#define PELLORA_BRIDGE_MENU_H

#include <glib-object.h>
#include <gio/gio.h>

#include "plrshell.h"

G_BEGIN_DECLS

typedef struct PlrBridgeMenu PlrBridgeMenu;

/* The menu of the selection, or NULL when the extension is switched off, a file is not a local
 * one or there is nothing to offer. `target_folder` is the folder of a drag, else NULL. */
PlrBridgeMenu* plr_bridge_menu_new(GFile** files, const gboolean* is_folder, guint count, GFile* target_folder);
PlrBridgeMenu* plr_bridge_menu_ref(PlrBridgeMenu* menu);
void plr_bridge_menu_unref(gpointer menu);

int plr_bridge_menu_count(PlrBridgeMenu* menu);
/* Item `position` counted from the top of the menu: its label ("_" marks the access key), help
 * text and action name; the strings are owned by the caller. */
gchar* plr_bridge_menu_label(PlrBridgeMenu* menu, int position);
gchar* plr_bridge_menu_tip(PlrBridgeMenu* menu, int position);
gchar* plr_bridge_menu_item_name(PlrBridgeMenu* menu, int position, const char* prefix);

/* Connects the item's "activate" signal to the command of `position`. */
void plr_bridge_menu_connect(PlrBridgeMenu* menu, GObject* item, int position);

/* "&x" -> "_x", "&&" -> "&", "_" -> "__". */
gchar* plr_bridge_mnemonic(const char* text);

G_END_DECLS

#endif
