#pragma once
#include <QString>
#include <QUrl>
#include <functional>

class QObject;

namespace pellora {

// Opens `url` (a local file or a web address) with the desktop's default program.
//
// The desktop's opener (xdg-open) starts whether or not the desktop has a program for the
// address; only its exit status says that it found none. `onFailure` therefore runs later,
// from the event loop, when the opener ends with a failure, or at once when no opener could be
// started. It is dropped when `context` is destroyed first. `workingFolder`: the opener's
// current folder (empty: the program's).
void OpenWithDesktop(const QUrl& url, QObject* context, std::function<void()> onFailure,
                     const QString& workingFolder = QString());

}  // namespace pellora
