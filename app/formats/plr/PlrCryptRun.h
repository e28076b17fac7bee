#pragma once
#include <cstdint>
#include <functional>
#include <QString>

namespace pellora {

class UserInterface;

// True when the name ends in ".plr" in any letter case.
bool IsPlrFileName(const QString& fileName);
// The output of a chosen input: name + ".plr" to encrypt, the name without ".plr" to decrypt.
QString PlrOutputName(const QString& inputName);

// The two runs of the encryption window, without the window: messages go through `ui`,
// the window follows the run through the callbacks.
class PlrCryptRun {
public:
    static constexpr int kBlockSize = 8192;

    explicit PlrCryptRun(UserInterface& ui) : ui_(ui) {}

    std::function<void(std::int64_t maximum)> OnProgressMaximum;
    std::function<void(std::int64_t position)> OnProgress;
    std::function<void(bool enabled)> OnButtonsEnabled;
    std::function<void()> OnClearPassphrase;  // both passphrase boxes and the quality bar
    bool CancelRequested = false;             // set by the window's Esc prompt

    // Both return true when the output file was written.
    bool Encrypt(const QString& input, const QString& output, const QString& passphrase, const QString& confirmation);
    bool Decrypt(const QString& input, const QString& output, const QString& passphrase);

private:
    bool CheckFiles(const QString& input, const QString& output);
    bool Run(bool encrypt, const QString& input, const QString& output, const QString& passphrase);

    UserInterface& ui_;
};

}  // namespace pellora
