#include "AddConfirm.h"

#include <QFileInfo>

#include "AddKinds.h"
#include "settings/languageunit.h"

namespace pellora {
namespace {

QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

QString WithSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString FolderOf(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    return folder;
}

// A command line as the archiver reads it and the argument vector that runs, built together.
struct CommandBuilder {
    QString text;
    QStringList args;
    // Switches whose words hold nothing the user typed: every word is one argument.
    void Words(const QString& t) {
        text += t;
        args += t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    // One argument whatever it holds (passwords, folders).
    void One(const QString& t, const QString& arg) {
        text += t;
        args << arg;
    }
};

bool NamesKeepFullPath(TArchiveKind kind) { return kind == akRkive || kind == akCab || kind == akTar; }

bool DigitsOnly(const QString& s) {
    if (s.isEmpty()) return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

QString AddText(const char* key, const char* english) { return Tr("Add", key, english); }

}  // namespace

QString AddListFile(const QString& tempFolder) { return tempFolder + QStringLiteral("~jadd"); }
QString CommentFile(const QString& tempFolder) { return tempFolder + QStringLiteral("~jcomment"); }

AddOptions DefaultAddOptions(const AddWindowSetup& s) {
    AddOptions o;
    const AddKindRow* row = AddKindInfo(s.kind);
    o.method = row ? row->sliderStart : 1;
    o.comment = s.commentLines.join(QLatin1Char('\n'));
    o.treeFolder = s.sourceFolder;
    if (!s.startMode && (s.kind == akTar || s.kind == akSfv) && !s.archivePath.isEmpty())
        o.treeFolder = FolderOf(s.archivePath);
    if (o.treeFolder.size() > 1 && o.treeFolder.endsWith(QLatin1Char('/'))) o.treeFolder.chop(1);
    switch (s.kind) {
        case akJar:
            if (s.autoLocked) {
                o.lockOption = true;
                o.lockSelection = 2;
                o.wtd = wtdAddChapter;
            }
            if (s.encryptedEntries) o.crypt2 = true;
            if (s.hiddenEntries) o.hideContents = true;
            break;
        case akAce:
        case akRar:
        case akSevenZip:
            o.solid = true;
            break;
        case akRkive:
            o.dosbox = true;
            break;
        default:
            break;
    }
    if ((s.kind == akJar || s.kind == akAce) && s.passwordProtected) {
        o.passwordCheck = true;
        o.password = s.sessionPassword;
    }
    if (s.alwaysDosBox) o.dosbox = true;
    if (s.startMode) o.recursive = s.addRecursive;
    return o;
}

QStringList AddNames(const AddWindowSetup& s, const AddOptions& o) {
    QStringList names;
    const QString tree = WithSlash(o.treeFolder);
    const bool full = o.fullpath || NamesKeepFullPath(s.kind);
    if (s.startMode) {
        for (QString name : s.preparedNames) {
            if (!full && name.startsWith(tree)) name.remove(0, tree.size());
            names << name;
        }
        // The prepared names are the whole request: the tree folder itself is not added again.
        return names;
    }
    for (const QString& file : o.selectedFiles) names << (full ? tree + file : file);
    if (o.wildcards)
        for (const QString& line : o.wildcardLines)
            if (!line.trimmed().isEmpty()) names << (o.fullpath ? tree + line.trimmed() : line.trimmed());
    if (o.recursive && !o.wildcards)
        names << ((o.fullpath || s.kind == akCab || s.kind == akTar) ? tree + QStringLiteral("*.*")
                                                                     : QStringLiteral("*.*"));
    return names;
}

QString ConfirmAdd(const AddWindowSetup& s, AddOptions& o, AddPlan& plan) {
    plan = AddPlan{};
    // 1. Something to add.
    if (!s.startMode && !o.recursive && !o.wildcards && o.selectedFiles.isEmpty())
        return AddText("55", "Nothing to add") + QStringLiteral(" !");
    // 2. A typed volume size.
    std::int64_t typedMegabytes = 0;
    int volumeItem = o.multi ? o.volumeItem : int(vbNone);
    if (o.multi && (o.volumeItem == vbNone || o.volumeItem == vbTyped)) {
        bool ok = false;
        typedMegabytes = o.volumeText.trimmed().toLongLong(&ok);
        if (!ok || typedMegabytes <= 0)
            return Tr("Mainmessages", "94", "No valid volume size !") + QStringLiteral(" !");
        volumeItem = vbTyped;
    }
    // 3. One file for the single-file kinds.
    if ((s.kind == akGzip || s.kind == akUue || s.kind == akBzip2) && o.selectedFiles.size() > 1)
        return AddText("60", "You can only add one file");
    // 4. Passwords.
    if (s.kind == akJar && o.passwordCheck && o.password.size() < 8) {
        o.password.clear();
        return AddText("57", "Min 8 characters for a Jar-archive Password") + QStringLiteral(" !");
    }
    // An empty password switch would leave the archiver waiting for one on its terminal.
    const bool emptyRefused = s.kind == akAce || s.kind == akZip || s.kind == akSevenZip || s.kind == akRar;
    if (emptyRefused && o.passwordCheck && o.password.isEmpty()) {
        o.password.clear();
        return AddText("58", "No Password entered ! Please enter a Password");
    }
    if (s.kind == akCab && !DigitsOnly(o.cabId)) {
        o.cabId = QStringLiteral("0");
        return AddText("59", "This is not a vaild Cabinet ID ! Enter a number between 0 and 99999") +
               QStringLiteral(" !");
    }

    // 5. Names.
    plan.names = AddNames(s, o);
    plan.treeFolder = o.treeFolder;
    plan.archivePath = s.archivePath;
    plan.commentGiven = o.archiveComment;
    plan.comment = o.comment;

    // 6. Switches.
    const QString list = AddListFile(s.tempFolder);
    const QString commentFile = CommentFile(s.tempFolder);
    const QString archive = s.archivePath;
    const bool password = o.passwordCheck && !o.password.isEmpty();
    const QString volume = VolumeSwitchText(s.kind, volumeItem, typedMegabytes);
    CommandBuilder S;
    auto entrySwitches = [&] {
        S.text += s.operationSwitches;
        S.args += s.operationArgs;
    };
    CommandBuilder cl;
    cl.One(s.program + QLatin1Char(' '), s.program);
    switch (s.kind) {
        case akJar: {
            static const char* const kVerbs[] = {" a ", " ac ", " m ", " f ", " u "};
            S.Words(QLatin1String(kVerbs[qBound(0, o.wtd, 4)]));
            entrySwitches();
            S.Words(QStringLiteral(" -m%1 ").arg(o.method));
            static const char* const kChapter[] = {" -js0 ", " -js1 ", " -js1- "};
            if (o.chapterMode && o.chapterModeSel >= 0 && o.chapterModeSel < 3)
                S.Words(QLatin1String(kChapter[o.chapterModeSel]));
            if (o.archiveBits && o.archiveBitSel >= 0)
                S.Words(o.archiveBitSel == 0 ? QStringLiteral(" -b0 ") : QStringLiteral(" -b1 "));
            S.Words(volume);
            if (o.testAfter) S.Words(QStringLiteral(" -jt "));
            if (o.fullpath) S.Words(QStringLiteral(" -jf "));
            if (o.recursive) S.Words(QStringLiteral(" -r "));
            if (o.recovery) S.Words(QStringLiteral(" -hk "));
            if (o.onlyNewFiles) S.Words(QStringLiteral(" -n "));
            if (o.security) S.Words(QStringLiteral(" -hy "));
            if (o.timestamp) S.Words(QStringLiteral(" -s "));
            if (o.withDelete) S.Words(QStringLiteral(" -d "));
            if (password) {
                S.One(QStringLiteral("-g") + o.password + QLatin1Char(' '), QStringLiteral("-g") + o.password);
                if (o.crypt2) S.Words(QStringLiteral(" -hg1 "));
            }
            if (o.hideContents) S.Words(QStringLiteral(" -jx "));
            static const char* const kLock[] = {" -jl ", " -jl1 ", " -jl2 "};
            if (o.lockOption && o.lockSelection >= 0 && o.lockSelection < 3)
                S.Words(QLatin1String(kLock[o.lockSelection]));
            cl.text += S.text;
            cl.args += S.args;
            cl.One(QStringLiteral("  ") + Quoted(archive), archive);
            cl.Words(QStringLiteral("  -jr "));
            cl.One(QStringLiteral("!") + list, QStringLiteral("!") + list);
            if (o.archiveComment) cl.One(QStringLiteral(" -z") + commentFile, QStringLiteral("-z") + commentFile);
            break;
        }
        case akAce:
        case akRar: {
            static const char* const kVerbs[] = {" a ", " a ", " m ", " f ", " u "};
            S.Words(QLatin1String(kVerbs[qBound(0, o.wtd, 4)]));
            entrySwitches();
            S.Words(QStringLiteral(" -m%1 ").arg(o.method - 1));
            if (s.kind == akAce) {
                S.Words(volume);
                if (password)
                    S.One(QStringLiteral("-p") + o.password + QLatin1Char(' '), QStringLiteral("-p") + o.password);
                if (o.security) S.Words(QStringLiteral(" -av "));
                if (o.lockOption) S.Words(QStringLiteral(" -k "));
                if (o.fullpath) S.Words(QStringLiteral(" -f "));
                if (o.recursive) S.Words(QStringLiteral(" -r "));
                if (o.recovery) S.Words(QStringLiteral(" -rr "));
                if (o.solid) S.Words(QStringLiteral(" -s "));
                if (o.timestamp) S.Words(QStringLiteral(" -tl "));
                if (o.makeSfx) S.Words(o.jrSfx ? QStringLiteral(" -sfxjr") : QStringLiteral(" -sfx "));
                if (o.nopath) S.Words(QStringLiteral(" -ep "));
                if (o.archiveComment)
                    S.One(QStringLiteral(" -z") + commentFile + QLatin1Char(' '), QStringLiteral("-z") + commentFile);
                cl.text += S.text;
                cl.args += S.args;
                cl.One(QLatin1Char(' ') + Quoted(archive), archive);
            } else {
                if (o.recursive) S.Words(QStringLiteral(" -r "));
                if (o.solid) S.Words(QStringLiteral(" -s "));
                if (o.makeSfx) S.Words(QStringLiteral(" -sfxrar.sfx "));
                if (o.lockOption) S.Words(QStringLiteral(" -k "));
                if (!volume.isEmpty()) {
                    S.Words(volume);
                    S.Words(QStringLiteral("-vn "));
                }
                if (o.nopath) S.Words(QStringLiteral(" -ep "));
                if (o.fullpath) S.Words(QStringLiteral(" -ep2 "));
                if (o.recovery) S.Words(QStringLiteral(" -rr "));
                if (password) {
                    S.One(QStringLiteral("-p") + Quoted(o.password) + QLatin1Char(' '),
                          QStringLiteral("-p") + o.password);
                    if (o.hideContents)
                        S.One(QStringLiteral("-hp") + Quoted(o.password) + QLatin1Char(' '),
                              QStringLiteral("-hp") + o.password);
                }
                if (o.archiveComment)
                    cl.One(QStringLiteral(" -z") + commentFile + QLatin1Char(' '), QStringLiteral("-z") + commentFile);
                cl.text += S.text;
                cl.args += S.args;
                cl.One(QStringLiteral("  ") + Quoted(archive), archive);
                plan.progressPercent = true;
            }
            cl.One(QStringLiteral("  @") + list, QStringLiteral("@") + list);
            break;
        }
        case akRkive: {
            cl.text.chop(1);
            cl.Words(QStringLiteral(" -c "));
            static const char* const kModes[] = {" -mf", " -mb", " -mt"};
            S.Words(QLatin1String(kModes[qBound(0, o.rkiveOption, 2)]) + QString::number(o.method) + QLatin1Char(' '));
            entrySwitches();
            if (o.multimedia) S.Words(QStringLiteral(" -mm1 "));
            if (o.recursive) S.Words(QStringLiteral(" -r "));
            if (o.fullpath) S.Words(QStringLiteral(" -pf "));
            if (o.nopath) S.Words(QStringLiteral(" -p0 "));
            if (password) {
                const QString sw = o.crypt2 ? QStringLiteral("-K") : QStringLiteral("-P");
                S.One(QLatin1Char(' ') + sw + o.password + QLatin1Char(' '), sw + o.password);
            }
            S.Words(volume);
            cl.text += S.text;
            cl.args += S.args;
            cl.One(QLatin1Char(' ') + archive, archive);
            cl.One(QStringLiteral("  @") + list, QStringLiteral("@") + list);
            break;
        }
        case akSevenZip: {
            // Move adds and then deletes what it added; Freshen replaces only entries already there.
            const bool update = o.wtd == wtdUpdate || o.wtd == wtdFreshen;
            S.Words(update ? QStringLiteral("u ") : QStringLiteral("a "));
            static const char* const kLevels[] = {"-mx=1 ", "-mx=5 ", "-mx=7 ", "-mx=9 "};
            if (o.method >= 1 && o.method <= 4) S.Words(QLatin1String(kLevels[o.method - 1]));
            S.Words(QStringLiteral("-y "));
            if (o.makeSfx) {
                plan.archivePath = ForceExtension(archive, QStringLiteral(".exe"));
                S.Words(QStringLiteral("-sfx7z.sfx "));
            }
            S.Words(volume);
            if (o.recursive) S.Words(QStringLiteral("-r "));
            if (o.wtd == wtdMove) S.Words(QStringLiteral("-sdel "));
            if (o.wtd == wtdFreshen) S.Words(QStringLiteral("-ur0 "));
            if (password) {
                S.One(QStringLiteral("-p") + o.password + QLatin1Char(' '), QStringLiteral("-p") + o.password);
                if (o.hideContents) S.Words(QStringLiteral("-mhe=on "));
            }
            cl.text += S.text;
            cl.args += S.args;
            cl.One(Quoted(plan.archivePath), plan.archivePath);
            cl.One(QStringLiteral("  @") + list, QStringLiteral("@") + list);
            break;
        }
        case akLha: {
            static const char* const kVerbs[] = {"a /a ", "a /a ", "m /a ", "f /a ", "u /a "};
            QString lha = QLatin1String(kVerbs[qBound(0, o.wtd, 4)]);
            if (o.method == 1) lha += QStringLiteral("/z ");
            if (o.recursive) lha += QStringLiteral("/r /x ");
            if (o.fullpath) lha += QStringLiteral("/p ");
            plan.lhaSwitches = lha;
            break;
        }
        case akZip:
        case akCab:
            plan.volumeBytes = o.multi ? VolumeBytes(s.kind, volumeItem, typedMegabytes) : 0;
            break;
        default:
            break;
    }
    if (!cl.args.isEmpty() &&
        (s.kind == akJar || s.kind == akAce || s.kind == akRar || s.kind == akRkive || s.kind == akSevenZip)) {
        plan.commandText = cl.text;
        plan.args = cl.args;
    }
    return {};
}

}  // namespace pellora
