/*
 * Resolves a class key against the user and machine roots of the settings store, preferring the
 * user root, and reads or deletes class values through that resolution.
 */
#include "settings/ClassesRoot.h"

#include "settings/SettingsStore.h"

namespace pellora {

QString ClassPath(const QString& classKey) { return ClassesKey() + QLatin1Char('\\') + classKey; }

// The user root is checked first, so a class the user root holds hides the machine root's copy;
// null when neither root holds the key.
const SettingsRoot* ClassesView::Holder(const QString& classKey) const {
    const QString path = ClassPath(classKey);
    if (store_.User().KeyExists(path)) return &store_.User();
    if (store_.Machine().KeyExists(path)) return &store_.Machine();
    return nullptr;
}

bool ClassesView::KeyExists(const QString& classKey) const { return Holder(classKey) != nullptr; }

QString ClassesView::Read(const QString& classKey, const QString& name) const {
    const SettingsRoot* root = Holder(classKey);
    return root ? root->ReadString(ClassPath(classKey), name).value_or(QString()) : QString();
}

void ClassesView::Delete(const QString& classKey) {
    store_.User().DeleteKey(ClassPath(classKey));
    store_.Machine().DeleteKey(ClassPath(classKey));
}

}  // namespace pellora
