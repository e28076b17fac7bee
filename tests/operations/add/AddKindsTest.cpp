// New archives of every kind Pellora writes itself, checked by the real tools and extracted to
// the same tree; the list is read again afterwards.
#include "AddFixture.h"

#include <zlib.h>

using namespace pellora;

namespace {

// Returns an adjuster for the add window that takes the whole tree under `tree` recursively.
// `more` runs last, so a case's own settings are applied on top of these two and can override
// them.
std::function<void(AddOptions&)> Whole(const QString& tree, std::function<void(AddOptions&)> more = {}) {
    return [tree, more](AddOptions& o) {
        o.treeFolder = tree;
        o.recursive = true;
        if (more) more(o);
    };
}

// Returns an adjuster that selects only `file` below `tree`, given relative to that folder.
// Recursion stays as the window's defaults set it.
std::function<void(AddOptions&)> OneFile(const QString& tree, const QString& file) {
    return [tree, file](AddOptions& o) {
        o.treeFolder = tree;
        o.selectedFiles = {file};
    };
}

}  // namespace

// Filter 3 of the New archive dialog makes a ZIP. The name is given without an extension, and the
// archive is expected as "out/t.zip", so the add path supplies the ".zip". Count 3 is the three
// files MakeSource writes.
TEST_F(AddTest, ZipOfATreePassesUnzipAnd7zaAndExtractsToTheSameTree) {
    MakeSource("src");
    QDir().mkpath(Path("out"));
    NewArchive(Path("out/t"), 3, Whole(Path("src")));
    const QString zip = Path("out/t.zip");
    // The texts the scripted UI recorded are printed on failure, so a refusal or error shows up in
    // the test log.
    ASSERT_TRUE(QFileInfo::exists(zip)) << ui.Texts().join("|").toStdString();
    EXPECT_TRUE(Tool("unzip", {"-t", zip}, Path(".")));
    EXPECT_TRUE(Tool("7za", {"t", zip}, Path(".")));
    ASSERT_TRUE(Tool("unzip", {"-q", zip, "-d", Path("x")}, Path(".")));
    // ReadTree maps each relative name to its bytes, so equal maps mean the same names with the
    // same contents.
    EXPECT_EQ(ReadTree(Path("x")), ReadTree(Path("src")));
    // The archive was opened again: its entries are listed.
    EXPECT_EQ(c->Session().ArchivePath, zip);
    EXPECT_EQ(c->Session().ArchiveKind, akZip);
    EXPECT_EQ(c->Model().Count(), 3);
    EXPECT_EQ(c->Prefs().Program().FavoriteKind, 3);
}

// The password has a blank in it. Because QProcess passes "-ppass word" as a single argument, 7za
// receives the whole password.
TEST_F(AddTest, ZipPasswordAndCommentReachTheArchive) {
    MakeSource("src");
    NewArchive(Path("p.zip"), 3, Whole(Path("src"), [](AddOptions& o) {
                   o.passwordCheck = true;
                   o.password = "pass word";
                   o.archiveComment = true;
                   o.comment = "first line\nsecond line";
               }));
    ASSERT_TRUE(QFileInfo::exists(Path("p.zip")));
    EXPECT_TRUE(Tool("7za", {"t", "-ppass word", Path("p.zip")}, Path(".")));
    // A plain QProcess is used here because Tool would record a failure for the nonzero exit this
    // check expects.
    QProcess wrong;
    wrong.start("7za", {"t", "-pwrong", Path("p.zip")});
    wrong.waitForFinished(60000);
    EXPECT_NE(wrong.exitCode(), 0) << "entries must be encrypted";
    QByteArray out;
    // Tool's result is ignored here: only its output is checked, and "unzip -z" prints the archive
    // comment.
    Tool("unzip", {"-z", Path("p.zip")}, Path("."), &out);
    EXPECT_TRUE(out.contains("first line\nsecond line")) << out.toStdString();
}

