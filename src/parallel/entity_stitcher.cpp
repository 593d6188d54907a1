// The stitcher of the reading by entities: agree at a mark, take, read on.
#include "parallel/entity_stitcher.h"

#include <algorithm>

#include "group_reader.h"

namespace trifacet::parallel {

namespace {

// The stitcher's own reads: a piece at a time, as most of its readings are
// of one entity.
constexpr std::size_t own_piece = std::size_t{16} << 10;

bool read_piece(void* ctx, char* data, std::size_t n, std::size_t& got) {
    return own_input::read(ctx, data, std::min(n, own_piece), got);
}

}  // namespace

entity_stitcher::status entity_stitcher::run(std::uint64_t at, std::uint64_t line, entity_outcome& input) {
    const status st = stitch(place{at, line, 0}, input);
    own_out_.flush();
    out_.flush();
    chunks_.stop();
    return st;
}

bool entity_stitcher::marked(std::uint64_t k, const entity_results& r, std::uint64_t at, std::size_t& mark) {
    if (k != cursor_chunk_) {
        cursor_chunk_ = k;
        cursor_ = 0;
    }
    while (cursor_ < r.count && r.marks[cursor_].at < at) ++cursor_;
    mark = cursor_;
    return cursor_ < r.count && r.marks[cursor_].at == at;
}

entity_stitcher::status entity_stitcher::stitch(place p, entity_outcome& input) {
    bool agree = true;
    for (;;) {
        if (aborted()) return status::out_of_memory;
        const chunk* c = agree ? scanned(p.j) : nullptr;
        std::size_t mark = 0;
        if (c) {
            const entity_results& r = results(p.j);
            if (c->bytes.failed) return status::read_failed;
            if (passed(*c, r, p.at)) {
                out_.retire(++p.j);
                continue;
            }
            if (marked(p.j, r, p.at, mark)) {
                switch (take(*c, r, mark, p, input)) {
                    case taken::next:
                        out_.retire(++p.j);
                        continue;
                    case taken::end:
                        return aborted() ? status::out_of_memory : status::done;
                    case taken::too_many:
                        // The bound lies in this chunk: only the sequential
                        // reading knows where.
                        agree = false;
                        break;
                    case taken::open:
                        break;
                }
            }
        }
        status st = status::done;
        if (!scan_on(p, agree && c, input, st)) return st;
    }
}

entity_stitcher::taken entity_stitcher::take(const chunk& c, const entity_results& r, std::size_t mark, place& p,
                                             entity_outcome& input) {
    const entity_mark& from = r.marks[mark];
    const std::uint64_t placed = r.placed - from.placed;
    if (max_placed_ != 0 && m_.placed() + placed > max_placed_) return taken::too_many;
    // The chunk's lines from here are the sequential reading's, shifted.
    const std::uint64_t base = p.line - from.line;
    out_.add(c.scan.out.data() + from.out_end, r.out_end - from.out_end, r.triangles - from.triangles);
    m_.add_placed(placed);
    switch (r.how) {
        case entity_results::ending::next:
        case entity_results::ending::open: {
            const entity_mark& last = r.marks[r.count - 1];
            p.at = last.at;
            p.line = base + last.line;
            return r.how == entity_results::ending::next ? taken::next : taken::open;
        }
        case entity_results::ending::bad_code:
            input.result = entity_outcome::status::bad_code;
            input.line = base + r.bad_line;
            return taken::end;
        case entity_results::ending::input_end:
        case entity_results::ending::eof:
            return taken::end;
    }
    return taken::end;
}

namespace {

// The stitcher's own machine's hook: pauses where a chunk holds a mark at
// the entity start where it is clean.
template <class Agree>
class stitch_hook final : public entities::entity_hook {
public:
    stitch_hook(Agree& agree) : agree_(agree) {}
    bool at_entity(entities::kind, bool clean) override { return !agree_(clean); }

private:
    Agree& agree_;
};

}  // namespace

bool entity_stitcher::scan_on(place& p, bool agree, entity_outcome& input, status& st) {
    in_.seek(p.at, p.j);
    group_reader reader(input_source(read_piece, &in_), own_reads_, group_reader::default_block, p.at);
    const place from = p;
    bool agreed = false;
    // At each entity start: whether a chunk's reading agrees with this one
    // there (then it pauses).
    auto agrees = [&](bool clean) {
        if (aborted()) return true;
        if (!agree || !clean || m_.sections() != sections_) return false;
        const std::uint64_t q = reader.code_start();
        if (q <= from.at) return false;
        for (;;) {
            // The chunk that q lies in, as far as the ring still holds it.
            p.j = std::max(p.j, out_.released());
            const chunk* c = scanned(p.j);
            if (!c) {
                agree = false;  // past the last chunk
                return false;
            }
            if (!passed(*c, results(p.j), q)) break;
            out_.retire(++p.j);
        }
        std::size_t mark;
        if (!marked(p.j, results(p.j), q, mark)) return false;
        p.at = q;
        p.line = from.line + reader.code_line() - 1;
        agreed = true;
        return true;
    };
    stitch_hook<decltype(agrees)> hook(agrees);
    // What follows may be taken after a chunk's output: its first record
    // names its layer.
    own_sink_.new_piece();
    const entity_outcome o = m_.run(entities::text_groups{reader}, &hook);
    own_out_.flush();
    own_bytes_ += (agreed ? p.at : reader.code_start()) - from.at;
    if (aborted()) {
        st = status::out_of_memory;
        return false;
    }
    if (agreed) return true;
    if (o.result == entity_outcome::status::bad_code) {
        input.result = o.result;
        input.line = from.line + o.line - 1;
    } else {
        input.result = o.result;
    }
    st = reader.failed() ? status::read_failed : status::done;
    return false;
}

}  // namespace trifacet::parallel
