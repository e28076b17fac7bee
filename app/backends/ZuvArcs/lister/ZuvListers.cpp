#include "ZuvListers.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QStringDecoder>

#include "UUCode.h"
#include "host/EntryText.h"
#include "host/UserInterface.h"
#include "platform/namecodec/NameCodec.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

const QString kCaption = QStringLiteral("Pellora v1.94  ");

enum class ZuvKind { Lha, Arj, Tar };

struct ZuvKindInfo {
    const char* prefix;     // in front of the "not supported" message
    bool quoteName;         // OpenArchive gets the name in double quotes
    bool splitAtBackslash;  // folder split at '\' (and '/') instead of '/' only
    bool acceptDrop;
};

const ZuvKindInfo kKinds[] = {
    /* Lha */ {"LHA : ", true, false, true},
    /* Arj */ {"ARJ : ", true, true, false},
    /* Tar */ {"Tar : ", false, true, false},
};

// Stored names are bytes: UTF-8 when they are valid UTF-8, else the DOS code page.
QString NameText(const char* bytes) {
    const std::string_view raw(bytes);
    if (namecodec::IsAscii(raw)) return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
    return QString::fromStdString(namecodec::ArchiveNameToUtf8(raw, namecodec::CodePage::Cp850));
}

void ListZuv(ListerHost& host, TZuvArchive& lib, ZuvKind kind) {
    const ZuvKindInfo& info = kKinds[static_cast<int>(kind)];
    ArchiveSession& session = host.Session();
    if (!lib.IsLoaded()) lib.Load(true);
    const QByteArray path = QFile::encodeName(session.ArchivePath);
    if (!lib.CheckArchive(path.constData(), 0)) {
        host.Ui().ShowInfo(QString::fromLatin1(info.prefix) + Tr("Mainmessages", "12", "No supported archive") +
                           QStringLiteral(" ! "));
        session.ArchivePath.clear();
    } else {
        session.TotalSize = 0;
        session.TotalPacked = 0;
        const QByteArray name = info.quoteName ? '"' + path + '"' : path;
        HARC handle = lib.OpenArchive(nullptr, name.constData(), 0);
        INDIVIDUALINFO record;
        int count = 0;
        // Entries of one archive share few dates, and making a date's text costs more than
        // everything else of an entry: each text is made once.
        QHash<quint32, QString> dateTexts;
        for (int rc = handle ? lib.FindFirst(handle, "*.*", &record) : -1; rc == 0;
             rc = lib.FindNext(handle, &record)) {
            const QString stored = NameText(record.szFileName);
            if (stored.endsWith(QLatin1Char('/'))) continue;  // folders
            session.TotalSize += record.dwOriginalSize;
            session.TotalPacked += record.dwCompressedSize;
            qsizetype cut = stored.lastIndexOf(QLatin1Char('/'));
            // A ":" is an ordinary character of a name here, never a drive letter's mark.
            if (info.splitAtBackslash) cut = std::max(cut, stored.lastIndexOf(QLatin1Char('\\')));
            // The folder in the list's one form: a TAR made of "." lists "./img/" as "img/".
            const QString folder = cut < 0 ? QString() : EntryFolderText(QStringView(stored).left(cut + 1));
            const QString file = stored.mid(cut + 1);
            const QString attr = QString::fromLatin1(record.szAttribute, qstrnlen(record.szAttribute, 8));
            const QString ratio = QString::number(record.wRatio / 10) + QLatin1Char('%');
            // Every kind's entry date, in the list's one date form; "?" when the record has none.
            const quint32 dos = (quint32(record.wDate) << 16) | record.wTime;
            auto known = dateTexts.constFind(dos);
            if (known == dateTexts.cend()) {
                if (dateTexts.size() >= 65536) dateTexts.clear();
                const QString text = DosDateTimeText(dos);
                known = dateTexts.insert(dos, text.isEmpty() ? QStringLiteral("?") : text);
            }
            const double dateValue = *known == QLatin1String("?") ? 0 : double(dos);
            host.AddListEntry(file, folder, dateValue, ratio, *known, attr, QString::number(record.dwOriginalSize));
            if (++count % 2048 == 0) host.ProcessEvents();
        }
        if (handle) lib.CloseArchive(handle);
        host.ShowTotals(QString::number(session.TotalSize), TotalRatioText(session));
    }
    host.SetCaption(kCaption + session.ArchivePath);
    host.SetDropAccepted(info.acceptDrop);
    host.StandardEnd();
}

}  // namespace

void ListLha(ListerHost& host, TZuvArchive& lha) { ListZuv(host, lha, ZuvKind::Lha); }
void ListArj(ListerHost& host, TZuvArchive& arj) { ListZuv(host, arj, ZuvKind::Arj); }
void ListTar(ListerHost& host, TZuvArchive& tar) { ListZuv(host, tar, ZuvKind::Tar); }

bool ListCompressedTar(ListerHost& host, TZuvArchive& tar) {
    ArchiveSession& session = host.Session();
    const QString lower = session.ArchivePath.toLower();
    bool named = false;
    for (const char* ending : {".tar.gz", ".tgz", ".tar.bz2", ".tbz", ".tbz2"})
        named = named || lower.endsWith(QLatin1String(ending));
    if (!named) return false;
    if (!tar.IsLoaded() && !tar.Load(false)) return false;
    if (!tar.CheckArchive(QFile::encodeName(session.ArchivePath).constData(), 0)) return false;
    session.ArchiveKind = akTar;
    ListTar(host, tar);
    return true;
}

void ListUue(ListerHost& host) {
    ArchiveSession& session = host.Session();
    host.SetCaption(kCaption + session.ArchivePath);
    const std::string name = GetUUFileName(QFile::encodeName(session.ArchivePath).toStdString());
    host.SetBusy(false);
    const QString q = QStringLiteral("?");
    if (!name.empty()) {
        host.AddListEntry(QString::fromStdString(name), q, 0, q, q, q, q);
        host.SetCommandsEnabled(true);
    } else {
        host.Ui().ShowInfo(Tr("Mainmessages", "63", "This is not a vaild UUE file") + QStringLiteral(" ! "));
        host.SetCommandsEnabled(false);
    }
    host.SetDropAccepted(false);
    if (!name.empty()) {
        host.StandardEnd();
    } else {
        // Commands stay disabled; the host offers no other way to end than StandardEnd.
        host.SetBusy(true);
        host.ShowSelectedCount();
    }
}

}  // namespace pellora
