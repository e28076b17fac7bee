/*
 * Finds the folder of real archives, either from the environment or from the build setting, and
 * checks that named entries exist inside it. When something is missing it returns a reason for
 * skipping the test rather than failing it.
 */
#include "support/Corpus.h"

#include <QDir>
#include <QFileInfo>

#ifndef PELLORA_CORPUS_DIR
#error "PELLORA_CORPUS_DIR names the corpus folder the build was configured with"
#endif

namespace pellora::test {

QString CorpusDir() {
    const QString fromEnvironment = qEnvironmentVariable("PELLORA_CORPUS");
    // cleanPath drops a trailing slash, so "/data/corpus/" gives "/data/corpus" and CorpusPath
    // never doubles the separator.
    return QDir::cleanPath(fromEnvironment.isEmpty() ? QStringLiteral(PELLORA_CORPUS_DIR) : fromEnvironment);
}

QString CorpusPath(const QString& relative) { return CorpusDir() + QLatin1Char('/') + relative; }

QString CorpusMissing(const QStringList& relatives) {
    const QString dir = CorpusDir();
    // The folder is checked first, so a missing corpus yields one reason instead of one per file.
    if (!QFileInfo(dir).isDir()) return QStringLiteral("corpus not found at %1: set PELLORA_CORPUS").arg(dir);
    for (const QString& relative : relatives) {
        if (!QFileInfo::exists(CorpusPath(relative)))
            return QStringLiteral("corpus file %1 not found in %2: set PELLORA_CORPUS").arg(relative, dir);
    }
    return {};
}

}  // namespace pellora::test
