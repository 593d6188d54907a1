// The stitcher: agree, take, scan on.
#include "parallel/stitcher.h"

#include <algorithm>

#include "face_scanner.h"

namespace trifacet::parallel {

using status = parallel_outcome::status;

stitcher::stitcher(chunk_supply& chunks, ordered_writer& out, own_input& in, const tuning& t, char* own_reads,
                   std::int16_t layer, std::FILE* messages, warning_hook warned, const face_format& format)
    : chunks_(chunks), out_(out), in_(in), t_(t), own_reads_(own_reads), layer_(layer), messages_(messages),
      warned_(warned), format_(format), own_out_(ordered_writer::own, &out, t.own_writes), numbers_(new number_cache) {
    numbers_->clear();
}

status stitcher::run() {
    status st = stitch();
    if (!out_.flush() && st == status::done) st = status::write_failed;
    chunks_.stop();
    return st;
}

status stitcher::stitch() {
    std::uint64_t j = 0;
    std::uint64_t at = 0;  // where the sequential scan is, outside a face
    for (;;) {
        const chunk* c = scanned(j);
        if (!c) {
            // Past the last chunk: what no chunk's scan covered, to the end.
            const synced r = scan_on(at, j);
            return r.how == ended::read_failed ? status::read_failed
                   : r.how == ended::write_failed ? status::write_failed
                                                  : status::done;
        }
        if (c->bytes.failed) return status::read_failed;
        if (passed(*c, at)) {
            out_.retire(++j);
            if (out_.failed()) return status::write_failed;
            continue;
        }
        std::uint64_t from = at;
        if (agrees(j, *c, at)) {
            at = take(j, *c, at);
            from = c->scan.open == none ? at : c->scan.open;
            if (c->scan.open == none && passed(*c, at)) {
                out_.retire(++j);
                if (out_.failed()) return status::write_failed;
                continue;
            }
        }
        // On by itself from here, until a chunk's own scan agrees again.
        for (;;) {
            const synced r = scan_on(from, j);
            if (r.how == ended::input_end) return status::done;
            if (r.how == ended::read_failed) return status::read_failed;
            if (r.how == ended::write_failed) return status::write_failed;
            // (Stopped only by a write that failed as the scan ended.)
            const chunk* t = scanned(j);
            if (!t) return status::write_failed;
            at = take(j, *t, r.q);
            from = t->scan.open == none ? at : t->scan.open;
            if (t->scan.open == none && passed(*t, at)) {
                out_.retire(++j);
                break;
            }
        }
        if (out_.failed()) return status::write_failed;
    }
}

// The sequential scan from offset from (outside a face) in chunk j, until
// it agrees with a later chunk's own scan (j then names it) or to the end
// of the input.
stitcher::synced stitcher::scan_on(std::uint64_t from, std::uint64_t& j) {
    in_.seek(from, j);
    line_reader in(input_source(own_input::read, &in_), own_reads_, t_.own_block);
    face_scanner scanner(in);
    scanner.on_warning(warned_);
    layer_line layer_value;
    if (format_.layers) scanner.keep_layer(&layer_value);
    face f{};
    const auto done = [&](ended how, std::uint64_t q) {
        own_out_.flush();
        own_bytes_ += (how == ended::agreed ? q : from + in.tell()) - from;
        return synced{how, q};
    };
    // Where it starts the two disagree, or the chunk's scan had its face
    // open there.
    const std::uint64_t sync_from = from + 1;
    const chunk* c = scanned(j);
    bool sync = c != nullptr;
    for (;;) {
        // Nothing more is read once a write has failed.
        if (out_.failed()) return done(ended::write_failed, 0);
        const std::uint64_t q = from + in.tell();
        while (sync) {
            // The chunk that q lies in, as far as the ring still holds it.
            if (j < out_.released()) {
                j = out_.released();
                c = nullptr;
            }
            if (!c) {
                c = scanned(j);
                if (!c) {
                    sync = false;
                    break;
                }
                if (c->bytes.failed) return done(ended::read_failed, 0);
            }
            if (!passed(*c, q)) break;
            out_.retire(++j);
            c = nullptr;
        }
        if (sync && q >= sync_from && agrees(j, *c, q)) return done(ended::agreed, q);
        if (!in.next()) return done(in.failed() ? ended::read_failed : ended::input_end, 0);
        if (face_scanner::starts_face(in) && read_face(scanner, layer_, f, messages_)) {
            if (reduce_face(f)) {
                format_.put(f, layer_text({layer_value.text, layer_value.len}), own_out_, numbers_.get());
                out_.own_triangles(static_cast<std::uint64_t>(f.npnts - 2));
            } else if (format_.drop) {
                format_.drop(layer_text({layer_value.text, layer_value.len}), own_out_);
            }
        }
    }
}

// The results of chunk k's own scan from position q on, where the
// sequential scan is outside a face as it is; gives where the sequential
// scan is after them, unless the chunk's last face is still open.
std::uint64_t stitcher::take(std::uint64_t k, const chunk& c, std::uint64_t q) {
    const chunk_scan& s = c.scan;
    const std::uint64_t r = q - c.bytes.at;  // as the events count
    std::size_t e = cursor(k);
    while (e < s.count && s.events[e].start < r) ++e;
    const std::size_t from = e == 0 ? 0 : s.events[e - 1].out_end;
    for (std::size_t i = e; i < s.count; ++i)
        if (s.events[i].warned) {
            if (messages_) std::fputs("WARNING...LAYER...MISSED\n", messages_);
            if (warned_.fn) warned_.fn(warned_.ctx);
        }
    out_.add(s.out.data() + from, s.out.size() - from, s.triangles - (e == 0 ? 0 : s.events[e - 1].triangles));
    // The last face may have run on past the chunk's end.
    return s.count == 0 ? c.bytes.end : std::max(c.bytes.end, c.bytes.at + s.events[s.count - 1].end);
}

// Whether chunk k's own scan is outside a face at the line start q, as the
// sequential scan is there: then the two go on the same.
bool stitcher::agrees(std::uint64_t k, const chunk& c, std::uint64_t q) {
    if (q < c.bytes.start || q >= c.bytes.end) return false;
    const chunk_scan& s = c.scan;
    const std::uint64_t r = q - c.bytes.at;
    std::size_t& e = cursor(k);
    while (e < s.count && s.events[e].end <= r) ++e;
    if (e < s.count && s.events[e].start < r) return false;
    return s.open == none || q <= s.open;
}

}  // namespace trifacet::parallel
