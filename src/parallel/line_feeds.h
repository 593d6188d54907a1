// The last line feed in a run of bytes, 16 bytes at a time from its end:
// where the chunks are cut.
#pragma once

#include <bit>
#include <cstddef>

#include "kernels.h"

namespace trifacet::parallel {

inline constexpr std::size_t no_lf = static_cast<std::size_t>(-1);

// The index of the last LF in p[0, n), or no_lf.
inline std::size_t last_lf(const char* p, std::size_t n) {
    std::size_t i = n;
    while (i >= 16) {
        i -= 16;
        if (const unsigned m = kernel::lf_mask16(p + i)) return i + static_cast<std::size_t>(std::bit_width(m)) - 1;
    }
    while (i > 0)
        if (p[--i] == '\n') return i;
    return no_lf;
}

}  // namespace trifacet::parallel
