// The RAW writer of a conversion and its count of triangles.
#include "library/output.h"

namespace trifacet::library {

counted_writer::counted_writer(const raw_target& to)
    : to_(to), out_(sink, to.gather ? gather : nullptr, this) {}

void counted_writer::count() {
    // The writer hands over whole faces only.
    written_ += pending_;
    pending_ = 0;
}

bool counted_writer::sink(void* ctx, const char* data, std::size_t n) {
    auto& w = *static_cast<counted_writer*>(ctx);
    if (!w.to_.sink(w.to_.ctx, data, n)) return false;
    w.count();
    return true;
}

bool counted_writer::gather(void* ctx, const raw_writer::piece* pieces, std::size_t n) {
    auto& w = *static_cast<counted_writer*>(ctx);
    if (!w.to_.gather(w.to_.ctx, pieces, n)) return false;
    w.count();
    return true;
}

}  // namespace trifacet::library
