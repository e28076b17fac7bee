// Shared pieces of the ACE tests: a scripted AceHost, the corpus and file hashes.
#pragma once
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "AceCallbacks.h"
#include "UnAceV2.h"
#include "support/Corpus.h"

namespace acetest {

// One message box as the callbacks asked for it: its text, kind and button set, stored in the
// order shown.
struct ShownBox {
    QString text;
    int kind;
    unsigned buttons;
};

// Records everything the callbacks show and answers from scripts (default: first button).
class FakeAceHost : public pellora::AceHost {
public:
    std::vector<ShownBox> boxes;
    // Answers are used front to back, one per box. Once the queue is empty, every further box is
    // answered 0.
    std::deque<int> boxAnswers;
    std::function<void(const ShownBox&)> onBox;
    // Each present value answers one password request and is then removed. An empty optional at
    // the front refuses the request and stays, so every later request is refused as well.
    std::deque<std::optional<QString>> passwords;
    int passwordRequests = 0;
    std::vector<QString> log, contents, captions, status;
    std::vector<pellora::AceListRow> rows;
    std::int64_t progressMax = 0, progressPosition = 0;
    int processEventsCalls = 0;
    std::function<void()> onProcessEvents;

    int ShowMessageBox(const QString& text, int kind, unsigned buttons) override {
        boxes.push_back({text, kind, buttons});
        // onBox sees the stored record before the answer is taken, so it can still queue the
        // answer for this very box.
        if (onBox) onBox(boxes.back());
        if (boxAnswers.empty()) return 0;
        int a = boxAnswers.front();
        boxAnswers.pop_front();
        return a;
    }
    bool AskPassword(QString& password) override {
        // Counted before the queue is checked, so refused requests are counted too.
        ++passwordRequests;
        if (passwords.empty() || !passwords.front()) return false;
        password = *passwords.front();
        passwords.pop_front();
        return true;
    }
    void AddLastOutputLine(const QString& line) override { log.push_back(line); }
    void AddListEntry(const pellora::AceListRow& row) override { rows.push_back(row); }
    void AddContentsLine(const QString& line) override { contents.push_back(line); }
    void SetCaption(const QString& caption) override { captions.push_back(caption); }
    void SetStatusText(const QString& text) override { status.push_back(text); }
    void SetProgressMax(std::int64_t max) override { progressMax = max; }
    void SetProgressPosition(std::int64_t position) override { progressPosition = position; }
    void ProcessEvents() override {
        ++processEventsCalls;
        if (onProcessEvents) onProcessEvents();
    }
};

inline QString Corpus(const QString& relative) { return pellora::test::CorpusPath(relative); }

inline QString LibraryFolder() { return QStringLiteral(PELLORA_BINARY_DIR "/lib/pellora"); }

// Fresh session values for the next run, as the main window resets them.
inline void ResetSession() {
    // The whole state is replaced by default values, except AceLibraryReady, which is copied out
    // first and written back.
    pellora::AceSessionState& s = pellora::AceState();
    bool ready = s.AceLibraryReady;
    s = pellora::AceSessionState{};
    s.AceLibraryReady = ready;
}

inline QByteArray FileHash(const QString& path, QCryptographicHash::Algorithm algorithm) {
    QFile f(path);
    // A file that cannot be opened gives an empty array; otherwise the result is the digest as hex
    // text.
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(algorithm);
    h.addData(&f);
    return h.result().toHex();
}

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool CopyFile(const QString& from, const QString& to) {
    // QFile::copy does not replace an existing file, so the target is removed first. The copy is
    // then made owner-readable and owner-writable, whatever the source's mode was.
    QFile::remove(to);
    if (!QFile::copy(from, to)) return false;
    return QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace acetest
