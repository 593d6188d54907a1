// The number-field writer, and the triangle writer, against snprintf("%.4f")
// on arbitrary doubles.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "face.h"
#include "string_sink.h"

using trifacet_test::append;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    double v;
    std::memcpy(&v, data, 8);
    if (!std::isfinite(v)) return 0;
    // Below 10^14 most of the time: scale large values down by a power of two.
    if (size > 8 && (data[8] & 1) && std::fabs(v) >= 1e14) v = std::ldexp(v, -std::ilogb(v) + data[8] % 47);
    char got[trifacet::max_field];
    char want[400];
    const char* end = trifacet::put_field(got, v);
    const int n = std::snprintf(want, sizeof want, "%.4f", v);
    if (n < 0 || static_cast<std::size_t>(n) != static_cast<std::size_t>(end - got) ||
        std::memcmp(got, want, static_cast<std::size_t>(n)) != 0)
        std::abort();

    // The triangle writer rounds the numbers of a face its own way: the same
    // value in every place of a face must come out the same.
    trifacet::face f{};
    f.x1 = f.y1 = f.z1 = f.x2 = f.y2 = f.z2 = f.x3 = f.y3 = f.z3 = f.x4 = f.y4 = f.z4 = v;
    f.npnts = 4;
    std::string raw;
    {
        trifacet::raw_writer out(append, &raw, trifacet::raw_writer::max_reserve);
        trifacet::write_face(f, out);
        out.flush();
    }
    const std::string w(want, static_cast<std::size_t>(n));
    const std::string line = w + " " + w + " " + w + "\r\n";
    if (raw != line + line + line + "\r\n" + line + line + line + "\r\n") std::abort();
    return 0;
}
