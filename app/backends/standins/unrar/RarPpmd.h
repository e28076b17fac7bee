#pragma once
// The PPM coder of the 2.9 to 4 format: order-N context modelling with information inheritance
// (the "H" variant) over a fixed memory pool, decoded with the format's range coder.

#include <cstdint>
#include <memory>

#include "RarBitInput.h"

namespace plr_unrar {

class RarPpmd {
public:
    RarPpmd();
    ~RarPpmd();
    RarPpmd(const RarPpmd&) = delete;
    RarPpmd& operator=(const RarPpmd&) = delete;

    // Reads the block header (flags, memory size, escape character) and starts the coder.
    // False when the header is invalid or asks to go on without a model.
    bool Init(BitInput& in, int& escChar);
    // The next byte, or -1 at an error.
    int DecodeChar();
    void Reset();  // forgets the model

#pragma pack(push, 1)
    struct State {
        std::uint8_t symbol;
        std::uint8_t freq;
        std::uint16_t successorLow;
        std::uint16_t successorHigh;
    };
    struct Context {
        std::uint16_t numStats;
        std::uint16_t summFreq;
        std::uint32_t stats;
        std::uint32_t suffix;
    };
#pragma pack(pop)
    struct See {
        std::uint16_t summ;
        std::uint8_t shift;
        std::uint8_t count;
    };

private:
    static constexpr unsigned kNumIndexes = 38;
    static constexpr unsigned kUnitSize = 12;
    static constexpr unsigned kMaxO = 64;

    // Memory pool
    std::uint8_t* Ptr(std::uint32_t ref) const { return base_ + ref; }
    std::uint32_t Ref(const void* p) const {
        return static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(p) - base_);
    }
    Context* Ctx(std::uint32_t ref) const { return reinterpret_cast<Context*>(base_ + ref); }
    State* Stats(const Context* c) const { return reinterpret_cast<State*>(base_ + c->stats); }
    static State* OneState(Context* c) { return reinterpret_cast<State*>(reinterpret_cast<std::uint8_t*>(c) + 2); }
    static std::uint32_t Successor(const State* s) {
        return s->successorLow | (static_cast<std::uint32_t>(s->successorHigh) << 16);
    }
    static void SetSuccessor(State* s, std::uint32_t v) {
        s->successorLow = static_cast<std::uint16_t>(v);
        s->successorHigh = static_cast<std::uint16_t>(v >> 16);
    }
    unsigned I2U(unsigned indx) const { return indx2Units_[indx]; }
    unsigned U2I(unsigned nu) const { return units2Indx_[nu - 1]; }
    void InsertNode(void* node, unsigned indx);
    void* RemoveNode(unsigned indx);
    void SplitBlock(void* ptr, unsigned oldIndx, unsigned newIndx);
    void GlueFreeBlocks();
    void* AllocUnitsRare(unsigned indx);
    void* AllocUnits(unsigned indx);
    void* ShrinkUnits(void* oldPtr, unsigned oldNU, unsigned newNU);
    bool AllocatePool(std::uint32_t size);

    // Model
    void RestartModel();
    Context* CreateSuccessors(bool skip);
    void UpdateModel();
    void Rescale();
    void NextContext();
    void Update1(State* s);
    void Update1First();
    void Update2();
    void UpdateBin();
    See* MakeEscFreq(unsigned numMasked, std::uint32_t& escFreq);

    // Range coder
    // Damaged data can leave the range smaller than the total, or empty: the coder then
    // fails (coderFailed_) instead of dividing by zero; the caller sees a count out of range.
    std::uint32_t GetThreshold(std::uint32_t total) {
        if (total == 0 || range_ < total) {
            coderFailed_ = true;
            return total;
        }
        range_ /= total;
        return (code_ - low_) / range_;
    }
    void Decode(std::uint32_t start, std::uint32_t size);
    void Normalize();

    std::uint8_t* base_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t alignOffset_ = 0;
    std::uint32_t loUnit_ = 0, hiUnit_ = 0, text_ = 0, unitsStart_ = 0;
    std::uint32_t glueCount_ = 0;
    std::uint32_t freeList_[kNumIndexes] = {};
    std::uint8_t indx2Units_[kNumIndexes];
    std::uint8_t units2Indx_[128];
    std::uint8_t ns2Indx_[256], ns2BSIndx_[256], hb2Flag_[256];

    Context* minContext_ = nullptr;
    Context* maxContext_ = nullptr;
    State* foundState_ = nullptr;
    unsigned orderFall_ = 0, initEsc_ = 0, prevSuccess_ = 0, maxOrder_ = 0, hiBitsFlag_ = 0;
    std::int32_t runLength_ = 0, initRL_ = 0;
    See dummySee_{};
    See see_[25][16];
    std::uint16_t binSumm_[128][64];

    BitInput* in_ = nullptr;
    std::uint32_t low_ = 0, code_ = 0, range_ = 0;
    bool coderFailed_ = false;
};

}  // namespace plr_unrar
