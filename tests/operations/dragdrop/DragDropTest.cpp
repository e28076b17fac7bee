// Drag and drop with the desktop: the drop decisions (open, new archive, add), and the files a
// drag out of the list offers, made when the target reads them and gone after close.
#include <QDropEvent>
#include <QMap>
#include <QMimeData>
#include <QSet>
#include <QUrl>

#include "DragOut.h"
#include "DropFiles.h"
#include "OperationFixture.h"
#include "session/EntryListView.h"
#include "session/Tlumbra.h"

using namespace pellora;
using namespace pellora::test;

namespace {

// What the add and new-archive hooks saw when they were called.
struct HookCall {
    // Either "add" or "new", whichever hook the recorder was made for.
    QString hook;
    // The controller's Names() at the moment of the call, meaning the items handed to the
    // operation.
    QStringList names;
    bool recursive = false;
    QString sourceFolder;
    // Kept as an int so it can be compared with both smDropped and smNone.
    int startMode = 0;
    bool confirmed = false;
};

// Swaps the add and new-archive operations for recorders, so a drop only logs what it would have
// started. It also creates in/ with a text file, a .jpg, a folder and a.zip holding readme.txt.
class DropTest : public OperationTest {
protected:
    void SetUp() override {
        OperationTest::SetUp();
        // Builds one recording lambda per hook name. The hook pointer refers to a string literal,
        // so it stays valid.
        auto record = [this](const char* hook) {
            return [this, hook] {
                // Takes a copy of the controller's state during the call, because the tests later
                // check that StartMode has been reset to smNone.
                calls.push_back(
                    {hook, c->Names(), c->AddRecursive, c->SourceFolder, c->StartMode, c->OperationConfirmed});
            };
        };
        c->operations.add = record("add");
        c->operations.newArchive = record("new");
        Write("in/readme.txt", "text");
        Write("in/photo.jpg", "jpeg");
        Write("in/folder/x.txt", "x");
        // zip runs inside in/, so the archive stores readme.txt without a folder; once opened, it
        // lists one entry.
        ASSERT_TRUE(Tool("zip", {"-q", Path("in/a.zip"), "readme.txt"}, Path("in")));
    }
    std::vector<HookCall> calls;
};

// With no archive open, only the last dropped item decides. If it has an archive extension, the
// archive is opened. Otherwise a new archive is made of everything dropped. For example, {zip,
// text} ends in .txt, so the new-archive hook gets both paths.
TEST_F(DropTest, OnAnEmptyWindowTheLastItemDecides) {
    const QString zip = Path("in/a.zip"), text = Path("in/readme.txt"), jpg = Path("in/photo.jpg");
    const QString folder = Path("in/folder");
    const struct {
        const char* what;
        QStringList dropped;
        DropOutcome outcome;
        // Expected names for the new-archive hook; left empty for the cases that open.
        QStringList names;  // given to New archive
        bool recursive;
    } cases[] = {
        {"one ZIP opens", {zip}, DropOutcome::Opened, {}, false},
        {"text then ZIP opens the ZIP", {text, zip}, DropOutcome::Opened, {}, false},
        {"ZIP then text makes a new archive of both", {zip, text}, DropOutcome::NewArchive, {zip, text}, false},
        {"a .jpg is no .J", {jpg}, DropOutcome::NewArchive, {jpg}, false},
        {"a folder goes in whole", {folder}, DropOutcome::NewArchive, {folder + "/*.*"}, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case starts from an empty window: no archive open, no path remembered, no recorded
        // calls.
        c->Close();
        c->Session().ArchivePath.clear();
        calls.clear();
        EXPECT_EQ(FilesDropped(*c, k.dropped), k.outcome);
        // Opening runs no hook and leaves Names() empty; the list shows the zip's single entry.
        if (k.outcome == DropOutcome::Opened) {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(c->Session().ArchivePath, zip);
            EXPECT_EQ(c->Model().Count(), 1);  // listed
            EXPECT_TRUE(c->Names().isEmpty());
        } else {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].hook, "new");
            EXPECT_EQ(calls[0].names, k.names);
            EXPECT_EQ(calls[0].recursive, k.recursive);
            // The hook sees smDropped while it runs, and the mode drops back to smNone afterwards
            // (checked just below).
            EXPECT_EQ(calls[0].startMode, int(smDropped));
            EXPECT_TRUE(calls[0].confirmed);
            // Every item here lies in in/, so the source folder is that folder with a trailing
            // slash.
            EXPECT_EQ(calls[0].sourceFolder, Path("in") + "/");
            EXPECT_EQ(c->StartMode, int(smNone));
        }
    }
}

