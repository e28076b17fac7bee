/*
 * Finds, loads and applies the program's language file, and writes the shell extension's texts
 * from it. The file named in the settings is read by ReadLanguageFile and handed to the
 * ProgramLanguage singleton. Its Start looks up the sections once, in StartupLookupOrder, and
 * stores the texts for Tr; consuming sections shrink the held text, while the sections of
 * on-demand windows stay in it. Changing the language only writes settings and the
 * "languagechange" flag, and RefreshShellTextsAfterLanguageChange acts on that flag.
 */
#include "language/ProgramLanguage.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>

#include "host/UserInterface.h"
#include "platform/PlatformPaths.h"
#include "settings/SettingsStore.h"
#include "settings/languageunit.h"

namespace pellora {

QString InstalledLanguageFolder() {
    // cleanPath resolves the "..": a ProgramDir() of "/usr/bin/" gives
    // "/usr/share/pellora/languages/".
    return QDir::cleanPath(ProgramDir() + QStringLiteral("../share/pellora/languages")) + QLatin1Char('/');
}

QString UserLanguageFolder() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored and the home default is used instead.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Pellora/languages")) + QLatin1Char('/');
}

QList<LanguageFile> ListLanguageFiles(const QStringList& folders) {
    // By name: the file system gives no useful order, and a sorted menu is easy to scan.
    QMap<QString, LanguageFile> byName;
    for (const QString& folder : folders) {
        const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.clf")}, QDir::Files | QDir::Hidden);
        for (const QFileInfo& file : files) {
            // The "*.clf" pattern also lists "X.CLF", so the exact suffix is checked here;
            // completeBaseName keeps inner dots, so "pt.br.clf" is named "pt.br".
            if (file.suffix() != QLatin1String("clf")) continue;  // the pattern ignores case
            const QString name = file.completeBaseName();
            if (name.isEmpty()) continue;
            // The key sorts without regard to case, the 0x1f separator falling below any printable
            // character, and the exact name breaks ties; "de" and "De" both stay, while the same
            // exact name from a later folder replaces the earlier one.
            byName.insert(name.toLower() + QLatin1Char('\x1f') + name, {name, file.absoluteFilePath()});
        }
    }
    return byName.values();
}

QList<LanguageFile> ListLanguageFiles() { return ListLanguageFiles({InstalledLanguageFolder(), UserLanguageFolder()}); }

QString LanguageFilePath(const QString& name) {
    // A name holding "/", or one that is "." or "..", would lead outside the two folders; such a
    // name, or an empty one, finds no file.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    // The user's folder is tried first, so a user's copy of an installed language wins.
    for (const QString& folder : {UserLanguageFolder(), InstalledLanguageFolder()}) {
        const QFileInfo file(folder + name + QStringLiteral(".clf"));
        if (file.isFile()) return file.absoluteFilePath();
    }
    return {};
}

ProgramLanguage& ProgramLanguage::Instance() {
    static ProgramLanguage language;
    return language;
}

void ProgramLanguage::Reset() {
    text_ = LanguageText();
    loaded_ = false;
    ClearLanguageTexts();
}

bool ProgramLanguage::Start(QStringList lines) {
    // Reset comes first, so a text without "[Mainform]" keeps no texts from an earlier start; its
    // lines stay held while loaded_ stays false.
    Reset();
    text_ = LanguageText(std::move(lines));
    if (text_.FindSection(QStringLiteral("[Mainform]")) < 0) return false;
    loaded_ = true;
    // The order matters because consuming sections remove their lines as they go, which changes
    // what later look-ups reach.
    for (const LanguageSection* section : StartupLookupOrder()) LookUpSection(*section);
    return true;
}

bool ProgramLanguage::StartFromFile(const QString& path) {
    auto lines = ReadLanguageFile(path);
    if (!lines) {
        Reset();
        return false;
    }
    return Start(std::move(*lines));
}

bool ProgramLanguage::LookUpSection(const LanguageSection& section) {
    if (!loaded_) return false;
    const QString name = QString::fromLatin1(section.name);
    // The header is searched afresh for each section, because earlier consuming look-ups have
    // shifted the line indices.
    const int start = text_.FindSection(QLatin1Char('[') + name + QLatin1Char(']'));
    if (start < 0) return false;
    for (const LanguageKey& key : section.keys) {
        const QString k = QString::fromLatin1(key.key);
        // Only keys the file gives are stored; every other key keeps its English text.
        if (auto text = text_.Lookup(start, k, section.span, section.consume)) SetLanguageText(name, k, *text);
    }
    return true;
}

