#pragma once
// The main window's process runner `runjar` with its output handler, made once per main
// window and owned by it.
namespace pellora {

class ListerHost;
class MainController;
class SharedConsole;

// Makes the controller's console (once) and connects it to the session: kind, texts, boxes,
// status panel, progress bar, last-output log and window, event pump. The window adds the
// `redirectlistbox` sinks.
SharedConsole& InstallMainConsole(MainController& controller);

}  // namespace pellora
