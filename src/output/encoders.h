// The parts of the encoders that their tests and the assembler share: the
// normal of a facet, OBJ's group names, and the text of a corner.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "face.h"
#include "output/number_cache.h"

namespace trifacet {

// The unit normal of the triangle a, b, c by the right-hand rule, computed
// in double (scaled by powers of two, so that no product overflows or
// underflows on the way) and then rounded to float; zero where the
// triangle has no area or a corner is not finite. No component is -0.
void facet_normal(const double* a, const double* b, const double* c, float n[3]);

// OBJ's group name for a layer's name into out (records::max_group bytes):
// blanks and other control bytes (which OBJ splits names at or cannot hold)
// as underscores, and a backslash at the end too (OBJ continues such a line
// on the next); "_" for an empty name; cut at records::max_group bytes, at
// the start of a UTF-8 character. Returns its size.
std::size_t group_name(std::string_view layer, char* out);

// Room for corner_text.
inline constexpr std::size_t corner_room = 3 * 48 + 8;

// "x y z" of a corner, each number its shortest text (from numbers where
// not null); returns the end.
char* corner_text(char* out, const double* c, number_cache* numbers);

// The texts of the corners that a face's triangles use (npnts 4: corners
// 1-2-3 and 1-3-4; 3: 1-2-3), each made once.
struct face_corner_texts {
    static constexpr int corner_of[2][3] = {{0, 1, 2}, {0, 2, 3}};
    char text[4][corner_room];
    std::size_t size[4];
    int triangles;

    face_corner_texts(const face& f, number_cache* numbers);
    // Corner i's text at out; the room out needs beyond it.
    static constexpr std::size_t slack = 32;
    char* put(char* out, int i) const {
        if (size[i] <= slack) {
            // One copy of fixed size, the usual length.
            std::memcpy(out, text[i], slack);
        } else {
            std::memcpy(out, text[i], size[i]);
        }
        return out + size[i];
    }
};

}  // namespace trifacet
