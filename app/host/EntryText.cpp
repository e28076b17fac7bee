/*
 * Puts a stored folder into the folder column's single form.
 */
#include "host/EntryText.h"

namespace pellora {

QString EntryFolderText(QStringView folder) {
    QString text = folder.toString();
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    qsizetype skip = 0;
    // ".//img" skips "./" and then the extra "/", leaving "img", which then becomes "img/".
    while (text.mid(skip, 2) == QLatin1String("./")) {
        skip += 2;
        while (skip < text.size() && text[skip] == QLatin1Char('/')) ++skip;
    }
    text.remove(0, skip);
    if (text == QLatin1String(".")) text.clear();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('/'))) text += QLatin1Char('/');
    return text;
}

}  // namespace pellora
