/*
 * Reads what the update server sends. ParseUpdateList applies the size limits, splits the data
 * into lines and decodes each one, then compares the first line with our banner. An equal banner
 * gives an empty list. Otherwise it keeps the plain file names up to the line "@" and joins the
 * rest as the news. ParseDigest turns a sha256sum-style line into 32 raw bytes.
 */
#include "settings/UpdateList.h"

#include <QStringDecoder>

namespace pellora {
namespace {

// The list is 8-bit text: UTF-8 when it is valid UTF-8, else Windows-1252's Latin-1 core.
QString DecodeLine(const QByteArray& line) {
    // Latin-1 maps each byte to one character, so the fallback always decodes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(line);
    if (utf8.hasError()) text = QString::fromLatin1(line);
    return text;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

QString OwnBanner() { return QStringLiteral("Pellora v1.94  "); }

bool IsPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    }
    return true;
}

std::optional<UpdateList> ParseUpdateList(const QByteArray& data, const QString& ownBanner, QString* why) {
    auto fail = [why](const char* reason) -> std::optional<UpdateList> {
        if (why) *why = QString::fromLatin1(reason);
        return std::nullopt;
    };
    if (data.isEmpty()) return fail("the list is empty");
    if (data.size() > kMaxUpdateListSize) return fail("the list is larger than 1 MB");

    QList<QByteArray> raw = data.split('\n');
    // Example: "a\nb\n" splits into "a", "b" and "", and the empty last entry is dropped.
    if (data.endsWith('\n')) raw.removeLast();  // the last line's end, not an empty line
    QStringList lines;
    lines.reserve(raw.size());
    for (QByteArray& line : raw) {
        // Carriage returns of CRLF lines are dropped before the length check.
        if (line.endsWith('\r')) line.chop(1);
        if (line.size() > kMaxUpdateListLine) return fail("a line of the list is longer than 4 KB");
        lines << DecodeLine(line);
    }

    UpdateList list;
    // data is not empty, so at least one line remains (even "\n" alone gives one empty line),
    // which makes first() valid.
    if (lines.first() == ownBanner) return list;
    list.newVersion = true;
    int i = 1;
    // Names that fail IsPlainFileName are dropped without any message.
    for (; i < lines.size() && lines[i] != QLatin1String("@"); ++i) {
        if (IsPlainFileName(lines[i])) list.files << lines[i];
    }
    // Without a line "@", the news stays empty.
    if (i < lines.size()) list.news = lines.mid(i + 1).join(QLatin1Char('\n'));
    return list;
}

std::optional<QByteArray> ParseDigest(const QByteArray& text) {
    if (text.size() > kMaxDigestFileSize) return std::nullopt;
    // Only the first line counts; trimming removes leading blanks and any line end.
    const QByteArray first = text.split('\n').first().trimmed();
    const QByteArray hex = first.left(64);
    if (hex.size() != 64) return std::nullopt;
    for (char c : hex)
        if (!IsHexDigit(c)) return std::nullopt;
    // After the digits only a separator and the file's name may follow.
    if (first.size() > 64 && first[64] != ' ' && first[64] != '\t') return std::nullopt;
    return QByteArray::fromHex(hex);
}

}  // namespace pellora
