// trifacet: converts the 3DFACE entities of a DXF file into RAW triangles.
//
//   trifacet [--entities] [--layer NAME]... [--] file.dxf file.raw [Layer Number]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "trifacet/trifacet.h"

namespace {

const char usage[] =
    "\nTRIFACET Version 1.0, adapted from an earlier DXF face converter, with thanks to its author\n"
    "Converts 3dFaces in DXF files to RAW files of X,Y,Z points.\n"
    "Extracts by Layers (if desired)\n"
    "Layer extraction and further code added by two contributors\n"
    "Changed to output RAW triangles by a later contributor\n\n"
    "Usage: trifacet file.dxf file.raw [Layer Number]\n\n"
    "Where:\n"
    "       file.dxf = name of dxf file with extension\n"
    "       file.raw = name of RAW file with extension\n"
    "       [Layer #]= Layer to be converted.  Must be specified,\n"
    " Typical: TRIFACET art.dxf art.raw -1\n"
    "       convert art.dxf to art.raw all layers\n";

// A whole number from the environment, or 0.
unsigned long from_environment(const char* name) {
    const char* env = std::getenv(name);
    if (!env) return 0;
    char* end = nullptr;
    const unsigned long n = std::strtoul(env, &end, 10);
    return end != env && *end == '\0' && env[0] != '-' ? n : 0;
}

// Where messages go: standard output, unless the RAW file is standard output
// itself, where they would land between the triangles. Told once the output
// is open.
struct messages {
    trifacet::destination out;
    std::FILE* stream = nullptr;

    std::FILE* get() {
        if (!stream) stream = trifacet::writes_to_stdout(out) ? stderr : stdout;
        return stream;
    }
    static void warning(void* ctx, std::string_view line) {
        std::FILE* f = static_cast<messages*>(ctx)->get();
        std::fwrite(line.data(), 1, line.size(), f);
        std::fputc('\n', f);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Options are the words before the file names that begin with "--";
    // "--" ends them. They choose the reading by whole entities.
    trifacet::options options;
    int first = 1;
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        const char* const option = argv[first];
        if (std::strcmp(option, "--") == 0) {
            ++first;
            break;
        }
        if (std::strcmp(option, "--entities") == 0) {
            options.by = trifacet::reading::entities;
        } else if (std::strcmp(option, "--layer") == 0 && first + 1 < argc) {
            options.layers.emplace_back(argv[++first]);
        } else {
            std::fputs(usage, stdout);
            return 1;
        }
    }
    argc -= first - 1;
    argv += first - 1;

    if (argc < 3) {
        std::fputs(usage, stdout);
        return 1;
    }
    if (argc > 3) options.layer = trifacet::layer_number(argv[3]);

    // TRIFACET_THREADS: how many threads (otherwise every CPU);
    // TRIFACET_CHUNK, for tests: chunks of this many bytes, so that small
    // inputs have many.
    const unsigned long threads = from_environment("TRIFACET_THREADS");
    options.threads = threads > trifacet::max_threads ? trifacet::max_threads : static_cast<unsigned>(threads);
    const unsigned long chunk = from_environment("TRIFACET_CHUNK");
    options.chunk_bytes = chunk > (std::size_t{1} << 30) ? std::size_t{1} << 30 : static_cast<std::size_t>(chunk);

    messages to{trifacet::destination::file(argv[2])};
    const trifacet::result r = trifacet::convert(trifacet::source::file(argv[1]), to.out, options,
                                                 {messages::warning, &to});

    // The open failures come before anything was written, on standard
    // output; the rest once both files are closed, in the order of the
    // statuses.
    for (unsigned s = 1; s <= static_cast<unsigned>(trifacet::status::input_close_failed); ++s) {
        const auto st = static_cast<trifacet::status>(s);
        if (!r.failed(st)) continue;
        const trifacet::message_text m = trifacet::message(r, st);
        if (m.size == 0) continue;
        const bool opening = st == trifacet::status::input_open_failed || st == trifacet::status::output_open_failed;
        std::FILE* f = opening ? stdout : to.get();
        std::fwrite(m.text, 1, m.size, f);
        std::fputc('\n', f);
    }
    if (r.ok()) return 0;
    return r.failures == 1u << static_cast<unsigned>(trifacet::status::input_close_failed) ? 255 : 1;
}
