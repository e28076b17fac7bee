#pragma once
// Files dropped on the main window from the desktop: they open an archive, become a new
// archive or are added to the open one. Only the last dropped item decides.
#include <QString>
#include <QStringList>

namespace pellora {

class MainController;

enum class DropOutcome { Ignored, Opened, NewArchive, Added };

// The extensions that make a dropped file open as an archive (upper case, compared exactly).
const QStringList& DropArchiveExtensions();

// The upper-cased text from the last "." of `item` on; empty when it has none.
QString DropExtension(const QString& item);

// Runs the drop of `paths` (local paths, in the order given) on the window.
DropOutcome FilesDropped(MainController& controller, const QStringList& paths);

}  // namespace pellora
