// trifacet: converts the 3DFACE entities of a DXF file into RAW triangles.
//
//   trifacet [options] file.dxf file.raw [Layer Number]
//   trifacet --info [options] file.dxf [Layer Number]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "trifacet/trifacet.h"

namespace {

// A whole number from the environment, or 0.
unsigned long from_environment(const char* name) {
    const char* env = std::getenv(name);
    if (!env) return 0;
    char* end = nullptr;
    const unsigned long n = std::strtoul(env, &end, 10);
    return end != env && *end == '\0' && env[0] != '-' ? n : 0;
}

// TRIFACET_THREADS: a whole number from 1 to the most threads, or unset (or
// empty): every CPU. Anything else is said, and what is used instead.
unsigned threads_from_environment() {
    const char* env = std::getenv("TRIFACET_THREADS");
    if (!env || !*env) return 0;
    unsigned long long n = 0;
    bool whole = true;
    for (const char* p = env; *p && whole; ++p) {
        whole = *p >= '0' && *p <= '9';
        if (whole && n <= trifacet::max_threads) n = n * 10 + static_cast<unsigned>(*p - '0');
    }
    if (whole && n >= 1 && n <= trifacet::max_threads) return static_cast<unsigned>(n);
    const unsigned used = whole && n > trifacet::max_threads ? trifacet::max_threads : 0;
    std::fprintf(stderr, "trifacet: warning: TRIFACET_THREADS=%s is not a whole number from 1 to %u; ", env,
                 trifacet::max_threads);
    if (used)
        std::fprintf(stderr, "using %u threads\n", used);
    else
        std::fprintf(stderr, "using every CPU (%u threads)\n", trifacet::threads_for(0));
    return used;
}

// Where messages go: standard output, unless the RAW file is standard output
// itself, where they would land between the triangles. Told once the output
// is open.
struct messages {
    trifacet::destination out;
    std::FILE* stream = nullptr;

    std::FILE* get() {
        if (!stream) stream = out.path && trifacet::writes_to_stdout(out) ? stderr : stdout;
        return stream;
    }
    static void warning(void* ctx, trifacet::warning kind, std::string_view line) {
        // The reading by lines warns as it always has; the rest is new, and
        // goes to standard error.
        std::FILE* f = stderr;
        if (kind == trifacet::warning::layer_group_missed) {
            f = static_cast<messages*>(ctx)->get();
        } else {
            std::fputs("trifacet: warning: ", f);
        }
        std::fwrite(line.data(), 1, line.size(), f);
        std::fputc('\n', f);
    }
};

// A whole number of decimal digits only, within 64 bits, as --max-placed
// takes it.
bool whole_number(const char* s, std::uint64_t& n) {
    n = 0;
    if (*s == '\0') return false;
    for (; *s; ++s) {
        const auto d = static_cast<std::uint64_t>(*s - '0');
        if (*s < '0' || *s > '9' || n > (UINT64_MAX - d) / 10) return false;
        n = n * 10 + d;
    }
    return true;
}

// What the words of the command line ask for.
struct request {
    trifacet::options options;
    std::vector<const char*> operands;
    bool info = false;
    bool verbose = false;
};

enum class parsed { run, usage, help, version };

// Every word that begins with "--" is an option wherever it stands, until a
// word "--"; the others are operands, in their order. "-h" as the first word
// asks for the help.
parsed parse(int argc, char** argv, request& r) {
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const char* const word = argv[i];
        if (options_end || std::strncmp(word, "--", 2) != 0) {
            if (i == 1 && std::strcmp(word, "-h") == 0) return parsed::help;
            r.operands.push_back(word);
        } else if (std::strcmp(word, "--") == 0) {
            options_end = true;
        } else if (std::strcmp(word, "--entities") == 0) {
            r.options.by = trifacet::reading::entities;
        } else if (std::strcmp(word, "--layer") == 0 && i + 1 < argc) {
            r.options.layers.emplace_back(argv[++i]);
        } else if (std::strcmp(word, "--format") == 0 && i + 1 < argc &&
                   trifacet::format_named(argv[i + 1], r.options.output)) {
            ++i;
        } else if (std::strcmp(word, "--weld") == 0) {
            r.options.weld = true;
        } else if (std::strcmp(word, "--max-placed") == 0 && i + 1 < argc &&
                   whole_number(argv[i + 1], r.options.max_placed)) {
            // A bound on what block references place: the reading by
            // entities.
            r.options.by = trifacet::reading::entities;
            ++i;
        } else if (std::strcmp(word, "--info") == 0) {
            r.info = true;
        } else if (std::strcmp(word, "--verbose") == 0) {
            r.verbose = true;
        } else if (std::strcmp(word, "--help") == 0) {
            return parsed::help;
        } else if (std::strcmp(word, "--version") == 0) {
            return parsed::version;
        } else {
            return parsed::usage;
        }
    }
    return parsed::run;
}

// The command line's messages for the failures, in the order of the
// statuses: the open failures on standard output, before anything was
// written; the rest once both files are closed.
void report(const trifacet::result& r, messages& to) {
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
}

int exit_status(const trifacet::result& r) {
    if (r.ok()) return 0;
    return r.failures == 1u << static_cast<unsigned>(trifacet::status::input_close_failed) ? 255 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    request req;
    switch (parse(argc, argv, req)) {
        case parsed::usage:
            std::fputs(trifacet::cli::usage, stdout);
            return 1;
        case parsed::help:
            std::fputs(trifacet::cli::help, stdout);
            return 0;
        case parsed::version:
            std::printf("trifacet %s\n%s\n", trifacet::version(), trifacet::cli::licence);
            return 0;
        case parsed::run:
            break;
    }
    // file.dxf file.raw [Layer Number], or with --info file.dxf [Layer
    // Number]; further operands change nothing.
    const std::size_t files = req.info ? 1 : 2;
    if (req.operands.size() < files) {
        std::fputs(trifacet::cli::usage, stdout);
        return 1;
    }
    trifacet::options& options = req.options;
    if (req.operands.size() > files) options.layer = trifacet::layer_number(req.operands[files]);
    options.threads = threads_from_environment();
    // For tests: chunks of this many bytes, so that small inputs have many.
    const unsigned long chunk = from_environment("TRIFACET_CHUNK");
    options.chunk_bytes = chunk > (std::size_t{1} << 30) ? std::size_t{1} << 30 : static_cast<std::size_t>(chunk);

    // Merging changes nothing where every triangle keeps its own corners.
    const trifacet::format out_format = options.output;
    if (options.weld && !req.info &&
        (out_format == trifacet::format::raw || out_format == trifacet::format::stl ||
         out_format == trifacet::format::stl_ascii))
        std::fprintf(stderr, "trifacet: warning: --weld changes nothing in %s, whose triangles have corners of their own\n",
                     trifacet::format_name(out_format));

    const trifacet::source in = trifacet::source::file(req.operands[0]);
    messages to{req.info ? trifacet::destination::stream(stdout) : trifacet::destination::file(req.operands[1])};
    const trifacet::warning_sink warnings{messages::warning, &to};
    trifacet::summary met;
    const auto start = std::chrono::steady_clock::now();
    trifacet::result r;
    if (req.info) {
        r = trifacet::survey(in, met, options, warnings);
    } else if (req.verbose) {
        r = trifacet::convert(in, to.out, met, options, warnings);
    } else {
        r = trifacet::convert(in, to.out, options, warnings);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    report(r, to);
    if (req.info && r.ok()) trifacet::cli::print_table(met, stdout);
    if (req.verbose) trifacet::cli::print_summary(r, met, !req.info, seconds, stderr);
    return exit_status(r);
}
