// The vertices that merging keeps: each distinct corner once, numbered in
// the order first met. Its memory grows with the distinct corners, 64 to
// 128 bytes each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace trifacet {

class vertex_table {
public:
    vertex_table();

    // The number of corner c ({x, y, z}), from 0, and whether it is new.
    // Corners equal as doubles are one (-0.0 is 0.0); one holding a NaN
    // equals none and is always new. Throws std::bad_alloc when the table
    // cannot grow.
    std::uint64_t number(const double* c, bool& added);

    // The corners numbered.
    std::uint64_t size() const { return numbered_; }
    std::size_t memory() const { return (mask_ + 1) * sizeof(slot); }

private:
    struct slot {
        std::uint64_t x, y, z;
        std::uint64_t number;  // + 1; 0: empty
    };
    void grow();

    std::unique_ptr<slot[]> slots_;
    std::size_t mask_;
    std::size_t stored_ = 0;
    std::uint64_t numbered_ = 0;
};

}  // namespace trifacet
