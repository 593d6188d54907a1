// The face conversion: the face record, the parsing rules shared by the
// scanner and the command line, and the three per-face operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "line_reader.h"
#include "raw_writer.h"

namespace trifacet {

// One 3DFACE. Corner k is (xk, yk, zk); npnts is the number of corners to
// write, 4 (two triangles) or 3 (one triangle).
struct face {
    double x1, y1, z1;
    double x2, y2, z2;
    double x3, y3, z3;
    double x4, y4, z4;
    std::int16_t npnts;
};

// ---------------------------------------------------------------------------
// Parsing rules

// Group codes, layer values and the layer argument: as atol reads them, then
// reduced modulo 65536 to a signed 16-bit value, however many digits there
// are. Reads [p, end) and stops at the first character that is not a digit.
std::int16_t parse_int16(const char* p, const char* end);

// Coordinates: plain decimal notation (sign, digits with at most one point,
// optional exponent), converted to the nearest double from all its digits.
// "+INF", "-INF", "+NAN" and "-NAN" (upper case, directly after a sign) give
// infinities and quiet NaNs; magnitudes beyond the largest double give the
// largest double with the number's sign; text without digits gives 0.0.
double parse_coord(const char* p, const char* end);

// Longest text that put_field writes (a sign, 309 integer digits, a point
// and four decimals).
inline constexpr std::size_t max_field = 320;

// Writes v as "%.4f" writes it in the C locale, correctly rounded with ties
// to even; infinities and NaNs as "+INF", "-INF", "+NAN", "-NAN". Returns the
// end of what it wrote; out needs max_field bytes.
char* put_field(char* out, double v);

// ---------------------------------------------------------------------------
// The three operations, called once per face start, per face and per kept
// face.

// The face scanner over one reader, with what it learns of the input's
// lines as it goes (face_scanner.h).
class face_scanner;

// Given the line just read by the scanner's reader: when it starts a 3DFACE
// of a selected layer (layer -1 selects all), reads the face through its
// group 33 into f with npnts 4 and returns true. A face without its layer
// group gets "WARNING...LAYER...MISSED" on messages (nullptr: not written).
// A face cut short by the end of the input is dropped.
bool read_face(face_scanner& dxf_in_file, std::int16_t layer, face& f, std::FILE* messages);

// Removes coincident corners by five fixed corner tests. True: write the
// face with npnts 4 or 3; false: drop it.
bool reduce_face(face& f);

// Appends the face as two triangles (npnts 4: corners 1-2-3, 1-3-4) or one
// (npnts 3: corners 1-2-3).
void write_face(const face& f, raw_writer& raw_out_file);

// The whole conversion: every line of the input from where the reader
// stands, outside a face, every face, in one pass; it stops reading once a
// write to the output has failed.
void convert(line_reader& dxf_in_file, std::int16_t layer, raw_writer& raw_out_file, std::FILE* messages);

}  // namespace trifacet
