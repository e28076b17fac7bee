/*
 * Builds the inputs for self-extracting stub tests and drives the stub under test. WriteSfx joins
 * the stub binary, a Script text and a cabinet into one executable file; StoredCabinet lays out an
 * uncompressed cabinet that Protect can then mark and encrypt in place. RunSfx runs a program with
 * stdin fed and its home and temp directories redirected. PrivateDisplay starts an Xvfb server
 * whose display name feeds Xdotool, WaitForWindow, Press and Click for window-level tests. WideZip
 * builds a ZIP64 archive whose sizes and offsets sit only in the ZIP64 fields.
 */
#include "SfxTestSupport.h"

#include <nettle/arcfour.h>
#include <nettle/md5.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace sfxtest {

namespace {

// Multi-byte values are written little-endian; the range from at must already exist in b, since
// these helpers never grow the array.
void Put16(QByteArray& b, int at, uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
void Put32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
uint16_t Get16(const QByteArray& b, int at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }
uint32_t Get32(const QByteArray& b, int at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

void Put64(QByteArray& b, int at, uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Bitwise reflected CRC-32 with the usual all-ones start and final inversion; 0u - (crc & 1) is
// 0xFFFFFFFF when the low bit is set and 0 otherwise, so the polynomial is XORed in only then.
uint32_t Crc32(const QByteArray& data) {
    uint32_t crc = 0xFFFFFFFF;
    for (char ch : data) {
        crc ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

}  // namespace

QString StubPath() { return QString(PELLORA_BINARY_DIR) + "/bin/Dorvex.bin"; }

// The stub is read whole and followed directly by script and cabinet; a missing stub stops the
// test run through qFatal.
void WriteSfx(const QString& path, const QByteArray& script, const QByteArray& cabinet) {
    QFile stub(StubPath());
    if (!stub.open(QIODevice::ReadOnly)) qFatal("stub missing: %s", qPrintable(StubPath()));
    QByteArray all = stub.readAll() + script + cabinet;
    cabtest::WriteFile(path, all);
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
}

// The text ends in "END=" with no line break, so bytes appended afterwards, such as the cabinet in
// WriteSfx, follow directly.
QByteArray Script(const QStringList& lines) {
    QByteArray s = "MBSF\r\n";
    for (const QString& l : lines) s += l.toUtf8() + "\r\n";
    return s + "END=";
}

// Removing DISPLAY and WAYLAND_DISPLAY leaves the child no display to connect to. HOME,
// XDG_CONFIG_HOME and TMPDIR all point under home, and the tmp directory is created first.
StubRun RunSfx(const QString& program, const QString& workDir, const QStringList& args, const QByteArray& input,
               const QString& home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    QDir().mkpath(home + "/tmp");
    env.insert("TMPDIR", home + "/tmp");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workDir);
    p.start(program, args);
    StubRun run;
    // If the program never starts, run is returned as default-constructed, without output.
    if (!p.waitForStarted(20000)) return run;
    p.write(input);
    // Closing stdin after writing lets a child that reads input see end of file instead of
    // blocking.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    // A crash or other abnormal exit is reported as -2, not as the process's exit code.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// Files are stored back to back in one folder, each entry's offset being the sum of the earlier
// sizes.
QByteArray StoredCabinet(const std::vector<StoredEntry>& entries, bool largeCount, uint8_t versionMinor) {
    QByteArray data;
    for (const auto& e : entries) data += e.data;
    QByteArray files;
    uint32_t offset = 0;
    for (const auto& e : entries) {
        QByteArray f(16, '\0');
        Put32(f, 0, uint32_t(e.data.size()));
        Put32(f, 4, offset);
        Put16(f, 8, 0);
        Put16(f, 10, uint16_t((2020 - 1980) << 9 | 6 << 5 | 15));  // 2020-06-15
        // DOS time keeps seconds halved, so 10 here encodes 20 seconds.
        Put16(f, 12, uint16_t(12 << 11 | 30 << 5 | 10));           // 12:30:20
        Put16(f, 14, e.attribs);
        files += f + e.name + QByteArray(1, '\0');
        offset += uint32_t(e.data.size());
    }
    QByteArray blocks;
    int count = 0;
    // Data is cut into 32768-byte blocks, so 70000 bytes give blocks of 32768, 32768 and 4464; a
    // block's size always fits in the 16-bit fields.
    for (int at = 0; at < data.size(); at += 32768) {
        QByteArray chunk = data.mid(at, 32768);
        QByteArray h(8, '\0');
        Put16(h, 4, uint16_t(chunk.size()));
        Put16(h, 6, uint16_t(chunk.size()));
        blocks += h + chunk;
        ++count;
    }
    const int headerSize = 36, folderSize = 8;
    uint32_t filesOffset = headerSize + folderSize;
    uint32_t dataOffset = filesOffset + uint32_t(files.size());
    QByteArray cab(headerSize + folderSize, '\0');
    cab.replace(0, 4, "MSCF");
    Put32(cab, 8, dataOffset + uint32_t(blocks.size()));
    Put32(cab, 16, filesOffset);
    size_t n = entries.size();
    // With largeCount the 16-bit count at 28 becomes 0xFFFF, flag 0x0008 is set, and the real
    // count goes in the 32-bit field at 20.
    Put32(cab, 20, largeCount ? uint32_t(n) : 0);
    cab[24] = char(versionMinor);
    cab[25] = 1;
    Put16(cab, 26, 1);
    Put16(cab, 28, largeCount ? 0xFFFF : uint16_t(n));
    Put16(cab, 30, largeCount ? 0x0008 : 0);
    Put16(cab, 32, 77);
    Put32(cab, 36, dataOffset);
    Put16(cab, 40, uint16_t(count));
    Put16(cab, 42, 0);
    return cab + files + blocks;
}

// Reads the same header fields StoredCabinet writes, so cabinet must be laid out that way. The
// file count comes from the 32-bit field only when the 16-bit one is 0xFFFF and flag 8 is set.
void Protect(QByteArray& cabinet, const QByteArray& passwordBytes) {
    uint32_t filesOffset = Get32(cabinet, 16);
    uint16_t flags = Get16(cabinet, 30);
    uint32_t count = Get16(cabinet, 28) == 0xFFFF && (flags & 8) ? Get32(cabinet, 20) : Get16(cabinet, 28);
    int at = 36;
    // Flag 4 adds a reserved area of 4 bytes plus the 16-bit length at 36; flags 1 and 2 each add
    // two NUL-terminated strings, skipped below.
    if (flags & 4) at += 4 + Get16(cabinet, 36);
    for (int names = ((flags & 1) ? 2 : 0) + ((flags & 2) ? 2 : 0); names > 0; --names)
        at = cabinet.indexOf('\0', at) + 1;
    uint32_t dataStart = Get32(cabinet, at);  // folder 0
    int entry = int(filesOffset);
    // Each file entry gets bit 0x08 set in its attributes at +14; the next entry starts after the
    // NUL ending the name at +16.
    for (uint32_t i = 0; i < count; ++i) {
        Put16(cabinet, entry + 14, uint16_t(Get16(cabinet, entry + 14) | 0x08));
        entry = cabinet.indexOf('\0', entry + 16) + 1;
    }
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, size_t(passwordBytes.size()), reinterpret_cast<const uint8_t*>(passwordBytes.data()));
    md5_digest(&md5, sizeof digest, digest);
    uint8_t key[16] = {};
    // The RC4 key is 16 bytes, the first five taken from the MD5 digest of the password and the
    // rest left zero.
    for (int i = 0; i < 5; ++i) key[i] = digest[i];
    arcfour_ctx rc4;
    arcfour_set_key(&rc4, sizeof key, key);
    auto* p = reinterpret_cast<uint8_t*>(cabinet.data()) + dataStart;
    // Everything from the first data block to the end is encrypted in place, block headers
    // included.
    arcfour_crypt(&rc4, size_t(cabinet.size()) - dataStart, p, p);
}

PrivateDisplay::PrivateDisplay() : server_(new QProcess) {}

// The Xvfb process, if still running, is asked to terminate and given up to 5 seconds before the
// QProcess is deleted.
PrivateDisplay::~PrivateDisplay() {
    if (server_->state() != QProcess::NotRunning) {
        server_->terminate();
        server_->waitForFinished(5000);
    }
    delete server_;
}

bool PrivateDisplay::Start() {
    server_->setProgram("Xvfb");
    // "-displayfd 1" makes the server print its chosen display number to stdout, which Start
    // reads.
    server_->setArguments({"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"});
    server_->start();
    if (!server_->waitForStarted(10000)) return false;
    // The server writes its display number once it accepts clients.
    for (int i = 0; i < 300 && !server_->canReadLine(); ++i) server_->waitForReadyRead(100);
    QByteArray line = server_->readLine().trimmed();
    if (line.isEmpty()) return false;
    display_ = ":" + QString::fromLatin1(line);
    return true;
}

// An empty string means both tools were found; otherwise the text explains what is missing.
QString DesktopToolsMissing() {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
        return "Xvfb and xdotool are needed (scripts/install-deps installs them)";
    return QString();
}

// Waits up to 10 seconds and returns stdout trimmed, so a single window id comes back without a
// newline.
QString Xdotool(const QString& display, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start("xdotool", args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Polls about 20 seconds while program runs. title is placed between ^ and $ as a pattern, and ids
// in seen are skipped so a later window with the same title can be found.
QString WaitForWindow(const QString& display, const QString& title, QProcess& program, const QStringList& seen) {
    for (int i = 0; i < 200 && program.state() == QProcess::Running; ++i) {
        QString ids = Xdotool(display, {"search", "--onlyvisible", "--name", "^" + title + "$"});
        for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
            if (!seen.contains(id)) return id;
        QThread::msleep(100);
    }
    return QString();
}

void Press(const QString& display, const QString& window, const QString& key) {
    // Focus is synced before the key so the keystroke reaches this window.
    Xdotool(display, {"windowfocus", "--sync", window});
    Xdotool(display, {"key", key});
}

void Click(const QString& display, const QString& window, int x, int y) {
    Xdotool(display, {"windowfocus", "--sync", window});
    // x and y are relative to the window, and the click uses button 1 at that point.
    Xdotool(display, {"mousemove", "--window", window, "--sync", QString::number(x), QString::number(y)});
    Xdotool(display, {"click", "1"});
}

// Entries are stored uncompressed, with method left zero. The 32-bit sizes and offsets hold
// 0xFFFFFFFF, so readers must take them from the ZIP64 extra fields.
QByteArray WideZip(const std::vector<std::pair<QByteArray, QByteArray>>& entries, int extensible) {
    const uint16_t time = uint16_t(9 << 11 | 15 << 5), date = uint16_t((2021 - 1980) << 9 | 3 << 5 | 4);
    QByteArray zip, directory;
    for (const auto& [name, data] : entries) {
        const uint64_t localAt = uint64_t(zip.size());
        const uint32_t crc = Crc32(data);
        QByteArray local(30, '\0');
        local.replace(0, 4, QByteArray("PK\x03\x04", 4));
        Put16(local, 4, 45);
        Put16(local, 10, time);
        Put16(local, 12, date);
        Put32(local, 14, crc);
        Put32(local, 18, 0xFFFFFFFF);
        Put32(local, 22, 0xFFFFFFFF);
        Put16(local, 26, uint16_t(name.size()));
        Put16(local, 28, 20);
        QByteArray localExtra(20, '\0');
        Put16(localExtra, 0, 1);
        Put16(localExtra, 2, 16);
        Put64(localExtra, 4, uint64_t(data.size()));
        Put64(localExtra, 12, uint64_t(data.size()));
        zip += local + name + localExtra + data;

        QByteArray central(46, '\0');
        central.replace(0, 4, QByteArray("PK\x01\x02", 4));
        Put16(central, 4, 0x031E);
        Put16(central, 6, 45);
        Put16(central, 12, time);
        Put16(central, 14, date);
        Put32(central, 16, crc);
        Put32(central, 20, 0xFFFFFFFF);
        Put32(central, 24, 0xFFFFFFFF);
        Put16(central, 28, uint16_t(name.size()));
        Put16(central, 30, 28);
        const bool folder = name.endsWith('/');
        // The upper 16 bits of the external attributes carry a Unix mode: a directory for names
        // ending in '/', a regular file otherwise.
        Put32(central, 38, uint32_t(folder ? 040755 : 0100644) << 16);
        Put32(central, 42, 0xFFFFFFFF);
        QByteArray extra(28, '\0');
        Put16(extra, 0, 1);
        Put16(extra, 2, 24);
        Put64(extra, 4, uint64_t(data.size()));
        Put64(extra, 12, uint64_t(data.size()));
        Put64(extra, 20, localAt);
        directory += central + name + extra;
    }
    const uint64_t directoryAt = uint64_t(zip.size());
    zip += directory;
    const uint64_t recordAt = uint64_t(zip.size());
    QByteArray record(56, '\0');
    record.replace(0, 4, QByteArray("PK\x06\x06", 4));
    // The size field counts bytes after its own 12-byte prefix: 56 - 12 = 44, plus the extensible
    // bytes, so 10 gives 54.
    Put64(record, 4, uint64_t(44 + extensible));
    Put16(record, 12, 0x031E);
    Put16(record, 14, 45);
    Put64(record, 24, entries.size());
    Put64(record, 32, entries.size());
    Put64(record, 40, uint64_t(directory.size()));
    Put64(record, 48, directoryAt);
    zip += record + QByteArray(extensible, 'e');
    QByteArray locator(20, '\0');
    locator.replace(0, 4, QByteArray("PK\x06\x07", 4));
    Put64(locator, 8, recordAt);
    Put32(locator, 16, 1);
    zip += locator;
    QByteArray end(22, '\0');
    end.replace(0, 4, QByteArray("PK\x05\x06", 4));
    // The classic end record holds only 0xFFFF counts and 0xFFFFFFFF size and offset, so the
    // locator and ZIP64 record supply the real values.
    Put16(end, 8, 0xFFFF);
    Put16(end, 10, 0xFFFF);
    Put32(end, 12, 0xFFFFFFFF);
    Put32(end, 16, 0xFFFFFFFF);
    return zip + end;
}

}  // namespace sfxtest
