/*
 * Builds each kind's add command in two forms at once: the line as the archiver reads it and the
 * argument vector that is run. ConfirmAdd passes an AddCommandInput, and each builder writes
 * commandText and args into AddPlan (or, for LHA, only the switches, and for ZIP and cabinets only
 * the volume bytes). A builder starts with the program, gathers switches in a second
 * CommandBuilder, appends it, then adds the archive path and the list file. Text pieces carry
 * their own spaces and quotes while args hold bare values, so a password or folder with spaces
 * stays one argument.
 */
#include "AddCommandLines.h"

#include "AddTypes.h"

namespace pellora {
namespace {

QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// A command line as the archiver reads it and the argument vector that runs, built together.
struct CommandBuilder {
    QString text;
    QStringList args;
    // Switches whose words hold nothing the user typed: every word is one argument.
    void Words(const QString& t) {
        text += t;
        // Splitting with SkipEmptyParts drops the padding: " -js1- " becomes the single argument
        // "-js1-" and " a " becomes "a".
        args += t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    // One argument whatever it holds (passwords, folders).
    void One(const QString& t, const QString& arg) {
        text += t;
        // Text and argument may differ: the RAR password's text is quoted while its argument is
        // bare.
        args << arg;
    }
    void Append(const CommandBuilder& other) {
        text += other.text;
        args += other.args;
    }
};

// The program, then (filled by the builder) the switches.
CommandBuilder ProgramFirst(const AddCommandInput& in) {
    CommandBuilder cl;
    // The text gets a trailing space that RkiveAddCommand chops off.
    cl.One(in.setup.program + QLatin1Char(' '), in.setup.program);
    return cl;
}

// The switches the operation gives every add (`OperationSwitches`).
void EntrySwitches(const AddCommandInput& in, CommandBuilder& S) {
    // The operation's switches arrive already split, so text and args are taken as given and not
    // split again.
    S.text += in.setup.operationSwitches;
    S.args += in.setup.operationArgs;
}

void Finish(const CommandBuilder& cl, AddPlan& plan) {
    plan.commandText = cl.text;
    plan.args = cl.args;
}

// qBound clamps the index into 0..4: a wtd of -1 reads verbs[0] and 7 reads verbs[4], so the table
// is never read past its end.
QLatin1String VerbOf(const char* const (&verbs)[5], int wtd) { return QLatin1String(verbs[qBound(0, wtd, 4)]); }

}  // namespace

void JarAddCommand(const AddCommandInput& in, AddPlan& plan) {
    const AddOptions& o = in.options;
    static const char* const kVerbs[] = {" a ", " ac ", " m ", " f ", " u "};
    CommandBuilder cl = ProgramFirst(in);
    CommandBuilder S;
    S.Words(VerbOf(kVerbs, o.wtd));
    EntrySwitches(in, S);
    S.Words(QStringLiteral(" -m%1 ").arg(o.method));
    static const char* const kChapter[] = {" -js0 ", " -js1 ", " -js1- "};
    // A selection outside 0..2 adds no chapter switch.
    if (o.chapterMode && o.chapterModeSel >= 0 && o.chapterModeSel < 3)
        S.Words(QLatin1String(kChapter[o.chapterModeSel]));
    // A selection of 0 gives -b0, any positive one -b1, and a negative one nothing.
    if (o.archiveBits && o.archiveBitSel >= 0)
        S.Words(o.archiveBitSel == 0 ? QStringLiteral(" -b0 ") : QStringLiteral(" -b1 "));
    S.Words(in.volume);
    if (o.testAfter) S.Words(QStringLiteral(" -jt "));
    if (o.fullpath) S.Words(QStringLiteral(" -jf "));
    if (o.recursive) S.Words(QStringLiteral(" -r "));
    if (o.recovery) S.Words(QStringLiteral(" -hk "));
    if (o.onlyNewFiles) S.Words(QStringLiteral(" -n "));
    if (o.security) S.Words(QStringLiteral(" -hy "));
    if (o.timestamp) S.Words(QStringLiteral(" -s "));
    if (o.withDelete) S.Words(QStringLiteral(" -d "));
    if (in.password) {
        // The password stays one argument even if it holds spaces; only the text shows them.
        S.One(QStringLiteral("-g") + o.password + QLatin1Char(' '), QStringLiteral("-g") + o.password);
        if (o.crypt2) S.Words(QStringLiteral(" -hg1 "));
    }
    if (o.hideContents) S.Words(QStringLiteral(" -jx "));
    static const char* const kLock[] = {" -jl ", " -jl1 ", " -jl2 "};
    if (o.lockOption && o.lockSelection >= 0 && o.lockSelection < 3) S.Words(QLatin1String(kLock[o.lockSelection]));
    cl.Append(S);
    // Two spaces and the quoted archive path in the text, the bare path as the argument; the list
    // file follows after -jr with a "!" in front.
    cl.One(QStringLiteral("  ") + Quoted(in.setup.archivePath), in.setup.archivePath);
    cl.Words(QStringLiteral("  -jr "));
    cl.One(QStringLiteral("!") + in.listFile, QStringLiteral("!") + in.listFile);
    if (o.archiveComment) cl.One(QStringLiteral(" -z") + in.commentFile, QStringLiteral("-z") + in.commentFile);
    Finish(cl, plan);
}

// ACE and RAR start alike: the verb, the entry switches and the method.
static const char* const kAceRarVerbs[] = {" a ", " a ", " m ", " f ", " u "};

void AceAddCommand(const AddCommandInput& in, AddPlan& plan) {
    const AddOptions& o = in.options;
    CommandBuilder cl = ProgramFirst(in);
    CommandBuilder S;
    S.Words(VerbOf(kAceRarVerbs, o.wtd));
    EntrySwitches(in, S);
    // The slider method is one higher than the switch: method 3 gives -m2.
    S.Words(QStringLiteral(" -m%1 ").arg(o.method - 1));
    S.Words(in.volume);
    if (in.password) S.One(QStringLiteral("-p") + o.password + QLatin1Char(' '), QStringLiteral("-p") + o.password);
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
        S.One(QStringLiteral(" -z") + in.commentFile + QLatin1Char(' '), QStringLiteral("-z") + in.commentFile);
    cl.Append(S);
    cl.One(QLatin1Char(' ') + Quoted(in.setup.archivePath), in.setup.archivePath);
    cl.One(QStringLiteral("  @") + in.listFile, QStringLiteral("@") + in.listFile);
    Finish(cl, plan);
}

void RarAddCommand(const AddCommandInput& in, AddPlan& plan) {
    const AddOptions& o = in.options;
    CommandBuilder cl = ProgramFirst(in);
    CommandBuilder S;
    S.Words(VerbOf(kAceRarVerbs, o.wtd));
    EntrySwitches(in, S);
    S.Words(QStringLiteral(" -m%1 ").arg(o.method - 1));
    if (o.recursive) S.Words(QStringLiteral(" -r "));
    if (o.solid) S.Words(QStringLiteral(" -s "));
    if (o.makeSfx) S.Words(QStringLiteral(" -sfxrar.sfx "));
    if (o.lockOption) S.Words(QStringLiteral(" -k "));
    // The volume switch and -vn are added together, and neither when no volume was chosen.
    if (!in.volume.isEmpty()) {
        S.Words(in.volume);
        S.Words(QStringLiteral("-vn "));
    }
    if (o.nopath) S.Words(QStringLiteral(" -ep "));
    if (o.fullpath) S.Words(QStringLiteral(" -ep2 "));
    if (o.recovery) S.Words(QStringLiteral(" -rr "));
    if (in.password) {
        // A password "ab c" gives the text -p"ab c" and the single argument "-pab c".
        S.One(QStringLiteral("-p") + Quoted(o.password) + QLatin1Char(' '), QStringLiteral("-p") + o.password);
        if (o.hideContents)
            S.One(QStringLiteral("-hp") + Quoted(o.password) + QLatin1Char(' '), QStringLiteral("-hp") + o.password);
    }
    // The comment switch stands before the other switches on RAR's line.
    if (o.archiveComment)
        cl.One(QStringLiteral(" -z") + in.commentFile + QLatin1Char(' '), QStringLiteral("-z") + in.commentFile);
    cl.Append(S);
    cl.One(QStringLiteral("  ") + Quoted(in.setup.archivePath), in.setup.archivePath);
    cl.One(QStringLiteral("  @") + in.listFile, QStringLiteral("@") + in.listFile);
    // RAR is the only kind here whose plan asks for percent progress.
    plan.progressPercent = true;
    Finish(cl, plan);
}

void RkiveAddCommand(const AddCommandInput& in, AddPlan& plan) {
    const AddOptions& o = in.options;
    CommandBuilder cl = ProgramFirst(in);
    // Drops the space ProgramFirst added, so the text reads the program directly followed by " -c
    // ".
    cl.text.chop(1);
    cl.Words(QStringLiteral(" -c "));
    CommandBuilder S;
    static const char* const kModes[] = {" -mf", " -mb", " -mt"};
    // rkiveOption is clamped to 0..2 and joined with the method: option 1 with method 3 gives
    // -mb3.
    S.Words(QLatin1String(kModes[qBound(0, o.rkiveOption, 2)]) + QString::number(o.method) + QLatin1Char(' '));
    EntrySwitches(in, S);
    if (o.multimedia) S.Words(QStringLiteral(" -mm1 "));
    if (o.recursive) S.Words(QStringLiteral(" -r "));
    if (o.fullpath) S.Words(QStringLiteral(" -pf "));
    if (o.nopath) S.Words(QStringLiteral(" -p0 "));
    if (in.password) {
        // crypt2 picks -K, otherwise -P; either is followed directly by the password.
        const QString sw = o.crypt2 ? QStringLiteral("-K") : QStringLiteral("-P");
        S.One(QLatin1Char(' ') + sw + o.password + QLatin1Char(' '), sw + o.password);
    }
    S.Words(in.volume);
    cl.Append(S);
    // Unlike the other kinds, the archive path is not quoted in the text.
    cl.One(QLatin1Char(' ') + in.setup.archivePath, in.setup.archivePath);
    cl.One(QStringLiteral("  @") + in.listFile, QStringLiteral("@") + in.listFile);
    Finish(cl, plan);
}

void SevenZipAddCommand(const AddCommandInput& in, AddPlan& plan) {
    const AddOptions& o = in.options;
    CommandBuilder cl = ProgramFirst(in);
    CommandBuilder S;
    // Move adds and then deletes what it added; Freshen replaces only entries already there.
    const bool update = o.wtd == wtdUpdate || o.wtd == wtdFreshen;
    // Update and Freshen use the u verb; every other wtd uses a.
    S.Words(update ? QStringLiteral("u ") : QStringLiteral("a "));
    static const char* const kLevels[] = {"-mx=1 ", "-mx=5 ", "-mx=7 ", "-mx=9 "};
    // Methods 1 to 4 map to levels 1, 5, 7 and 9 (method 3 gives -mx=7); any other method adds no
    // level switch.
    if (o.method >= 1 && o.method <= 4) S.Words(QLatin1String(kLevels[o.method - 1]));
    S.Words(QStringLiteral("-y "));
    if (o.makeSfx) {
        // The self-extracting archive gets an .exe name; the archive argument below reads
        // plan.archivePath, which ConfirmAdd otherwise fills with the setup's path.
        plan.archivePath = ForceExtension(in.setup.archivePath, QStringLiteral(".exe"));
        S.Words(QStringLiteral("-sfx7z.sfx "));
    }
    S.Words(in.volume);
    if (o.recursive) S.Words(QStringLiteral("-r "));
    if (o.wtd == wtdMove) S.Words(QStringLiteral("-sdel "));
    if (o.wtd == wtdFreshen) S.Words(QStringLiteral("-ur0 "));
    if (in.password) {
        S.One(QStringLiteral("-p") + o.password + QLatin1Char(' '), QStringLiteral("-p") + o.password);
        if (o.hideContents) S.Words(QStringLiteral("-mhe=on "));
    }
    cl.Append(S);
    // No leading space: the text relies on the trailing space of the switch before it.
    cl.One(Quoted(plan.archivePath), plan.archivePath);
    cl.One(QStringLiteral("  @") + in.listFile, QStringLiteral("@") + in.listFile);
    Finish(cl, plan);
}

void LhaAddSwitches(const AddCommandInput& in, AddPlan& plan) {
    const AddOptions& o = in.options;
    static const char* const kVerbs[] = {"a /a ", "a /a ", "m /a ", "f /a ", "u /a "};
    // These switches go to the library's command entry, not to a command line, so only
    // plan.lhaSwitches is filled; method 1 adds /z and recursion adds /r /x.
    QString lha = VerbOf(kVerbs, o.wtd);
    if (o.method == 1) lha += QStringLiteral("/z ");
    if (o.recursive) lha += QStringLiteral("/r /x ");
    if (o.fullpath) lha += QStringLiteral("/p ");
    plan.lhaSwitches = lha;
}

void VolumeBytesOnly(const AddCommandInput& in, AddPlan& plan) {
    // Zero when multi-volume is off; otherwise the byte size from the kind, the chosen volume item
    // and the typed megabytes.
    plan.volumeBytes = in.options.multi ? VolumeBytes(in.setup.kind, in.volumeItem, in.typedMegabytes) : 0;
}

}  // namespace pellora
