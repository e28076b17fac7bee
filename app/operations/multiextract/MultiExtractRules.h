#pragma once
// The small rules of the multi-archive window: which names it takes, and how it shows the
// free space of the target.
#include <QLocale>
#include <QString>
#include <QStringList>

namespace pellora {

// A name the window takes: its upper-cased form contains one of the archive markers
// (".J", ".ACE", ".ZIP", ...) anywhere.
bool LooksLikeArchiveName(const QString& path);

// Appends `path` to `list` when it looks like an archive and is not there yet (compared
// exactly); true when it was appended.
bool AcceptArchiveName(QStringList& list, const QString& path);

// Free bytes as the window shows them: divided by 1024 while the quotient stays at least 1,
// two decimals and the unit (" Bytes" ... " PB").
QString FreeSpaceText(double bytes, const QLocale& locale = QLocale());

// Free bytes on the file system of `folder` (its nearest existing parent when it does not
// exist yet); -1 when they cannot be read.
double FreeSpaceOf(const QString& folder);

// The picker's filter, in the window's "Name|patterns|..." form.
QString MultiExtractPickerFilter();

}  // namespace pellora
