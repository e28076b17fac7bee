/*
 * Works out an archive kind from a file's extension and, where that is not enough, from its bytes.
 * Self-extractors are scanned for embedded signatures in the first 128 KiB.
 * ApplyNameAndContentRules rewrites odd extensions to a known one; for numeric or missing
 * extensions it checks the path and the first 20 bytes, and if nothing matches it asks through a
 * callback for a position in a list of kinds.
 */
#include "session/KindDetection.h"

#include <QFile>
#include <QFileInfo>

#include "kinds/KindTable.h"

namespace pellora {
namespace {

bool Matches(const QByteArray& buffer, qsizetype n, qsizetype at, const char* sig, qsizetype len) {
    // Rejects any signature that would run past the end, so a scan near the end of the buffer
    // never reads outside it.
    if (at < 0 || at + len > n) return false;
    return std::memcmp(buffer.constData() + at, sig, size_t(len)) == 0;
}

}  // namespace

QString UpperExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    // The dot is kept and the result is upper-cased; only the file name is looked at, so
    // "x.d/a.tar.gz" gives ".GZ" and a name with no dot gives an empty string.
    return dot < 0 ? QString() : name.mid(dot).toUpper();
}

TArchiveKind KindFromExtension(const QString& upperExtension, TArchiveKind current) {
    return KindOfExtension(upperExtension, current);
}

TArchiveKind KindFromUnknownListPosition(int position) {
    // Positions 0 to 12 map to the kind whose enum value is one higher, and 13 and 14 are named
    // outright. Any other position, including the -1 used when there is no answer, gives akNone.
    if (position >= 0 && position <= 12) return TArchiveKind(position + 1);
    if (position == 13) return akHki;
    if (position == 14) return akSevenZip;
    return akNone;
}

SfxScanResult ScanSelfExtractorBytes(const QByteArray& bytes) {
    SfxScanResult result;
    const qsizetype n = bytes.size();
    // Tries all four signatures at each offset and stops at the first offset where one matches. At
    // any one offset ZIP is checked first. The ACE test looks one byte past p.
    for (qsizetype p = 0; p < n; ++p) {
        if (Matches(bytes, n, p, "PK\x03\x04", 4)) {
            result.kind = akZip;
            break;
        }
        if (Matches(bytes, n, p + 1, "*ACE", 4)) {
            result.kind = akAce;
            result.contentsLines << QStringLiteral("Ace SFX archive");
            break;
        }
        if (Matches(bytes, n, p, "Rar", 3)) {
            result.kind = akRar;
            result.contentsLines << QStringLiteral("Rar SFX archive");
            break;
        }
        // The length is given explicitly because the signature contains zero bytes.
        if (Matches(bytes, n, p, "7\0-\0Z\0i", 7)) {
            result.kind = akSevenZip;
            result.contentsLines << QStringLiteral("7Zip SFX archive");
            break;
        }
    }
    // The header bytes of ARJ and LHA self-extractors win over whatever the scan found.
    if (n > 29 && bytes.at(29) == 'J') {
        result.kind = akArj;
        result.contentsLines << QStringLiteral("Arj SFX archive");
    }
    if (n > 36 && bytes.at(36) == 'L') {
        result.kind = akLha;
        result.contentsLines << QStringLiteral("Lha SFX archive");
    }
    return result;
}

SfxScanResult ScanSelfExtractor(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return ScanSelfExtractorBytes(file.read(0x20000));
}

void ApplyNameAndContentRules(QString& extension, TArchiveKind& kind, const QString& archivePath,
                              const std::function<int()>& askUnknown) {
    QString e = extension.isEmpty() ? QStringLiteral("???") : extension;
    const QChar second = e.size() > 1 ? e.at(1) : QChar();
    const QString thirdFourth = e.mid(2, 2);
    if (second == QLatin1Char('C')) {
        // ".CAB" stays, and any other C extension becomes ".ACE", for example ".C01".
        e = thirdFourth == QLatin1String("AB") ? QStringLiteral(".CAB") : QStringLiteral(".ACE");
    } else if (second == QLatin1Char('H')) {
        if (thirdFourth == QLatin1String("KI")) e = QStringLiteral(".HKI");
    } else if (second == QLatin1Char('J')) {
        if (e != QLatin1String(".JAR")) e = QStringLiteral(".J");
    } else if (second >= QLatin1Char('R') && second <= QLatin1Char('Z')) {
        if (thirdFourth == QLatin1String("KV"))
            e = QStringLiteral(".RKV");
        else if (thirdFourth.size() == 2 && thirdFourth.at(0).isDigit() && thirdFourth.at(1).isDigit())
            e = QStringLiteral(".RAR");
    } else if (second.isDigit() || second == QLatin1Char('?')) {
        // Later checks override earlier ones: a path containing "7z" whose head starts with "Rar"
        // ends as akRar.
        bool found = false;
        if (archivePath.contains(QLatin1String("7z"))) {
            kind = akSevenZip;
            found = true;
        }
        QFile file(archivePath);
        const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(20) : QByteArray();
        if (head.startsWith("Rar")) {
            kind = akRar;
            found = true;
        }
        if (head.size() >= 12 && head.mid(9, 3) == "ACE") {
            kind = akAce;
            found = true;
        }
        // Without a callback the position is -1, so the kind stays akNone and the extension is
        // unchanged.
        if (!found) {
            kind = akNone;
            const int position = askUnknown ? askUnknown() : -1;
            if (position >= 0) {
                kind = KindFromUnknownListPosition(position);
                const QString chosen = QString::fromLatin1(KindInfo(kind).chosenExtension);
                if (!chosen.isEmpty()) e = chosen;
            }
        }
    }
    extension = e;
}

}  // namespace pellora