bool LanguageLoaded() { return ProgramLanguage::Instance().Loaded(); }

QString StartProgramLanguage(const SettingsRoot& settingsRoot, const QStringList& arguments) {
    // A missing setting gives an empty name, which LanguageFilePath rejects, so the run stays
    // English; the name is returned even when no file was found for it.
    const QString name = settingsRoot.ReadString(PelloraKey(), QStringLiteral("selectedlanguage")).value_or(QString());
    ProgramLanguage& language = ProgramLanguage::Instance();
    const QString path = LanguageFilePath(name);
    if (path.isEmpty() || (!arguments.isEmpty() && arguments.first() == QLatin1String("-nolanguage")))
        language.Reset();
    else
        language.StartFromFile(path);
    return name;
}

QString RestartQuestionText() {
    return QStringLiteral("You have to restart Pellora ! Would you like to restart it now ? [Yes,No]");
}

bool ChangeLanguage(const QString& name, bool alreadyTicked, SettingsRoot& settingsRoot, UserInterface& ui) {
    if (alreadyTicked) return false;
    // Both values are written before the question, so that No still switches at the next start.
    settingsRoot.BeginBatch();
    settingsRoot.WriteString(PelloraKey(), QStringLiteral("selectedlanguage"), name);
    settingsRoot.WriteString(PelloraKey(), QStringLiteral("languagechange"), QStringLiteral("1"));
    settingsRoot.EndBatch();
    const QString text = Tr("Mainmessages", "77", "You have to restart Pellora ! Would you like to restart it now ?") +
                         QStringLiteral("\n\n") + RestartQuestionText();
    // True only when the message box returns 0.
    return ui.ShowMessageBox(text, mkConfirmation, 0, mbYesNo) == 0;
}

QString PellorafileKey() { return QStringLiteral("Software\\Classes\\Pellorafile"); }

void WriteShellTexts(SettingsRoot& settingsRoot, bool on) {
    ProgramLanguage& language = ProgramLanguage::Instance();
    // Switching off, or running without a loaded language, sets "language" to "0" and writes no
    // texts.
    if (!on || !language.Loaded()) {
        settingsRoot.WriteString(PellorafileKey(), QStringLiteral("language"), QStringLiteral("0"));
        return;
    }
    const LanguageSection& shell = sections::Shell;
    const int start = language.Text().FindSection(QStringLiteral("[Shell]"));
    // A loaded file without "[Shell]" writes nothing, so "language" keeps its earlier value.
    if (start < 0) return;
    settingsRoot.BeginBatch();
    settingsRoot.WriteString(PellorafileKey(), QStringLiteral("language"), QStringLiteral("1"));
    for (const LanguageKey& key : shell.keys) {
        // This look-up does not consume, so the held text stays unchanged and the function can run
        // again with the same result.
        const auto text = language.Text().Lookup(start, QString::fromLatin1(key.key), shell.span, false);
        if (text && !text->isEmpty())
            settingsRoot.WriteString(PellorafileKey(), QString::fromLatin1(key.control), *text);
    }
    settingsRoot.EndBatch();
}

bool RefreshShellTextsAfterLanguageChange(SettingsRoot& settingsRoot, bool extensionRegistered) {
    if (!extensionRegistered) return false;
    // The flag is cleared only after the texts are written; when the extension is not registered,
    // it stays "1".
    if (settingsRoot.ReadString(PelloraKey(), QStringLiteral("languagechange")).value_or(QString()) !=
        QLatin1String("1"))
        return false;
    WriteShellTexts(settingsRoot, true);
    settingsRoot.WriteString(PelloraKey(), QStringLiteral("languagechange"), QStringLiteral("0"));
    return true;
}

QByteArray EnglishTemplate() {
    // The UTF-8 mark makes DecodeLanguageBytes read the template back as UTF-8; each section gets
    // a blank line, its header, then one "key=English" line per key in table order.
    QByteArray out("\xEF\xBB\xBF");
    out += "; Pellora language file. Copy it to <language name>.clf and translate the text after each \"=\".\n";
    out += "; Keep the keys, their order and the section headers; a missing key keeps the English text.\n";
    for (const LanguageSection* section : AllLanguageSections()) {
        out += '\n';
        out += '[';
        out += section->name;
        out += "]\n";
        for (const LanguageKey& key : section->keys) {
            out += key.key;
            out += '=';
            out += QByteArray(key.english);
            out += '\n';
        }
    }
    return out;
}

}  // namespace pellora
