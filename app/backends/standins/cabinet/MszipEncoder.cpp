// MSZIP: every block is "CK" and a complete raw deflate stream whose dictionary
// is the previous block's data, as the decoders keep a 32 KiB window across blocks.
#include <zlib.h>

#include <cstring>

#include "BlockEncoder.h"
#include "CabFormat.h"

namespace plrcab {

namespace {

class MszipEncoder : public BlockEncoder {
public:
    // Window bits of -15 give a raw deflate stream with no zlib header or checksum; if setup
    // fails, ok_ stays false and every Encode returns false.
    MszipEncoder() { ok_ = deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~MszipEncoder() override {
        if (ok_) deflateEnd(&stream_);
    }

    // The block is pushed onto ready first and then filled in place through out.
    bool Encode(const uint8_t* data, uint32_t length, std::vector<EncodedBlock>& ready) override {
        if (!ok_ || length > kBlockMax) return false;
        ready.push_back({{}, length});
        std::vector<uint8_t>& out = ready.back().data;
        // Each block is a fresh stream, primed with the previous block's bytes so its matches can
        // reach back into them; the first block has no dictionary.
        if (deflateReset(&stream_) != Z_OK) return false;
        if (!history_.empty() && deflateSetDictionary(&stream_, history_.data(), uInt(history_.size())) != Z_OK)
            return false;
        // Room for the two signature bytes plus deflate's worst case for this input, with some
        // slack.
        out.resize(2 + deflateBound(&stream_, length) + 16);
        out[0] = 'C';
        out[1] = 'K';
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = length;
        stream_.next_out = out.data() + 2;
        stream_.avail_out = uInt(out.size() - 2);
        if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) return false;
        // avail_out is the unused tail, so this trims out to the bytes actually written.
        out.resize(out.size() - stream_.avail_out);
        if (out.size() > kMaxCompressedBlock) return false;
        // History is replaced only after a block succeeds.
        history_.assign(data, data + length);
        return true;
    }

private:
    z_stream stream_{};
    bool ok_ = false;
    std::vector<uint8_t> history_;
};

}  // namespace

std::unique_ptr<BlockEncoder> MakeMszipEncoder() { return std::make_unique<MszipEncoder>(); }

}  // namespace plrcab
