// The merged vertices: open addressing over the corners' bits.
#include "output/vertex_table.h"

#include <bit>
#include <new>

namespace trifacet {

namespace {

constexpr std::size_t first_slots = 1024;

// A coordinate's bits, with -0.0 as 0.0, so that equal bits are equal
// doubles.
std::uint64_t key(double v) { return std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v); }

std::size_t hash(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
    std::uint64_t h = x * 0x9E3779B97F4A7C15u;
    h = (h ^ (h >> 29) ^ y) * 0xBF58476D1CE4E5B9u;
    h = (h ^ (h >> 31) ^ z) * 0x94D049BB133111EBu;
    return static_cast<std::size_t>(h ^ (h >> 32));
}

}  // namespace

vertex_table::vertex_table() : slots_(new slot[first_slots]()), mask_(first_slots - 1) {}

std::uint64_t vertex_table::number(const double* c, bool& added) {
    added = true;
    if (c[0] != c[0] || c[1] != c[1] || c[2] != c[2]) return numbered_++;
    const std::uint64_t x = key(c[0]), y = key(c[1]), z = key(c[2]);
    for (std::size_t i = hash(x, y, z) & mask_;; i = (i + 1) & mask_) {
        slot& s = slots_[i];
        if (s.number == 0) {
            // At most half full: the next one grows it first.
            if (2 * (stored_ + 1) > mask_ + 1) {
                grow();
                return number(c, added);
            }
            s = slot{x, y, z, ++numbered_};
            ++stored_;
            return numbered_ - 1;
        }
        if (s.x == x && s.y == y && s.z == z) {
            added = false;
            return s.number - 1;
        }
    }
}

void vertex_table::grow() {
    const std::size_t size = (mask_ + 1) * 2;
    if (size == 0 || size > SIZE_MAX / sizeof(slot)) throw std::bad_alloc();
    std::unique_ptr<slot[]> bigger(new slot[size]());
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i <= mask_; ++i) {
        const slot& s = slots_[i];
        if (s.number == 0) continue;
        std::size_t j = hash(s.x, s.y, s.z) & mask;
        while (bigger[j].number != 0) j = (j + 1) & mask;
        bigger[j] = s;
    }
    slots_ = std::move(bigger);
    mask_ = mask;
}

}  // namespace trifacet
