// The RAW writer: the output collected in one large buffer and handed to a
// sink in blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "os.h"

namespace trifacet {

// After the first failed write it drops everything that follows, so that
// what reached the sink is always a start of the output.
class raw_writer {
public:
    // Writes data[0, n); returns false when not all of it was written.
    using sink_fn = bool (*)(void* ctx, const char* data, std::size_t n);

    using piece = os::piece;
    // Writes the pieces in order, in as few writes as it can.
    using gather_fn = bool (*)(void* ctx, const piece* pieces, std::size_t n);

    static constexpr std::size_t default_block = std::size_t{1} << 20;

    // The sink and the gathered writes of a stream opened in binary mode,
    // for those who wrap them.
    static bool write_stream(void* stream, const char* data, std::size_t n);
    static bool gather_stream(void* stream, const piece* pieces, std::size_t n);

    // Writes to a stream opened in binary mode.
    explicit raw_writer(std::FILE* f, std::size_t block = default_block);
    raw_writer(sink_fn sink, void* ctx, std::size_t block = default_block);
    // A sink that takes several pieces in one write as well.
    raw_writer(sink_fn sink, gather_fn gather, void* ctx, std::size_t block = default_block);

    // Keeps everything in memory instead, growing as needed: data() and
    // size() hold it until clear().
    struct in_memory {};
    raw_writer(in_memory, std::size_t block);
    // The same in the cap bytes at mem, which must outlive it, without
    // allocating; cap is at least max_reserve.
    raw_writer(in_memory, char* mem, std::size_t cap) : sink_(nullptr), ctx_(nullptr), base_(mem), cur_(mem), cap_end_(mem + cap) {}
    void reserve_memory(std::size_t n);
    // Collects into the cap bytes at mem instead, which must outlive it,
    // until it needs more; empties it. cap is at least max_reserve, as a
    // block is.
    void use_memory(char* mem, std::size_t cap);
    const char* data() const { return base_; }
    std::size_t size() const { return static_cast<std::size_t>(cur_ - base_); }
    void clear() { cur_ = base_; }

    // Room for n more bytes; n must not exceed max_reserve.
    char* reserve(std::size_t n) {
        if (static_cast<std::size_t>(cap_end_ - cur_) < n) make_room();
        return cur_;
    }
    // Marks the bytes up to end as written.
    void commit(char* end) { cur_ = end; }

    // Hands everything buffered to the sink; false once any write failed.
    bool flush();
    // Whether a write has failed, so that nothing more reaches the sink.
    bool failed() const { return failed_; }

    // Writes data[0, n) after what is buffered, without a copy.
    void append(const char* data, std::size_t n) {
        const piece p{data, n};
        append(&p, 1);
    }
    // The same for several pieces, in one write where the sink can; gives
    // how many of them went out whole (n, unless a write failed).
    std::size_t append(const piece* pieces, std::size_t n);

    static constexpr std::size_t max_reserve = 8192;

private:
    void make_room();

    sink_fn sink_;
    gather_fn gather_ = nullptr;
    void* ctx_;
    std::unique_ptr<char[]> own_;  // the buffer, unless it is lent
    char* base_;
    char* cur_;
    char* cap_end_;
    bool failed_ = false;
};

}  // namespace trifacet
