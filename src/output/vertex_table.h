// The vertices that merging keeps: each distinct corner once, numbered in
// the order first met. Its memory grows with the distinct corners: 24
// bytes each, and 8 to 16 of table.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace trifacet {

class vertex_table {
public:
    vertex_table();

    // The number of corner c ({x, y, z}), from 0, and whether it is new.
    // Corners equal as doubles are one (-0.0 is 0.0); one holding a NaN
    // equals none and is always new. Throws std::bad_alloc when the table
    // cannot grow, or past 2^32 - 2 corners.
    std::uint64_t number(const double* c, bool& added) { return number(c, hash(c), added); }
    // The same with hash(c) known.
    std::uint64_t number(const double* c, std::uint64_t hash, bool& added);
    static std::uint64_t hash(const double* c) {
        const std::uint64_t h = (key(c[0]) ^ std::rotl(key(c[1]), 21) ^ std::rotl(key(c[2]), 42)) * 0x9E3779B97F4A7C15u;
        return (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9u;
    }
    // Where number(c) will look: asked for the corners of the triangles
    // ahead, their slots are fetched from memory side by side.
    void expect(std::uint64_t hash) const;

    // The corners numbered.
    std::uint64_t size() const { return numbered_; }
    std::size_t memory() const { return (mask_ + 1) * sizeof(std::uint64_t) + blocks_.size() * block * sizeof(corner); }

private:
    // A coordinate's bits, with -0.0 as 0.0, so that equal bits are equal
    // doubles.
    static std::uint64_t key(double v) { return std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v); }

    struct corner {
        double x, y, z;
    };
    static constexpr std::size_t block = std::size_t{1} << 16;

    const corner& at(std::uint64_t n) const { return blocks_[static_cast<std::size_t>(n / block)][n % block]; }
    // A hash's slot: its top bits, so that the slots of a table twice the
    // size follow in the same order, and its tag tells them.
    std::size_t index(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> shift_); }
    void add(const double* c);
    // Puts a slot's value where hash leads.
    void place(std::uint64_t slot, std::uint64_t hash);
    void grow();

    // The corners numbered last, looked at before the table: a triangle
    // shares corners with the one before it, in most meshes.
    struct recent_corner {
        double x, y, z;
        std::uint64_t number;
    };
    static constexpr std::size_t recent_size = 8;
    recent_corner recent_[recent_size];
    std::size_t recent_next_ = 0;
    void remember(const double* c, std::uint64_t n) {
        recent_[recent_next_] = recent_corner{c[0], c[1], c[2], n};
        recent_next_ = (recent_next_ + 1) % recent_size;
    }

    // Every corner numbered, in blocks that never move.
    std::vector<std::unique_ptr<corner[]>> blocks_;
    // Slots in memory of their own: in huge pages where the system has
    // them, as the slots are met at random, each on a page of its own.
    struct slot_memory {
        std::uint64_t* at = nullptr;
        std::size_t size = 0;
        explicit slot_memory(std::size_t n);  // zeroed; throws std::bad_alloc
        ~slot_memory();
        slot_memory(const slot_memory&) = delete;
        slot_memory& operator=(const slot_memory&) = delete;
        void swap(slot_memory& o) noexcept {
            std::swap(at, o.at);
            std::swap(size, o.size);
        }
        std::uint64_t& operator[](std::size_t i) const { return at[i]; }
    };
    // Open addressing over those without a NaN: the hash's top half, and
    // the number + 1 (0: empty).
    slot_memory slots_;
    std::size_t mask_;
    int shift_;  // 64 - log2(slots)
    std::size_t stored_ = 0;
    std::uint64_t numbered_ = 0;
};

}  // namespace trifacet
