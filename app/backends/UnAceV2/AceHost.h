// What the ACE callbacks need from the main window, as an interface: the lead connects
// it to the window, tests script it.
#pragma once
#include <QString>
#include <cstdint>

#include "host/Queries.h"

namespace pellora {

// One entry of a listing, as the state callback reports it. Texts that need the
// session's helpers (date, attribute letters) are left to the host.
struct AceListRow {
    QString name;    // file name part of the stored name
    QString folder;  // folder part, with its trailing separator
    std::uint32_t dosDateTime = 0;
    std::uint32_t attributes = 0;
    QString sizeText;   // decimal uncompressed size
    QString ratioText;  // round(packed / max(size, 1) * 100) + "%"
};

class AceHost {
public:
    virtual ~AceHost() = default;

    // Modal box; kind and buttons use pellora::MessageKind / MessageButtons.
    // Returns the 0-based index of the pressed button, or -1 when closed without one.
    virtual int ShowMessageBox(const QString& text, int kind, unsigned buttons) = 0;
    // The password window; false when it was cancelled.
    virtual bool AskPassword(QString& password) = 0;
    virtual void AddLastOutputLine(const QString& line) = 0;
    virtual void AddListEntry(const AceListRow& row) = 0;
    // A line of the archive information box (`contents`).
    virtual void AddContentsLine(const QString& line) = 0;
    virtual void SetCaption(const QString& caption) = 0;
    virtual void SetStatusText(const QString& text) = 0;
    virtual void SetProgressMax(std::int64_t max) = 0;
    virtual void SetProgressPosition(std::int64_t position) = 0;
    // Lets the window handle waiting events (Esc sets CancelRequested).
    virtual void ProcessEvents() = 0;
    // The questions of a run, one object each; by default the message box that words them.
    virtual void Answer(OverwriteQuery& query) {
        const int pressed = ShowMessageBox(query.question, 3 /* confirmation */, 1 | 128 /* Yes No All */);
        query.answer = pressed == 0 ? OverwriteQuery::Yes : pressed == 2 ? OverwriteQuery::All : OverwriteQuery::No;
    }
    virtual void Answer(NextVolumeQuery& query) {
        query.retry = ShowMessageBox(query.question, 3 /* confirmation */, 12 /* OK Cancel */) == 0;
    }
    // A translatable text ([section] key); the built-in English text by default.
    virtual QString Text(const char* section, const char* key, const char* english) {
        (void)section;
        (void)key;
        return QString::fromUtf8(english);
    }
};

}  // namespace pellora
