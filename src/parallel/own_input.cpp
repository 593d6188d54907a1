// The stitcher's own reads: pread, or the stream's bytes in the ring.
#include "parallel/own_input.h"

#include <algorithm>
#include <cstring>

namespace trifacet::parallel {

bool own_input::read(void* ctx, char* data, std::size_t n, std::size_t& got) {
    auto& self = *static_cast<own_input*>(ctx);
    got = 0;
    return self.in_.read_at ? self.read_file(data, n, got) : self.read_stream(data, n, got);
}

bool own_input::read_file(char* data, std::size_t n, std::size_t& got) {
    if (at_ >= in_.size) return true;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(n, in_.size - at_));
    if (!in_.read_at(in_.ctx, data, want, at_, got) || got != want) return false;
    at_ += got;
    return true;
}

bool own_input::read_stream(char* data, std::size_t n, std::size_t& got) {
    for (;;) {
        chunk_ = std::max(chunk_, out_.released());
        if (chunk_ >= out_.released() + out_.slots()) {
            // A face runs on past all that the ring holds: the chunks it has
            // passed are given up, and with them the check whether their
            // own scans agree there. A slot is given up once its scan is
            // done.
            const std::uint64_t upto = chunk_ - out_.slots() + 1;
            for (std::uint64_t k = out_.released(); k < upto; ++k) chunks_.scanned(k);
            out_.retire_now(upto);
        }
        const chunk* c = chunks_.filled(chunk_);
        if (!c) return true;  // the end, or stopped
        if (c->bytes.failed) return false;
        if (at_ < c->bytes.held_end()) {
            got = static_cast<std::size_t>(std::min<std::uint64_t>(n, c->bytes.held_end() - at_));
            std::memcpy(data, c->bytes.from(at_), got);
            at_ += got;
            return true;
        }
        ++chunk_;
    }
}

}  // namespace trifacet::parallel
