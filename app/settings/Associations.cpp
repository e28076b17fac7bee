/*
 * Records and removes Pellora's file associations and shell extension in a classes store, and
 * mirrors the extension associations on the desktop. Keys are written through the settings root
 * inside BeginBatch/EndBatch pairs and read back through a ClassesView over the same store. The
 * query methods use those reads to tell whether an extension, the shell extension or translated
 * shell texts are in place, and whether the stored open command still matches the program's path.
 * Registering or removing the shell extension also writes the shell texts and sends a desktop
 * notification.
 */
#include "settings/Associations.h"

#include <QFileInfo>

#include "platform/PlatformPaths.h"
#include "settings/ClassesRoot.h"
#include "settings/DesktopAssociations.h"
#include "settings/SettingsStore.h"
#include "settings/languageunit.h"

namespace pellora {
namespace {

// These are the value names for the translated shell texts; entry i takes the text of Shell key
// i+1, from "01" to "13".
const char* const kShellTextValues[13] = {"extractto",
                                          "addto",
                                          "addfileswithplr",
                                          "openwithplr",
                                          "addselfileswithplr",
                                          "extractselfilestocurrdir",
                                          "openfilewithplr",
                                          "multiarchiveextract",
                                          "multiextract",
                                          "extractfilehere",
                                          "extracthere",
                                          "testfiles",
                                          "testhelp"};

// Example: Cls("DefaultIcon") gives the Pellora class name, a backslash and "DefaultIcon"; with no
// argument it gives the class key itself.
QString Cls(const char* sub = nullptr) {
    return sub ? PelloraClass() + QLatin1Char('\\') + QLatin1String(sub) : PelloraClass();
}
// Same shape, under "CLSID\" followed by the shell class id.
QString ClassIdKey(const char* sub = nullptr) {
    QString key = QStringLiteral("CLSID\\") + ShellClassId();
    if (sub) key += QLatin1Char('\\') + QLatin1String(sub);
    return key;
}

}  // namespace

const std::vector<AssociationBox>& AssociationBoxes() {
    // There is one row per association box; a row may cover several extensions, as the .jar/.war
    // and .bz2/.tbz2/.tbz rows do.
    static const std::vector<AssociationBox> boxes = {
        {"aj", ".J", {".j"}, ".j", true},
        {"aace", ".ACE", {".ace"}, ".ace", true},
        {"azip", ".ZIP", {".zip"}, ".zip", false},
        {"acab", ".CAB", {".cab"}, ".cab", false},
        {"arar", ".RAR", {".rar"}, ".rar", false},
        {"alha", ".LZH", {".lzh"}, ".lzh", false},
        {"aarj", ".ARJ", {".arj"}, ".arj", false},
        {"ajarjava", ".JAR, .WAR (Java)", {".jar", ".war"}, ".jar", false},
        {"agz", ".GZ, .TGZ", {".gz", ".tgz"}, ".gz", false},
        {"abz2", ".BZ2, TBZ(2) ", {".bz2", ".tbz2", ".tbz"}, ".bz2", false},
        {"asfv", ".SFV", {".sfv"}, ".sfv", false},
        {"atar", ".TAR", {".tar"}, ".tar", false},
        {"arkv", ".RKV", {".rkv"}, ".rkv", true},
        {"auue", ".UUE", {".uue"}, ".uue", false},
        {"amd5", ".MD5", {".md5"}, ".md5", false},
        {"ahki", ".HKI", {".hki"}, ".hki", false},
        {"a7zip", ".7Z", {".7z"}, ".7z", false},
    };
    return boxes;
}

Associations::Associations(SettingsStore& store, SettingsRoot& settingsRoot) : store_(store), root_(settingsRoot) {}

QString Associations::ProgramPath() { return ProgramDir() + QStringLiteral("pellora"); }
// "%1" stays in the command as a placeholder.
QString Associations::OpenCommand() { return ProgramPath() + QStringLiteral(" %1"); }
QString Associations::ShellLibraryPath() {
    return QFileInfo(ProgramDir() + QStringLiteral("../lib/pellora/libplrshell.so")).absoluteFilePath();
}

bool Associations::IsAssociated(const QString& extension) const {
    return ClassesView(store_).Read(extension) == PelloraClass();
}

bool Associations::ShellExtensionRegistered() const {
    return ClassesView(store_).Read(ClassIdKey()) == QLatin1String("Pellora");
}

bool Associations::ShellTextsTranslated() const {
    return ClassesView(store_).Read(Cls(), QStringLiteral("language")) == QLatin1String("1");
}

// The comparison ignores case; an empty stored command also counts as differing, which
// PathQuestionDue rules out first.
bool Associations::PathDiffers() const {
    return ClassesView(store_).Read(Cls("shell\\open\\command")).compare(OpenCommand(), Qt::CaseInsensitive) != 0;
}

// An install that never wrote the open command is therefore not asked about its path.
bool Associations::PathQuestionDue() const {
    return !ClassesView(store_).Read(Cls("shell\\open\\command")).isEmpty() && PathDiffers();
}

void Associations::WriteClass() {
    root_.WriteString(ClassPath(Cls("shell\\open\\command")), QString(), OpenCommand());
    root_.WriteString(ClassPath(Cls()), QString(), QStringLiteral("Pellora archive"));
    root_.WriteString(ClassPath(Cls("DefaultIcon")), QString(), ProgramPath() + QStringLiteral(",0"));
}

void Associations::SetAssociation(const QString& extension, bool on) {
    ClassesView classes(store_);
    // Only an association that is Pellora's is taken back on the desktop.
    const bool wasOurs = classes.Read(extension) == PelloraClass();
    // The mapping is deleted in both cases; turning on rewrites it below.
    classes.Delete(extension);
    DesktopAssociations desktop(store_.User());
    if (on) {
        // The extension's mapping and the class keys go in one batch.
        root_.BeginBatch();
        root_.WriteString(ClassPath(extension), QString(), PelloraClass());
        WriteClass();
        root_.EndBatch();
        // The desktop entry is ensured before the extension is set on the desktop.
        DesktopAssociations::EnsureDesktopEntry(ProgramPath());
        desktop.Set(extension, true);
    } else if (wasOurs) {
        desktop.Set(extension, false);
    }
}

void Associations::RegisterShellExtension(bool on) {
    const QString id = ShellClassId();
    if (on) {
        // The on branch writes the class id, its library and threading value, the handler keys and
        // the class keys in one batch.
        root_.BeginBatch();
        root_.WriteString(ClassPath(ClassIdKey()), QString(), QStringLiteral("Pellora"));
        root_.WriteString(ClassPath(ClassIdKey("InProcServer32")), QString(), ShellLibraryPath());
        root_.WriteString(ClassPath(ClassIdKey("InProcServer32")), QStringLiteral("ThreadingModel"),
                          QStringLiteral("Apartment"));
        root_.WriteString(ClassPath(QStringLiteral("*\\shellex\\ContextMenuHandlers\\Pellora")), QString(), id);
        root_.WriteString(ClassPath(QStringLiteral("Directory\\shellex\\ContextMenuHandlers\\Pellora")), QString(), id);
        root_.WriteString(ClassPath(QStringLiteral("Directory\\shellex\\dragdrophandlers\\Pellora")), QString(), id);
        root_.WriteString(ClassPath(QStringLiteral("Drive\\shellex\\dragdrophandlers\\Pellora")), QString(), id);
        root_.WriteString(ClassPath(Cls("shell\\open\\command")), QString(), OpenCommand());
        root_.WriteString(ClassPath(Cls("shellex\\DropHandler")), QString(), id);
        root_.WriteString(ClassPath(Cls()), QString(), QStringLiteral("Pellora archive"));
        root_.WriteString(ClassPath(Cls("DefaultIcon")), QString(), ProgramPath() + QStringLiteral(",0"));
        root_.EndBatch();
    } else {
        ClassesView classes(store_);
        // Off deletes the InProcServer32 and drophandler subkeys before their parent keys; the
        // class's open command and icon stay.
        for (const QString& key :
             {ClassIdKey("InProcServer32"), ClassIdKey(), QStringLiteral("*\\shellex\\ContextMenuHandlers\\Pellora"),
              QStringLiteral("Directory\\shellex\\ContextMenuHandlers\\Pellora"),
              QStringLiteral("Directory\\shellex\\dragdrophandlers\\Pellora"),
              QStringLiteral("Drive\\shellex\\dragdrophandlers\\Pellora"), Cls("shellex\\drophandler"), Cls("shellex")})
            classes.Delete(key);
    }
    // Both branches end here, so turning off also writes the language flag as "0".
    WriteShellTexts(on);
    ShellNotification();
}

void Associations::WriteShellTexts(bool on) {
    const QString cls = ClassPath(Cls());
    QStringList texts;
    bool loaded = false;
    for (int i = 0; i < 13; ++i) {
        // Example: i = 0 gives key "01", and i = 12 gives "13".
        const QByteArray key = QByteArray::number(i + 1).rightJustified(2, '0');
        texts << Tr("Shell", key.constData(), "");
        // Any non-empty text counts as loaded.
        if (!texts.last().isEmpty()) loaded = true;
    }
    root_.BeginBatch();
    // With no text loaded, or when turning off, only the language flag is written, as "0", which
    // ShellTextsTranslated reads as untranslated; empty texts are never written.
    if (on && loaded) {
        root_.WriteString(cls, QStringLiteral("language"), QStringLiteral("1"));
        for (int i = 0; i < 13; ++i)
            if (!texts.at(i).isEmpty()) root_.WriteString(cls, QLatin1String(kShellTextValues[i]), texts.at(i));
    } else {
        root_.WriteString(cls, QStringLiteral("language"), QStringLiteral("0"));
    }
    root_.EndBatch();
}

void Associations::CorrectPath() {
    // Only the open command is rewritten here; the DefaultIcon value is not touched.
    root_.WriteString(ClassPath(Cls("shell\\open\\command")), QString(), OpenCommand());
    // The desktop entry Pellora wrote follows the program too.
    DesktopAssociations::EnsureDesktopEntry(ProgramPath());
}

void Associations::ShellNotification() { DesktopAssociations::Notify(); }

}  // namespace pellora
