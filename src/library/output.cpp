// The RAW writer of a conversion and its count of triangles.
#include "library/output.h"

#include <bit>

#include "kernels.h"

namespace trifacet::library {

counted_writer::counted_writer(const raw_target& to)
    : to_(to), out_(sink, to.gather ? gather : nullptr, this) {}

void counted_writer::count(const char* data, std::size_t n) {
    if (by_bytes_) {
        line_feeds_ += count_line_feeds(data, n);
    } else {
        // The writer hands over whole faces only.
        written_ += pending_;
        pending_ = 0;
    }
}

bool counted_writer::sink(void* ctx, const char* data, std::size_t n) {
    auto& w = *static_cast<counted_writer*>(ctx);
    if (!w.to_.sink(w.to_.ctx, data, n)) return false;
    w.count(data, n);
    return true;
}

bool counted_writer::gather(void* ctx, const raw_writer::piece* pieces, std::size_t n) {
    auto& w = *static_cast<counted_writer*>(ctx);
    if (!w.to_.gather(w.to_.ctx, pieces, n)) return false;
    for (std::size_t i = 0; i < n; ++i) w.count(pieces[i].data, pieces[i].size);
    return true;
}

std::uint64_t count_line_feeds(const char* data, std::size_t n) {
    std::uint64_t lf = 0;
    std::size_t i = 0;
    if constexpr (kernel::word_at_a_time) {
        for (; i + 16 <= n; i += 16) lf += static_cast<unsigned>(std::popcount(kernel::lf_mask16(data + i)));
    }
    for (; i < n; ++i) lf += data[i] == '\n';
    return lf;
}

}  // namespace trifacet::library
