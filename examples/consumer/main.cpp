// A program built against the installed trifacet library: converts a
// drawing held in memory to RAW bytes and reads its triangles, layer by
// layer.
//
//   trifacet_example drawing.dxf [out.raw]
#include <trifacet/trifacet.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool append(void* ctx, const char* data, std::size_t size) {
    static_cast<std::string*>(ctx)->append(data, size);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: trifacet_example drawing.dxf [out.raw]\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::string dxf{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }

    // The RAW bytes, as the command line writes them.
    std::string raw;
    const trifacet::result converted =
        trifacet::convert(trifacet::source::memory(dxf), trifacet::destination::function(append, &raw));
    if (!converted.ok()) {
        std::fprintf(stderr, "%s\n", trifacet::message(converted).c_str());
        return 1;
    }

    // The same triangles with their exact coordinates and layers.
    trifacet::mesh mesh;
    const trifacet::result read = trifacet::read(trifacet::source::memory(dxf), mesh);
    if (!read.ok() || read.triangles != converted.triangles) return 1;
    std::vector<std::size_t> per_layer(mesh.layer_names.size());
    for (const std::int32_t layer : mesh.layer) ++per_layer[static_cast<std::size_t>(layer)];
    std::printf("trifacet %s: %zu triangles, %zu bytes of RAW\n", trifacet::version(), mesh.triangles.size(),
                raw.size());
    for (std::size_t i = 0; i < per_layer.size(); ++i)
        std::printf("  layer %s: %zu triangles\n", mesh.layer_names[i].c_str(), per_layer[i]);

    if (argc > 2) {
        std::ofstream out(argv[2], std::ios::binary);
        out << raw;
        if (!out.flush()) return 1;
    }
    return 0;
}
