// The merged vertices: open addressing over the corners' bits.
#include "output/vertex_table.h"

#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "os.h"
#include "platform.h"

namespace trifacet {

namespace {

constexpr std::size_t first_slots = 1024;
// A slot's low half holds number + 1, so the largest, 0xfffffffe, still fits in 32 bits and is
// never 0, the empty mark.
constexpr std::uint64_t most_numbers = 0xfffffffeu;

constexpr std::uint64_t tag_bits = 0xffffffff00000000u;

}  // namespace

vertex_table::slot_memory::slot_memory(std::size_t n) {
    if (n > SIZE_MAX / sizeof(std::uint64_t)) throw std::bad_alloc();
    at = static_cast<std::uint64_t*>(os::map_memory(n * sizeof(std::uint64_t)));
    if (!at) throw std::bad_alloc();
    size = n;
    std::memset(at, 0, n * sizeof(std::uint64_t));
}

vertex_table::slot_memory::~slot_memory() { os::unmap_memory(at, size * sizeof(std::uint64_t)); }

// With 1024 slots the shift is 64 - 10 = 54, which leaves a hash's top ten bits: an index from 0
// to 1023.
vertex_table::vertex_table()
    : slots_(first_slots), mask_(first_slots - 1), shift_(64 - std::countr_zero(first_slots)) {
    // None holds a corner: a NaN equals none.
    for (recent_corner& r : recent_) r = recent_corner{std::numeric_limits<double>::quiet_NaN(), 0, 0, 0};
}

void vertex_table::add(const double* c) {
    if (numbered_ >= most_numbers) throw std::bad_alloc();
    if (numbered_ % block == 0) {
        // Room is made first, so that emplace_back cannot throw while it holds the bare new block,
        // which would leak.
        blocks_.reserve(blocks_.size() + 1);
        blocks_.emplace_back(new corner[block]);
    }
    blocks_.back()[numbered_ % block] = corner{c[0], c[1], c[2]};
    ++numbered_;
}

void vertex_table::expect(std::uint64_t hash) const { TRIFACET_PREFETCH(&slots_[index(hash)]); }

// Compares no corners and looks for no room: the caller knows that the corner is not in the table
// and that a slot is free, or the loop would not end.
void vertex_table::place(std::uint64_t slot, std::uint64_t hash) {
    std::size_t i = index(hash);
    while (slots_[i] != 0) i = (i + 1) & mask_;
    slots_[i] = slot;
}

std::uint64_t vertex_table::number(const double* c, std::uint64_t hash, bool& added) {
    added = true;
    // A NaN corner gets a number but no slot, so numbered_ may run ahead of stored_.
    if (c[0] != c[0] || c[1] != c[1] || c[2] != c[2]) {
        add(c);
        return numbered_ - 1;
    }
    for (const recent_corner& r : recent_)
        if (r.x == c[0] && r.y == c[1] && r.z == c[2]) {
            added = false;
            return r.number;
        }
    const std::uint64_t tag = hash & tag_bits;
    // Ends at an empty slot, which there always is, as the table is kept at most half full.
    for (std::size_t i = index(hash);; i = (i + 1) & mask_) {
        const std::uint64_t s = slots_[i];
        if (s == 0) break;
        // Spares reading the corner from its block; equal tags still need the coordinates
        // compared.
        if ((s & tag_bits) != tag) continue;
        const std::uint64_t n = (s & 0xffffffffu) - 1;
        const corner& k = at(n);
        if (k.x == c[0] && k.y == c[1] && k.z == c[2]) {
            added = false;
            remember(c, n);
            return n;
        }
    }
    // At most half full.
    if (2 * (stored_ + 1) > mask_ + 1) grow();
    add(c);
    // add() has already counted the corner, so numbered_ is its number + 1 here. place() works out
    // the index afresh, as grow() may have changed it.
    place(tag | numbered_, hash);
    ++stored_;
    remember(c, numbered_ - 1);
    return numbered_ - 1;
}

void vertex_table::grow() {
    const std::size_t size = (mask_ + 1) * 2;
    if (size == 0 || size > SIZE_MAX / sizeof(std::uint64_t)) throw std::bad_alloc();
    // Allocated before any member changes: if it throws, the table is as it was. After the swap,
    // old holds the former slots and frees them on return.
    slot_memory old(size);
    old.swap(slots_);
    const std::size_t old_size = mask_ + 1;
    mask_ = size - 1;
    --shift_;
    // From a shift of 32 up, index() uses only bits that the tag keeps, so a slot's value serves
    // as its own hash.
    if (shift_ >= 32) {
        // The tags hold the slots' bits: the old slots in order, which land
        // in the new table in about the same order.
        for (std::size_t i = 0; i < old_size; ++i)
            if (old[i] != 0) place(old[i], old[i]);
        return;
    }
    // Past 2^32 slots, from the corners themselves.
    for (std::uint64_t n = 0; n < numbered_; ++n) {
        const corner& k = at(n);
        const double c[3] = {k.x, k.y, k.z};
        if (c[0] == c[0] && c[1] == c[1] && c[2] == c[2]) {
            const std::uint64_t h = hash(c);
            place((h & tag_bits) | (n + 1), h);
        }
    }
}

}  // namespace trifacet
