/*
 * Tests the lister, which fills a host from a TZipMaster opened on the host's session ArchivePath.
 * ListZip reads the archive and hands rows, contents lines, column headings, totals and the
 * command, busy and drop switches to a RecordingListerHost, which keeps them for the checks.
 * MakeListedArchive builds test archives at run time with the zip tool, and other tests copy
 * theirs from the corpus. Further tests cover: the hooks around a rebuild that an operation with
 * Tag 1 triggers; a file that is not a zip, with its single message box; texts taken from the
 * language table; and a ListerFunction bound to a component.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "RecordingBar.h"
#include "ZipLister.h"
#include "ZipTestSupport.h"
#include "settings/languageunit.h"
#include "support/RecordingListerHost.h"

using namespace pellora;
using namespace ziptest;
using pellora::test::RecordingListerHost;

namespace {

// An archive by zip: folder entries, a plain file, an encrypted file in a folder, a comment.
QString MakeListedArchive(const QTemporaryDir& tmp) {
    // RunTool runs zip with src as its working folder, so the names passed to it are relative and
    // entries are stored as "a.txt" and "docs/...".
    const QString src = tmp.filePath(QStringLiteral("src"));
    WriteFile(src + QStringLiteral("/a.txt"), QByteArray("aaaaaaaaaa").repeated(100));
    WriteFile(src + QStringLiteral("/docs/b.txt"), QByteArray("b"));
    WriteFile(src + QStringLiteral("/docs/empty.txt"), QByteArray());
    const QString archive = tmp.filePath(QStringLiteral("list.zip"));
    // The recursive pass stores a.txt, docs/empty.txt, the docs/ folder entry and a plain copy of
    // docs/b.txt, giving four entries in all (see the Count check in the last test).
    RunTool(QStringLiteral("zip"),
            {QStringLiteral("-qr"), archive, QStringLiteral("a.txt"), QStringLiteral("docs/empty.txt"),
             QStringLiteral("docs")},
            src);
    // Adding docs/b.txt again with -P replaces the plain copy, so exactly one entry is encrypted.
    RunTool(QStringLiteral("zip"),
            {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw"), archive, QStringLiteral("docs/b.txt")},
            src);
    // -z reads the archive comment from standard input, and the lone "." line ends it, so the
    // comment is "line one" and "line two".
    RunTool(QStringLiteral("zip"), {QStringLiteral("-qz"), archive}, src, QByteArray("line one\nline two\n.\n"));
    return archive;
}

}  // namespace

TEST(ZipLister, ListsFilesHidesFoldersAndMarksEncryptedEntries) {
    QTemporaryDir tmp;
    const QString archive = MakeListedArchive(tmp);
    RecordingListerHost host;
    host.session.ArchivePath = archive;
    TZipMaster zip;
    ListZip(host, zip);

    // Four entries minus the folder entry leave three rows.
    ASSERT_EQ(host.rows.size(), 3u);  // "docs/" is not a row
    std::map<QString, RecordingListerHost::Row> byName;
    // Keying by folder plus name finds each row whatever order the lister emits them in.
    for (const auto& r : host.rows) byName[r.dir + r.name] = r;
    ASSERT_TRUE(byName.count(QStringLiteral("docs/b.txt")));
    const auto& a = byName.at(QStringLiteral("a.txt"));
    const auto& b = byName.at(QStringLiteral("docs/b.txt"));
    const auto& empty = byName.at(QStringLiteral("docs/empty.txt"));
    EXPECT_EQ(a.dir, QString());
    EXPECT_EQ(b.dir, QStringLiteral("docs/"));
    // attr is the protection column: empty for a plain file and "Yes" for an encrypted one when no
    // language text overrides it.
    EXPECT_EQ(a.attr, QString());
    EXPECT_EQ(b.attr, QStringLiteral("Yes"));
    EXPECT_EQ(a.size, QStringLiteral("1000"));
    // Ratio text is a number, a percent sign and a trailing space; a zero-byte file shows "0% ".
    EXPECT_EQ(empty.ratio, QStringLiteral("0% "));
    EXPECT_TRUE(a.ratio.endsWith(QStringLiteral("% ")));
    // chopped(2) drops the "% " and leaves the number.
    EXPECT_LT(a.ratio.chopped(2).toInt(), 10);  // 1000 repeated bytes pack well
    // The date value is the DOS date-time read as a signed number; the text comes from it.
    int index = -1;
    // Looks up a.txt's index in the component so its raw directory record can be compared with the
    // row.
    for (int i = 0; i < zip.Count(); ++i)
        if (zip.EntryName(i) == QLatin1String("a.txt")) index = i;
    ASSERT_GE(index, 0);
    // The cast to int32 comes first, so a DOS date-time with its top bit set turns negative before
    // it becomes a double.
    EXPECT_EQ(a.date, static_cast<double>(static_cast<std::int32_t>(zip.DirEntry(index).DosDateTime)));
    EXPECT_EQ(a.dateText, DosDateTimeText(zip.DirEntry(index).DosDateTime));

    // Contents holds the count of protected files, then the archive comment split into lines; the
    // "." terminator is not part of the comment.
    EXPECT_EQ(host.contents, (QStringList{QStringLiteral("1 files are password protected"), QStringLiteral("line one"),
                                          QStringLiteral("line two")}));
    EXPECT_TRUE(host.session.Flags.EncryptedEntries);
    // Column 4 is the protection column.
    EXPECT_EQ(host.columns.value(4).first, QStringLiteral("Prot."));
    EXPECT_EQ(host.caption, QStringLiteral("Pellora v1.94  ") + archive);
    // The total adds up the uncompressed sizes of the listed files: 1000 + 1 + 0 = 1001.
    EXPECT_EQ(host.session.TotalSize, 1001);
    EXPECT_EQ(host.totalsSize, QStringLiteral("1001"));
    EXPECT_EQ(host.totalsRatio, TotalRatioText(host.session));
    // Only the last recorded value of each switch is checked, so toggles made while listing do not
    // matter; the commands, busy and drops switches must all end true.
    ASSERT_FALSE(host.commands.empty());
    EXPECT_TRUE(host.commands.back());
    ASSERT_FALSE(host.busy.empty());
    EXPECT_TRUE(host.busy.back());
    ASSERT_FALSE(host.drops.empty());
    EXPECT_TRUE(host.drops.back());
    EXPECT_TRUE(host.calls.contains(QStringLiteral("StandardEnd")));
}

TEST(ZipLister, SelfExtractorLineAndComment) {
    PELLORA_REQUIRE_CORPUS("zip/libarchive/zip_sfx.exe");
    QTemporaryDir tmp;
    const QString copy = tmp.filePath(QStringLiteral("SETUP.EXE"));
    // The lister works on a temporary copy named SETUP.EXE.
    ASSERT_TRUE(QFile::copy(Corpus(QStringLiteral("zip/libarchive/zip_sfx.exe")), copy));
    RecordingListerHost host;
    host.session.ArchivePath = copy;
    TZipMaster zip;
    ListZip(host, zip);
    EXPECT_EQ(host.rows.size(), 2u);
    ASSERT_GE(host.contents.size(), 2);
    // A self-extractor puts its own line ahead of the comment lines; there is no protected-files
    // line because no entry is encrypted.
    EXPECT_EQ(host.contents[0], QStringLiteral("Zip SFX archive"));
    EXPECT_EQ(host.contents[1], QStringLiteral("This is a sample file for issue 257."));
    EXPECT_FALSE(host.session.Flags.EncryptedEntries);
}

TEST(ZipLister, InvalidEntryDateShowsTheArchiveFileDate) {
    QTemporaryDir tmp;
    const QString archive = tmp.filePath(QStringLiteral("d.zip"));
    WriteFile(tmp.filePath(QStringLiteral("f.txt")), QByteArray("x"));
    ASSERT_EQ(
        RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), archive, QStringLiteral("f.txt")}, tmp.path()).exitCode,
        0);
    {  // Zero the central record's date: month 0 is no date.
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // The first central-directory signature has to lie past offset 0, because a local header
        // comes before it.
        const qsizetype at = bytes.indexOf(QByteArray("PK\x01\x02", 4));
        ASSERT_GT(at, 0);
        // Bytes 12–15 of a central header are the DOS time and date, so zeroing them gives month
        // 0.
        for (int k = 12; k < 16; ++k) bytes[at + k] = 0;
        f.seek(0);
        // The length stays the same, so writing from offset 0 overwrites the file in place.
        f.write(bytes);
    }
    RecordingListerHost host;
    host.session.ArchivePath = archive;
    TZipMaster zip;
    ListZip(host, zip);
    ASSERT_EQ(host.rows.size(), 1u);
    // With no valid entry date, the text uses the archive file's modification time: the locale's
    // short date, two spaces, then the short time. The numeric date stays 0.
    const QDateTime when = QFileInfo(archive).lastModified();
    const QLocale locale;
    EXPECT_EQ(host.rows[0].dateText, locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral("  ") +
                                         locale.toString(when.time(), QLocale::ShortFormat));
    EXPECT_EQ(host.rows[0].date, 0.0);
}

// An operation that sets tag 1 gets its rebuild as one batch, and the tag is reset afterwards.
TEST(ZipLister, TagOneRebuildRunsAsBatchAfterAnOperation) {
    QTemporaryDir tmp;
    const QString archive = MakeListedArchive(tmp);
    RecordingListerHost host;
    host.session.ArchivePath = archive;
    QStringList calls;
    ZipListHooks hooks;
    // The hook has to clear the rows itself, or the rebuild would add to the old rows and the
    // count below would be wrong.
    hooks.ClearList = [&] {
        calls << QStringLiteral("clear");
        host.rows.clear();
    };
    hooks.BeginBatch = [&] { calls << QStringLiteral("begin"); };
    hooks.EndBatch = [&] { calls << QStringLiteral("end"); };
    TZipMaster zip;
    ListZip(host, zip, hooks);
    // A plain listing only clears; it opens no batch.
    EXPECT_EQ(calls, QStringList{QStringLiteral("clear")});
    calls.clear();

    zip.Tag = 1;
    // The leading backslash ties the spec to the root-level a.txt.
    zip.FSpecArgs = QStringList{QStringLiteral("\\a.txt")};
    // Delete returns the number of entries removed.
    EXPECT_EQ(zip.Delete(), 1);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("begin"), QStringLiteral("clear"), QStringLiteral("end")}));
    EXPECT_EQ(zip.Tag, 0);
    // docs/b.txt and docs/empty.txt remain; folders still give no row.
    EXPECT_EQ(host.rows.size(), 2u);
    // 1 + 0 bytes: the totals were recomputed from the remaining files, not subtracted from 1001.
    EXPECT_EQ(host.session.TotalSize, 1);  // totals are rebuilt, not added to
}

TEST(ZipLister, NotAZipListsNothingAndKeepsCommandsOff) {
    PELLORA_REQUIRE_CORPUS("MANIFEST.tsv");
    RecordingListerHost host;
    host.session.ArchivePath = Corpus(QStringLiteral("MANIFEST.tsv"));
    TZipMaster zip;
    ZipEventState state;
    RecordingBar bar;
    // The events have to be connected before listing; the invalid flag in state and the host's
    // last output come only through them.
    ConnectZipMasterEvents(zip, host, state, bar);
    ListZip(host, zip);
    EXPECT_TRUE(host.rows.empty());
    // Either the commands were never switched or they were last switched off.
    EXPECT_TRUE(host.commands.empty() || !host.commands.back());
    EXPECT_TRUE(host.busy.empty() || host.busy.back());
    EXPECT_TRUE(state.ZipSetInvalid);
    EXPECT_TRUE(host.lastOutput.contains(QStringLiteral("This archive is not a valid Zip archive")));
    // The component works unattended while listing; the lister says why once, in a box.
    ASSERT_EQ(host.ui.boxes.size(), 1u);
    EXPECT_EQ(host.ui.boxes[0].text, QStringLiteral("This archive is not a valid Zip archive"));
}

TEST(ZipLister, TextsComeFromTheLanguageTable) {
    QTemporaryDir tmp;
    const QString archive = MakeListedArchive(tmp);
    // Keys 61, 50 and 53 override the encrypted marker, the protection column heading and the
    // protected-files message, as the expectations below show.
    SetLanguageText(QStringLiteral("Mainform"), QStringLiteral("61"), QStringLiteral("Ja"));
    SetLanguageText(QStringLiteral("Mainform"), QStringLiteral("50"), QStringLiteral("Schutz"));
    SetLanguageText(QStringLiteral("Mainmessages"), QStringLiteral("53"), QStringLiteral("Dateien sind geschützt"));
    RecordingListerHost host;
    host.session.ArchivePath = archive;
    TZipMaster zip;
    ListZip(host, zip);
    // Cleared straight after listing so later tests see the default texts; the host has already
    // captured the overridden ones.
    ClearLanguageTexts();
    EXPECT_EQ(host.columns.value(4).first, QStringLiteral("Schutz"));
    // The count comes first, followed by a space and the message text.
    EXPECT_TRUE(host.contents.contains(QStringLiteral("1 Dateien sind geschützt")));
    int ja = 0;
    for (const auto& r : host.rows) ja += r.attr == QLatin1String("Ja");
    EXPECT_EQ(ja, 1);
}

// Open calls the lister through a ListerFunction bound to the window's own component.
TEST(ZipLister, ListerFunctionListsWithTheBoundComponent) {
    QTemporaryDir tmp;
    const QString archive = MakeListedArchive(tmp);
    RecordingListerHost host;
    host.session.ArchivePath = archive;
    TZipMaster zip;
    ZipListHooks hooks;
    // zip and hooks are captured by reference, so the component the lambda lists with is the one
    // inspected afterwards.
    const ListerFunction lister = [&](ListerHost& h) { ListZip(h, zip, hooks); };
    lister(host);
    EXPECT_EQ(host.rows.size(), 3u);
    EXPECT_EQ(zip.ZipFileName(), archive);
    // The component stays open on the archive after listing, and its four entries include the
    // docs/ folder entry that got no row.
    EXPECT_EQ(zip.Count(), 4);
}
