// The number-field writer against snprintf("%.4f") on arbitrary doubles.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "face.h"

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
    return 0;
}
