// The records that the encoders of OBJ and of merged vertices write in
// place of the file's bytes, for the record assembler to finish in order:
// what needs the faces before them (OBJ's vertex numbers, the vertices
// already written) is decided there, the rest on the threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace trifacet::records {

// Each record is a tag and its body.
// A group: two bytes of size (little-endian), then its name as OBJ writes
// it. Before every face; the assembler writes the ones that change.
inline constexpr char group = 'g';
// A triangle of OBJ: two bytes of size, then its three "v x y z" lines.
inline constexpr char text_triangle = 't';
// A triangle whose vertices are merged: x, y, z of its three corners, nine
// doubles in the machine's own order.
inline constexpr char corners = 'w';

inline constexpr std::size_t sized_head = 3;
inline constexpr std::size_t corners_size = 1 + 9 * sizeof(double);

// The longest group name: DXF names have at most 255 characters, and a
// longer one is cut here.
inline constexpr std::size_t max_group = 4000;

inline void put_size(char* at, std::size_t n) {
    at[0] = static_cast<char>(n & 0xff);
    at[1] = static_cast<char>(n >> 8 & 0xff);
}
inline std::size_t size_at(const char* at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(at[0])) |
           static_cast<std::size_t>(static_cast<unsigned char>(at[1])) << 8;
}

}  // namespace trifacet::records