TEST_F(DropTest, OnAnOpenArchiveEverythingIsAdded) {
    c->Session().ArchivePath.clear();
    // The first drop happens on an empty window, so it opens a.zip and makes it the target of the
    // later drops.
    FilesDropped(*c, {Path("in/a.zip")});
    ASSERT_EQ(c->Session().ArchivePath, Path("in/a.zip"));
    // Even an archive dropped on an open one is added, not opened.
    const struct {
        const char* what;
        QStringList dropped;
        QStringList names;
        bool recursive;
    } cases[] = {
        {"a folder, recursively", {Path("in/folder")}, {Path("in/folder") + "/*.*"}, true},
        {"files", {Path("in/readme.txt"), Path("in/photo.jpg")}, {Path("in/readme.txt"), Path("in/photo.jpg")}, false},
        {"another archive", {Path("in/a.zip")}, {Path("in/a.zip")}, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        calls.clear();
        EXPECT_EQ(FilesDropped(*c, k.dropped), DropOutcome::Added);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].hook, "add");
        EXPECT_EQ(calls[0].names, k.names);
        EXPECT_EQ(calls[0].recursive, k.recursive);
        EXPECT_EQ(calls[0].startMode, int(smDropped));
        EXPECT_TRUE(calls[0].confirmed);
        EXPECT_EQ(c->StartMode, int(smNone));
        // The open archive is unchanged even after a.zip itself was dropped onto it.
        EXPECT_EQ(c->Session().ArchivePath, Path("in/a.zip"));
    }
}

TEST_F(DropTest, ALockedArchiveTakesNothing) {
    FilesDropped(*c, {Path("in/a.zip")});
    // The lock is set only after opening, so the open itself is not refused.
    c->Session().Flags.Locked = true;
    EXPECT_EQ(FilesDropped(*c, {Path("in/readme.txt")}), DropOutcome::Ignored);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(c->Names().isEmpty());
}

// Without an add operation, a drop on an open archive shows a message. The opening drop shows
// none, which is why exactly one text is expected.
TEST_F(DropTest, WithoutTheAddOperationTheDropSaysSo) {
    c->operations.add = nullptr;
    FilesDropped(*c, {Path("in/a.zip")});
    FilesDropped(*c, {Path("in/readme.txt")});
    ASSERT_EQ(ui.Texts().size(), 1);
    EXPECT_TRUE(ui.Texts().front().contains("Add is not available"));
}

// The extension runs from the last dot and is upper-cased. "b.tar.gz" gives ".GZ", "*.*" gives
// ".*", and a name without a dot gives an empty string. The list holds ".J" but not ".JPG", which
// is why the earlier test turns a dropped .jpg into a new archive. The list has 21 entries.
TEST(DropExtensionTest, FromTheLastDotUpperCased) {
    EXPECT_EQ(DropExtension("/a/b.zip"), ".ZIP");
    EXPECT_EQ(DropExtension("/a/b.tar.gz"), ".GZ");
    EXPECT_EQ(DropExtension("/a/folder/*.*"), ".*");
    EXPECT_EQ(DropExtension("/a/noext"), "");
    EXPECT_FALSE(DropArchiveExtensions().contains(".JPG"));
    EXPECT_TRUE(DropArchiveExtensions().contains(".J"));
    EXPECT_EQ(DropArchiveExtensions().size(), 21);
}

