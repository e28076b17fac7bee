#include "CabLister.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include "CabIntf.h"
#include "host/UserInterface.h"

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
    return QString::asprintf("%.02d.%.02d.%.04d", date & 0x1F, (date >> 5) & 0x0F, (date >> 9) + 1980) + "   " +
           QString::asprintf("%.02d:%.02d", time >> 11, (time >> 5) & 0x3F);
}

void cabreaderCabinetInfo(ListerHost& host, const QString& aNextCabName, uint16_t aSetID, uint16_t aCabNo) {
    host.ClearContents();
    host.AddContentsLine("Cabinet ID : " + QString::number(aSetID));
    host.AddContentsLine("Cabinet Number : " + QString::number(aCabNo));
    host.AddContentsLine("Internal Cabinet Name (next Cabinet file) : " + aNextCabName);
    NextCabinetName() = aNextCabName;
}

void cabreaderCopyFile(ListerHost& host, const QString& aSrcFileName, int32_t anUncompressedSize, uint16_t aDate,
                       uint16_t aTime, uint16_t anAttrs, QString& aDstFullFileName) {
    aDstFullFileName.clear();  // listing writes nothing
    qsizetype cut = aSrcFileName.lastIndexOf('\\');
    QString name = aSrcFileName.mid(cut + 1);
    QString folder = cut >= 0 ? aSrcFileName.left(cut + 1) : QString();
    // Sizes are unsigned in the cabinet; a file of 2 GiB or more must not count negative.
    uint32_t size = uint32_t(anUncompressedSize);
    host.AddListEntry(name, folder, 0, QString(), CabDateText(aDate, aTime),
                      AttributeLetters(uint8_t(anAttrs & 0xFF)), QString::number(size));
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
    cabreader.OnCabinetInfo = [&host](TSTCabReader*, const QString& next, const QString&, const QString&,
                                      uint16_t setID, uint16_t cabNo, bool&) {
        cabreaderCabinetInfo(host, next, setID, cabNo);
    };
    cabreader.OnCopyFile = [&host, &pump](TSTCabReader*, const QString& src, int32_t size, uint16_t date,
                                          uint16_t time, uint16_t attrs, uint16_t, QString& dest, bool&) {
        cabreaderCopyFile(host, src, size, date, time, attrs, dest);
        pump.Tick(host);
    };
    try {
        cabreader.ExtractFiles(session.ArchivePath, QString());
    } catch (const ESTCabinet& e) {
        host.AddLastOutputLine(e.Message());
        host.Ui().ShowMessageBox(e.Message(), mkError, 0, mbOK);
    } catch (const ECabSystemError& e) {
        host.AddLastOutputLine(e.Message());
        host.Ui().ShowMessageBox(e.Message(), mkError, 0, mbOK);
    }
    cabreader.OnCabinetInfo = savedInfo;
    cabreader.OnCopyFile = savedCopy;

    QFileInfo cabinet(session.ArchivePath);
    session.TotalPacked = cabinet.isFile() && cabinet.isReadable() ? cabinet.size() : 0;
    host.ShowTotals(QString::number(session.TotalSize), TotalRatioText(session));
    host.SetDropAccepted(false);
    host.StandardEnd();
}

}  // namespace pellora
