// The whole conversion of arbitrary bytes; the first byte chooses the layer
// selector and a small block size. Checks that the conversion ends, that it
// writes the same in small blocks as in one, and that what it writes is
// whole RAW triangle records.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "face.h"
#include "string_sink.h"

using trifacet_test::append;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // 0xff: every layer; anything else a small layer number, negative too.
    const auto layer = static_cast<std::int16_t>(static_cast<std::int8_t>(data[0]));
    const char* text = reinterpret_cast<const char*>(data + 1);
    // A small block puts block ends everywhere in small inputs; in one large
    // block the lines go through the fast paths. Both give the same bytes.
    std::string raw, whole;
    constexpr std::size_t large = 1 << 16;
    for (std::size_t block : {std::size_t{1} + data[0] % 97, large}) {
        std::string& r = block == large ? whole : raw;
        trifacet::line_reader in(text, size - 1, block);
        trifacet::raw_writer out(append, &r, trifacet::raw_writer::max_reserve);
        trifacet::convert(in, layer, out, nullptr);
        if (!out.flush() || in.failed()) std::abort();
    }
    if (raw != whole) std::abort();
    // Records are three corner lines and an empty line, every line ending
    // in CR LF, with no other control byte.
    if (raw.size() >= 4 && raw.compare(raw.size() - 4, 4, "\r\n\r\n") != 0) std::abort();
    std::size_t lines = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c == '\r') {
            if (i + 1 >= raw.size() || raw[i + 1] != '\n') std::abort();
            ++lines;
            ++i;
        } else if (c < 0x20 || c > 0x7e) {
            std::abort();
        }
    }
    if (lines % 4 != 0) std::abort();
    return 0;
}