// Builds a DragOut on the controller and the extract operation, then opens d.zip holding
// docs/a.txt, b.txt and c.txt.
class DragOutTest : public OperationTest {
protected:
    void SetUp() override {
        OperationTest::SetUp();
        drag = std::make_unique<DragOut>(*c, *extract);
        Write("src/docs/a.txt", "first\n");
        Write("src/b.txt", "second\n");
        Write("src/c.txt", "third\n");
        // -r takes the docs folder in whole, so its entry keeps the docs/ directory.
        ASSERT_TRUE(Tool("zip", {"-qr", Path("d.zip"), "docs", "b.txt", "c.txt"}, Path("src")));
        OpenArchive(Path("d.zip"));
    }
    // Dragged entries are written below the temp folder's extract/ subfolder, keeping their
    // archive folders.
    QString Out() const { return c->TempFolder + "extract/"; }
    std::unique_ptr<DragOut> drag;
};

TEST_F(DragOutTest, FilesAreMadeWhenTheTargetReadsThemAndGoneAfterClose) {
    // RowOf returns a negative row when an entry is not listed, hence the two asserts.
    const QList<int> rows = {RowOf("docs/", "a.txt"), RowOf("", "b.txt")};
    ASSERT_GE(rows[0], 0);
    ASSERT_GE(rows[1], 0);
    // Prepare only names the files. It lists them for deletion on close and stops the window from
    // taking drops, so the window cannot receive its own drag.
    const DragOffer offer = drag->Prepare(rows);
    EXPECT_EQ(offer.offered, (QStringList{Out() + "docs/a.txt", Out() + "b.txt"}));
    EXPECT_FALSE(c->DropAccepted());  // the window is not its own target
    for (const QString& f : offer.offered) EXPECT_TRUE(c->DeleteOnClose().contains(f));

    // The callback extracts the offered entries; DragOutData calls it once the URLs are actually
    // read.
    DragOutData data(offer.offered, [&] { drag->Extract(offer); });
    EXPECT_TRUE(data.hasUrls());
    // Starting the drag extracts nothing.
    EXPECT_FALSE(QFileInfo::exists(Out() + "b.txt"));
    EXPECT_FALSE(data.Produced());
    // The target reads the list: the files are there, with their contents; c.txt was not asked for.
    const QList<QUrl> urls = data.urls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0].toLocalFile(), Out() + "docs/a.txt");
    EXPECT_EQ(ReadAll(urls[0].toLocalFile()), "first\n");
    EXPECT_EQ(ReadAll(urls[1].toLocalFile()), "second\n");
    // Only the two dragged entries exist; c.txt was never extracted.
    EXPECT_EQ(FilesBelow(Out()), (QStringList{"b.txt", "docs/a.txt"}));
    // The uri-list form puts each encoded file URL on its own line, ending in CRLF.
    EXPECT_EQ(data.data("text/uri-list"), QUrl::fromLocalFile(Out() + "docs/a.txt").toEncoded() + "\r\n" +
                                              QUrl::fromLocalFile(Out() + "b.txt").toEncoded() + "\r\n");
    // Finish lets the window accept drops again and leaves no names pending.
    drag->Finish();
    EXPECT_TRUE(c->DropAccepted());
    EXPECT_TRUE(c->Names().isEmpty());

    // Close deletes the extracted files but keeps the extract folder; CleanUpOnClose then removes
    // the folder itself.
    c->Close();
    EXPECT_EQ(FilesBelow(Out()), QStringList{});
    c->CleanUpOnClose();
    EXPECT_FALSE(QFileInfo::exists(Out()));
}

