#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <QByteArray>
#include <QString>

struct twofish_ctx;

namespace pellora {

using TPlrKey = std::array<std::uint8_t, 32>;
using TPlrCheckBlock = std::array<std::uint8_t, 32>;

// The passphrase as it is hashed: the text as typed, every line break as CR LF, in the
// system's 8-bit encoding (UTF-8 on Linux), no terminator.
QByteArray PlrPassphraseBytes(const QString& typed);

// 32 bytes: the SHA-1 digest of the passphrase bytes followed by twelve FF bytes.
TPlrKey PlrKeyMaterial(const QByteArray& passphrase);

// Twofish with a 256-bit key in block chaining mode with a stream tail: whole blocks are
// chained, a last partial block is XORed with the encryption of the chaining value.
// The initial chaining value is the encryption of 16 zero bytes.
class TPlrChainCipher {
public:
    explicit TPlrChainCipher(const TPlrKey& key);
    ~TPlrChainCipher();
    TPlrChainCipher(const TPlrChainCipher&) = delete;
    TPlrChainCipher& operator=(const TPlrChainCipher&) = delete;

    void Reset();                                          // back to the initial chaining value
    void Encrypt(std::uint8_t* data, std::size_t length);  // in place
    void Decrypt(std::uint8_t* data, std::size_t length);  // in place
    void Burn();                                           // wipes key schedule and chaining state

private:
    void Tail(std::uint8_t* data, std::size_t length);

    twofish_ctx* ctx_;
    std::uint8_t initial_[16];
    std::uint8_t chain_[16];
};

// The first 32 bytes of every .plr file: the key material chained-encrypted under itself.
TPlrCheckBlock PlrCheckBlock(const TPlrKey& key);

}  // namespace pellora
