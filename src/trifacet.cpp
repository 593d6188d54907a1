// trifacet: converts the 3DFACE entities of a DXF file into RAW triangles.
//
//   trifacet [--entities] [--layer NAME]... [--] file.dxf file.raw [Layer Number]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drawing.h"
#include "entity_reader.h"
#include "face.h"
#include "group_reader.h"
#include "os.h"
#include "parallel.h"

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

// Whether an existing output file holds a DXF drawing (its first bytes say
// so): arguments given the wrong way round would empty it. Only regular
// files are read, and one that cannot be read is no drawing.
// A whole number from the environment, or 0.
unsigned long from_environment(const char* name) {
    const char* env = std::getenv(name);
    if (!env) return 0;
    char* end = nullptr;
    const unsigned long n = std::strtoul(env, &end, 10);
    return end != env && *end == '\0' && env[0] != '-' ? n : 0;
}

// The threads to convert with: TRIFACET_THREADS, or every CPU that the
// process may run on.
unsigned thread_count() {
    const unsigned long n = from_environment("TRIFACET_THREADS");
    if (n >= 1) return n > 256 ? 256u : static_cast<unsigned>(n);
    return trifacet::os::cpu_count();
}

bool read_at(void* ctx, char* data, std::size_t n, std::uint64_t offset, std::size_t& got) {
    return trifacet::os::read_at(static_cast<std::FILE*>(ctx), data, n, offset, got);
}

bool is_drawing(const char* name) {
    if (!trifacet::os::is_regular_file(name)) return false;
    std::FILE* f = std::fopen(name, "rb");
    if (!f) return false;
    char head[trifacet::drawing_head];
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    const bool whole = n < sizeof head && !std::ferror(f);
    const bool read_failed = std::ferror(f) != 0;
    std::fclose(f);
    return !read_failed && trifacet::looks_like_drawing(head, n, whole);
}

}  // namespace

int main(int argc, char** argv) {
    // Options are the words before the file names that begin with "--";
    // "--" ends them. They choose the reading by whole entities.
    bool entities = false;
    trifacet::entity_options options;
    int first = 1;
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        const char* const option = argv[first];
        if (std::strcmp(option, "--") == 0) {
            ++first;
            break;
        }
        if (std::strcmp(option, "--entities") == 0) {
            entities = true;
        } else if (std::strcmp(option, "--layer") == 0 && first + 1 < argc) {
            entities = true;
            options.layers.push_back(trifacet::layer_key(argv[++first]));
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

    // Opening a directory for reading succeeds on some systems; it is no
    // DXF file all the same.
    std::FILE* dxf_in_file = std::fopen(argv[1], "rb");
    if (dxf_in_file && trifacet::os::is_directory(argv[1])) {
        std::fclose(dxf_in_file);
        dxf_in_file = nullptr;
    }
    if (!dxf_in_file) {
        std::fputs("Can not open DXF file!\n", stdout);
        return 1;
    }

    // Opening the output empties it: never when it is the input itself, or
    // a drawing.
    std::FILE* raw_out_file =
        trifacet::os::same_file(argv[1], argv[2]) || is_drawing(argv[2]) ? nullptr : std::fopen(argv[2], "wb");
    if (!raw_out_file) {
        std::fputs("Can not open RAW file for output!\n", stdout);
        std::fclose(dxf_in_file);
        return 1;
    }
    // Both streams are block-buffered by the reader and the writer.
    std::setvbuf(dxf_in_file, nullptr, _IONBF, 0);
    std::setvbuf(raw_out_file, nullptr, _IONBF, 0);

    // Messages written between the triangles would corrupt them when the RAW
    // file is standard output itself.
    std::FILE* const messages = trifacet::os::same_as_stdout(raw_out_file) ? stderr : stdout;

    std::int16_t layer = -1;
    if (argc > 3) layer = trifacet::parse_int16(argv[3], argv[3] + std::strlen(argv[3]));

    bool read_failed;
    bool write_failed;
    trifacet::entity_outcome drawing;
    {
        trifacet::raw_writer out(raw_out_file);
        if (entities) {
            options.layer = layer;
            trifacet::group_reader in{trifacet::input_source(dxf_in_file)};
            drawing = trifacet::convert_entities(in, options, out);
            read_failed = in.failed();
        } else {
            // Threads pay from a few chunks of input on; a pipe's size is not
            // known.
            const unsigned threads = thread_count();
            std::uint64_t size = 0;
            const bool regular = trifacet::os::regular_file_size(dxf_in_file, size);
            trifacet::parallel_options parallel;
            parallel.threads = threads;
            // For tests: chunks of this many bytes, so that small inputs have
            // many.
            if (const unsigned long chunk = from_environment("TRIFACET_CHUNK"))
                parallel.chunk = chunk > (std::size_t{1} << 30) ? std::size_t{1} << 30 : static_cast<std::size_t>(chunk);
            trifacet::input_source stream(dxf_in_file);
            trifacet::parallel_input input;
            if (regular) {
                input.read_at = read_at;
                input.ctx = dxf_in_file;
                input.size = size;
            } else {
                input.stream = &stream;
            }
            using status = trifacet::parallel_outcome::status;
            status ran = status::not_started;
            if (threads >= 2 && !(regular && size < 4 * parallel.chunk))
                ran = trifacet::convert_parallel(input, layer, out, messages, parallel).result;
            read_failed = ran == status::read_failed;
            if (ran == status::not_started) {
                trifacet::line_reader in(dxf_in_file);
                trifacet::convert(in, layer, out, messages);
                read_failed = in.failed();
            }
        }
        write_failed = !out.flush();
    }
    write_failed = std::fclose(raw_out_file) != 0 || write_failed;
    const bool close_failed = std::fclose(dxf_in_file) != 0;

    if (write_failed) std::fputs("Can not write RAW file!\n", messages);
    if (read_failed) std::fputs("Can not read DXF file!\n", messages);
    if (drawing.result == trifacet::entity_outcome::status::bad_code)
        std::fprintf(messages, "Bad group code at line %llu!\n", static_cast<unsigned long long>(drawing.line));
    if (drawing.result == trifacet::entity_outcome::status::binary)
        std::fputs("Can not read binary DXF file!\n", messages);
    if (write_failed || read_failed || drawing.result != trifacet::entity_outcome::status::done) return 1;
    return close_failed ? 255 : 0;
}
