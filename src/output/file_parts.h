// The parts of a file around its faces: the header, whose counts stand at
// a fixed width so that they can be finished in place at the end, the
// trailer, and the face lines of PLY and OFF.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "output/face_format.h"
#include "raw_writer.h"

namespace trifacet {

// A number as its decimal digits, for the lines that count on by a few at
// a time (faces of vertices 3t, 3t + 1, 3t + 2): adding is a digit or two.
class decimal_counter {
public:
    explicit decimal_counter(std::uint64_t start);
    void add(unsigned k) {  // k at most 9
        int i = last;
        unsigned d = static_cast<unsigned>(digits_[i] - '0') + k;
        while (d > 9) {
            digits_[i] = static_cast<char>('0' + d - 10);
            if (--i < first_) {
                first_ = i;
                digits_[i] = '0';
            }
            d = static_cast<unsigned>(digits_[i] - '0') + 1;
        }
        digits_[i] = static_cast<char>('0' + d);
    }
    // Writes the digits; out needs 24 bytes.
    char* put(char* out) const {
        std::memcpy(out, digits_ + first_, 24);
        return out + (last + 1 - first_);
    }

private:
    static constexpr int last = 23;
    char digits_[48];  // digits_[first_, 24)
    int first_;
};

// n as decimal digits; out needs 24 bytes.
char* put_index(char* out, std::uint64_t n);

struct mesh_counts {
    std::uint64_t vertices = 0;
    std::uint64_t faces = 0;
};

// Whether the header holds counts: binary STL, PLY and OFF.
bool has_counts(mesh_format format);

// Whether the format can number that many: binary STL 2^32 - 1 triangles;
// PLY 2^31 - 1 vertices and faces, as its indices are "int".
bool counts_fit(mesh_format format, const mesh_counts& counts);

// The header with these counts, of the same size whatever they are: each
// count is followed by blanks to its full width. Empty for RAW and OBJ.
std::string header(mesh_format format, const mesh_counts& counts);

// The face of vertices a, b, c (from 0) as PLY or OFF writes it.
void put_face(mesh_format format, std::uint64_t a, std::uint64_t b, std::uint64_t c, raw_writer& out);

// What follows the faces' bytes, where their vertices were not merged:
// STL's "endsolid", and the faces of PLY and OFF, triangle t of vertices
// 3t, 3t + 1 and 3t + 2.
void put_trailer(mesh_format format, std::uint64_t triangles, raw_writer& out);

// STL's "endsolid", which merging leaves as it is.
inline constexpr char stl_ascii_end[] = "endsolid trifacet\n";

}  // namespace trifacet
