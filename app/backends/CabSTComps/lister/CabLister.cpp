#include "CabLister.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstring>

#include "CabIntf.h"
#include "host/EntryText.h"
#include "host/UserInterface.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

constexpr int kPumpMilliseconds = 30;

// Keeps the window responsive without pumping it for every row.
class Pump {
public:
    void Tick(ListerHost& host) {
        if (!timer_.isValid() || timer_.elapsed() >= kPumpMilliseconds) {
            host.ProcessEvents();
            timer_.start();
        }
    }

private:
    QElapsedTimer timer_;
};

}  // namespace

QString& NextCabinetName() {
    static QString name;
    return name;
}

QString CabDateText(uint16_t date, uint16_t time) {
    const QString text = DosDateTimeText((uint32_t(date) << 16) | time);
    return text.isEmpty() ? QStringLiteral("?") : text;
}

std::vector<QString> CabFolderRatios(const QString& cabinetPath) {
    std::vector<QString> ratios;
    QFile file(cabinetPath);
    if (!file.open(QIODevice::ReadOnly)) return ratios;
    const qint64 fileSize = file.size();
    auto read = [&file](qint64 at, unsigned char* buffer, qint64 count) {
        return file.seek(at) && file.read(reinterpret_cast<char*>(buffer), count) == count;
    };
    auto u16 = [](const unsigned char* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; };
    auto u32 = [](const unsigned char* p) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    unsigned char header[36];
    if (!read(0, header, 36) || std::memcmp(header, "MSCF", 4) != 0) return ratios;
    const unsigned folders = u16(header + 26), flags = u16(header + 30);
    qint64 at = 36;
    unsigned folderReserve = 0, dataReserve = 0;
    if (flags & 0x0004) {  // reserved areas
        unsigned char sizes[4];
        if (!read(36, sizes, 4)) return ratios;
        folderReserve = sizes[2];
        dataReserve = sizes[3];
        at = 40 + qint64(u16(sizes));
    }
    // The names of the previous and the next cabinet and their disks.
    const int names = ((flags & 0x0001) ? 2 : 0) + ((flags & 0x0002) ? 2 : 0);
    for (int n = 0; n < names; ++n) {
        unsigned char c = 1;
        for (int i = 0; i < 256 && c != 0; ++i)
            if (!read(at++, &c, 1)) return ratios;
    }
    for (unsigned f = 0; f < folders; ++f) {
        unsigned char entry[8];
        if (!read(at, entry, 8)) return {};
        at += 8 + folderReserve;
        // Sum the folder's data blocks: what they hold and what they unpack to.
        qint64 block = u32(entry);
        uint64_t packed = 0, unpacked = 0;
        for (unsigned b = 0, blocks = u16(entry + 4); b < blocks && block < fileSize; ++b) {
            unsigned char data[8];
            if (!read(block, data, 8)) break;
            packed += u16(data + 4);
            unpacked += u16(data + 6);
            block += 8 + dataReserve + u16(data + 4);
        }
        ratios.push_back(unpacked > 0 ? QString::number(std::llround(double(packed) / double(unpacked) * 100.0)) +
                                            QLatin1Char('%')
                                      : QString());
    }
    return ratios;
}

namespace {

// The file of that name in `folder`, without regard to letter case (sets made on Windows
// name "Split-2.CAB" for "split-2.cab"); empty when there is none.
QString FindCabinet(const QString& folder, const QString& name) {
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(name)).isFile()) return dir.filePath(name);
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    return {};
}

constexpr int kCabinetFilter = 10;  // "Cab archive (*.cab)" in the Open dialog

}  // namespace

void cabreaderNextCabinet(UserInterface& ui, bool unattended, const QString& aCabName, QString& aCabPath,
                          bool& anAbort) {
    const QString folder = aCabPath.isEmpty() || aCabPath.endsWith(QLatin1Char('/')) ? aCabPath : aCabPath + '/';
    if (!FindCabinet(folder, aCabName).isEmpty()) return;
    NextVolumeQuery query;
    query.question = Tr("Mainmessages", "19", "Next Volume file not found") + QStringLiteral(": ") + folder + aCabName +
                     QStringLiteral("\r\n") + Tr("Mainmessages", "20", "Please change Disk");
    query.volume = folder + aCabName;
    query.warning = true;
    ui.Answer(query);
    if (!query.retry) {
        anAbort = true;
        return;
    }
    if (!FindCabinet(folder, aCabName).isEmpty()) return;  // the disk was changed
    if (unattended) {
        anAbort = true;  // the same answer again would change nothing
        return;
    }
    int filter = kCabinetFilter;
    const QString chosen = ui.AskOpenArchive(folder, filter);
    if (chosen.isEmpty() || !QFileInfo(chosen).isFile()) {
        anAbort = true;
        return;
    }
    aCabPath = QFileInfo(chosen).absoluteFilePath();
}

