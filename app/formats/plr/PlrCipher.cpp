/*
 * Derives .plr key material from a passphrase and runs Twofish with chaining over file data. A
 * TPlrChainCipher keeps its chaining value across Encrypt and Decrypt calls, so a file can be
 * passed through in several blocks. Only the last call may end in a partial block, because the
 * tail step advances the chaining value. PlrCheckBlock uses a fresh cipher of its own. Wipe clears
 * key schedules, digests and chaining state.
 */
#include "formats/plr/PlrCipher.h"

#include <cstring>
#include <nettle/cbc.h>
#include <nettle/sha1.h>
#include <nettle/twofish.h>

namespace pellora {

namespace {

constexpr std::size_t kBlock = TWOFISH_BLOCK_SIZE;

// memset that the compiler may not drop.
void Wipe(void* data, std::size_t length) {
    // Writes through a volatile pointer so the stores are not optimised away.
    volatile auto* p = static_cast<volatile std::uint8_t*>(data);
    while (length--) *p++ = 0;
}

// Casts twofish_encrypt to nettle's generic cipher function type that cbc_encrypt takes.
nettle_cipher_func* EncryptFunction() { return reinterpret_cast<nettle_cipher_func*>(&twofish_encrypt); }

nettle_cipher_func* DecryptFunction() { return reinterpret_cast<nettle_cipher_func*>(&twofish_decrypt); }

}  // namespace

QByteArray PlrPassphraseBytes(const QString& typed) {
    QString text = typed;
    // Existing CR LF pairs are first turned into LF so they are not doubled: "a\r\nb\nc" becomes
    // "a\r\nb\r\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toLocal8Bit();
}

TPlrKey PlrKeyMaterial(const QByteArray& passphrase) {
    TPlrKey key;
    // SHA-1 fills the first 20 bytes; the last 12 keep the FF fill.
    key.fill(0xFF);
    sha1_ctx sha;
    sha1_init(&sha);
    sha1_update(&sha, static_cast<std::size_t>(passphrase.size()),
                reinterpret_cast<const std::uint8_t*>(passphrase.constData()));
    sha1_digest(&sha, SHA1_DIGEST_SIZE, key.data());
    Wipe(&sha, sizeof sha);
    return key;
}

TPlrChainCipher::TPlrChainCipher(const TPlrKey& key) : ctx_(new twofish_ctx) {
    twofish_set_key(ctx_, key.size(), key.data());
    std::uint8_t zero[kBlock] = {};
    // The initial chaining value is the encryption of a zero block.
    twofish_encrypt(ctx_, kBlock, initial_, zero);
    Reset();
}

TPlrChainCipher::~TPlrChainCipher() {
    Burn();
    delete ctx_;
}

void TPlrChainCipher::Reset() { std::memcpy(chain_, initial_, kBlock); }

void TPlrChainCipher::Burn() {
    Wipe(ctx_, sizeof *ctx_);
    Wipe(initial_, sizeof initial_);
    Wipe(chain_, sizeof chain_);
}

void TPlrChainCipher::Tail(std::uint8_t* data, std::size_t length) {
    // The same keystream XOR serves both directions. It leaves chain_ advanced, so no further data
    // should follow it.
    twofish_encrypt(ctx_, kBlock, chain_, chain_);
    for (std::size_t i = 0; i < length; ++i) data[i] ^= chain_[i];
}

void TPlrChainCipher::Encrypt(std::uint8_t* data, std::size_t length) {
    // For 37 bytes, 32 are chained as two whole blocks and 5 go through Tail.
    const std::size_t whole = length - length % kBlock;
    // cbc_encrypt updates chain_ in place, so the next call continues the same chain.
    if (whole > 0) cbc_encrypt(ctx_, EncryptFunction(), kBlock, chain_, whole, data, data);
    if (length > whole) Tail(data + whole, length - whole);
}

void TPlrChainCipher::Decrypt(std::uint8_t* data, std::size_t length) {
    const std::size_t whole = length - length % kBlock;
    if (whole > 0) cbc_decrypt(ctx_, DecryptFunction(), kBlock, chain_, whole, data, data);
    if (length > whole) Tail(data + whole, length - whole);
}

TPlrCheckBlock PlrCheckBlock(const TPlrKey& key) {
    TPlrCheckBlock block = key;
    TPlrChainCipher cipher(key);
    cipher.Encrypt(block.data(), block.size());
    return block;
}

}  // namespace pellora
