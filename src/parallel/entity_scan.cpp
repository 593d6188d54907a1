// A chunk of the ENTITIES section: its bytes, where it starts, and its own
// reading, read on past its end where its last entity runs on.
#include "parallel/entity_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>

#include "group_reader.h"
#include "kernels.h"
#include "parallel/line_feeds.h"

namespace trifacet::parallel {

namespace {

using entities::kind;

// The next line of [p, end), as the group reader ends lines: its text
// [text, text_end) and p past its line end; false at end.
bool next_line(const char*& p, const char* end, const char*& text, const char*& text_end) {
    if (p >= end) return false;
    const char* q = p;
    for (; end - q >= 16; q += 16) {
        if (const unsigned m = kernel::line_end_mask16(q)) {
            q += std::countr_zero(m);
            goto found;
        }
    }
    while (q < end && *q != '\n' && *q != '\r') ++q;
found:
    text = p;
    text_end = q;
    if (q < end) q += *q == '\r' && q + 1 < end && q[1] == '\n' ? 2 : 1;
    p = q;
    return true;
}

// After the first LF at or after offset from in the bytes held (reading on
// by pieces where they end first), or the end of the input; none where no
// LF lies within the room.
std::uint64_t line_start_after(const file_input& in, const tuning& t, chunk_bytes& b, std::uint64_t from) {
    if (from >= in.size) return in.size;
    for (std::uint64_t at = from;;) {
        const char* p = b.from(at);
        if (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(b.held_end() - at)))
            return at + static_cast<std::uint64_t>(static_cast<const char*>(lf) - p) + 1;
        at = b.held_end();
        if (at >= in.size) return in.size;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>({t.piece, b.room - b.held, in.size - at}));
        if (n == 0 || !in.read(b.data + b.held, n, at)) return none;
        b.held += n;
    }
}

// A file's chunk: its bytes from begin - 1 (from begin for the first) to
// end and a piece more; its own range from the first line start in them to
// the first line start at or after end - 1 (none: past the room).
void read_chunk(const file_input& in, const tuning& t, const entity_results& r, chunk_bytes& b) {
    b.clear_padding();
    b.at = r.first ? r.begin : r.begin - 1;
    b.held = 0;
    b.start = b.end = r.begin;
    b.failed = false;
    const auto first = static_cast<std::size_t>(std::min(in.size, r.end - 1 + t.piece) - b.at);
    if (!in.read(b.data, first, b.at)) {
        b.failed = true;
        return;
    }
    b.held = first;
    if (!r.first) {
        const void* lf = std::memchr(b.data, '\n', static_cast<std::size_t>(r.end - 1 - b.at));
        if (!lf) {
            b.start = b.end = r.end;  // no line starts in it
            return;
        }
        b.start = b.at + static_cast<std::uint64_t>(static_cast<const char*>(lf) - b.data) + 1;
    }
    b.end = line_start_after(in, t, b, r.end - 1);
}

// The end of the lines held that a reading may take: the end of the input,
// or after the last LF.
std::uint64_t lines_end(const chunk_bytes& b, std::uint64_t from, std::uint64_t input_end) {
    if (b.held_end() == input_end) return input_end;
    const std::size_t lf = last_lf(b.from(from), static_cast<std::size_t>(b.held_end() - from));
    return lf == no_lf ? from : from + lf + 1;
}

// The hook of a chunk's machine: marks where it is clean, and where it
// stops.
class chunk_hook final : public entities::entity_hook {
public:
    enum class stop { none, next, section, full, span_end };

    chunk_hook(group_reader& in, const text_machine& m, entity_sink& sink, entity_results& r,
               std::uint64_t end_at, bool input_end, std::uint64_t line_base, std::size_t gap, entity_mark& last)
        : in_(in), m_(m), sink_(sink), r_(r), end_at_(end_at), input_end_(input_end), line_base_(line_base),
          gap_(gap), last_(last) {}

    bool at_entity(kind type, bool clean) override {
        if (sink_.full() || m_.over()) return halt(stop::full);
        eof_ = type == kind::eof;
        if (clean) {
            const entity_mark here{in_.code_start(), line_base_ + in_.code_line(), m_.placed(), sink_.size(),
                                   sink_.triangles()};
            int code;
            if (here.at >= end_at_ &&
                (type != kind::other || !parse_group_code(in_.value(), in_.value_end(), code))) {
                // Where the next chunk starts for certain: it goes on from
                // here.
                last_ = here;
                return halt(stop::next);
            }
            last_ = here;
            if (r_.count + 1 < r_.room && (r_.count == 0 || here.at - r_.marks[r_.count - 1].at >= gap_)) {
                r_.marks[r_.count++] = here;
                sink_.new_piece();
            }
        }
        // Blocks may change from here on, and the encoding: the stitcher
        // reads on itself.
        if (type == kind::section) return halt(stop::section);
        return true;
    }

    bool input_ends() override {
        if (input_end_) return true;
        return halt(stop::span_end);
    }

    stop stopped() const { return stop_; }
    bool saw_eof() const { return eof_; }

private:
    bool halt(stop why) {
        stop_ = why;
        return false;
    }

    group_reader& in_;
    const text_machine& m_;
    entity_sink& sink_;
    entity_results& r_;
    const std::uint64_t end_at_;
    const bool input_end_;
    const std::uint64_t line_base_;
    const std::size_t gap_;
    entity_mark& last_;
    stop stop_ = stop::none;
    bool eof_ = false;
};

