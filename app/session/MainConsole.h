#pragma once
// The main window's process runner `runjar` with its output handler, made once per main
// window and owned by it.
namespace pellora {

class ListerHost;
class MainController;
class SharedConsole;

// Connects the console's reports that any list host can take: kind, recovery records, texts,
// boxes, status panel 1 and the event pump. The log, its window and the progress bar are the
// caller's.
void ReportToHost(SharedConsole& console, ListerHost& host);

// Makes the controller's console (once) and connects it to the session: kind, texts, boxes,
// status panel, progress bar, last-output log and window, event pump. The window adds the
// `redirectlistbox` sinks.
SharedConsole& InstallMainConsole(MainController& controller);

}  // namespace pellora
