// The RAW writer: the output collected in one large buffer and handed to a
// sink in blocks.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

namespace trifacet {

// After the first failed write it drops everything that follows, so that
// what reached the sink is always a start of the output.
class raw_writer {
public:
    // Writes data[0, n); returns false when not all of it was written.
    using sink_fn = bool (*)(void* ctx, const char* data, std::size_t n);

    static constexpr std::size_t default_block = std::size_t{1} << 20;

    // Writes to a stream opened in binary mode.
    explicit raw_writer(std::FILE* f, std::size_t block = default_block);
    raw_writer(sink_fn sink, void* ctx, std::size_t block = default_block);

    // Room for n more bytes; n must not exceed max_reserve.
    char* reserve(std::size_t n) {
        if (static_cast<std::size_t>(cap_end_ - cur_) < n) flush();
        return cur_;
    }
    // Marks the bytes up to end as written.
    void commit(char* end) { cur_ = end; }

    // Hands everything buffered to the sink; false once any write failed.
    bool flush();

    static constexpr std::size_t max_reserve = 8192;

private:
    sink_fn sink_;
    void* ctx_;
    std::unique_ptr<char[]> buf_;
    char* cur_;
    char* cap_end_;
    bool failed_ = false;
};

}  // namespace trifacet
