#pragma once
#include <string>
#include <QString>
#include <QStringList>

namespace pellora {

// Writes files below one base folder without ever leaving it: folders are opened one step at
// a time without following symbolic links, and a file is written under a temporary name and
// renamed over the final name, so a link planted at that name is replaced, never written through.
class TSafeOutput {
public:
    // Opens (creating it when missing) the base folder; check Ok() and Error().
    explicit TSafeOutput(const QString& baseFolder);
    ~TSafeOutput();
    TSafeOutput(const TSafeOutput&) = delete;
    TSafeOutput& operator=(const TSafeOutput&) = delete;

    bool Ok() const { return base_ >= 0; }
    const QString& Error() const { return error_; }
    const QString& BaseFolder() const { return baseFolder_; }

    // Opens the folder chain below the base, creating what is missing; -1 on failure (Error()
    // says why). The caller closes the returned descriptor.
    int OpenFolder(const QStringList& folders);

    // What sits at `name` inside the folder `dirFd`.
    enum class Existing { None, File, Folder, Other };
    static Existing Probe(int dirFd, const QString& name);

private:
    int base_ = -1;
    QString baseFolder_;
    QString error_;
};

// One file being written inside an open folder.
class TOutputFile {
public:
    TOutputFile(int dirFd, const QString& finalName);
    ~TOutputFile();   // discards the temporary file unless committed
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    bool Ok() const { return fd_ >= 0; }
    bool Write(const char* data, std::size_t length);
    // Sets the mode (when not 0) and the modification time, then renames into place.
    bool Commit(unsigned mode, long long modificationTime);
    void Discard();

private:
    int dirFd_;
    std::string finalName_;
    std::string tempName_;
    int fd_ = -1;
};

}  // namespace pellora
