// The texts of the numbers written last, by their bits: drawings repeat
// their coordinates (the corners that faces share, grid lines), and a copy
// costs a tenth of making the digits. The same text as put_shortest.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "output/shortest.h"
#include "platform.h"

namespace trifacet {

struct number_cache {
    struct entry {
        std::uint64_t bits;
        char text[23];
        std::uint8_t size;  // 0: empty
    };
    // The entries a cache holds in itself: the one of a thread's chunk, on
    // its stack.
    static constexpr std::size_t entries = 512;
    // The entries of a large cache: room for the corners of a grid's row
    // and of the row before, which a terrain's faces share, within the
    // processor's second-level cache.
    static constexpr std::size_t large_entries = 8192;

    number_cache() = default;
    // A large cache (throws std::bad_alloc); both empty until clear().
    struct large {};
    explicit number_cache(large)
        : own_(new entry[large_entries]), slot_(own_.get()), shift_(64 - std::countr_zero(large_entries)) {}
    number_cache(const number_cache&) = delete;
    number_cache& operator=(const number_cache&) = delete;

    void clear() { std::memset(slot_, 0, (std::size_t{1} << (64 - shift_)) * sizeof(entry)); }

    // put_shortest(out, v), from the cache where it holds v.
    TRIFACET_ALWAYS_INLINE char* put(char* out, double v) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        entry& e = slot_[(bits * 0x9E3779B97F4A7C15u) >> shift_];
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

private:
    entry small_[entries];
    std::unique_ptr<entry[]> own_;
    entry* slot_ = small_;
    int shift_ = 64 - std::countr_zero(entries);
};
static_assert(sizeof(number_cache::entry) == 32 && std::has_single_bit(number_cache::entries) &&
              std::has_single_bit(number_cache::large_entries));

}  // namespace trifacet
