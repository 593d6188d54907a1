// The small questions a caller asks: the version, the messages, the layer
// number of a text, the threads, whether an output is standard output.
#include <cstdio>

#include "face.h"
#include "os.h"
#include "library/policy.h"
#include "trifacet/trifacet.h"

namespace trifacet {

// Answers small questions from the values passed in, keeping no state between calls, so the
// functions can be called in any order. The format names go both ways through one table, and
// message() builds its text in a value it returns, so the caller has no buffer to free. None of
// these functions throws.
const char* version() noexcept { return TRIFACET_VERSION; }

// Both ends are passed, so the text needs no NUL after it.
std::int16_t layer_number(std::string_view text) noexcept { return parse_int16(text.data(), text.data() + text.size()); }

// The same policy that convert() applies to its thread option; an engine may still read on one
// thread where more don't pay.
unsigned threads_for(unsigned requested) noexcept { return library::thread_count(requested); }

// The status is passed apart from the result because a result can hold several failures; from r
// only where is read.
message_text message(const result& r, status s) noexcept {
    message_text m{};
    const char* fixed = "";
    switch (s) {
        case status::done: break;
        case status::input_open_failed: fixed = "Can not open DXF file!"; break;
        case status::output_open_failed: fixed = "Can not open RAW file for output!"; break;
        case status::output_write_failed: fixed = "Can not write RAW file!"; break;
        case status::format_limit: fixed = "Too many triangles for the output format!"; break;
        case status::input_read_failed: fixed = "Can not read DXF file!"; break;
        case status::bad_group_code:
            m.size = static_cast<std::size_t>(std::snprintf(m.text, sizeof m.text, "Bad group code at line %llu!",
                                                            static_cast<unsigned long long>(r.where)));
            return m;
        case status::binary_broken:
            m.size = static_cast<std::size_t>(std::snprintf(m.text, sizeof m.text,
                                                            "Broken binary DXF file at byte offset %llu!",
                                                            static_cast<unsigned long long>(r.where)));
            return m;
        // Here where holds the max_placed bound itself, not a position in the input.
        case status::placement_bound:
            m.size = static_cast<std::size_t>(
                std::snprintf(m.text, sizeof m.text,
                              "Stopped: block references would place more than %llu faces (--max-placed)!",
                              static_cast<unsigned long long>(r.where)));
            return m;
        case status::out_of_memory: fixed = "Not enough memory!"; break;
        case status::input_close_failed: break;
    }
    m.size = static_cast<std::size_t>(std::snprintf(m.text, sizeof m.text, "%s", fixed));
    return m;
}

namespace {

struct named_format {
    const char* name;
    format f;
};
// A format without an entry here can't be chosen by name, and format_name() would call it "raw".
constexpr named_format formats[] = {{"raw", format::raw}, {"stl", format::stl},           {"stl-ascii", format::stl_ascii},
                                    {"obj", format::obj}, {"ply", format::ply},           {"ply-ascii", format::ply_ascii},
                                    {"off", format::off}};

}  // namespace

// The match is exact, case included; f is left untouched when no name fits.
bool format_named(std::string_view name, format& f) noexcept {
    for (const named_format& n : formats)
        if (name == n.name) {
            f = n.f;
            return true;
        }
    return false;
}

const char* format_name(format f) noexcept {
    for (const named_format& n : formats)
        if (n.f == f) return n.name;
    return "raw";
}

// A null path or handle gives false before the system is asked.
bool writes_to_stdout(const destination& out) noexcept {
    switch (out.type) {
        case destination::kind::file: return out.path && os::same_as_stdout(out.path);
        case destination::kind::stream: return out.handle && os::same_as_stdout(out.handle);
        case destination::kind::function: return false;
    }
    return false;
}

}  // namespace trifacet