TEST_F(AddTest, ZipMoveDeletesSourcesOnlyAfterSuccessAndACancelKeepsEverything) {
    MakeSource("src");
    // The archive starts out holding only a.txt; the move below then adds the rest of the tree.
    NewArchive(Path("m.zip"), 3, OneFile(Path("src"), "a.txt"));
    ASSERT_TRUE(QFileInfo::exists(Path("m.zip")));
    const QByteArray before = FileBytes(Path("m.zip"));

    // A cancelled move: Esc is pressed while the add runs.
    c->Session().ArchivePath = Path("m.zip");
    // The adjuster is left in place after the cancelled run, so the second add repeats the same
    // recursive move.
    aui.adjust = [&](AddOptions& o) {
        o.treeFolder = Path("src");
        o.wtd = wtdMove;
        o.recursive = true;
    };
    c->Back().zip.OnDirUpdate = nullptr;
    // pumpEvents is called while the add runs. Each call cancels, so the cancel reaches the add in
    // the middle of its work, not before or after it.
    c->pumpEvents = [&] { c->cancels.zipCancel(); };  // Esc while the add runs
    c->operations.add();
    // Cleared so that the second add runs to its end without being cancelled.
    c->pumpEvents = nullptr;
    EXPECT_TRUE(ui.Texts().join("|").contains("cancelled")) << ui.Texts().join("|").toStdString();
    EXPECT_EQ(FileBytes(Path("m.zip")), before) << "a cancelled add leaves the archive byte for byte";
    EXPECT_TRUE(QFileInfo::exists(Path("src/sub/b.bin")));
    EXPECT_TRUE(QFileInfo::exists(Path("src/a.txt")));

    // The same move to the end: the sources go, the archive holds them.
    ui.boxes.clear();
    // The boxes were cleared first, so the "cancelled" text from the first run does not carry
    // over. After this move the archive holds a.txt plus the other two files, which makes three
    // entries.
    c->operations.add();
    EXPECT_FALSE(QFileInfo::exists(Path("src/sub/b.bin")));
    EXPECT_FALSE(QFileInfo::exists(Path("src/a.txt")));
    EXPECT_TRUE(Tool("unzip", {"-t", Path("m.zip")}, Path(".")));
    EXPECT_EQ(c->Model().Count(), 3);
}

TEST_F(AddTest, ZipFreshenReplacesOnlyEntriesAlreadyThere) {
    MakeSource("src");
    NewArchive(Path("f.zip"), 3, OneFile(Path("src"), "a.txt"));
    Write("src/a.txt", "changed text, newer\n");
    // The write alone could fall in the same second as the archive entry's time. Moving the file a
    // minute ahead makes Freshen see it as newer.
    MakeNewer(Path("src/a.txt"));
    c->Session().ArchivePath = Path("f.zip");
    aui.adjust = [&](AddOptions& o) {
        o.treeFolder = Path("src");
        o.selectedFiles = {"a.txt", "sub"};
        o.wtd = wtdFreshen;
    };
    // "sub" is selected but is not in the archive, so Freshen must skip it: the count stays at 1
    // and only a.txt changes.
    c->operations.add();
    QByteArray out;
    ASSERT_TRUE(Tool("unzip", {"-p", Path("f.zip"), "a.txt"}, Path("."), &out));
    EXPECT_EQ(out, QByteArray("changed text, newer\n"));
    EXPECT_EQ(c->Model().Count(), 1);
}

