#pragma once
// Decoders of the RAR compression methods of formats 1.5 to 4. One object per archive keeps
// the state a solid archive carries from entry to entry (dictionary, tables, models, filters).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "RarBitInput.h"
#include "RarCompressionInfo.h"
#include "RarFilters.h"
#include "RarHuffman.h"
#include "RarPpmd.h"

namespace plr_unrar {

// Receives the unpacked bytes of one entry; false stops the decoder.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool Write(const std::uint8_t* data, std::size_t size) = 0;
};

// The dictionary window: zero-filled memory from calloc, so that pages the decoder never writes
// are never touched (a small entry in a 4 MiB window costs a few pages, not 4 MiB of clearing).
class ZeroedBuffer {
public:
    ZeroedBuffer() = default;
    ~ZeroedBuffer() { std::free(data_); }
    ZeroedBuffer(const ZeroedBuffer&) = delete;
    ZeroedBuffer& operator=(const ZeroedBuffer&) = delete;
    // Replaces the contents by `size` zero bytes; false (and empty) when out of memory.
    bool Allocate(std::size_t size) {
        std::free(data_);
        size_ = 0;
        data_ = static_cast<std::uint8_t*>(std::calloc(size, 1));
        if (data_) size_ = size;
        return data_ != nullptr;
    }
    std::uint8_t* data() { return data_; }
    std::size_t size() const { return size_; }
    std::uint8_t& operator[](std::size_t i) { return data_[i]; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

class RarUnpacker {
public:
    enum class Result { Done, SinkStopped };

    RarUnpacker();
    ~RarUnpacker();
    RarUnpacker(const RarUnpacker&) = delete;
    RarUnpacker& operator=(const RarUnpacker&) = delete;

    // Unpacks one entry of `unpSize` bytes written with the method of version `unpVer`
    // (15, 20, 26, 29, 36). `solid`: go on from the previous entry's state. At most `unpSize`
    // bytes reach the sink; fewer when the data is damaged (the caller's size and CRC check
    // tells). A damaged entry also spoils the state that later solid entries need.
    Result Unpack(ByteSource& source, std::uint64_t unpSize, unsigned unpVer, bool solid, ByteSink& sink);

    // True when a method is known (its data can be tried).
    static bool KnowsVersion(unsigned unpVer);

    static constexpr std::size_t kWindowSize = 0x400000;  // the largest dictionary of formats 1.5 to 4
    // Format 5 dictionaries may be larger; beyond this the entry is refused.
    static constexpr std::uint64_t kMaxRar5Window = 4ull << 30;

    // Format 5, compression versions 0 and 1 (RAR 7: more distance codes, a dictionary that
    // need not be a power of two); the dictionary and version from the header. `solid` as above.
    Result Unpack5(ByteSource& source, std::uint64_t unpSize, const Rar5CompressionInfo& info, bool solid,
                   ByteSink& sink);

private:
    struct Filter;
    struct PendingFilter;

    // Shared window and output
    void CopyString(std::uint32_t length, std::uint32_t distance);
    void PutByte(std::uint8_t b) { window_[unpPos_++ & mask_] = b; }
    bool SetWindow(std::uint64_t size);
    bool Emit(const std::uint8_t* data, std::size_t size);
    bool WriteRaw(std::uint64_t from, std::uint64_t to);
    bool Flush(bool final);
    bool Finish();

    // 2.9 to 4
    void Decode29(bool solid);
    void Init29(bool solid);
    bool ReadTables29();
    bool ReadEndOfBlock29(bool& fileEnd);
    bool ReadVmCode29();
    bool ReadVmCodePpm();
    bool AddFilter(unsigned firstByte, const std::uint8_t* code, std::size_t size);
    void InsertOldDist(std::uint32_t distance);

    // 5
    void Decode50(bool solid);
    bool ReadBlockHeader5();
    bool ReadTables5();
    bool ReadCodeLengths(std::uint8_t* table, unsigned size, const std::uint8_t* previous);
    std::uint32_t SlotToLength5(unsigned slot);
    bool ReadFilter5();
    bool BlockDone5() const;
    std::uint64_t blockEndBits_ = 0;  // where the current block's bits end, counted from the entry's start
    bool lastBlock5_ = false;
    bool tablesRead5_ = false;
    unsigned distanceCodes5_ = 64;  // 80 for compression version 1

    // 2.0 and 2.6
    void Decode20(bool solid);
    void Init20(bool solid);
    bool ReadTables20();
    std::uint8_t DecodeAudio(int delta);

    // 1.5
    void Decode15(bool solid);
    void Init15(bool solid);
    void ShortLZ15();
    void LongLZ15();
    void HuffDecode15();
    void GetFlagsBuf15();
    unsigned DecodeNum15(std::uint32_t num, unsigned startPos, const unsigned* decTab, const unsigned* posTab);
    void CorrHuff15(unsigned* charSet, unsigned* numToPlace);

    ZeroedBuffer window_;
    std::uint64_t mask_ = kWindowSize - 1;
    std::uint64_t unpPos_ = 0;     // absolute position of the next byte to decode
    std::uint64_t wrPos_ = 0;      // absolute position of the next byte to write
    std::uint64_t fileStart_ = 0;  // absolute position where this entry began
    std::uint64_t unpSize_ = 0;
    std::uint64_t fileWritten_ = 0;
    ByteSink* sink_ = nullptr;
    bool sinkStopped_ = false;
    bool broken_ = false;  // a damaged entry spoiled the solid state
    bool fileEnd_ = false;
    BitInput in_;

    // State of the 2.9 method
    HuffmanTable ld_, dd_, ldd_, rd_, bd_;
    std::uint8_t oldTable_[299 + 60 + 17 + 28] = {};
    std::uint32_t oldDist_[4] = {};
    std::uint32_t lastDist_ = 0, lastLength_ = 0;
    unsigned prevLowDist_ = 0, lowDistRepCount_ = 0;
    bool tablesRead_ = false;
    bool ppmBlock_ = false;
    int ppmEscChar_ = 2;
    std::unique_ptr<RarPpmd> ppm_;
    std::vector<Filter> filters_;
    std::vector<std::uint32_t> oldFilterLengths_;
    std::vector<PendingFilter> pending_;
    unsigned lastFilter_ = 0;
    std::vector<std::uint8_t> filterMem_;

    // State of the 2.0 method
    struct AudioVar {
        int k1, k2, k3, k4, k5;
        int d1, d2, d3, d4;
        int lastDelta;
        unsigned dif[11];
        unsigned byteCount;
        int lastChar;
    };
    HuffmanTable md20_[4];
    std::uint8_t oldTable20_[1028] = {};
    AudioVar audio_[4] = {};
    unsigned channels20_ = 1, curChannel20_ = 0, channelDelta20_ = 0;
    bool audioBlock20_ = false;
    unsigned oldDistPtr_ = 0;

    // State of the 1.5 method
    unsigned chSet_[256] = {}, chSetA_[256] = {}, chSetB_[256] = {}, chSetC_[256] = {};
    unsigned nToPl_[256] = {}, nToPlB_[256] = {}, nToPlC_[256] = {};
    unsigned place_[256] = {}, placeA_[256] = {}, placeB_[256] = {}, placeC_[256] = {};
    unsigned flagBuf_ = 0, avrPlc_ = 0, avrPlcB_ = 0, avrLn1_ = 0, avrLn2_ = 0, avrLn3_ = 0;
    unsigned buf60_ = 0, numHuf_ = 0, stMode_ = 0, lCount_ = 0, flagsCnt_ = 0, nhfb_ = 0, nlzb_ = 0, maxDist3_ = 0;
    std::int64_t destLeft15_ = 0;
};

}  // namespace plr_unrar
