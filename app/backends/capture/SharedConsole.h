#pragma once
// The process runner `runjar` that the main window owns for the whole run, with its output
// handler. Every console archiver run of the session (listing, extracting, ...) goes through
// this one instance, so Esc, the status panel, the progress bar, the last-output log and
// `redirectlistbox` behave alike for all of them. The window's parts are reached through the
// sinks, which the window (or a test) sets; an unset sink does nothing.
#include <QString>

#include <functional>

#include "ConsoleCapture.h"
#include "wexeclib.h"

namespace pellora {

class SharedConsole final : public ConsoleCaptureHost {
public:
    SharedConsole();
    ~SharedConsole() override;
    SharedConsole(const SharedConsole&) = delete;
    SharedConsole& operator=(const SharedConsole&) = delete;

    TRunProcess runjar;
    ConsoleCapture& Capture() { return capture_; }

    // RunConsoleCommand on `runjar`; when it returns the window has the run's last-output log.
    bool Run(const QString& command, bool show, bool wait);
    // The same with the argument vector given apart (Command is then for texts only) and the
    // texts never to be shown; both are gone from `runjar` again afterwards.
    bool Run(const QString& shownCommand, const QStringList& arguments, const QStringList& secrets, bool show,
             bool wait);

    struct Sinks {
        std::function<TArchiveKind()> kind;
        std::function<bool()> hasRecoveryRecords;
        std::function<QString(const char* section, const char* key, const char* english)> text;
        std::function<int(const QString& text, int kind, unsigned buttons)> messageBox;
        std::function<void(const QString&)> status;           // status panel 1
        std::function<void(int)> progress;                    // the progress bar's position
        std::function<void(const ConsoleLines&)> lastOutput;  // the log, after it changed
        std::function<void()> showLastOutput;                 // the last-output window, modal
        std::function<void()> processEvents;
        std::function<void(bool)> redirectVisible;  // `redirectlistbox` shown or hidden
        std::function<void()> redirectCleared;      // `redirectlistbox` was emptied
    } sinks;

    // The progress bar's position the next step starts from (an operation sets its own start).
    void SetProgressStart(int position) { position_ = position; }
    int ProgressPosition() const { return position_; }

    // For one run of an operation: the progress goes to `sink` instead of the window's bar;
    // the window's sink is back when the returned guard ends.
    class ProgressRoute {
    public:
        ProgressRoute(SharedConsole& console, std::function<void(int)> sink);
        ~ProgressRoute();
        ProgressRoute(const ProgressRoute&) = delete;
        ProgressRoute& operator=(const ProgressRoute&) = delete;

    private:
        SharedConsole& console_;
        std::function<void(int)> saved_;
    };

    // `SevenZipTestRunning`: Test runs 7za, whose closing "Everything is " line is then shown.
    bool sevenZipTestRunning = false;

    // ConsoleCaptureHost
    TArchiveKind CurrentArchiveKind() const override;
    bool SevenZipTestRunning() const override { return sevenZipTestRunning; }
    bool HasRecoveryRecords() const override;
    QString Text(const char* section, const char* key, const char* english) override;
    int ShowMessageBox(const QString& text, int kind, unsigned buttons) override;
    void SetStatusText(const QString& text) override;
    void SetProgressPosition(int position) override;
    void AdvanceProgress(int delta) override;
    void RedirectLinesCleared() override;
    void SetRedirectListVisible(bool visible) override;
    void LastOutputChanged() override;
    void ShowLastOutputWindow() override;
    void ProcessEvents() override;

private:
    void HandOverLastOutput();

    ConsoleCapture capture_;  // after runjar: it binds to it
    int position_ = 0;
    bool logChanged_ = false;
};

}  // namespace pellora