TEST_F(AddTest, TarAndCompressedTarsPassTheirTools) {
    MakeSource("src");
    struct Case {
        int tarType;
        QString name;
        QString check;
        QStringList checkArgs;
    };
    const Case cases[] = {
        {ttTar, "t1.tar", "bsdtar", {"-tf"}},
        {ttTarGz, "t2.tar.gz", "gzip", {"-t"}},
        {ttTarBz2, "t3.tar.bz2", "bzip2", {"-t"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name.toStdString());
        // Cuts the name just after ".tar". For example, "t2.tar.gz" has ".tar" at index 2, giving
        // 2 + 4 = 6 characters, "t2.tar"; "t1.tar" stays as it is. The dialog is given this base
        // name, and the compressed suffix is expected to be added.
        const QString base = k.name.left(k.name.indexOf(".tar") + 4);
        NewArchive(Path(base), 11, Whole(Path("src"), [&](AddOptions& o) { o.tarType = k.tarType; }));
        ASSERT_TRUE(QFileInfo::exists(Path(k.name))) << ui.Texts().join("|").toStdString();
        // A compressed TAR is made from an intermediate TAR written at the base name, and that
        // file must not remain.
        if (k.tarType != ttTar) EXPECT_FALSE(QFileInfo::exists(Path(base))) << "the intermediate TAR is gone";
        EXPECT_TRUE(Tool(k.check, k.checkArgs + QStringList{Path(k.name)}, Path(".")));
        const QString x = Path("x_" + k.name);
        QDir().mkpath(x);
        ASSERT_TRUE(Tool("bsdtar", {"-xf", Path(k.name), "-C", x}, Path(".")));
        // TAR stores the full path without its leading "/".
        EXPECT_EQ(ReadTree(x + Path("src")), ReadTree(Path("src")));
        EXPECT_EQ(c->Session().ArchivePath, Path(k.name));
        EXPECT_EQ(c->Model().Count(), 3);
    }
    // No work folder is left beside the archives.
    EXPECT_TRUE(QDir(Path(".")).entryList({".plr-add-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
}

// Filters 6, 7 and 9 give GZIP, BZIP2 and UUE. Each is fed a single file, since these kinds hold
// one.
TEST_F(AddTest, GzipBzip2AndUueOfOneFile) {
    MakeSource("src");
    NewArchive(Path("one"), 6, OneFile(Path("src"), "sub/b.bin"));
    ASSERT_TRUE(QFileInfo::exists(Path("one.gz")));
    EXPECT_TRUE(Tool("gzip", {"-t", Path("one.gz")}, Path(".")));
    QByteArray out;
    ASSERT_TRUE(Tool("gzip", {"-dc", Path("one.gz")}, Path("."), &out));
    EXPECT_EQ(out, FileBytes(Path("src/sub/b.bin")));

    // BZIP2 names the archive after the file it holds, in the chosen folder.
    QDir().mkpath(Path("bz"));
    NewArchive(Path("bz/whatever"), 7, OneFile(Path("src"), "a.txt"));
    ASSERT_TRUE(QFileInfo::exists(Path("bz/a.txt.bz2"))) << ui.Texts().join("|").toStdString();
    EXPECT_TRUE(Tool("bzip2", {"-t", Path("bz/a.txt.bz2")}, Path(".")));
    // Tool overwrites `out`, so the GZIP output read earlier does not mix into this check.
    ASSERT_TRUE(Tool("bzip2", {"-dc", Path("bz/a.txt.bz2")}, Path("."), &out));
    EXPECT_EQ(out, QByteArray("hello archive\n"));

    NewArchive(Path("u"), 9, OneFile(Path("src"), "sub/deeper/c d.txt"));
    ASSERT_TRUE(QFileInfo::exists(Path("u.uue")));
    QDir().mkpath(Path("ud"));
    // The output name is given with -o, so the blank in the stored name "c d.txt" plays no part in
    // where uudecode writes.
    ASSERT_TRUE(Tool("uudecode", {"-o", Path("ud/c.txt"), Path("u.uue")}, Path("ud")));
    EXPECT_EQ(FileBytes(Path("ud/c.txt")), QByteArray("deep text\n"));
    // The header keeps only the file's own name, blank included, without its folders.
    EXPECT_TRUE(FileBytes(Path("u.uue")).startsWith("begin 664 c d.txt"));
}

TEST_F(AddTest, SfvListHasALinePerFileWithItsCrc) {
    MakeSource("src");
    Write("src/x.dat", QByteArray(5000, 'x'));
    // Filter 10 writes an SFV list. Its name gets ".sfv" and it lands in the folder given, here
    // inside the source tree.
    NewArchive(Path("src/list"), 10, [&](AddOptions& o) {
        o.treeFolder = Path("src");
        o.selectedFiles = {"a.txt", "x.dat"};
        o.archiveComment = true;
        o.comment = "made for a test";
    });
    const QString text = QString::fromUtf8(FileBytes(Path("src/list.sfv")));
    ASSERT_FALSE(text.isEmpty());
    // The comment is expected on a line starting with a semicolon and two blanks.
    EXPECT_TRUE(text.contains(";  made for a test"));
    for (const QString& file : {QStringLiteral("a.txt"), QStringLiteral("x.dat")}) {
        const QByteArray bytes = FileBytes(Path("src/" + file));
        // zlib's crc32 is started from 0 over the whole file, and "%08lX" pads it to eight
        // uppercase hex digits: a value of 0x1A2B is looked for as "00001A2B" after the file name
        // and a blank.
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()));
        EXPECT_TRUE(text.contains(file + " " + QString::asprintf("%08lX", crc))) << text.toStdString();
    }
}

TEST_F(AddTest, CabinetPassesCabextractAndRefusesAnExistingFile) {
    MakeSource("src");
    // The same tree is written once with each of the three compression methods, each into its own
    // cabinet with the given cabinet id.
    for (int method : {1, 2, 9}) {
        SCOPED_TRACE(method);
        const QString name = QStringLiteral("c%1").arg(method);
        NewArchive(Path(name), 5, Whole(Path("src"), [&](AddOptions& o) {
                       o.method = method;
                       o.cabId = "77";
                   }));
        const QString cab = Path(name + ".cab");
        ASSERT_TRUE(QFileInfo::exists(cab)) << ui.Texts().join("|").toStdString();
        EXPECT_TRUE(Tool("cabextract", {"-t", cab}, Path(".")));
        const QString x = Path("x" + name);
        QDir().mkpath(x);
        ASSERT_TRUE(Tool("cabextract", {"-q", "-d", x, cab}, Path(".")));
        EXPECT_EQ(ReadTree(x), ReadTree(Path("src")));
    }
    // Cabinets are written once.
    ui.boxes.clear();
    // The number of add windows is taken beforehand. An existing cabinet must be refused before
    // the window opens, so the count must not grow and the refusal must be the only text shown.
    const int windows = aui.windows;
    NewArchive(Path("c1"), 5, Whole(Path("src")));
    EXPECT_EQ(aui.windows, windows);
    EXPECT_EQ(ui.Texts(), QStringList{"Archive already exists ! You can not add files to a cabinet archive !"});
}

TEST_F(AddTest, LhaPassesLhasaAndExtractsToTheSameTree) {
    MakeSource("src");
    // Filter 8 gives LHA. On failure the tool output from LastOutput is printed as well as the box
    // texts.
    NewArchive(Path("l"), 8, Whole(Path("src")));
    const QString lzh = Path("l.lzh");
    ASSERT_TRUE(QFileInfo::exists(lzh)) << ui.Texts().join("|").toStdString()
                                        << c->LastOutput().join("|").toStdString();
    EXPECT_TRUE(Tool("lhasa", {"t", lzh}, Path(".")));
    QDir().mkpath(Path("xl"));
    ASSERT_TRUE(Tool("lhasa", {"xq", lzh}, Path("xl")));
    EXPECT_EQ(ReadTree(Path("xl")), ReadTree(Path("src")));
    EXPECT_EQ(c->Model().Count(), 3);
}

TEST_F(AddTest, SevenZipWithPasswordHidesAndEncrypts) {
    MakeSource("src");
    // Filter 13 gives 7-Zip. hideContents is expected to encrypt the names as well as the data.
    NewArchive(Path("s"), 13, Whole(Path("src"), [](AddOptions& o) {
                   o.passwordCheck = true;
                   o.password = "sev en";
                   o.hideContents = true;
               }));
    const QString sz = Path("s.7z");
    ASSERT_TRUE(QFileInfo::exists(sz)) << ui.Texts().join("|").toStdString();
    EXPECT_TRUE(Tool("7za", {"t", "-psev en", sz}, Path(".")));
    QProcess list;
    // A plain QProcess again: with the wrong password the listing may fail, and only its text
    // matters.
    list.start("7za", {"l", "-pwrong", sz});
    list.waitForFinished(60000);
    EXPECT_FALSE(list.readAll().contains("b.bin")) << "names are hidden without the password";
    QDir().mkpath(Path("xs"));
    ASSERT_TRUE(Tool("7za", {"x", "-psev en", "-o" + Path("xs"), sz}, Path(".")));
    EXPECT_EQ(ReadTree(Path("xs")), ReadTree(Path("src")));
    // The password never reaches the log.
    EXPECT_FALSE(op->LastCommandText().contains("sev en"));
    EXPECT_FALSE(c->LastOutput().join("\n").contains("sev en"));
}

TEST_F(AddTest, SevenZipMoveAndFreshen) {
    MakeSource("src");
    NewArchive(Path("f"), 13, OneFile(Path("src"), "a.txt"));
    ASSERT_TRUE(QFileInfo::exists(Path("f.7z")));
    Write("src/a.txt", "newer text\n");
    MakeNewer(Path("src/a.txt"));
    c->Session().ArchivePath = Path("f.7z");
    // The kind is set here by hand along with the path, so the add treats the file as 7-Zip.
    c->Session().ArchiveKind = akSevenZip;
    aui.adjust = [&](AddOptions& o) {
        o.treeFolder = Path("src");
        o.selectedFiles = {"a.txt", "sub/b.bin"};
        o.wtd = wtdFreshen;
    };
    c->operations.add();
    QByteArray out;
    // "-slt" lists every entry with its details, so any name in the archive would appear in this
    // text.
    ASSERT_TRUE(Tool("7za", {"l", "-slt", Path("f.7z")}, Path("."), &out));
    EXPECT_FALSE(out.contains("b.bin")) << "Freshen adds nothing new";
    // "e -so" writes a.txt's contents to standard output, which Tool collects in `out`.
    ASSERT_TRUE(Tool("7za", {"e", "-so", Path("f.7z"), "a.txt"}, Path("."), &out));
    EXPECT_TRUE(out.contains("newer text"));

    aui.adjust = [&](AddOptions& o) {
        o.treeFolder = Path("src");
        o.selectedFiles = {"sub/b.bin"};
        o.wtd = wtdMove;
    };
    // Moving b.bin adds it to the archive and deletes the source only after the add.
    c->operations.add();
    EXPECT_FALSE(QFileInfo::exists(Path("src/sub/b.bin")));
    ASSERT_TRUE(Tool("7za", {"l", Path("f.7z")}, Path("."), &out));
    EXPECT_TRUE(out.contains("b.bin"));
}

TEST_F(AddTest, CancellingTheWindowOfANewArchiveLeavesNothing) {
    MakeSource("src");
    aui.cancelWindow = true;
    // An empty adjuster leaves the window's defaults, but cancelWindow makes the window return
    // false before they are used.
    NewArchive(Path("never.zip"), 3, {});
    EXPECT_FALSE(QFileInfo::exists(Path("never.zip")));
    EXPECT_EQ(c->Session().ArchivePath, QString());
    EXPECT_FALSE(c->Session().KeepArchivePath);
    // After the cancel, the session is back to no archive, and dropping files is accepted again.
    EXPECT_TRUE(c->DropAccepted());
}

TEST_F(AddTest, ALockedArchiveRefusesAdding) {
    c->Session().ArchivePath = Path("x.zip");
    c->Session().ArchiveKind = akZip;
    c->Session().Flags.Locked = true;
    // The lock is checked before the add window. The window count stays 0 and the lock message is
    // the only text.
    c->operations.add();
    EXPECT_EQ(ui.Texts(), QStringList{"Locked Archive ! Can not make modifications !"});
    EXPECT_EQ(aui.windows, 0);
}

TEST_F(AddTest, ASpannedZipIsTheSplitFormZipJoinsAndTests) {
    MakeSource("src");
    // Two files of 1.5 MiB that do not compress: volumes of 1 MiB, each file in two of them.
    for (const char* name : {"src/noise1.bin", "src/noise2.bin"}) {
        QByteArray noise;
        // Each file's noise starts from a hash of its own name, so the two files differ. Each step
        // keeps only the top byte of a linear congruential value, which leaves little for the
        // compressor to shrink. 1536 × 1024 bytes is 1.5 MiB.
        quint32 x = quint32(qHash(QByteArray(name)));
        for (int i = 0; i < 1536 * 1024; ++i) {
            x = x * 1103515245u + 12345u;
            noise += char(x >> 24);
        }
        Write(name, noise);
    }
    // 1 MiB volumes: a file runs through three of them; 2 MiB volumes: through two at most.
    // Debian's zip 3.0 joins only the second kind correctly (its own "zip -s 1m" sets of the
    // first kind fail the same way), so the join is checked there and 7-Zip reads both.
    struct Case {
        QString size;
        QStringList volumes;
        bool join;
    };
    const Case cases[] = {
        {"1", {"span1.z01", "span1.z02", "span1.z03", "span1.zip"}, false},
        {"2", {"span2.z01", "span2.zip"}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.size.toStdString());
        const QString name = "span" + k.size;
        NewArchive(Path(name), 3, Whole(Path("src"), [&](AddOptions& o) {
                       o.multi = true;
                       // The volume size is typed in MiB: "1" allows volumes of at most 1 ×
                       // 1048576 bytes, which the size check below enforces.
                       o.volumeItem = vbTyped;
                       o.volumeText = k.size;
                   }));
        const QString last = Path(name + ".zip");
        ASSERT_TRUE(QFileInfo::exists(last)) << ui.Texts().join("|").toStdString();
        // Sorting by name puts the ".z01"… volumes before ".zip", which is the last one and the
        // one opened.
        const QStringList volumes = QDir(Path(".")).entryList({name + ".*"}, QDir::Files | QDir::Hidden, QDir::Name);
        EXPECT_EQ(volumes, k.volumes);
        for (const QString& v : volumes)
            EXPECT_LE(QFileInfo(Path(v)).size(), k.size.toInt() * 1048576) << v.toStdString();
        // The first volume must begin with the marker that a split ZIP set starts with.
        EXPECT_TRUE(FileBytes(Path(name + ".z01")).startsWith(QByteArray("PK\x07\x08", 4)));
        EXPECT_TRUE(Tool("7za", {"t", last}, Path(".")));
        const QString x7 = Path("x7_" + name);
        ASSERT_TRUE(Tool("7za", {"x", "-o" + x7, last}, Path(".")));
        EXPECT_EQ(ReadTree(x7), ReadTree(Path("src")));
        // The join is only checked for the 2 MiB case, as the note above the cases explains.
        if (!k.join) continue;
        const QString whole = Path(name + "_whole.zip");
        // "-s 0" with "--out" rewrites the split set as one unsplit archive in `whole`.
        ASSERT_TRUE(Tool("zip", {"-q", "-s", "0", last, "--out", whole}, Path(".")));
        EXPECT_TRUE(Tool("unzip", {"-t", whole}, Path(".")));
        EXPECT_TRUE(Tool("7za", {"t", whole}, Path(".")));
        const QString x = Path("x_" + name);
        QDir().mkpath(x);
        ASSERT_TRUE(Tool("unzip", {"-q", whole, "-d", x}, Path(".")));
        EXPECT_EQ(ReadTree(x), ReadTree(Path("src")));
    }
}

TEST_F(AddTest, AnArchiveInTheFolderItAddsNeverHoldsItself) {
    MakeSource("src");
    // The archive is made inside the very folder it adds, so "src/self.zip" lies in the tree being
    // taken.
    NewArchive(Path("src/self"), 3, Whole(Path("src")));
    ASSERT_TRUE(QFileInfo::exists(Path("src/self.zip")));
    // Adding the same folder again to the existing archive.
    c->Session().ArchivePath = Path("src/self.zip");
    c->Session().ArchiveKind = akZip;
    aui.adjust = [&](AddOptions& o) {
        o.treeFolder = Path("src");
        o.recursive = true;
    };
    // The second recursive add of src meets self.zip in the tree and must leave it out.
    c->operations.add();
    QByteArray out;
    // "-Z1" lists only the entry names, one per line, so any entry called self.zip would show in
    // `out`.
    ASSERT_TRUE(Tool("unzip", {"-Z1", Path("src/self.zip")}, Path("."), &out));
    EXPECT_FALSE(out.contains("self.zip")) << out.toStdString();
    EXPECT_TRUE(Tool("unzip", {"-t", Path("src/self.zip")}, Path(".")));
}
