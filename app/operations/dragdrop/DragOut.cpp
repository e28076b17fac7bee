#include "DragOut.h"

#include <QDir>
#include <QDrag>
#include <QFile>
#include <QSet>

#include "ExtractOperation.h"
#include "kinds/KindTable.h"
#include "platform/safewrite/EntryName.h"
#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

// How each kind hands its entries to a drag: with their folders or by name alone, and whether
// there is anything to extract at all (checksum lists and UU files hold no entries to copy).
struct DragKind {
    bool keepsFolders;
    bool extracts;
};

DragKind DragKindOf(TArchiveKind kind) {
    static const DragKind table[kArchiveKindCount] = {
        /* none  */ {false, false}, /* JAR   */ {true, true},   /* ACE   */ {true, true},
        /* ZIP   */ {true, true},   /* RAR   */ {true, true},   /* LHA   */ {true, true},
        /* Rkive */ {false, true},  /* ARJ   */ {true, true},   /* CAB   */ {true, true},
        /* GZIP  */ {false, true},  /* UUE   */ {false, false}, /* SFV   */ {false, false},
        /* TAR   */ {true, true},   /* BZIP2 */ {false, true},  /* MD5   */ {false, false},
        /* HKI   */ {true, true},   /* 7-Zip */ {true, true},
    };
    return kind < kArchiveKindCount ? table[kind] : table[akNone];
}

}  // namespace

DragOutData::DragOutData(QStringList files, std::function<void()> produce) : produce_(std::move(produce)) {
    for (const QString& f : files) urls_ << QUrl::fromLocalFile(f);
}

QStringList DragOutData::formats() const { return {QStringLiteral("text/uri-list")}; }

bool DragOutData::hasFormat(const QString& mimeType) const { return mimeType == QLatin1String("text/uri-list"); }

QVariant DragOutData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != QLatin1String("text/uri-list")) return {};
    // The first read is the drop: the files are made now, not when the drag started.
    if (!produced_) {
        produced_ = true;
        if (produce_) produce_();
    }
    if (type.id() == QMetaType::QByteArray || type.id() == QMetaType::QString) {
        QByteArray bytes;
        for (const QUrl& url : urls_) bytes += url.toEncoded() + "\r\n";
        if (type.id() == QMetaType::QString) return QString::fromUtf8(bytes);
        return bytes;
    }
    QVariantList list;
    for (const QUrl& url : urls_) list << url;
    return list;
}

DragOut::DragOut(MainController& controller, ExtractOperation& extract) : c_(controller), extract_(extract) {}

QString DragOut::ExtractFolder() const { return c_.TempFolder + QStringLiteral("extract/"); }

DragOffer DragOut::Prepare(const QList<int>& rows) {
    DragOffer offer;
    c_.NamesList().clear();
    const DragKind kind = DragKindOf(c_.Session().ArchiveKind);
    // Looked up in sets: a drag of thousands of rows must not compare every path with every other.
    QSet<QString> offered;
    QStringList& deleteOnClose = c_.DeleteOnClose();
    QSet<QString> listed(deleteOnClose.cbegin(), deleteOnClose.cend());
    for (int row : rows) {
        if (row < 0 || row >= c_.Model().Count()) continue;
        const TTreeData entry = c_.Model().Row(row);
        const QString stored = kind.keepsFolders ? entry.EntryDir + entry.EntryName : entry.EntryName;
        // A name that leads out of the drag-out folder is offered nowhere.
        const safewrite::EntryPath path =
            safewrite::SplitEntryName(stored.toStdString(), safewrite::Separators::SlashOrBackslash);
        if (!path.Contained()) continue;
        const QString file = ExtractFolder() + QString::fromStdString(path.Joined());
        if (!offered.contains(file)) {
            offered.insert(file);
            offer.offered << file;
        }
        offer.rows << row;
        c_.NamesList() << stored;
        if (!listed.contains(file)) {
            listed.insert(file);
            deleteOnClose << file;
        }
    }
    c_.ShowSelectedCount();
    c_.SetDropAccepted(false);  // the window is never its own target
    return offer;
}

void DragOut::Extract(const DragOffer& offer) {
    QDir().mkpath(ExtractFolder());
    if (!DragKindOf(c_.Session().ArchiveKind).extracts || c_.Session().ArchivePath.isEmpty() || offer.rows.isEmpty())
        return;
    // What an earlier drag left at the offered places is not this drag's data.
    for (const QString& file : offer.offered) QFile::remove(file);
    ExtractRequest request;
    request.Purpose = epDragOut;
    request.Rows = offer.rows;
    c_.OperationConfirmed = true;
    extract_.Run(request);
    c_.OperationConfirmed = false;
    c_.ShowSelectedCount();
    c_.SetDropAccepted(false);  // the drag still runs
}

void DragOut::Finish() {
    c_.NamesList().clear();
    const ArchiveSession& s = c_.Session();
    c_.SetDropAccepted(s.ArchivePath.isEmpty() || KindAcceptsDrop(s.ArchiveKind, s.Flags.Locked));
    c_.ProcessEvents();
}

void DragOut::vstStartDrag(QObject* source, const QList<int>& rows) {
    const DragOffer offer = Prepare(rows);
    if (offer.offered.isEmpty()) {
        Finish();
        return;
    }
    auto* drag = new QDrag(source);
    drag->setMimeData(new DragOutData(offer.offered, [this, offer] { Extract(offer); }));
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    Finish();
}

}  // namespace pellora
