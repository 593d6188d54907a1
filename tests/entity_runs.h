// The reading by entities of a drawing in memory, on one thread and on the
// driver's threads, from a file (read at offsets) or a stream, into one
// comparable result: for the tests and the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "entity_reader.h"
#include "face_sink.h"
#include "group_reader.h"
#include "parallel_entities.h"
#include "string_sink.h"

namespace trifacet_test {

struct entity_run {
    std::string raw;  // or the faces a receiver took, as text
    trifacet::entity_outcome::status status = trifacet::entity_outcome::status::done;
    std::uint64_t where = 0;  // the line of a bad group code
    bool read_failed = false;
    bool operator==(const entity_run&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const entity_run& r) {
        return os << r.raw.size() << " bytes, status " << static_cast<int>(r.status) << " at " << r.where
                  << (r.read_failed ? ", read failed" : "");
    }
};

// A receiver that writes down every face, drop and skip with its layer.
class listing_receiver final : public trifacet::face_receiver {
public:
    explicit listing_receiver(std::string& out) : out_(out) {}
    void take(trifacet::face& f, std::string_view layer, bool first) override {
        char line[512];
        const int n = std::snprintf(line, sizeof line, "T%d %d %a %a %a %a %a %a %a %a %a %a %a %a ", first ? 1 : 0,
                                    f.npnts, f.x1, f.y1, f.z1, f.x2, f.y2, f.z2, f.x3, f.y3, f.z3, f.x4, f.y4, f.z4);
        out_.append(line, static_cast<std::size_t>(n));
        out_.append(layer);
        out_ += '\n';
    }
    void dropped(std::string_view layer) override { (out_ += "D ").append(layer) += '\n'; }
    void skipped(std::string_view layer) override { (out_ += "S ").append(layer) += '\n'; }

private:
    std::string& out_;
};

// A stream over a text whose copies share where they are.
struct shared_stream {
    const std::string& text;
    std::size_t at = 0;
    std::uint64_t fail_at = ~std::uint64_t{0};
    static bool read(void* ctx, char* data, std::size_t n, std::size_t& got) {
        auto& s = *static_cast<shared_stream*>(ctx);
        got = std::min(n, s.text.size() - s.at);
        if (s.at + got > s.fail_at) return false;
        std::memcpy(data, s.text.data() + s.at, got);
        s.at += got;
        return true;
    }
};

inline entity_run from_outcome(std::string raw, const trifacet::entity_outcome& o, bool read_failed) {
    entity_run r;
    r.raw = std::move(raw);
    r.status = o.result;
    r.where = o.result == trifacet::entity_outcome::status::bad_code ? o.line : 0;
    r.read_failed = read_failed;
    return r;
}

// One thread; with listed, the faces go to a listing_receiver.
inline entity_run entities_one_thread(const std::string& dxf, trifacet::entity_options options, bool listed = false,
                                      std::uint64_t fail_at = ~std::uint64_t{0}) {
    std::string raw;
    shared_stream s{dxf, 0, fail_at};
    trifacet::group_reader in{trifacet::input_source(shared_stream::read, &s)};
    trifacet::raw_writer out(append, &raw, trifacet::raw_writer::max_reserve);
    listing_receiver listing(raw);
    if (listed) options.receiver = &listing;
    const trifacet::entity_outcome o = trifacet::convert_entities(in, options, out);
    out.flush();
    return from_outcome(std::move(raw), o, in.failed());
}

// On threads (0: the twin without them), from a file or a stream.
inline entity_run entities_threaded(const std::string& dxf, trifacet::entity_options options,
                                    const trifacet::parallel_options& po, bool stream, bool listed = false,
                                    trifacet::entity_parallel_outcome* ran = nullptr,
                                    std::uint64_t fail_at = ~std::uint64_t{0}) {
    std::string raw;
    shared_stream s{dxf, 0, fail_at};
    trifacet::input_source source(shared_stream::read, &s);
    trifacet::group_reader in{source};
    memory_file file{dxf.data(), dxf.size(), fail_at};
    trifacet::raw_writer out(append, &raw, trifacet::raw_writer::max_reserve);
    listing_receiver listing(raw);
    trifacet::entity_target target;
    if (listed) {
        options.receiver = &listing;
    } else {
        target.raw = &out;
        target.format = &::trifacet::raw_format;
    }
    const auto started = in.start();
    if (started != trifacet::group_reader::format::text) return {};
    const trifacet::parallel_input input = input_of(stream, source, memory_file::read_at, &file, dxf.size());
    const trifacet::entity_parallel_outcome r = convert_entities_parallel(in, options, target, input, po);
    out.flush();
    if (ran) *ran = r;
    return from_outcome(std::move(raw), r.input, r.result == trifacet::entity_parallel_outcome::status::read_failed);
}

}  // namespace trifacet_test
