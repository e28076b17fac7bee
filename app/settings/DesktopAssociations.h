#pragma once
#include <QString>
#include <QStringList>

namespace pellora {

class SettingsRoot;

// The desktop's side of an association (freedesktop.org): Pellora as the user's default
// application for an extension's MIME type in $XDG_CONFIG_HOME/mimeapps.list, and a user MIME
// package for the extensions the desktop's MIME database does not know. Only what Pellora wrote
// is ever taken back: the default it set (the one it replaced comes back) and its own types.
class DesktopAssociations {
public:
    // `record` keeps which defaults Pellora replaced (Pellora's own settings key).
    explicit DesktopAssociations(SettingsRoot& record);

    static QString DesktopFileName() { return QStringLiteral("pellora.desktop"); }
    static QString ConfigHome();  // $XDG_CONFIG_HOME or ~/.config
    static QString DataHome();    // $XDG_DATA_HOME or ~/.local/share
    static QString MimeAppsList() { return ConfigHome() + QStringLiteral("/mimeapps.list"); }
    static QString UserMimePackage() { return DataHome() + QStringLiteral("/mime/packages/pellora.xml"); }

    // Makes Pellora the default for the extension's type (on) or takes back what Pellora set (off).
    void Set(const QString& extension, bool on);

    // The user's default application for a MIME type as mimeapps.list names it (first entry).
    static QString UserDefault(const QString& mimeType);

    // Tells the desktop that the associations changed.
    static void Notify();

    // The program a user desktop entry starts; writes one when no pellora.desktop is installed
    // (a program run from where it was built) or when the one Pellora wrote names another path.
    static void EnsureDesktopEntry(const QString& program);

private:
    void SetOwnType(const QString& extension, bool on);
    SettingsRoot& record_;
};

// mimeapps.list edits, exposed for the tests: the group's value for `key`, and a new text with
// `key` set to `value` (an empty value removes the key).
QString IniValue(const QByteArray& text, const QString& group, const QString& key);
QByteArray WithIniValue(const QByteArray& text, const QString& group, const QString& key, const QString& value);

}  // namespace pellora
