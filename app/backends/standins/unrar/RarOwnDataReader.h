#pragma once
// Unpacks, tests and writes the entries of RAR archives with Pellora's own decoders: every entry
// of formats 1.5 to 4 and the encrypted entries of format 5 (stored and packed data, solid
// archives, entries split over volumes, AES). Entries come in archive order from the header reader.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "RarCrypt.h"
#include "RarHeaderReader.h"
#include "RarUnpack.h"
#include "backends/RARArc/UnrarInterface.h"
#include "platform/safewrite/Target.h"

namespace plr_unrar {

class RarOwnDataReader {
public:
    explicit RarOwnDataReader(RarHeaderReader& reader) : reader_(reader) {}
    RarOwnDataReader(const RarOwnDataReader&) = delete;
    RarOwnDataReader& operator=(const RarOwnDataReader&) = delete;

    void SetPassword(const std::string& password);
    void ForgetKeys() {
        rar5Keys_.clear();
        keys_.clear();
    }

    // Tests (RAR_TEST) or extracts (RAR_EXTRACT) the header reader's current entry into
    // `destPath`; RAR_SKIP unpacks a solid entry only for the entries after it. 0 or an ERAR code.
    int Process(RarEntry& entry, int operation, const std::string& destPath, PROCESSDATAPROC dataProc);

    // True when the entry's data can be unpacked here (else the caller says why not).
    static bool Supports(const RarEntry& entry);
    // False when a format 5 entry asks for a dictionary larger than the decoder accepts.
    static bool DictionaryAllowed(const RarEntry& entry);

private:
    struct KeyPair {
        std::uint8_t key[16];
        std::uint8_t iv[16];
    };
    friend class PackedSource;
    const KeyPair& KeyFor(const std::uint8_t salt[8]);
    int Unpack(RarEntry& entry, ByteSink& sink, std::uint32_t& crc, std::uint64_t& size, bool& sinkStopped);
    int Extract(RarEntry& entry, const std::string& destPath, PROCESSDATAPROC dataProc);
    struct Rar5File {
        const Rar5Keys* keys = nullptr;
        std::uint8_t iv[16] = {};
        bool useMac = false;
    };
    int Rar5Setup(const RarEntry& entry, Rar5File& file);
    bool CrcMatches(std::uint32_t crc, const RarEntry& entry) const;
    int WrongData(const RarEntry& entry) const;
    void Proven(const RarEntry& entry);

    RarHeaderReader& reader_;
    RarUnpacker unpacker_;
    std::string password_;
    std::map<std::string, KeyPair> keys_;       // by salt: deriving a key takes a while
    std::map<std::string, Rar5Keys> rar5Keys_;  // by salt and round count
    const std::uint8_t* crcMacKey_ = nullptr;   // format 5: the entry's checksum is a MAC with this key
    std::set<std::string> provenSalts_;         // keys that unpacked an entry whole
    pellora::safewrite::Target target_;
    std::string targetPath_;
};

}  // namespace plr_unrar
