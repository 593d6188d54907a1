// The texts of the numbers written last, by their bits: drawings repeat
// their coordinates (the corners that faces share, grid lines), and a copy
// costs a tenth of making the digits. The same text as put_shortest.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "output/shortest.h"
#include "platform.h"

namespace trifacet {

struct number_cache {
    struct entry {
        std::uint64_t bits;
        char text[23];
        std::uint8_t size;  // 0: empty
    };
    static constexpr std::size_t entries = 512;
    entry slot[entries];

    void clear() { std::memset(slot, 0, sizeof slot); }

    // put_shortest(out, v), from the cache where it holds v.
    TRIFACET_ALWAYS_INLINE char* put(char* out, double v) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        entry& e = slot[(bits * 0x9E3779B97F4A7C15u) >> 55];
        if (e.bits == bits && e.size != 0) {
            std::memcpy(out, e.text, sizeof e.text);
            return out + e.size;
        }
        char* const end = put_shortest(out, v);
        const auto n = static_cast<std::size_t>(end - out);
        if (n <= sizeof e.text) {
            e.bits = bits;
            std::memcpy(e.text, out, n);
            e.size = static_cast<std::uint8_t>(n);
        }
        return end;
    }
};
static_assert(sizeof(number_cache::entry) == 32 && (number_cache::entries >> 9) == 1);

}  // namespace trifacet