// A gzip file lists one entry, and dragging it offers that entry's name under the extract folder
// with its contents unpacked. The window still takes no drops after Finish. A checksum list opened
// afterwards offers one row but extracts nothing.
TEST_F(DragOutTest, AGzipEntryIsOfferedByNameAndAChecksumListOffersNothingToExtract) {
    Write("g/story.txt", "once upon a time\n");
    // -k keeps story.txt and writes story.txt.gz beside it.
    ASSERT_TRUE(Tool("gzip", {"-k", "story.txt"}, Path("g")));
    OpenArchive(Path("g/story.txt.gz"));
    ASSERT_EQ(c->Model().Count(), 1);
    DragOffer offer = drag->Prepare(QList<int>{0});
    ASSERT_EQ(offer.offered.size(), 1);
    EXPECT_EQ(offer.offered[0], Out() + c->Model().Row(0).EntryName);
    drag->Extract(offer);
    EXPECT_EQ(ReadAll(offer.offered[0]), "once upon a time\n");
    drag->Finish();
    EXPECT_FALSE(c->DropAccepted());  // GZIP archives take no drops

    // The checksum list is a plain text file that is opened like an archive.
    Write("g/list.md5", "MD5 (story.txt) = 0cc175b9c0f1b6a831c399e269772661\n");
    OpenArchive(Path("g/list.md5"));
    // Opening the list closed the GZIP archive, and its dragged file went with it.
    EXPECT_EQ(FilesBelow(Out()), QStringList{});
    offer = drag->Prepare(QList<int>{0});
    ASSERT_EQ(offer.offered.size(), 1);
    drag->Extract(offer);
    // Extract writes nothing for the checksum list's offered row.
    EXPECT_EQ(FilesBelow(Out()), QStringList{});
}

// The script writes a zip with one entry whose name climbs two folders up and one plain entry.
// Prepare leaves out the climbing name, so only fine.txt is offered and extracted. Nothing appears
// above the extract folder, neither in the temp folder nor in the test folder.
TEST_F(DragOutTest, ANameThatLeadsOutIsNotOffered) {
    Write("evil.py",
          "import zipfile,sys\n"
          "z=zipfile.ZipFile(sys.argv[1],'w')\n"
          "z.writestr('../../out.txt','bad')\n"
          "z.writestr('fine.txt','good')\n"
          "z.close()\n");
    ASSERT_TRUE(Tool("python3", {Path("evil.py"), Path("evil.zip")}, Path(".")));
    OpenArchive(Path("evil.zip"));
    QList<int> all;
    // All rows are passed to Prepare, including any folder rows.
    for (int r = 0; r < c->Model().Count(); ++r) all << r;
    const DragOffer offer = drag->Prepare(all);
    for (const QString& f : offer.offered) EXPECT_TRUE(f.startsWith(Out())) << f.toStdString();
    EXPECT_TRUE(offer.offered.contains(Out() + "fine.txt"));
    // rows holds the entries that will actually be extracted: one, because the climbing name was
    // dropped.
    EXPECT_EQ(offer.rows.size(), 1);
    drag->Extract(offer);
    EXPECT_EQ(ReadAll(Out() + "fine.txt"), "good");
    EXPECT_FALSE(QFileInfo::exists(c->TempFolder + "out.txt"));
    EXPECT_FALSE(QFileInfo::exists(Path("out.txt")));
}