void cabreaderCabinetInfo(ListerHost& host, const QString& aNextCabName, uint16_t aSetID, uint16_t aCabNo) {
    host.ClearContents();
    host.AddContentsLine("Cabinet ID : " + QString::number(aSetID));
    host.AddContentsLine("Cabinet Number : " + QString::number(aCabNo));
    host.AddContentsLine("Internal Cabinet Name (next Cabinet file) : " + aNextCabName);
    NextCabinetName() = aNextCabName;
}

void cabreaderCopyFile(ListerHost& host, const QString& aSrcFileName, int32_t anUncompressedSize, uint16_t aDate,
                       uint16_t aTime, uint16_t anAttrs, QString& aDstFullFileName, const QString& ratio) {
    aDstFullFileName.clear();  // listing writes nothing
    qsizetype cut = aSrcFileName.lastIndexOf('\\');
    QString name = aSrcFileName.mid(cut + 1);
    // The folder in the list's one form: "dir1\" shows as "dir1/".
    QString folder = cut >= 0 ? EntryFolderText(QStringView(aSrcFileName).left(cut + 1)) : QString();
    // Sizes are unsigned in the cabinet; a file of 2 GiB or more must not count negative.
    uint32_t size = uint32_t(anUncompressedSize);
    const QString dateText = CabDateText(aDate, aTime);
    const double dateValue = dateText == QLatin1String("?") ? 0 : double((uint32_t(aDate) << 16) | aTime);
    host.AddListEntry(name, folder, dateValue, ratio, dateText, AttributeLetters(uint8_t(anAttrs & 0xFF)),
                      QString::number(size));
    host.Session().TotalSize += size;
}

void ListCab(ListerHost& host, TSTCabReader& cabreader) {
    ArchiveSession& session = host.Session();
    host.SetBusy(false);
    host.SetCaption("Pellora v1.94  " + session.ArchivePath);
    session.TotalSize = 0;

    const auto savedInfo = cabreader.OnCabinetInfo;
    const auto savedCopy = cabreader.OnCopyFile;
    Pump pump;
    // A cabinet keeps no packed size per file: each file shows the ratio of its folder. The
    // cabinets of a set follow each other in the archive's folder.
    QString cabinet = session.ArchivePath;
    std::vector<QString> ratios;
    bool firstCabinet = true;
    cabreader.OnCabinetInfo = [&](TSTCabReader*, const QString& next, const QString&, const QString&, uint16_t setID,
                                  uint16_t cabNo, bool&) {
        if (!firstCabinet) cabinet = QFileInfo(cabinet).dir().filePath(NextCabinetName());
        firstCabinet = false;
        ratios = CabFolderRatios(cabinet);
        cabreaderCabinetInfo(host, next, setID, cabNo);
    };
    cabreader.OnCopyFile = [&](TSTCabReader*, const QString& src, int32_t size, uint16_t date, uint16_t time,
                               uint16_t attrs, uint16_t folder, QString& dest, bool&) {
        // 0xFFFE: the last folder, which goes on in the next cabinet; files that began in the
        // previous cabinet have no folder here to measure.
        const std::size_t slot = folder == 0xFFFE && !ratios.empty() ? ratios.size() - 1 : folder;
        cabreaderCopyFile(host, src, size, date, time, attrs, dest, slot < ratios.size() ? ratios[slot] : QString());
        pump.Tick(host);
    };
    try {
        cabreader.ExtractFiles(session.ArchivePath, QString());
    } catch (const ESTCabinet& e) {
        host.AddLastOutputLine(e.Message());
        // Listing writes nothing, so an abort is the user's cancel at a question: no error.
        if (e.ErrorCode() != FDIERROR_USER_ABORT) host.Ui().ShowMessageBox(e.Message(), mkError, 0, mbOK);
    } catch (const ECabSystemError& e) {
        host.AddLastOutputLine(e.Message());
        host.Ui().ShowMessageBox(e.Message(), mkError, 0, mbOK);
    }
    cabreader.OnCabinetInfo = savedInfo;
    cabreader.OnCopyFile = savedCopy;

    const QFileInfo archive(session.ArchivePath);
    session.TotalPacked = archive.isFile() && archive.isReadable() ? archive.size() : 0;
    host.ShowTotals(QString::number(session.TotalSize), TotalRatioText(session));
    host.SetDropAccepted(false);
    host.StandardEnd();
}

}  // namespace pellora
