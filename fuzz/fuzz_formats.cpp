// Any input in any format: the first byte chooses the format, merging, the
// reading and the threads. The output parses as its format, strictly, and
// holds read()'s triangles (exactly, or as STL's floats), the same bytes on
// threads as on one.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mesh_parsers.h"
#include "trifacet/trifacet.h"

namespace {

bool append(void* ctx, const char* data, std::size_t n) {
    static_cast<std::string*>(ctx)->append(data, n);
    return true;
}

std::string convert(std::string_view dxf, const trifacet::options& o) {
    std::string out;
    const trifacet::result r =
        trifacet::convert(trifacet::source::memory(dxf), trifacet::destination::function(append, &out), o);
    // Only the reading by entities meets broken drawings and bounds.
    if (!r.ok() && o.by == trifacet::reading::lines) std::abort();
    return out;
}

bool same(double got, double exact, bool as_float, bool merged) {
    const double want = as_float ? static_cast<double>(static_cast<float>(exact)) : exact;
    if (std::isnan(want)) return std::isnan(got) && std::signbit(got) == std::signbit(want);
    if (merged) return got == want;
    return std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const names[] = {"stl", "stl-ascii", "obj", "ply", "ply-ascii", "off"};
    const unsigned choice = data[0];
    const char* const name = names[choice % 6];
    trifacet::options o;
    if (!trifacet::format_named(name, o.output)) std::abort();
    o.weld = (choice / 6) % 2 != 0;
    o.by = (choice / 12) % 2 != 0 ? trifacet::reading::entities : trifacet::reading::lines;
    o.max_placed = 10000;
    o.threads = 1;
    const std::string_view dxf(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string one = convert(dxf, o);

    // Threads, in chunks small enough for small inputs to have many.
    if (o.by == trifacet::reading::lines) {
        o.threads = 2 + (choice / 24) % 3;
        o.chunk_bytes = 1 + (choice * 7) % 200;
        if (convert(dxf, o) != one) std::abort();
    }

    const trifacet_test::read_mesh got = trifacet_test::parse_mesh(name, one);
    if (!got.ok) std::abort();
    trifacet::mesh exact;
    trifacet::read(trifacet::source::memory(dxf), exact, o);
    if (got.triangles.size() != exact.triangles.size()) std::abort();
    const bool stl = std::strcmp(name, "stl") == 0;
    const bool merged = o.weld && std::strncmp(name, "stl", 3) != 0;
    for (std::size_t t = 0; t < exact.triangles.size(); ++t)
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i)
                if (!same(got.triangles[t].corner[k][i], exact.triangles[t].corner[k][i], stl, merged)) std::abort();
    return 0;
}