// A drag of many rows: exactly the dragged entries are made, each with its contents, whether
// small, inflated in several steps or stored and large; a row given twice is offered and
// listed for deletion once, and a second drag of the same rows lists nothing twice.
TEST_F(DragOutTest, ADragOfManyRowsExtractsExactlyThoseEntriesWithTheirContents) {
    QMap<QString, QByteArray> source;
    // 240 text files are spread over three folders, d0 to d2. File i holds a number derived from i
    // repeated i+1 times, so the sizes grow with i.
    for (int i = 0; i < 240; ++i)
        source[QString("many/d%1/f%2.txt").arg(i % 3).arg(i)] = QByteArray::number(i * 7919).repeated(i + 1);
    QByteArray big(1'500'000, '\0');
    // 1.5 MB of a byte pattern computed from the index.
    for (int i = 0; i < big.size(); ++i) big[i] = char((unsigned(i) * 7919u) >> 9);
    source["many/big.bin"] = big;     // inflates to more than one chunk
    source["many/stored.raw"] = big;  // stored ("-n .raw"), large enough for the second thread
    for (auto it = source.cbegin(); it != source.cend(); ++it) Write("m/" + it.key(), it.value());
    // -n .raw stores .raw files uncompressed, so stored.raw is copied as is while big.bin is
    // deflated.
    ASSERT_TRUE(Tool("zip", {"-qr", "-n", ".raw", Path("m.zip"), "many"}, Path("m")));
    OpenArchive(Path("m.zip"));

    QList<int> rows;
    QStringList expected;
    int files = 0;
    for (int r = 0; r < c->Model().Count(); ++r) {
        const TTreeData e = c->Model().Row(r);
        // Folder rows have an empty EntryName and are skipped; they are neither counted nor
        // dragged.
        if (e.EntryName.isEmpty()) continue;  // a folder row
        // The directory is normalised to forward slashes, so the name matches the extracted file's
        // relative path.
        const QString name = QString(e.EntryDir).replace('\\', '/') + e.EntryName;
        // Every other file is taken, plus every file that is not .txt. For example, file counter 0
        // is taken, 1 only if it is big.bin or stored.raw, 2 is taken.
        if (files++ % 2 == 0 || !name.endsWith(".txt")) {
            rows << r;
            expected << name;
        }
    }
    // All 242 written files (240 text files plus the two large ones) appear as file rows.
    ASSERT_EQ(files, int(source.size()));
    ASSERT_TRUE(expected.contains("many/big.bin"));
    ASSERT_TRUE(expected.contains("many/stored.raw"));
    rows << rows.front();  // the same row twice
    // Sorted to match the order in which FilesBelow lists its paths.
    expected.sort();

    const DragOffer offer = drag->Prepare(rows);
    EXPECT_EQ(offer.offered.size(), expected.size());
    // The set has as many paths as the list, so the repeated row produced no duplicate offer.
    EXPECT_EQ(QSet<QString>(offer.offered.cbegin(), offer.offered.cend()).size(), expected.size());
    drag->Extract(offer);
    EXPECT_EQ(FilesBelow(Out()), expected);
    for (const QString& name : expected) EXPECT_EQ(ReadAll(Out() + name), source[name]) << name.toStdString();
    drag->Finish();

    // A second drag of the same rows must not add the same paths to the delete-on-close list
    // again.
    const DragOffer again = drag->Prepare(rows);
    drag->Finish();
    for (const QString& f : again.offered) EXPECT_EQ(c->DeleteOnClose().count(f), 1) << f.toStdString();
    c->Close();
    EXPECT_EQ(FilesBelow(Out()), QStringList{});
}

// The main window takes dropped files only while drops are accepted.
TEST_F(DropTest, TheMainWindowOpensADroppedArchiveAndRefusesDropsDuringADrag) {
    // Keeps the window from opening real modal windows; it is unset at the end.
    qputenv("PELLORA_NONINTERACTIVE", "1");
    Tlumbra w(*store, {});
    w.show();
    auto drop = [&w](const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // A drop reaches the widget the drag entered.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &event);
        // Processes events so that the work the drop starts has finished before the path is
        // checked.
        QCoreApplication::processEvents();
        return event.isAccepted();
    };
    w.Controller().SetDropAccepted(false);
    EXPECT_FALSE(drop(Path("in/a.zip")));
    EXPECT_EQ(w.Controller().Session().ArchivePath, "");
    w.Controller().SetDropAccepted(true);
    EXPECT_TRUE(drop(Path("in/a.zip")));
    EXPECT_EQ(w.Controller().Session().ArchivePath, Path("in/a.zip"));
    EXPECT_EQ(w.vst()->model()->rowCount(), 1);
    qunsetenv("PELLORA_NONINTERACTIVE");
}

}  // namespace
