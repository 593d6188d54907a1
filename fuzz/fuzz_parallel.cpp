// The parallel driver on arbitrary bytes against one sequential scan: the
// first bytes choose the thread count (0, the twin without threads, to 8),
// the chunk size (1 byte to a few KiB), how far a chunk may look for its
// end, and a file or a stream.
// Aborts on the first difference in the RAW bytes or the warnings.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "face.h"
#include "parallel.h"
#include "string_sink.h"

using trifacet_test::append;

namespace {

std::size_t warnings_in(std::FILE* f) {
    const long n = std::ftell(f);
    std::fclose(f);
    return static_cast<std::size_t>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const char* text = reinterpret_cast<const char*>(data + 3);
    const std::size_t n = size - 3;

    std::FILE* expected_messages = std::tmpfile();
    const std::string expected = trifacet_test::convert_text(std::string(text, n), -1, expected_messages);
    const std::size_t expected_warnings = warnings_in(expected_messages);

    trifacet::parallel_options options;
    options.threads = data[0] % 9;  // 0: the twin without threads
    options.chunk = 1 + (static_cast<std::size_t>(data[1]) << 4) % 4096 + data[1] % 7;
    options.max_reach = data[2] & 1 ? std::size_t{1} << 20 : 16 + data[2];
    const bool stream = (data[2] & 2) != 0;

    std::string raw;
    std::FILE* messages = std::tmpfile();
    const auto r = trifacet_test::convert_text_parallel(std::string(text, n), -1, options, stream, messages, raw);
    if (r.result != trifacet::parallel_outcome::status::done) std::abort();
    if (raw != expected || warnings_in(messages) != expected_warnings) std::abort();
    return 0;
}