// The chunk's reading ends at last: what follows it is dropped, and the
// stitcher goes on from there.
void end_at(entity_results& r, entity_sink& sink, const entity_mark& last, entity_results::ending how) {
    sink.truncate(last.out_end, last.triangles);
    if (r.count > 0 && r.marks[r.count - 1].at == last.at) --r.count;
    r.marks[r.count++] = last;
    r.how = how;
    r.out_end = last.out_end;
    r.triangles = last.triangles;
    r.placed = last.placed;
}

void scan(const entity_scan_config& cfg, chunk& c, entity_results& r, entity_worker& w) {
    chunk_bytes& b = c.bytes;
    r.count = 0;
    r.how = entity_results::ending::open;
    r.out_end = 0;
    r.triangles = r.placed = 0;
    c.scan.out.clear();
    w.sink.restart(c.scan.out, c.scan.out_room);
    if (b.failed || b.start >= b.end) return;
    const std::uint64_t input_end = cfg.file ? cfg.file->size : none;
    std::uint64_t span_end = cfg.file ? lines_end(b, b.start, input_end) : b.end;
    const std::uint64_t from =
        r.first ? b.start : certain_start(b.from(b.at), b.at, b.start, span_end, b.end);
    if (from == none) return;
    entity_mark last{from, 1, 0, 0, 0};
    for (;;) {
        group_reader in(line_reader::padded_span{b.from(last.at), b.from(span_end)}, last.at);
        w.m.start_chunk(c.scan.out, &w.sink, w.sink.full_flag());
        w.m.add_placed(last.placed);
        const std::uint64_t base = last.line - 1;  // the line before the run's first
        chunk_hook hook(in, w.m, w.sink, r, b.end, span_end == input_end, base, cfg.gap, last);
        const entity_outcome o = w.m.run(entities::text_groups{in}, &hook);
        const auto why = hook.stopped();
        if (why == chunk_hook::stop::next) return end_at(r, w.sink, last, entity_results::ending::next);
        if (why == chunk_hook::stop::span_end && cfg.file && !w.sink.full() && !w.m.over() && read_on(*cfg.file, b)) {
            // The last entity runs on: again from the last clean place, over
            // more of the file.
            const std::uint64_t more = lines_end(b, last.at, input_end);
            if (more > span_end) {
                span_end = more;
                w.sink.truncate(last.out_end, last.triangles);
                continue;
            }
        }
        if (why != chunk_hook::stop::none || w.sink.full() || w.m.over() || o.result != entity_outcome::status::done) {
            if (o.result == entity_outcome::status::bad_code && !w.sink.full() && !w.m.over()) {
                r.how = entity_results::ending::bad_code;
                r.bad_line = base + o.line;
                break;
            }
            // Cut short (by its room, the bound, a section, the end of what
            // it holds): the stitcher reads on from the last clean place.
            return end_at(r, w.sink, last, entity_results::ending::open);
        }
        r.how = hook.saw_eof() ? entity_results::ending::eof : entity_results::ending::input_end;
        break;
    }
    r.out_end = c.scan.out.size();
    r.triangles = w.sink.triangles();
    r.placed = w.m.placed();
}

}  // namespace

std::uint64_t certain_start(const char* data, std::uint64_t at, std::uint64_t from, std::uint64_t end,
                            std::uint64_t limit) {
    const char* p = data + (from - at);
    const char* const e = data + (end - at);
    bool zero = false;
    std::uint64_t zero_at = none;
    for (;;) {
        const char* const line = p;
        const char* text;
        const char* text_end;
        if (!next_line(p, e, text, text_end)) return none;
        int code = 0;
        const bool integer = parse_group_code(text, text_end, code);
        if (zero && !integer) return zero_at;
        zero_at = at + static_cast<std::uint64_t>(line - data);
        if (zero_at >= limit) return none;
        zero = integer && code == 0;
    }
}

void entity_task::process(std::uint64_t k, chunk& c, char* room, unsigned worker) const {
    entity_results& r = results_[k % slots_];
    entity_worker& w = *workers_[worker];
    try {
        if (config_.file) {
            c.bytes.data = room;
            read_chunk(*config_.file, config_.t, r, c.bytes);
        } else {
            r.first = k == 0;
        }
        scan(config_, c, r, w);
    } catch (const std::bad_alloc&) {
        // No marks: the stitcher reads the chunk itself.
        r.count = 0;
    } catch (const std::length_error&) {
        r.count = 0;
    }
    // How much input gives the output a chunk should hold, as this one
    // shows it, for the chunks cut next. A chunk with no two marks shows
    // entities larger than itself: the next ones take twice as much.
    if (config_.fit) {
        std::uint64_t fit = 2 * std::uint64_t{config_.fit->load(std::memory_order_relaxed)};
        if (r.count >= 2 && r.marks[r.count - 1].at > r.marks[0].at) {
            const std::uint64_t in = r.marks[r.count - 1].at - r.marks[0].at;
            fit = in * config_.target / std::max<std::uint64_t>(r.out_end, 1);
        }
        config_.fit->store(static_cast<std::size_t>(std::clamp<std::uint64_t>(fit, 256, config_.t.chunk)),
                           std::memory_order_relaxed);
    }
}

}  // namespace trifacet::parallel
