// The in-memory sink that the tests and fuzz targets give raw_writer, and
// the whole conversion of a text in memory through it, by one thread and by
// the parallel driver.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "face.h"
#include "parallel.h"

namespace trifacet_test {

// Appends the bytes to the std::string at ctx.
inline bool append(void* ctx, const char* data, std::size_t n) {
    static_cast<std::string*>(ctx)->append(data, n);
    return true;
}

// A sink whose nth write fails, and every one after it; what the writes
// before it gave is in got.
struct nth_write_fails {
    int n;
    int calls = 0;
    std::string got;
    static bool write(void* ctx, const char* data, std::size_t size) {
        auto& w = *static_cast<nth_write_fails*>(ctx);
        if (++w.calls >= w.n) return false;
        w.got.append(data, size);
        return true;
    }
};

// The RAW bytes of the text converted by lines, in one pass; the warnings
// go to messages.
inline std::string convert_text(const std::string& dxf, std::int16_t layer, std::FILE* messages) {
    std::string raw;
    trifacet::line_reader in(dxf.data(), dxf.size());
    trifacet::raw_writer out(append, &raw, trifacet::raw_writer::max_reserve);
    trifacet::convert(in, layer, out, messages);
    out.flush();
    return raw;
}

// A file in memory, read at offsets; reads fail from fail_at on.
struct memory_file {
    const char* data;
    std::size_t size;
    std::uint64_t fail_at = ~std::uint64_t{0};

    static bool read_at(void* ctx, char* out, std::size_t n, std::uint64_t offset, std::size_t& got) {
        auto& f = *static_cast<memory_file*>(ctx);
        if (offset + n > f.fail_at) return false;
        got = offset >= f.size ? 0 : std::min<std::size_t>(n, static_cast<std::size_t>(f.size - offset));
        if (got) std::memcpy(out, f.data + offset, got);
        return true;
    }
};

// The driver's input: a file read at offsets by read_at(ctx, ...), or with
// stream set, source.
inline trifacet::parallel_input input_of(bool stream, trifacet::input_source& source,
                                         trifacet::parallel_input::read_at_fn read_at, void* ctx, std::uint64_t size) {
    trifacet::parallel_input in;
    if (stream) {
        in.stream = &source;
    } else {
        in.read_at = read_at;
        in.ctx = ctx;
        in.size = size;
    }
    return in;
}

// The parallel driver's conversion of an input into raw.
inline trifacet::parallel_outcome convert_parallel_to(const trifacet::parallel_input& in, std::int16_t layer,
                                                      const trifacet::parallel_options& options, std::FILE* messages,
                                                      std::string& raw) {
    trifacet::raw_writer out(append, &raw, trifacet::raw_writer::max_reserve);
    const trifacet::parallel_outcome r = trifacet::convert_parallel(in, layer, out, messages, options);
    out.flush();
    return r;
}

// The same from the text as a file or as a stream.
inline trifacet::parallel_outcome convert_text_parallel(const std::string& dxf, std::int16_t layer,
                                                        const trifacet::parallel_options& options, bool stream,
                                                        std::FILE* messages, std::string& raw,
                                                        std::uint64_t fail_at = ~std::uint64_t{0}) {
    memory_file file{dxf.data(), dxf.size(), fail_at};
    trifacet::input_source source(dxf.data(), dxf.size());
    return convert_parallel_to(input_of(stream, source, memory_file::read_at, &file, dxf.size()), layer, options,
                               messages, raw);
}

}  // namespace trifacet_test
