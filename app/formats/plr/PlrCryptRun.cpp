/*
 * Encrypts a file into a .plr file and decrypts it back. Encrypt and Decrypt check the file names
 * and passphrase, then hand over to Run. Run derives the key and writes the 32-byte check block,
 * or compares it, then passes the rest through one chaining cipher block by block. The output goes
 * to a QSaveFile that is committed only when the run completes without a cancel. Results reach the
 * user as message boxes, and the window is driven through the button, progress and passphrase
 * callbacks.
 */
#include "formats/plr/PlrCryptRun.h"

#include <QFile>
#include <QSaveFile>
#include <stdexcept>
#include <vector>

#include "formats/checksums/ArchiveAttributes.h"
#include "formats/plr/PlrCipher.h"
#include "host/UserInterface.h"

namespace pellora {

namespace {

class RunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads up to `count` bytes, retrying short reads so that only the end of the file gives less.
qint64 ReadBlock(QFile& file, char* data, qint64 count) {
    // Throws on a read error and loops over short reads, so a count below `count` means the end of
    // the file.
    qint64 total = 0;
    while (total < count) {
        const qint64 n = file.read(data + total, count - total);
        if (n < 0) throw RunError(("Read error: " + file.fileName()).toStdString());
        if (n == 0) break;
        total += n;
    }
    return total;
}

void WriteBlock(QSaveFile& file, const char* data, qint64 count) {
    if (file.write(data, count) != count) throw RunError(("Write error: " + file.fileName()).toStdString());
}

}  // namespace

bool IsPlrFileName(const QString& fileName) { return fileName.endsWith(QStringLiteral(".plr"), Qt::CaseInsensitive); }

QString PlrOutputName(const QString& inputName) {
    // "a.txt.plr" gives "a.txt", "A.PLR" gives "A", and "a.txt" gives "a.txt.plr".
    return IsPlrFileName(inputName) ? inputName.left(inputName.size() - 4) : inputName + QStringLiteral(".plr");
}

bool PlrCryptRun::CheckFiles(const QString& input, const QString& output) {
    if (input.isEmpty()) {
        ui_.ShowMessageBox(QStringLiteral("Nothing selected !"), mkWarning, 0, mbOK);
        return false;
    }
    if (!QFile::exists(input)) {
        ui_.ShowMessageBox(QStringLiteral("Inputfile dos not exists !"), mkError, 0, mbOK);
        return false;
    }
    if (QFile::exists(output)) {
        const QString question =
            QStringLiteral("File \"") + output + QStringLiteral("\" already exists ! Overwrite ? ");
        // The old file is replaced only when the new one is complete.
        if (ui_.ShowMessageBox(question, mkWarning, 0, mbOKCancel) != 0) return false;
        ResetToArchiveAttributes(output);
    }
    return true;
}

bool PlrCryptRun::Encrypt(const QString& input, const QString& output, const QString& passphrase,
                          const QString& confirmation) {
    if (!CheckFiles(input, output)) return false;
    // An empty passphrase is refused even when both entries match.
    if (passphrase != confirmation || passphrase.isEmpty()) {
        ui_.ShowMessageBox(QStringLiteral("Password are not equal !"), mkError, 0, mbOK);
        return false;
    }
    return Run(true, input, output, passphrase);
}

bool PlrCryptRun::Decrypt(const QString& input, const QString& output, const QString& passphrase) {
    if (!CheckFiles(input, output)) return false;
    // Decryption is offered only for names ending in ".plr", in any case.
    if (!IsPlrFileName(input)) {
        ui_.ShowMessageBox(QStringLiteral("This file was not encrypted with Pellora !"), mkError, 0, mbOK);
        return false;
    }
    return Run(false, input, output, passphrase);
}

bool PlrCryptRun::Run(bool encrypt, const QString& input, const QString& output, const QString& passphrase) {
    // Clears a cancel left from an earlier run and disables the buttons; finish resets the
    // progress to 0 and enables them again.
    CancelRequested = false;
    if (OnButtonsEnabled) OnButtonsEnabled(false);
    auto finish = [this]() {
        if (OnProgress) OnProgress(0);
        if (OnButtonsEnabled) OnButtonsEnabled(true);
    };

    ResetToArchiveAttributes(input);
    QFile in(input);
    // Written under a temporary name: a wrong passphrase, a cancel or an error leaves no
    // output file behind and an older file of that name untouched.
    QSaveFile out(output);
    bool written = false;
    try {
        if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw RunError(("Cannot open " + input + ": " + in.errorString()).toStdString());
        if (!out.open(QIODevice::WriteOnly))
            throw RunError(("Cannot create " + output + ": " + out.errorString()).toStdString());
        if (OnProgressMaximum) OnProgressMaximum(in.size());

        QByteArray passphraseBytes = PlrPassphraseBytes(passphrase);
        TPlrKey key = PlrKeyMaterial(passphraseBytes);
        // The passphrase bytes and the key are zeroed once the check block and the cipher have
        // been built from them.
        passphraseBytes.fill('\0');
        TPlrCheckBlock check = PlrCheckBlock(key);
        TPlrChainCipher cipher(key);
        key.fill(0);

        if (encrypt) {
            WriteBlock(out, reinterpret_cast<const char*>(check.data()), check.size());
        } else {
            TPlrCheckBlock stored{};
            if (ReadBlock(in, reinterpret_cast<char*>(stored.data()), stored.size()) !=
                static_cast<qint64>(stored.size()))
                throw RunError(("Read error: " + input + " is too short").toStdString());
            // A wrong passphrase returns early without OnClearPassphrase, so the typed text is
            // kept.
            if (stored != check) {
                cipher.Burn();
                out.cancelWriting();
                ui_.ShowMessageBox(QStringLiteral("Incorrect passphrase"), mkError, 0, mbOK);
                finish();
                return false;
            }
        }
        check.fill(0);

        std::vector<char> block(kBlockSize);
        std::int64_t position = 0;
        qint64 n;
        do {
            // Lets the window handle the cancel button, which sets CancelRequested.
            ui_.ProcessEvents();
            // Only the last read can be short, so the cipher's partial-block tail happens at most
            // once. An empty input writes only the check block.
            n = ReadBlock(in, block.data(), kBlockSize);
            position += n;
            if (OnProgress) OnProgress(position);
            auto* bytes = reinterpret_cast<std::uint8_t*>(block.data());
            if (encrypt)
                cipher.Encrypt(bytes, static_cast<std::size_t>(n));
            else
                cipher.Decrypt(bytes, static_cast<std::size_t>(n));
            WriteBlock(out, block.data(), n);
        } while (n == kBlockSize && !CancelRequested);
        cipher.Burn();
        in.close();

        if (CancelRequested) {
            // A cancelled run drops the output without a message.
            out.cancelWriting();
        } else {
            if (!out.commit()) throw RunError(("Write error: " + output + ": " + out.errorString()).toStdString());
            written = true;
            ui_.ShowMessageBox(encrypt ? QStringLiteral("File encrypted") : QStringLiteral("File decrypted"),
                               mkInformation, 0, mbOK);
        }
    } catch (const std::exception& e) {
        // Any error discards the output and shows its text; written stays false.
        out.cancelWriting();
        ui_.ShowMessageBox(QString::fromLocal8Bit(e.what()), mkError, 0, mbOK);
    }
    finish();
    if (OnClearPassphrase) OnClearPassphrase();
    // True only when the output was committed.
    return written;
}

}  // namespace pellora
