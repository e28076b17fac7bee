// The C interface of the handler: what the file-manager modules and the front end call.
#include <QStringList>
#include <cstring>
#include <string>
#include <vector>

#include "ContextM.h"
#include "plrshell.h"
#include "settings/ClassesRoot.h"
#include "settings/SettingsStore.h"

using namespace pellora;
using namespace pellora::shell;

// Wraps one TContextMenu behind a C interface for callers that pass UTF-8 paths. The usual call
// order is plr_menu_new, plr_menu_initialize, plr_menu_build, then the per-index queries and
// plr_menu_invoke. Building records each inserted item's text into `texts`, so plr_menu_item_text
// answers only for the last build. The drop calls use the same handle through Load, DragEnter and
// Drop. Given a null handle, each entry point answers with an invalid-argument code, zero, null or
// no effect.
struct plr_menu {
    TContextMenu handler;
    std::vector<std::string> texts;  // by item index, UTF-8
};

namespace {

// Records the items as the shell would insert them: each at the given position.
class RecordingMenu : public MenuSink {
public:
    explicit RecordingMenu(std::vector<std::string>& texts) : texts_(texts) {}
    // Position and command id are dropped and texts are appended in call order, so a text's place
    // in the vector is its item index.
    void InsertItem(unsigned, unsigned, const QString& text) override { texts_.push_back(text.toStdString()); }

private:
    std::vector<std::string>& texts_;
};

// Null entries are skipped, so the list can be shorter than `count`.
QStringList PathList(const char* const* paths, size_t count) {
    QStringList list;
    list.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i)
        if (paths[i]) list << QString::fromUtf8(paths[i]);
    return list;
}

}  // namespace

extern "C" {

// Returns null when allocation fails, instead of throwing across the C boundary.
plr_menu* plr_menu_new(void) { return new (std::nothrow) plr_menu; }

void plr_menu_free(plr_menu* menu) { delete menu; }

int32_t plr_menu_initialize(plr_menu* menu, const char* const* paths, const int* is_folder, size_t count,
                            const char* target_folder) {
    // A null `paths` is accepted only with a count of zero; the empty list then makes Initialize
    // return its fail code after resetting the handler.
    if (!menu || (count > 0 && !paths)) return PLR_E_INVALIDARG;
    std::vector<bool> folders;
    // Exactly `count` flags are read; with a null `is_folder`, Initialize stats each path on disk
    // instead.
    if (is_folder) folders.assign(is_folder, is_folder + count);
    // Initialize resets the handler, so texts left from an earlier build are dropped to keep them
    // from answering for the new selection.
    menu->texts.clear();
    return menu->handler.Initialize(PathList(paths, count), folders,
                                    target_folder ? QString::fromUtf8(target_folder) : QString());
}

int plr_menu_build(plr_menu* menu, unsigned flags) {
    if (!menu) return 0;
    menu->texts.clear();
    RecordingMenu sink(menu->texts);
    // Ids start at 0 and the last allowed is 0xFFFF, so command ids equal item indices; the answer
    // is the number of items inserted.
    return menu->handler.QueryContextMenu(sink, 0, 0, 0xFFFFu, flags);
}

int plr_menu_item_count(const plr_menu* menu) { return menu ? menu->handler.ItemCount() : 0; }

const char* plr_menu_item_text(const plr_menu* menu, int index) {
    if (!menu || index < 0 || size_t(index) >= menu->texts.size()) return nullptr;
    return menu->texts[size_t(index)].c_str();
}

// The name comes from the handler's ActionOf table, for example "extract", and is null for an
// index with no item.
const char* plr_menu_item_action(const plr_menu* menu, int index) {
    if (!menu) return nullptr;
    const ShellAction action = menu->handler.ActionOf(index);
    return action == ShellAction::None ? nullptr : ShellActionName(action);
}

// The status comes from GetCommandString, so a null buffer or zero size still shows whether the
// index has help.
int32_t plr_menu_item_help(const plr_menu* menu, int index, char* buffer, size_t size) {
    if (!menu) return PLR_E_INVALIDARG;
    QString help;
    const int status = menu->handler.GetCommandString(index, help);
    if (status != kOk) return status;
    if (buffer && size > 0) {
        const QByteArray bytes = help.toUtf8();
        // Copies at most size-1 bytes and always terminates; with size 8 and 20 bytes of help, 7
        // bytes and a NUL are written.
        const size_t n = std::min(size - 1, size_t(bytes.size()));
        memcpy(buffer, bytes.constData(), n);
        buffer[n] = '\0';
    }
    return PLR_S_OK;
}

int32_t plr_menu_invoke(plr_menu* menu, int index) {
    return menu ? menu->handler.InvokeCommand(index) : PLR_E_INVALIDARG;
}

int32_t plr_drop_load(plr_menu* menu, const char* archive) {
    if (!menu || !archive) return PLR_E_INVALIDARG;
    return menu->handler.Load(QString::fromUtf8(archive));
}

unsigned plr_drop_enter(const plr_menu* menu, unsigned allowed_effects) {
    return menu ? menu->handler.DragEnter(allowed_effects) : kDropEffectNone;
}

int32_t plr_drop(plr_menu* menu, const char* const* paths, size_t count) {
    if (!menu || (count > 0 && !paths)) return PLR_E_INVALIDARG;
    return menu->handler.Drop(PathList(paths, count));
}

// Builds a fresh settings store on each call, so the answer follows the current settings.
int plr_shell_extension_enabled(void) {
    SettingsStore store;
    ClassesView classes(store);
    return ShellExtensionEnabled(classes) ? 1 : 0;
}

}  // extern "C"
