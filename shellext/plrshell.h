/* plrshell: the context-menu handler of Pellora behind a small C interface, for the
 * file-manager modules and the command-line front end, and the four server entry points. */
#ifndef PLRSHELL_H
#define PLRSHELL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PLRSHELL_EXPORT __attribute__((visibility("default")))

/* Status codes (the values of the in-process server convention). */
#define PLR_S_OK 0
#define PLR_S_FALSE 1
#define PLR_E_NOTIMPL ((int32_t)0x80004001u)
#define PLR_E_NOINTERFACE ((int32_t)0x80004002u)
#define PLR_E_FAIL ((int32_t)0x80004005u)
#define PLR_E_INVALIDARG ((int32_t)0x80070057u)
#define PLR_CLASS_E_NOAGGREGATION ((int32_t)0x80040110u)
#define PLR_CLASS_E_CLASSNOTAVAILABLE ((int32_t)0x80040111u)

/* ---- The handler ---- */

typedef struct plr_menu plr_menu;

PLRSHELL_EXPORT plr_menu* plr_menu_new(void);
PLRSHELL_EXPORT void plr_menu_free(plr_menu* menu);

/* The selection: `count` full paths; `is_folder` (may be NULL: then each path is looked at)
 * tells which are folders; `target_folder` is the folder of a right-button drag, else NULL. */
PLRSHELL_EXPORT int32_t plr_menu_initialize(plr_menu* menu, const char* const* paths, const int* is_folder,
                                            size_t count, const char* target_folder);

/* Builds the menu from the user's settings; `flags` as the shell gives them (0 for a normal
 * menu). Answers the number of items. Items are numbered in the order they were inserted;
 * the menu shows them in the reverse order (the last one at the top). */
PLRSHELL_EXPORT int plr_menu_build(plr_menu* menu, unsigned flags);
PLRSHELL_EXPORT int plr_menu_item_count(const plr_menu* menu);
/* Text of an item (UTF-8, "&" marks the access key, "&&" is one "&"); NULL past the end. */
PLRSHELL_EXPORT const char* plr_menu_item_text(const plr_menu* menu, int index);
/* Action of an item: "extract", "extractto", "extracthere", "addone", "addoneto", "addfiles",
 * "multiarchive", "sfvtest" or "open"; NULL past the end. */
PLRSHELL_EXPORT const char* plr_menu_item_action(const plr_menu* menu, int index);
/* Help text of an item, copied up to `size` bytes including the terminating zero. */
PLRSHELL_EXPORT int32_t plr_menu_item_help(const plr_menu* menu, int index, char* buffer, size_t size);
/* Starts Pellora for the item; the caller does not wait for it. */
PLRSHELL_EXPORT int32_t plr_menu_invoke(plr_menu* menu, int index);

/* Drop-target role: the archive dropped onto; the allowed effect (1 copy, 0 none); the drop. */
PLRSHELL_EXPORT int32_t plr_drop_load(plr_menu* menu, const char* archive);
PLRSHELL_EXPORT unsigned plr_drop_enter(const plr_menu* menu, unsigned allowed_effects);
PLRSHELL_EXPORT int32_t plr_drop(plr_menu* menu, const char* const* paths, size_t count);

/* Non-zero while the extension is switched on in the user's settings. */
PLRSHELL_EXPORT int plr_shell_extension_enabled(void);

/* ---- The in-process server ---- */

typedef struct plr_guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} plr_guid;

/* {9F1C3EF1-1C73-11D1-99B1-0000929B06C1}: the handler class. */
extern PLRSHELL_EXPORT const plr_guid PLR_CLSID_CONTEXT_MENU;
/* The standard unknown and class-factory interfaces, and the handler's own interface. */
extern PLRSHELL_EXPORT const plr_guid PLR_IID_UNKNOWN;
extern PLRSHELL_EXPORT const plr_guid PLR_IID_CLASS_FACTORY;
extern PLRSHELL_EXPORT const plr_guid PLR_IID_CONTEXT_MENU;

typedef struct plr_unknown plr_unknown;
typedef struct plr_unknown_vtbl {
    int32_t (*QueryInterface)(plr_unknown* self, const plr_guid* iid, void** object);
    uint32_t (*AddRef)(plr_unknown* self);
    uint32_t (*Release)(plr_unknown* self);
} plr_unknown_vtbl;
struct plr_unknown {
    const plr_unknown_vtbl* vtbl;
};

typedef struct plr_class_factory plr_class_factory;
typedef struct plr_class_factory_vtbl {
    int32_t (*QueryInterface)(plr_class_factory* self, const plr_guid* iid, void** object);
    uint32_t (*AddRef)(plr_class_factory* self);
    uint32_t (*Release)(plr_class_factory* self);
    int32_t (*CreateInstance)(plr_class_factory* self, plr_unknown* outer, const plr_guid* iid, void** object);
    int32_t (*LockServer)(plr_class_factory* self, int lock);
} plr_class_factory_vtbl;
struct plr_class_factory {
    const plr_class_factory_vtbl* vtbl;
};

/* The handler object the factory makes: an unknown whose handler interface gives its menu. */
typedef struct plr_context_menu_object plr_context_menu_object;
typedef struct plr_context_menu_vtbl {
    int32_t (*QueryInterface)(plr_context_menu_object* self, const plr_guid* iid, void** object);
    uint32_t (*AddRef)(plr_context_menu_object* self);
    uint32_t (*Release)(plr_context_menu_object* self);
    plr_menu* (*Menu)(plr_context_menu_object* self);
} plr_context_menu_vtbl;
struct plr_context_menu_object {
    const plr_context_menu_vtbl* vtbl;
};

PLRSHELL_EXPORT int32_t DllGetClassObject(const plr_guid* clsid, const plr_guid* iid, void** object);
PLRSHELL_EXPORT int32_t DllCanUnloadNow(void);
PLRSHELL_EXPORT int32_t DllRegisterServer(void);
PLRSHELL_EXPORT int32_t DllUnregisterServer(void);

#ifdef __cplusplus
}
#endif

#endif
