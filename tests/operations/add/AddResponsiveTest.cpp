// Adding many files keeps the window alive: the add reports progress and lets the window handle
// its events while it works, and Esc handled there cancels the add and leaves the archive as it was.
#include "AddFixture.h"

#include <algorithm>

using namespace pellora;

namespace {

constexpr int kManyFiles = 3000;

struct ResponsiveCase {
    const char* name;
    int filter;         // of the New archive dialog
    QString archive;    // made by the real tool first
    QStringList make;   // run in the source folder
    QStringList list;   // lists the archive's names, one per line
    QStringList test;   // the real tool's test
    int lastPosition;   // where the progress bar ends after a complete add, at the least
    int namesAfterAdd;  // entries listed after a complete add
};

int LineCount(const QByteArray& text) { return int(text.count('\n')); }

}  // namespace

class AddResponsiveTest : public AddTest {
protected:
    void SetUp() override {
        AddTest::SetUp();
        c->pumpEvents = [this] {
            ui.ProcessEvents();
            if (!c->Busy()) ++eventsWhileAdding;  // the tool bar is off only while the add runs
        };
        // The list read afterwards is not what is measured here.
        for (TArchiveKind kind : {akZip, akTar}) c->SetLister(kind, [this](ListerHost&) { ++listings; });
        MakeSource("src");
        QByteArray line = QByteArray("a line that repeats in every small file\n").repeated(8);
        for (int i = 0; i < kManyFiles; ++i)
            Write(QStringLiteral("many/d%1/f%2.txt").arg(i % 30).arg(i), line + QByteArray::number(i));
    }

    // Adds the whole "many" folder to the case's archive, which exists already.
    void AddMany(const ResponsiveCase& k) {
        NewArchive(Path(k.archive), k.filter, [&](AddOptions& o) {
            o.treeFolder = Path("many");
            o.recursive = true;
        });
    }

    int eventsWhileAdding = 0;
    int listings = 0;
};

const ResponsiveCase kCases[] = {
    {"zip", 3, "old.zip", {"zip", "-q", "-r", "-D"}, {"unzip", "-Z1"}, {"unzip", "-tq"}, 9990, 3 + kManyFiles + 30},
    {"tar", 11, "old.tar", {"bsdtar", "-cf"}, {"bsdtar", "-tf"}, {"bsdtar", "-tf"}, kManyFiles - 1, kManyFiles},
};

TEST_F(AddResponsiveTest, ManyFilesReportProgressAndLetTheWindowWork) {
    for (const ResponsiveCase& k : kCases) {
        SCOPED_TRACE(k.name);
        const QString archive = Path(k.archive);
        ASSERT_TRUE(Tool(k.make.front(), k.make.mid(1) << archive << ".", Path("src")));
        aui.positions.clear();
        eventsWhileAdding = 0;
        listings = 0;
        AddMany(k);
        EXPECT_TRUE(ui.Texts().isEmpty()) << ui.Texts().join("|").toStdString();
        EXPECT_GE(eventsWhileAdding, 1);
        ASSERT_GE(aui.positions.size(), 2u);
        // The ZIP library reports its last step only to within a thousandth.
        EXPECT_GE(aui.positions.back(), k.lastPosition);
        EXPECT_TRUE(std::is_sorted(aui.positions.begin(), aui.positions.end()));
        EXPECT_EQ(listings, 1);  // opened again once, when it was complete
        QByteArray names;
        ASSERT_TRUE(Tool(k.list.front(), k.list.mid(1) << archive, Path("."), &names));
        EXPECT_EQ(LineCount(names), k.namesAfterAdd);
        EXPECT_TRUE(names.contains("d7/f1237.txt")) << names.left(400).toStdString();
    }
}

TEST_F(AddResponsiveTest, EscWhileManyFilesAreAddedCancelsAndLeavesTheArchive) {
    // When the user presses Esc: while the files are gathered (the first time the window gets
    // its events during the add), or once the archive is being written (the bar is shown).
    const struct Moment {
        const char* name;
        bool writing;
    } moments[] = {{"gathering", false}, {"writing", true}};
    for (const ResponsiveCase& k : kCases) {
        for (const Moment& m : moments) {
            SCOPED_TRACE(std::string(k.name) + " " + m.name);
            const QString archive = Path(k.archive);
            QFile::remove(archive);
            ASSERT_TRUE(Tool(k.make.front(), k.make.mid(1) << archive << ".", Path("src")));
            const QByteArray before = FileBytes(archive);
            ui.boxes.clear();
            aui.positions.clear();
            listings = 0;
            bool escPressed = false;
            QString statusAtEsc;
            std::size_t barStepsAtEsc = 0;
            // The question is answered with "Yes" (the first button).
            ui.onProcessEvents = [&] {
                if (escPressed || c->Busy()) return;
                if (m.writing && aui.positions.empty()) return;
                escPressed = true;
                statusAtEsc = c->StatusPanel(1);
                barStepsAtEsc = aui.positions.size();
                c->EscPressed();
            };
            AddMany(k);
            ui.onProcessEvents = nullptr;
            ASSERT_TRUE(escPressed);
            // The search through the folders already hands the window its events: no file has
            // been taken yet (the status would name it) and nothing is being written (the bar).
            if (!m.writing) {
                EXPECT_FALSE(statusAtEsc.endsWith(QStringLiteral(".txt"))) << statusAtEsc.toStdString();
                EXPECT_EQ(barStepsAtEsc, 0u);
            }
            const QStringList texts = ui.Texts();
            ASSERT_FALSE(texts.isEmpty());
            EXPECT_EQ(texts.front(), QStringLiteral("Cancel operation ?"));
            EXPECT_TRUE(texts.back().startsWith(QStringLiteral("Add failed !"))) << texts.join("|").toStdString();
            EXPECT_TRUE(FileBytes(archive) == before) << "the archive changed";
            EXPECT_TRUE(Tool(k.test.front(), k.test.mid(1) << archive, Path(".")));
            EXPECT_EQ(listings, 0);
            // Nothing half-written is left beside it.
            QStringList beside =
                QDir(Path(".")).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
            for (const char* known : {"src", "many", "tmp", "machine", "user"}) beside.removeAll(QLatin1String(known));
            for (const ResponsiveCase& other : kCases) beside.removeAll(other.archive);
            EXPECT_TRUE(beside.isEmpty()) << beside.join(" ").toStdString();
        }
    }
}
