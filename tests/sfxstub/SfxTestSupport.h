// Building self-extractors from the stub and running them as a user would.
#pragma once
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

#include "../backends/CabSTComps/CabTestSupport.h"

namespace sfxtest {

QString StubPath();

// stub + script + cabinet, made executable. `script` is the whole block ("MBSF..." "END="),
// empty for none.
void WriteSfx(const QString& path, const QByteArray& script, const QByteArray& cabinet);

// "MBSF", then each line followed by CR LF, then "END=".
QByteArray Script(const QStringList& lines);

struct StubRun {
    int exitCode = -1;
    QString out;  // standard output: the questions and the log
    QString err;  // standard error: the message boxes
};

// Runs `program` in `workDir` without a display, standard input fed from `input` (closed at its
// end), with a private HOME and temp folder below `home`.
StubRun RunSfx(const QString& program, const QString& workDir, const QStringList& args, const QByteArray& input,
               const QString& home);

struct StoredEntry {
    QByteArray name;
    QByteArray data;
    uint16_t attribs = 0x20;
};

// A cabinet with one uncompressed folder, written here so that any name can be stored.
// `largeCount` stores the count as the large-count form (cFiles 0xFFFF, flag 0x0008).
QByteArray StoredCabinet(const std::vector<StoredEntry>& entries, bool largeCount = false, uint8_t versionMinor = 3);

// Protects the cabinet as the Windows tools do: every entry marked, the bytes from the first data
// block of folder 0 to the end RC4-encrypted with the key the Base provider derives from the
// password's MD5 (40 bits, 88 zero bits of salt). Written independently of the stub.
void Protect(QByteArray& cabinet, const QByteArray& passwordBytes);

// A private Xvfb on a display it picks itself; stopped when this goes.
class PrivateDisplay {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    bool Start();
    const QString& Name() const { return display_; }

private:
    QProcess* server_;
    QString display_;
};

// Empty when Xvfb and xdotool are both there, else why the desktop tests cannot run.
QString DesktopToolsMissing();

// xdotool on `display`; its standard output.
QString Xdotool(const QString& display, const QStringList& args);

// The first visible window with this exact title other than those in `seen`, waiting for it
// while `program` runs.
QString WaitForWindow(const QString& display, const QString& title, QProcess& program, const QStringList& seen = {});

// Keys go to the focused window: synthetic events sent to a window are not taken by every widget.
void Press(const QString& display, const QString& window, const QString& key);

// A click of the first mouse button at (x, y) inside `window`.
void Click(const QString& display, const QString& window, int x, int y);

// Entries as "name" -> data for a ZIP64 archive written here with every ZIP64 form: each
// central record marks its sizes and offset as held in its ZIP64 field, the end record marks
// every value, the ZIP64 end record carries `extensible` bytes of extensible data. Stored.
QByteArray WideZip(const std::vector<std::pair<QByteArray, QByteArray>>& entries, int extensible = 0);

}  // namespace sfxtest
