/*
 * Turns the SFX window's settings into the scripts of two self-extractors: a byte block for the
 * cabinet stub and a list of comment lines for RAR. Each value is written only when it is
 * non-empty, and the message only when its checkbox is set.
 */
#include "SfxScripts.h"

namespace pellora {

QByteArray ScriptBytes(const QString& text) { return text.toUtf8(); }

QByteArray CabinetSfxScript(const DorvexSettings& s) {
    static const QByteArray crlf("\r\n");
    QByteArray out = "MBSF" + crlf;
    if (!s.caption.isEmpty()) out += "Title=" + ScriptBytes(s.caption) + crlf;
    if (s.message && !s.memo.isEmpty()) {
        QString text = s.memo;
        // Each CR LF becomes the two characters backslash and n, so the whole message fits on one
        // Text line; a lone CR or LF is left as it is.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
        out += "Text=" + ScriptBytes(text) + crlf;
    }
    if (!s.folder.isEmpty()) out += "Path=" + ScriptBytes(s.folder) + crlf;
    if (!s.command.isEmpty()) out += (s.deleteAfter ? "RunDel=" : "Run=") + ScriptBytes(s.command) + crlf;
    // END= ends the block with no line break, so nothing follows it.
    return out + "END=";
}

QString FoldRarMessage(const QString& memo) {
    QString text = memo;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n\r"));
    return text;
}

QStringList RarSfxScript(const DorvexSettings& s) {
    QStringList lines{QStringLiteral(";SFX created by Pellora"),
                      QStringLiteral(";The comment below contains SFX script commands")};
    if (!s.folder.isEmpty()) lines << QStringLiteral("Path=") + s.folder;
    if (!s.command.isEmpty()) lines << QStringLiteral("Setup=") + s.command;
    if (!s.caption.isEmpty()) lines << QStringLiteral("Title=") + s.caption;
    // The memo is loaded back with LF CR in place of CR LF: each of its lines gains an empty
    // line after it (a memo splits lines at CR, at LF and at CR LF).
    const QString folded = FoldRarMessage(s.memo);
    if (s.message && !folded.isEmpty()) {
        lines << QStringLiteral("Text") << QStringLiteral("{");
        QStringList memoLines;
        QString current;
        // A CR directly followed by LF counts as one break. After folding, "a" CR LF "b" becomes
        // "a" LF CR "b", which breaks at the LF and again at the CR, giving the lines a, an empty
        // line, and b.
        for (int i = 0; i < folded.size(); ++i) {
            const QChar ch = folded[i];
            if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
                memoLines << current;
                current.clear();
                if (ch == QLatin1Char('\r') && i + 1 < folded.size() && folded[i + 1] == QLatin1Char('\n')) ++i;
            } else {
                current += ch;
            }
        }
        // A trailing break leaves current empty and adds no line, but empty lines inside the
        // message are kept.
        if (!current.isEmpty()) memoLines << current;
        lines << memoLines << QStringLiteral("}");
    }
    return lines;
}

}  // namespace pellora
