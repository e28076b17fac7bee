// Console output capture, error and progress reporting, non-visual core.
#include "ConsoleCapture.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <array>
#include <chrono>
#include <cstring>

#include "platform/namecodec/NameCodec.h"

namespace pellora {

namespace {

constexpr std::int64_t kPumpIntervalNs = 25LL * 1000 * 1000;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Step 1 of the output handler: the OEM-to-window mapping table.
constexpr std::array<std::uint8_t, 256> MakeOemTable() {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    for (std::uint8_t b : {0x08, 0x09, 0xBA, 0xBB, 0xBC, 0xC8, 0xC9, 0xCD}) t[b] = 0x20;
    for (const namecodec::OemAnsiLetter& letter : namecodec::kOemAnsiLetters) t[letter.oem] = letter.ansi;
    return t;
}
constexpr std::array<std::uint8_t, 256> kOemTable = MakeOemTable();

// Bytes that need more than a copy: the mapped control bytes, CR, and everything >= 0x80.
constexpr std::array<bool, 256> MakeSpecialTable() {
    std::array<bool, 256> t{};
    for (int i = 0x80; i < 256; ++i) t[static_cast<std::size_t>(i)] = true;
    t[0x08] = t[0x09] = t[0x0D] = true;
    return t;
}
constexpr std::array<bool, 256> kSpecial = MakeSpecialTable();

bool IsClean(const char* data, std::size_t count) {
    bool special = false;
    for (std::size_t i = 0; i < count; ++i) special |= kSpecial[static_cast<std::uint8_t>(data[i])];
    return !special;
}

QString DecodeCp1252(QByteArrayView bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        o[i] = namecodec::ByteToUnicode(namecodec::CodePage::Cp1252, static_cast<std::uint8_t>(bytes[i]));
    return out;
}

bool HasHighByte(QByteArrayView bytes) {
    for (char c : bytes)
        if (static_cast<std::uint8_t>(c) & 0x80) return true;
    return false;
}

// Substring test for short lines and short needles: memchr to each candidate first character,
// then a compare (cheaper than a general memmem set-up per line).
inline bool Contains(QByteArrayView hay, const char* needle, std::size_t len) {
    const char* p = hay.data();
    const char* const end = p + hay.size();
    while (static_cast<std::size_t>(end - p) >= len) {
        p = static_cast<const char*>(std::memchr(p, needle[0], static_cast<std::size_t>(end - p) - len + 1));
        if (!p) return false;
        if (std::memcmp(p + 1, needle + 1, len - 1) == 0) return true;
        ++p;
    }
    return false;
}
template <std::size_t N>
inline bool Contains(QByteArrayView hay, const char (&needle)[N]) {
    return Contains(hay, needle, N - 1);
}

// What a line of an archiver's output that holds one of its known texts means.
enum class LineSign : std::uint8_t {
    CrcSkipped,     // damaged files are skipped: a CRC error, and what to try next
    Message,        // the line itself is the error message
    CrcOrPassword,  // a CRC error that may as well be a wrong password
    CrcSeen,        // a CRC error, reported at the end
};
const struct {
    TArchiveKind kind;
    const char* text;
    LineSign sign;
} kLineSigns[] = {
    {akJar, "damaged file(s)", LineSign::CrcSkipped},    {akJar, "Damaged JAR-SECURED", LineSign::Message},
    {akAce, "CRC-check error", LineSign::CrcOrPassword}, {akRar, "rsx not found", LineSign::Message},
    {akRkive, "fails CRC check", LineSign::CrcSeen},
};

// "ERROR", "Error" or " error" anywhere in the line. Each holds "rror" or "RROR": looking for
// those first passes over a listing's rows without stopping at each of their many blanks.
inline bool HasErrorWord(QByteArrayView line) {
    return (Contains(line, "rror") && (Contains(line, "Error") || Contains(line, " error"))) ||
           (Contains(line, "RROR") && Contains(line, "ERROR"));
}

// JAR, ACE, RAR and 7-Zip: the kinds with live status and the kinds started directly.
bool IsDirectKind(TArchiveKind kind) { return kind == akJar || kind == akAce || kind == akRar || kind == akSevenZip; }

// Offset of the file-name part: the text after the last backslash, slash or colon.
qsizetype FileNameStart(QByteArrayView line, qsizetype from) {
    for (qsizetype i = line.size(); i > from; --i) {
        const char c = line[i - 1];
        if (c == '\\' || c == '/' || c == ':') return i;
    }
    return from;
}

// The two characters before the "%" at the end of the line as a decimal number; -1 when they
// are not one (leading blanks are allowed, as the reference's number reading allows them).
int PercentBefore(QByteArrayView line) {
    const qsizetype end = line.size() - 1;  // the "%"
    const qsizetype start = end >= 2 ? end - 2 : 0;
    qsizetype i = start;
    while (i < end && line[i] == ' ') ++i;
    if (i == end) return -1;
    int value = 0;
    for (; i < end; ++i) {
        const char c = line[i];
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::uint8_t MapOemByte(std::uint8_t b) { return kOemTable[b]; }

QString DecodeConsoleLine(QByteArrayView mapped, QByteArrayView raw) {
    if (raw.isEmpty() || !HasHighByte(raw)) return QString::fromLatin1(mapped);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(raw);
    if (!utf8.hasError()) {
        for (QChar& c : text)
            if (c == u'\t' || c == u'\b') c = u' ';
        return text;
    }
    return DecodeCp1252(mapped);
}

ConsoleCapture::ConsoleCapture(TRunProcess& runner, ConsoleCaptureHost& host) : m_runner(runner), m_host(host) {
    m_runner.OnRedirectChars = [this](TRunProcess*, const char* data, std::size_t count) { OutputBytes(data, count); };
    m_runner.OnComplete = [this](TRunProcess*) {
        Complete();
        return true;
    };
    m_runner.SetPump([this] { PumpNow(); }, 25);
    m_line.reserve(256);
    m_raw.reserve(256);
}

ConsoleCapture::~ConsoleCapture() {
    m_runner.OnRedirectChars = nullptr;
    m_runner.OnComplete = nullptr;
    m_runner.SetPump(nullptr);
}

bool ConsoleCapture::RunConsoleCommand(const QString& command, bool show, bool wait) {
    const TArchiveKind kind = m_host.CurrentArchiveKind();
    m_runner.UseWait = wait;
    m_runner.UseShow = show ? 1 : -2;
    m_runner.UseComSpec = IsDirectKind(kind) ? false : wait;
    m_runner.Command = command;
    m_statusShown = false;
    return m_runner.Execute();
}

QString ConsoleCapture::Tr(const char* key, const char* english) { return m_host.Text("Mainmessages", key, english); }

void ConsoleCapture::ShowInfo(const QString& text) {
    FlushProgress();
    m_host.ShowMessageBox(text, ConsoleCaptureHost::kInformation, ConsoleCaptureHost::kButtonsOK);
}

void ConsoleCapture::FlushProgress() {
    if (m_pendingSteps) {
        const int steps = m_pendingSteps;
        m_pendingSteps = 0;
        m_host.AdvanceProgress(steps);
    }
}

void ConsoleCapture::PumpNow() {
    FlushProgress();
    m_lastPumpNs = NowNs();
    m_host.ProcessEvents();
}

void ConsoleCapture::ProgressStep() {
    FlushProgress();
    m_host.AdvanceProgress(5);
    if (NowNs() - m_lastPumpNs >= kPumpIntervalNs) PumpNow();
}

void ConsoleCapture::ClearConsoleLine() {
    m_line.resize(0);  // keeps the capacity
    if (m_lineHigh) m_raw.resize(0);
    m_lineHigh = false;
}

void ConsoleCapture::ClearRedirectLines() {
    m_redirect.clear();
    m_host.RedirectLinesCleared();
}

void ConsoleCapture::AddLastOutputLine(const QString& line) {
    try {
        m_lastOutput.append(line);
        m_host.LastOutputChanged();
    } catch (...) {
        // any failure is ignored
    }
}

void ConsoleCapture::ClearLastOutput() {
    m_lastOutput.clear();
    m_host.LastOutputChanged();
}

// Steps 1 and 2 for bytes without LF: map, drop CR, append (while the line holds a byte of
// 0x80 or above, its raw form is kept as well).
void ConsoleCapture::AppendBytes(const char* data, std::size_t count) {
    if (IsClean(data, count)) {
        m_line.append(data, static_cast<qsizetype>(count));
        if (m_lineHigh) m_raw.append(data, static_cast<qsizetype>(count));
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto b = static_cast<std::uint8_t>(data[i]);
        if (b == 0x0D) continue;
        if ((b & 0x80) && !m_lineHigh) {
            // The raw form up to here equals the mapped one but for 0x08/0x09, which become
            // blanks in both decodings.
            m_raw = m_line;
            m_lineHigh = true;
        }
        m_line.append(static_cast<char>(kOemTable[b]));
        if (m_lineHigh) m_raw.append(static_cast<char>(b));
    }
}

// The output handler for one byte with every step (used while ProgressTracking is live).
void ConsoleCapture::ProcessByte(std::uint8_t b, TArchiveKind kind) {
    const std::uint8_t m = kOemTable[b];
    if (b != 0x0A && b != 0x0D) AppendBytes(reinterpret_cast<const char*>(&b), 1);
    if (ProgressTracking && IsDirectKind(kind)) {
        if (kind == akRar && m == '%') {
            const int percent = PercentBefore(m_line);
            if (percent >= 0) {
                FlushProgress();
                m_host.SetProgressPosition(percent);
            }
        }
        UpdateStatus(kind);
        // Pending window messages: the runner's pump, time-sliced (not per byte).
    }
    if (b == 0x0A) {
        LineComplete(kind, m_line, m_lineHigh, m_raw);
        ClearConsoleLine();
    }
}

void ConsoleCapture::UpdateStatus(TArchiveKind kind) {
    const QByteArrayView line(m_line);
    if (!line.contains('.')) return;
    if (!Contains(line, "dding ") && !Contains(line, "ssing ")) return;
    qsizetype from = 0;
    if (kind == akRar) {
        if (Contains(line, "% ")) return;
        from = std::min<qsizetype>(8, line.size());  // from its 9th character on
    }
    const qsizetype start = FileNameStart(line, from);
    const QString text = m_lineHigh ? DecodeConsoleLine(line.sliced(start), QByteArrayView(m_raw).sliced(start))
                                    : QString::fromLatin1(line.sliced(start));
    if (m_statusShown && text == m_lastStatus) return;
    m_lastStatus = text;
    m_statusShown = true;
    m_host.SetStatusText(text);
}

void ConsoleCapture::OutputBytes(const char* data, std::size_t count) {
    const TArchiveKind kind = m_host.CurrentArchiveKind();
    std::size_t i = 0;
    while (i < count) {
        if (ProgressTracking && IsDirectKind(kind)) {
            ProcessByte(static_cast<std::uint8_t>(data[i]), kind);
            ++i;
            continue;
        }
        // No per-byte work: take the bytes up to the next LF at once.
        const void* lf = std::memchr(data + i, '\n', count - i);
        const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : count;
        if (lf && m_line.isEmpty() && IsClean(data + i, end - i)) {
            // A whole plain line inside this read: no copy into ConsoleLine.
            LineComplete(kind, QByteArrayView(data + i, static_cast<qsizetype>(end - i)), false, {});
        } else {
            AppendBytes(data + i, end - i);
            if (!lf) break;
            LineComplete(kind, m_line, m_lineHigh, m_raw);
            ClearConsoleLine();
        }
        i = end + 1;
    }
}

// Step 4: a complete line (steps 4.1 to 4.6; ConsoleLine is cleared by the caller).
void ConsoleCapture::LineComplete(TArchiveKind kind, QByteArrayView line, bool high, QByteArrayView raw) {
    QString decoded;
    auto text = [&]() -> const QString& {
        if (decoded.isNull()) decoded = DecodeConsoleLine(line, high ? raw : QByteArrayView());
        return decoded;
    };
    if (high)
        m_redirect.append(text());
    else
        m_redirect.appendUtf8(line);  // plain ASCII
    if (LineObserver) LineObserver(high ? m_redirect.lastUtf8() : line);

    for (const auto& known : kLineSigns) {
        if (known.kind != kind || !Contains(line, known.text, std::strlen(known.text))) continue;
        switch (known.sign) {
            case LineSign::CrcSkipped:
                ShowInfo(Tr("07", "CRC-Error") + QStringLiteral("! ") + Tr("48", "Trying to skip") +
                         QStringLiteral(" !"));
                ShowInfo(m_host.HasRecoveryRecords()
                             ? Tr("21", "Try to extract with recovery records or recover header")
                             : Tr("29", "Try to repair archive"));
                CrcErrorSeen = true;
                break;
            case LineSign::Message:
                ShowInfo(QStringLiteral("MESSAGE : ") + text());
                OutputErrorSeen = true;
                break;
            case LineSign::CrcOrPassword:
                ShowInfo(Tr("07", "CRC-Error") + QStringLiteral("! ") +
                         Tr("08", "Archive damaged or Password required"));
                CrcErrorSeen = true;
                break;
            case LineSign::CrcSeen:
                CrcErrorSeen = true;
                break;
        }
    }
    if (Contains(line, "Everything is ") && (kind != akSevenZip || m_host.SevenZipTestRunning()))
        ShowInfo(QStringLiteral("Message : ") + text());
    if (HasErrorWord(line)) {
        OutputErrorSeen = true;
        ShowInfo(QStringLiteral("Message : ") + text());
    }
    if (Contains(line, "CRC err")) {
        ShowInfo(Tr("07", "CRC-Error") + QStringLiteral(" MESSAGE : ") + text());
        CrcErrorSeen = true;
    }
    if (kind != akRar) ++m_pendingSteps;  // handed over at the pump (time-sliced)
}

void ConsoleCapture::Complete() {
    FlushProgress();
    // 1. The log gets the captured lines and the unterminated last line.
    m_lastOutput = m_redirect;
    const QString last = ConsoleLineText();
    AddLastOutputLine(last);
    // 2. RAR error in the last line.
    if (m_host.CurrentArchiveKind() == akRar && !OutputErrorSeen && Contains(QByteArrayView(m_line), "ERROR:")) {
        ShowInfo(QStringLiteral("MESSAGE : ") + last);
        OutputErrorSeen = true;
    }
    // 3. After an error the last-output window.
    if (CrcErrorSeen || OutputErrorSeen) {
        m_host.ShowLastOutputWindow();
        ClearRedirectLines();
    }
    // 4. Reset.
    CrcErrorSeen = false;
    ProgressTracking = false;
    m_statusShown = false;
    m_host.SetRedirectListVisible(false);
}

}  // namespace pellora
