#pragma once
// How a viewed file reaches a program: the desktop's association, a named program or the
// desktop's text editor. The program uses the desktop; tests record.
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

namespace pellora {

class ViewerLauncher {
public:
    virtual ~ViewerLauncher() = default;
    // Opens `file` with the program the desktop associates with it. `noProgram` runs (maybe
    // later, from the event loop) when the desktop has none or it failed to start.
    virtual void OpenAssociated(const QString& file, const QString& workingFolder, std::function<void()> noProgram) = 0;
    // Starts `program` with `arguments` (an argument vector, never a shell) in a normal
    // window, without waiting. False when it could not be started.
    virtual bool Start(const QString& program, const QStringList& arguments, const QString& workingFolder) = 0;
    // The desktop's text editor as an argument vector to which the file is appended; empty
    // when none is known.
    virtual QStringList TextEditor() const = 0;
};

// The desktop: xdg-open for associations, detached processes for programs.
class DesktopViewerLauncher : public ViewerLauncher {
public:
    explicit DesktopViewerLauncher(QObject* context) : context_(context) {}
    void OpenAssociated(const QString& file, const QString& workingFolder, std::function<void()> noProgram) override;
    bool Start(const QString& program, const QStringList& arguments, const QString& workingFolder) override;
    QStringList TextEditor() const override;

private:
    QObject* context_;
};

// The text editor the desktop would use for plain text: the program of the desktop entry that
// `xdg-mime` names for text/plain when its Exec line can be read, else the first of the common
// graphical editors on PATH. Empty when there is none.
QStringList DesktopTextEditor();

// A program named by a setting or typed by the user: an existing path as it is, else a name
// looked for on PATH. Empty when neither finds a program.
QString ResolveProgram(const QString& program);

}  // namespace pellora
