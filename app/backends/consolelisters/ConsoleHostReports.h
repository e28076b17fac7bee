#pragma once
// The console's reports that any list host can take.
namespace pellora {

class ListerHost;
class SharedConsole;

// Connects kind, recovery records, texts, boxes, status panel 1 and the event pump. The log,
// its window and the progress bar are the caller's.
void ReportToHost(SharedConsole& console, ListerHost& host);

}  // namespace pellora
