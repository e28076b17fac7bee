#pragma once
// `menutestClick` of the main window: checks the open archive without writing its entries,
// through the back-end of its kind, and tells the truth about it.
#include <QString>
#include <QStringList>
#include <functional>

namespace pellora {

class MainController;
struct Backends;

class TestOperation {
public:
    TestOperation(MainController& controller, Backends& backends) : c_(controller), b_(backends) {}
    TestOperation(const TestOperation&) = delete;
    TestOperation& operator=(const TestOperation&) = delete;

    void menutestClick();

    // Esc: the checksum-list loop stops after the current file; the own decoders stop at the
    // next block.
    void Stop();

    // The checksum list's folder dialog `sfvdir` ("" = Cancel).
    std::function<QString(const QString& startFolder)> askFolder;
    // Where the console archivers and the ACE library are looked for (empty: the settings,
    // then PATH; the default library folder).
    QString ProgramFolder;
    QString AceLibraryFolder;

    // What the last console test ran: its argument vector and the text logged (password masked).
    const QStringList& LastArguments() const { return lastArguments_; }
    const QString& LastCommandText() const { return lastCommandText_; }

private:
    void Start();
    void End(int selectedCount);

    MainController& c_;
    Backends& b_;
    bool cancelRequested_ = false;
    bool operationStopped_ = false;
    QStringList lastArguments_;
    QString lastCommandText_;
};

}  // namespace pellora
