/* A stand-in for one file manager: it loads the modules of a folder the way the file manager
 * does, offers a selection of files through a minimal file-info object and asks the menu
 * providers for their items. */
#ifndef PELLORA_BRIDGE_DRIVER_H
#define PELLORA_BRIDGE_DRIVER_H

#include <glib-object.h>

G_BEGIN_DECLS

typedef struct BridgeDriver {
    const char* file_manager;
    /* Loads every module of `folder`; the number of menu providers found. */
    int (*load)(const char* folder);
    /* The items of all providers for the selection, top to bottom; `target_uri` is the folder of
     * a right-button drag (NULL for the menu of the selection). NULL when the file manager has
     * no drag menu. The list and its items belong to the caller. */
    GList* (*items)(const char* const* uris, const gboolean* folders, int count, const char* target_uri);
    gboolean has_drag_menu;
    void (*activate)(GObject* item);
    /* The item's name, label and tool tip (owned by the caller). */
    void (*describe)(GObject* item, char** name, char** label, char** tip);
} BridgeDriver;

extern const BridgeDriver kBridgeDriver;

G_END_DECLS

#endif
