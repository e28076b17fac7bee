// Every cabinet of the corpus, read by our reader and checked against cabextract:
// the same files with the same contents where cabextract succeeds, a clean
// ESTCabinet (never a crash or a hang) where it fails.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include "CabTestSupport.h"
#include "STCabReader.h"

using namespace pellora;
using namespace cabtest;

namespace {

QStringList CorpusCabinets() {
    QStringList paths;
    QFile manifest(CorpusPath("MANIFEST.tsv"));
    if (!manifest.open(QIODevice::ReadOnly)) return paths;
    QTextStream in(&manifest);
    while (!in.atEnd()) {
        QString path = in.readLine().section('\t', 0, 0);
        if (path.startsWith("cab/")) paths << path;
    }
    return paths;
}

// A later member of a set: read on its own it lists the continued files only as partial
// ones, while cabextract goes back to the set's first cabinet.
bool IsLaterSetMember(const QString& path) {
    static const QRegularExpression later(R"((split-[2-5]|_pt[2-5]|\.p2)\.cab$)");
    return later.match(path).hasMatch();
}

// Cabinets found only by scanning other data; the library opens cabinets, it does not search.
bool IsEmbedded(const QString& path) { return path.contains("/search"); }

// Backslashes are folder separators in a cabinet; this one names both a file "absolute/path"
// and files below a folder of that name, so extraction stops at the clash with a clear error.
bool HasFileFolderClash(const QString& path) { return path.endsWith("dirwalk-vulns.cab"); }

QStringList Sorted(QStringList list) {
    list.sort();
    return list;
}

}  // namespace

TEST(CabCorpus, ManifestListsCabinets) {
    PELLORA_REQUIRE_CORPUS("MANIFEST.tsv");
    EXPECT_GE(CorpusCabinets().size(), 50);
}

