#pragma once
// Name and folder rules of the extraction: the list-file text of an entry name, the target
// folders of the start modes, the fix-ups of a typed folder and the manual-split part names.
#include <QByteArray>
#include <QString>

#include "kinds/ArchiveKind.h"

namespace pellora {

// The 8-bit text of an entry name in the list file. JAR, RAR and Rkive read the DOS code
// page: Ä Ö Ü ß ä ö ü become their code page 850 bytes; nothing else changes. Other kinds
// read UTF-8.
QByteArray OperationNameBytes(TArchiveKind kind, const QString& name);

// Each blank that stands before a folder separator is dropped; a separator is appended
// when missing.
QString FixTargetFolder(const QString& folder);

// The archive path with its extension replaced by a separator ("/x/a.zip" -> "/x/a/").
QString FolderNamedAfterArchive(const QString& archivePath);
// The same below another folder ("/d/" + "a/").
QString FolderNamedAfterArchive(const QString& parent, const QString& archivePath);

// The target of an unattended start mode; empty for a mode that shows the window.
QString UnattendedTarget(int startMode, const QString& archivePath, const QString& dropFolder);

// Manual-split parts. The character before ".zip" numbers the part: a digit or a letter.
enum class SplitStyle { None, Digit, Letter };
SplitStyle SplitStyleOf(const QString& archivePath);
// The name probed to detect a split set (the next part), empty when there is none.
QString NextSplitProbe(const QString& archivePath);
// Part k of the set: for digits the decimal text of k ends at the numbering character
// (longer numbers overwrite the characters before it); for letters k is the letter code.
QString SplitPartName(const QString& archivePath, int k);
// The first k of the set (the digit's value or the letter's code).
int SplitFirstPart(const QString& archivePath);

// True when a stored name would lead out of the target folder: absolute, a drive letter, or
// a ".." step (either separator).
bool EntryNameEscapes(const QString& name);

}  // namespace pellora
