/*
 * Computes a file's MD5 digest with nettle and formats digests as hexadecimal text.
 */
#include "formats/checksums/MD5File.h"

#include <QFile>
#include <nettle/md5.h>
#include <vector>

namespace pellora {

TMD5Digest MD5File(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EMD5Error(("Could not open file " + fileName).toStdString());
    md5_ctx ctx;
    md5_init(&ctx);
    const qint64 size = file.size();
    qint64 total = 0;
    // Larger reads than the classic 4 KiB: fewer system calls, same digest.
    std::vector<unsigned char> buffer(64 * 1024);
    // The loop is bounded by the size taken at open and also stops on a zero read, so a file that
    // shrinks still ends the loop.
    while (total < size) {
        const qint64 n = file.read(reinterpret_cast<char*>(buffer.data()), buffer.size());
        if (n < 0) throw EMD5Error(("Read error in " + fileName).toStdString());
        if (n == 0) break;
        md5_update(&ctx, static_cast<size_t>(n), buffer.data());
        total += n;
    }
    TMD5Digest digest{};
    md5_digest(&ctx, digest.size(), digest.data());
    return digest;
}

QString MD5Text(const TMD5Digest& digest) {
    QString text;
    text.reserve(32);
    // Each byte is padded to two digits, so 0x0A gives "0A" and the text is always 32 characters.
    for (std::uint8_t byte : digest) text += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

}  // namespace pellora
