/*
 * Chooses the settings root (machine-wide or per-user), reads values from it with defaults, writes
 * them back and copies them into `ProgramSettings`. `Create` needs this order:
 * `ChooseSettingsRoot`, `Load`, then, only when settings exist solely machine-wide while per-user
 * settings are in force, a `Save` into the user root, and finally `Apply`. `current_` holds the
 * values last loaded, saved or applied, and `SaveFavoriteKind` updates it alone. Free helpers
 * supply the default folders and the table of favourite formats.
 */
#include "settings/Preferences.h"

#include <QDir>
#include <QStandardPaths>

#include "platform/PlatformPaths.h"
#include "settings/SettingsStore.h"

namespace pellora {
namespace {

// An empty folder stays empty; "a/b" becomes "a/b/".
QString WithSlash(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// A Windows default carried over from an older settings file means "the default" here too.
bool IsDriveRootDefault(const QString& text) { return text.compare(QLatin1String("C:\\"), Qt::CaseInsensitive) == 0; }

// Thirteen rows of name and extension. `favor` is an index into this table (0..12), while the
// favourite kind is the index plus one.
const char* const kFavorites[][2] = {
    {"Jar", ".j"},   {"Ace", ".ace"},   {"Zip", ".zip"},  {"Rkive", ".rkv"}, {"Cabinet", ".cab"},
    {"GZip", ".gz"}, {"Bzip2", ".bz2"}, {"Lha", ".lzh"},  {"UUE", ".uue"},   {"SFV", ".sfv"},
    {"Tar", ".tar"}, {"Rar", ".rar"},   {"7-Zip", ".7z"},
};

}  // namespace

QString DefaultFolder() { return QDir::homePath(); }

// Side effect: the folders are created. `Load` calls this whenever no temp folder is stored. If
// the private folder cannot be ensured, the folder taken from `PrivateTempDir()` is used.
QString DefaultTempFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.cache");
    const QString folder = base + QStringLiteral("/Pellora/temp");
    QDir().mkpath(base + QStringLiteral("/Pellora"));
    if (EnsurePrivateFolder(folder)) return folder;
    return FolderPart(PrivateTempDir());
}

// When there is no private temporary folder, Qt's temporary path is used.
QString SystemTempFolderForUs() {
    const QString dir = PrivateTempDir();
    return dir.isEmpty() ? QDir::tempPath() : FolderPart(dir);
}

QString DefaultViewerText() { return QStringLiteral("xdg-open"); }

QStringList FavoriteNames() {
    QStringList names;
    for (const auto& f : kFavorites) names << QString::fromLatin1(f[0]);
    return names;
}

// 13 is the number of rows in `kFavorites`; any index outside 0..12 gives an empty extension.
QString FavoriteExtension(int index) {
    return index >= 0 && index < 13 ? QString::fromLatin1(kFavorites[index][1]) : QString();
}

// A machine root that cannot hold the probe forces per-user settings. A "oneuser" flag in either
// root also forces them. For example, if only the machine root has "filelocation" while per-user
// settings apply, the values are read from the machine root and `copyToUserRoot` names the user
// root for `Create` to copy into.
RootChoice ChooseSettingsRoot(SettingsStore& store) {
    RootChoice c;
    SettingsRoot& machine = store.Machine();
    SettingsRoot& user = store.User();
    const QString key = PelloraKey();
    const bool machineHasSettings = machine.ValueExists(key, QStringLiteral("filelocation"));
    // The probe is written once; later starts check that it could be written again.
    const bool probed = machine.ReadString(key, QStringLiteral("test")) == QStringLiteral("test");
    if (probed ? !machine.CanSave() : !machine.WriteString(key, QStringLiteral("test"), QStringLiteral("test"))) {
        c.machineWritable = false;
        c.perUserSettings = true;
    }
    const bool userHasSettings = user.ValueExists(key, QStringLiteral("filelocation"));
    if (user.ReadBool(key, QStringLiteral("oneuser"), false)) c.perUserSettings = true;
    if (machine.ReadBool(key, QStringLiteral("oneuser"), false)) c.perUserSettings = true;
    c.settingsRoot = (!c.machineWritable || c.perUserSettings) ? &user : &machine;
    if (machineHasSettings && !userHasSettings && c.perUserSettings) {
        c.copyToUserRoot = c.settingsRoot;
        c.settingsRoot = &machine;
    }
    return c;
}

Preferences::Preferences(SettingsStore& store) : store_(store) {}

// `copyToUserRoot` is cleared only after `Save`, because `Save` writes "selectedlanguage" only
// while it is set.
void Preferences::Create() {
    choice_ = ChooseSettingsRoot(store_);
    current_ = Load();
    if (choice_.copyToUserRoot) {
        choice_.settingsRoot = choice_.copyToUserRoot;
        Save(current_);
        choice_.copyToUserRoot = nullptr;
    }
    Apply(current_);
}

// An empty folder, or "C:\", falls back to the home folder. A viewer that is empty, "C:\", the
// home folder or "Notepad.exe" in any case becomes "xdg-open".
PreferenceValues Preferences::Load() const {
    const SettingsRoot& r = *choice_.settingsRoot;
    const QString key = PelloraKey();
    auto text = [&](const char* name) {
        const QString value = r.ReadString(key, QLatin1String(name)).value_or(QString());
        return value.isEmpty() || IsDriveRootDefault(value) ? DefaultFolder() : value;
    };
    auto flag = [&](const char* name, bool fallback) { return r.ReadBool(key, QLatin1String(name), fallback); };

    PreferenceValues v;
    v.filelocation = text("filelocation");
    v.startupfolder = text("startupfolder");
    v.extractfolder = text("extractfolder");
    const auto temp = r.ReadString(key, QStringLiteral("tempfolder"));
    v.tempfolder = (!temp || temp->isEmpty() || IsDriveRootDefault(*temp)) ? DefaultTempFolder() : *temp;
    v.getwintemp = flag("getwintemp", false);
    if (v.getwintemp) v.tempfolder = TempFolderText(true, v.tempfolder);
    const QString viewer = r.ReadString(key, QStringLiteral("defaultview")).value_or(QString());
    v.defaultview = (viewer.isEmpty() || IsDriveRootDefault(viewer) || viewer == DefaultFolder() ||
                     viewer.compare(QLatin1String("Notepad.exe"), Qt::CaseInsensitive) == 0)
                        ? DefaultViewerText()
                        : viewer;
    v.skipenvtest = flag("skipenvtest", false);
    v.alwaysdosbox = flag("alwaysdosbox", false);
    v.overwrite = flag("overwrite", false);
    v.gridlines = flag("gridlines", false);
    v.jarinternational = flag("jarinternational", true);
    v.noupdate = flag("noupdate", false);
    v.updateserver = r.ReadString(key, QStringLiteral("updateserver")).value_or(QString());
    v.homepage = r.ReadString(key, QStringLiteral("homepage")).value_or(QString());
    // When the machine root is writable and neither flag is set, "forallusers" wins, and "oneuser"
    // overrides it. When it is not writable, settings are always per-user.
    if (choice_.machineWritable) {
        v.oneuser = flag("oneuser", false);
        v.forallusers = flag("forallusers", false);
        if (!v.oneuser && !v.forallusers) v.forallusers = true;
        if (v.oneuser) v.forallusers = false;
    } else {
        v.oneuser = true;
        v.forallusers = false;
    }
    // Clamped to the favourites table: a missing value gives 2 ("Zip"), and 20 gives 12 ("7-Zip").
    v.favor = qBound(0, r.ReadInteger(key, QStringLiteral("favor")).value_or(2), 12);
    v.savesettings = flag("savesettings", false);
    v.infolines = qBound(0, r.ReadInteger(key, QStringLiteral("infolines")).value_or(0), 9);
    v.selectedlanguage = r.ReadString(key, QStringLiteral("selectedlanguage")).value_or(QString());
    return v;
}

// With a writable machine root, "oneuser" is deleted from both roots before being rewritten below,
// so afterwards only the chosen root holds it. "noupdate", "updateserver" and "homepage" are read
// by `Load` but never written here.
void Preferences::Save(const PreferenceValues& v) {
    const QString key = PelloraKey();
    if (choice_.machineWritable) {
        store_.Machine().DeleteValue(key, QStringLiteral("oneuser"));
        store_.User().DeleteValue(key, QStringLiteral("oneuser"));
    }
    // The subkeys are listed before the keys that contain them, ending with "Pellorafile" itself.
    if (v.forallusers) {
        // The per-user file-type class goes, so that the machine-wide one applies.
        for (const char* sub :
             {"Pellorafile\\Defaulticon", "Pellorafile\\shell\\open\\command", "Pellorafile\\shell\\open",
              "Pellorafile\\shell", "Pellorafile\\shellex\\drophandler", "Pellorafile\\shellex", "Pellorafile"})
            store_.User().DeleteKey(QStringLiteral("Software\\Classes\\") + QLatin1String(sub));
    }
    SettingsRoot& r = *choice_.settingsRoot;
    r.BeginBatch();
    // The favourite's extension is written together with the index, as in `SaveFavoriteKind`.
    r.WriteString(QStringLiteral("Software\\Classes\\Pellorafile"), QStringLiteral("mainformat"),
                  FavoriteExtension(v.favor));
    r.WriteBool(key, QStringLiteral("skipenvtest"), v.skipenvtest);
    r.WriteBool(key, QStringLiteral("alwaysdosbox"), v.alwaysdosbox);
    r.WriteBool(key, QStringLiteral("overwrite"), v.overwrite);
    r.WriteString(key, QStringLiteral("startupfolder"), v.startupfolder);
    r.WriteString(key, QStringLiteral("extractfolder"), v.extractfolder);
    r.WriteString(key, QStringLiteral("tempfolder"), v.tempfolder);
    r.WriteString(key, QStringLiteral("filelocation"), v.filelocation);
    r.WriteString(key, QStringLiteral("defaultview"), v.defaultview);
    r.WriteBool(key, QStringLiteral("savesettings"), v.savesettings);
    r.WriteInteger(key, QStringLiteral("favor"), v.favor);
    r.WriteInteger(key, QStringLiteral("infolines"), v.infolines);
    r.WriteBool(key, QStringLiteral("getwintemp"), v.getwintemp);
    r.WriteBool(key, QStringLiteral("gridlines"), v.gridlines);
    r.WriteBool(key, QStringLiteral("oneuser"), v.oneuser);
    r.WriteBool(key, QStringLiteral("forallusers"), v.forallusers);
    r.WriteBool(key, QStringLiteral("jarinternational"), v.jarinternational);
    if (choice_.copyToUserRoot) r.WriteString(key, QStringLiteral("selectedlanguage"), v.selectedlanguage);
    r.EndBatch();
    current_ = v;
}

// Folders get a trailing slash, and the temp folder is created so that later work can rely on it.
// `FavoriteKind` runs from 1 to 13, one more than `favor`.
void Preferences::Apply(const PreferenceValues& v) {
    ProgramSettings& p = program_;
    p.ArchiverDir = WithSlash(v.filelocation);
    p.StartFolder = v.startupfolder.isEmpty() ? DefaultFolder() : v.startupfolder;
    p.ExtractFolder = v.extractfolder.isEmpty() ? DefaultFolder() : v.extractfolder;
    p.TempFolder = WithSlash(v.tempfolder);
    if (!p.TempFolder.isEmpty()) QDir().mkpath(p.TempFolder);
    p.DefaultViewer = v.defaultview;
    p.FavoriteKind = v.favor + 1;
    p.InfoLines = v.infolines;
    p.SaveOnExit = v.savesettings;
    p.JarInternationalEdition = v.jarinternational;
    p.SkipEnvelopeTest = v.skipenvtest;
    p.AlwaysDosBox = v.alwaysdosbox;
    p.OverwriteZipAce = v.overwrite;
    p.GridLines = v.gridlines;
    p.NoUpdate = v.noupdate;
    p.SelectedLanguage = v.selectedlanguage;
    current_ = v;
}

// Only redirects later saves; nothing is copied or reloaded.
void Preferences::SelectForAllUsers(bool forAll) { choice_.settingsRoot = forAll ? &store_.Machine() : &store_.User(); }

QString Preferences::TempFolderText(bool useSystemTemp, const QString& edit) {
    return useSystemTemp ? SystemTempFolderForUs() : (edit.isEmpty() ? DefaultTempFolder() : edit);
}

// Kinds outside 1..13 are ignored. The in-memory values change even when no root is chosen yet.
// Kind 13 writes index 12 and ".7z".
void Preferences::SaveFavoriteKind(int kind) {
    if (kind < 1 || kind > 13) return;
    program_.FavoriteKind = kind;
    current_.favor = kind - 1;
    if (!choice_.settingsRoot) return;  // settings not loaded: nothing to write to
    SettingsRoot& r = *choice_.settingsRoot;
    r.BeginBatch();
    // The context menu reads the favourite's extension; it follows the favourite.
    r.WriteString(QStringLiteral("Software\\Classes\\Pellorafile"), QStringLiteral("mainformat"),
                  FavoriteExtension(kind - 1));
    r.WriteInteger(PelloraKey(), QStringLiteral("favor"), kind - 1);
    r.EndBatch();
}

// Always writes to the user root, whatever root was chosen, setting "openbutton0" to
// "openbutton<itemCount-1>" to empty text. A count of 0 or less writes nothing.
void Preferences::ClearArchiveHistory(int itemCount) {
    SettingsRoot& user = store_.User();
    user.BeginBatch();
    for (int i = 0; i < itemCount; ++i)
        user.WriteString(PelloraKey(), QStringLiteral("openbutton") + QString::number(i), QString());
    user.EndBatch();
}

}  // namespace pellora
