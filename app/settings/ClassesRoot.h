#pragma once
#include <QString>

namespace pellora {

class SettingsRoot;
class SettingsStore;

// The file-type class shared by Pellora, the shell extension and the desktop: its name, the class
// id of the extension and the keys below "Software\Classes" (the same names on every platform).
inline QString ClassesKey() { return QStringLiteral("Software\\Classes"); }
inline QString PelloraClass() { return QStringLiteral("Pellorafile"); }
inline QString ShellClassId() { return QStringLiteral("{9F1C3EF1-1C73-11D1-99B1-0000929B06C1}"); }

// The merged view of the classes of both roots: a key the user root holds is read from there,
// any other from the machine root. Keys are given below "Software\Classes" ("Pellorafile\shell").
class ClassesView {
public:
    explicit ClassesView(SettingsStore& store) : store_(store) {}

    bool KeyExists(const QString& classKey) const;
    // The value, or an empty text when the key or the value is missing.
    QString Read(const QString& classKey, const QString& name = QString()) const;
    // Deletes the key from both roots, whichever holds it.
    void Delete(const QString& classKey);

private:
    const SettingsRoot* Holder(const QString& classKey) const;
    SettingsStore& store_;
};

// "Software\Classes\" + classKey.
QString ClassPath(const QString& classKey);

}  // namespace pellora