TEST(CabCorpus, EveryCabinetExtractsAsCabextractSays) {
    PELLORA_REQUIRE_CORPUS("MANIFEST.tsv");
    const QStringList cabinets = CorpusCabinets();
    ASSERT_FALSE(cabinets.isEmpty()) << "the manifest names no cabinet";
    const QRegularExpression okLine(R"(^\s+(.+?)\s+OK\s+([0-9a-f]{32})\s*$)");
    for (const QString& relative : cabinets) {
        SCOPED_TRACE(relative.toStdString());
        QString cab = CorpusPath(relative);
        QTemporaryDir dir;
        QString dest = dir.path() + "/box/dest";

        TSTCabReader reader;
        bool ours = true;
        QString error;
        try {
            reader.ExtractFiles(cab, dest);
        } catch (const ESTCabinet& e) {
            ours = false;
            error = e.Message();
        }
        // Whatever happened, nothing was written beside the destination.
        for (const QString& entry :
             QDir(dir.path() + "/box").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            EXPECT_EQ(entry, "dest");
        if (IsLaterSetMember(relative)) continue;

        ToolResult tool = RunTool("cabextract", {"-t", cab});
        QStringList expected, expectedNames;
        for (const QString& line : tool.output.split('\n')) {
            auto m = okLine.match(line);
            if (m.hasMatch()) {
                expected << m.captured(2);
                expectedNames << m.captured(1);
            }
        }
        if (IsEmbedded(relative)) {
            EXPECT_FALSE(ours) << "embedded cabinets are not opened";
            EXPECT_TRUE(error.startsWith("Cabinet file does not have the correct format")) << error.toStdString();
            continue;
        }
        if (HasFileFolderClash(relative)) {
            EXPECT_FALSE(ours);
            EXPECT_TRUE(error.endsWith("Not a directory [0x0014].")) << error.toStdString();
            continue;
        }
        if (tool.exitCode == 0) {
            ASSERT_TRUE(ours) << error.toStdString() << "\n" << tool.output.toStdString();
            QStringList got;
            for (const QByteArray& content : FilesBelow(dest)) got << Md5Hex(content);
            if (expectedNames.removeDuplicates() == 0) {
                EXPECT_EQ(Sorted(got), Sorted(expected)) << tool.output.toStdString();
            } else {
                // Some names are the same once decoded; the later file replaces the earlier one.
                EXPECT_LE(got.size(), expected.size());
                QStringList gotUnique = got, expectedUnique = expected;
                gotUnique.removeDuplicates();
                expectedUnique.removeDuplicates();
                EXPECT_EQ(Sorted(gotUnique), Sorted(expectedUnique));
            }
        } else {
            EXPECT_FALSE(ours) << "cabextract failed but we did not:\n" << tool.output.toStdString();
        }
    }
}

TEST(CabCorpus, SplitSetFromMixedCaseNamesWithCabinetInfo) {
    PELLORA_REQUIRE_CORPUS("cab/cabextract/split-1.cab", "cab/cabextract/split-2.cab", "cab/cabextract/split-3.cab",
                           "cab/cabextract/split-4.cab", "cab/cabextract/split-5.cab");
    QTemporaryDir dir;
    TSTCabReader reader;
    QStringList infos;
    reader.OnCabinetInfo = [&](TSTCabReader*, const QString& next, const QString& disk, const QString&, uint16_t setID,
                               uint16_t no,
                               bool&) { infos << QString("%1/%2/%3/%4").arg(setID).arg(no).arg(next, disk); };
    reader.ExtractFiles(CorpusPath("cab/cabextract/split-1.cab"), dir.path());
    // medium2.bin runs from the second cabinet through the fourth; the library asks for both, so
    // the walk goes on at the fourth (the third holds nothing else).
    EXPECT_EQ(infos,
              (QStringList{"5988/0/Split-2.CAB/Split cabinet file 2/5", "5988/1/Split-3.CAB/Split cabinet file 3/5",
                           "5988/3/Split-5.CAB/Split cabinet file 5/5", "5988/4//"}));
    QMap<QString, QString> md5;
    const QMap<QString, QByteArray> files = FilesBelow(dir.path());
    for (auto it = files.begin(); it != files.end(); ++it) md5[it.key()] = Md5Hex(it.value());
    const QMap<QString, QString> expected{
        {"small1.bin", "2ad5ba0f497f1e597ab187a2dfaa2e29"},  {"small2.bin", "1f862f9e36a32a74202c1120b9f06af7"},
        {"medium1.bin", "0a7bd124a4c03a30329bd9ff06f71df7"}, {"medium2.bin", "b4b0a02ad6a1170d4b3db18cec616fcc"},
        {"small3.bin", "bbaecacfeba976165e9d77bbecb0cbde"},  {"medium3.bin", "b98fe17e8afbcf05aefc5b2c4badbc28"}};
    EXPECT_EQ(md5, expected);

    // Listing visits every cabinet of the set and names each file once.
    TSTCabReader lister;
    QStringList numbers, names;
    lister.OnCabinetInfo = [&](TSTCabReader*, const QString&, const QString&, const QString&, uint16_t, uint16_t no,
                               bool&) { numbers << QString::number(no); };
    lister.OnCopyFile = [&](TSTCabReader*, const QString& name, int32_t, uint16_t, uint16_t, uint16_t, uint16_t,
                            QString& dest, bool&) {
        names << name;
        dest.clear();
    };
    lister.ExtractFiles(CorpusPath("cab/cabextract/split-1.cab"), QString());
    EXPECT_EQ(numbers, (QStringList{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(Sorted(names), Sorted(expected.keys()));
}

TEST(CabCorpus, MixedFoldersDecodeAllThreeMethods) {
    PELLORA_REQUIRE_CORPUS("cab/cabextract/mixed.cab");
    QTemporaryDir dir;
    TSTCabReader reader;
    reader.ExtractFiles(CorpusPath("cab/cabextract/mixed.cab"), dir.path());
    EXPECT_TRUE(ReadFile(dir.path() + "/mszip.txt").contains("the MSZIP decompressor is working!"));
    EXPECT_TRUE(ReadFile(dir.path() + "/lzx.txt").contains("the LZX decompressor is working!"));
    EXPECT_TRUE(ReadFile(dir.path() + "/qtm.txt").contains("the Quantum decompressor is working!"));
}
