#pragma once
// write-spanned-copy of the ZIP component: the archive copied into the split form `zip -s`
// writes. The parts are the target's name with ".z01", ".z02", ... and the last one is the
// target itself; the first part begins with the split signature. No header is cut between two
// parts; the entries' data may be.
#include <QString>
#include <QStringList>
#include <functional>

namespace pellora {

struct SpanResult {
    int error = 0;      // 0 or an error number of the ZIP component
    QStringList parts;  // the files written, in order (the target last)
};

// `progress` gets the bytes written so far and returns false to cancel. Nothing of a failed or
// cancelled run is left behind; parts are written through temporary files.
SpanResult WriteSpannedCopy(const QString& source, const QString& target, qint64 maxVolumeSize,
                            const std::function<bool(qint64 done)>& progress = {});

// The name of part `number` (1-based) of `count` for `target`: "data.z01", ..., "data.zip".
QString SpanPartName(const QString& target, int number, int count);

}  // namespace pellora
