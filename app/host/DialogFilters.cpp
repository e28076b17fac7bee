/*
 * Converts pipe-separated name/pattern pairs into Qt's ";;"-joined filter list, dropping a
 * trailing name that has no patterns: "A|*.a;*.b|B" gives "A (*.a *.b)".
 */
#include "host/DialogFilters.h"

#include <QStringList>

namespace pellora {

QString DialogFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns.trimmed() + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

}  // namespace pellora
