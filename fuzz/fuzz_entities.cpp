// The reading by whole entities on arbitrary bytes, text or binary; the
// first byte chooses the reader's block size, the layers chosen and whether
// the binary sentinel goes before the rest. Checks that the reading ends, in
// bounded memory (INSERTs may place a bounded number of faces here), and
// that what it writes is whole RAW triangle records.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "entity_reader.h"
#include "group_reader.h"
#include "string_sink.h"

using trifacet_test::append;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 8) input.insert(0, std::string("AutoCAD Binary DXF\r\n\x1a\0", 22));
    trifacet::entity_options options;
    options.max_placed = 20000;
    if (data[0] & 1) options.layers.push_back("0");
    if (data[0] & 2) options.layers.push_back("T\xc3\x9cren");
    if (data[0] & 4) options.layer = 0;
    for (std::size_t block : {std::size_t{16} + data[0] % 61, std::size_t{1} << 16}) {
        std::string raw;
        trifacet::group_reader in(trifacet::input_source(input.data(), input.size()), block);
        trifacet::raw_writer out(append, &raw, trifacet::raw_writer::max_reserve);
        trifacet::convert_entities(in, options, out);
        if (!out.flush() || in.failed()) std::abort();
        // Records are three corner lines and an empty line, every line
        // ending in CR LF.
        if (raw.size() >= 4 && raw.compare(raw.size() - 4, 4, "\r\n\r\n") != 0) std::abort();
        std::size_t lines = 0;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\r') {
                if (i + 1 >= raw.size() || raw[i + 1] != '\n') std::abort();
                ++lines;
                ++i;
            } else if (static_cast<unsigned char>(raw[i]) < 0x20 || static_cast<unsigned char>(raw[i]) > 0x7e) {
                std::abort();
            }
        }
        if (lines % 4 != 0) std::abort();
    }
    return 0;
}
