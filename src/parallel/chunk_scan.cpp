// A chunk's own scan, in place over its bytes.
#include "parallel/chunk_scan.h"

#include "face_scanner.h"
#include "parallel/line_feeds.h"

namespace trifacet::parallel {

namespace {

// Asked before a face is read, since add_event writes its slot unchecked and the output buffer
// never grows. The subtraction is unsigned and relies on the output staying within out_room.
bool room_for_face(const chunk_scan& s, const face_format& format) {
    return s.count < s.events_room && s.out_room - s.out.size() >= format.most;
}

// Call it after the face's output is written, because out_end is taken from the output's present
// size. Offsets are kept relative to the chunk's first held byte: with at = 1000, a face from 1300
// to 1420 is stored as 300 and 420.
void add_event(chunk& c, std::uint64_t start, std::uint64_t end, std::uint32_t triangles, bool warned) {
    chunk_scan& s = c.scan;
    s.events[s.count++] = face_event{static_cast<std::uint32_t>(start - c.bytes.at),
                                     static_cast<std::uint32_t>(end - c.bytes.at),
                                     static_cast<std::uint32_t>(s.out.size()), triangles, warned};
}

}  // namespace

void scan_chunk(chunk& c, std::int16_t layer, const face_format& format) {
    const chunk_bytes& b = c.bytes;
    chunk_scan& s = c.scan;
    s.count = 0;
    s.triangles = 0;
    s.out.clear();
    s.open = none;
    s.full = false;
    // Tested after the resets, so a chunk with nothing to scan shows no events rather than those
    // of the slot's previous use.
    if (b.failed || b.start == b.end) return;
    line_reader in(line_reader::padded_span{b.from(b.start), b.from(b.end)});
    face_scanner scanner(in);
    // The layer value, for the formats that keep layers.
    layer_line layer_value;
    if (format.layers) scanner.keep_layer(&layer_value);
    // The chunk's own: the thread's stack has room.
    number_cache numbers;
    numbers.clear();
    face f{};
    // In a register: the stitcher reads the chunk's count only once it is
    // scanned.
    std::uint32_t triangles = 0;
    while (in.next()) {
        if (!face_scanner::starts_face(in)) continue;
        const std::uint64_t start = b.start + in.tell() - in.len();
        if (!room_for_face(s, format)) {
            // Handed on: the stitcher scans on from this face.
            s.open = start;
            s.full = true;
            s.triangles = triangles;
            return;
        }
        // The scanner's count runs over the whole chunk, so only a change across this one face
        // tells whether it warned.
        const std::uint64_t warnings = scanner.warnings();
        const bool whole = read_face(scanner, layer, f, nullptr);
        if (!whole && scanner.cut_short()) {
            // No event is added, so whatever this partial read warned of is not recorded; the face
            // is read again from its start.
            s.open = start;
            s.triangles = triangles;
            return;
        }
        if (whole) {
            if (reduce_face(f)) {
                format.put(f, layer_text({layer_value.text, layer_value.len}), s.out, &numbers);
                // A face of 4 points counts as 2 triangles, one of 3 as 1.
                triangles += static_cast<std::uint32_t>(f.npnts - 2);
            } else if (format.drop) {
                format.drop(layer_text({layer_value.text, layer_value.len}), s.out);
            }
        }
        // Faces that were skipped or reduced to nothing get an event too, with the triangle count
        // unchanged.
        add_event(c, start, b.start + in.tell(), triangles, scanner.warnings() != warnings);
    }
    s.triangles = triangles;
}

bool finish_face(chunk& c, std::uint64_t input_end, std::int16_t layer, const face_format& format) {
    const chunk_bytes& b = c.bytes;
    chunk_scan& s = c.scan;
    if (s.open == none || s.full || !room_for_face(s, format)) return false;
    // A line cut by the end of what is held would read as another.
    std::uint64_t to = b.held_end();
    // At the end of the input the last line may lack a line feed and still be whole. Elsewhere the
    // range stops after the last one: open = 100 with a line feed at index 59 gives to = 160.
    if (to != input_end) {
        const std::size_t lf = last_lf(b.from(s.open), static_cast<std::size_t>(to - s.open));
        if (lf == no_lf) return false;
        to = s.open + lf + 1;
    }
    line_reader in(line_reader::padded_span{b.from(s.open), b.from(to)});
    face_scanner scanner(in);
    layer_line layer_value;
    if (format.layers) scanner.keep_layer(&layer_value);
    face f{};
    if (!in.next()) return false;  // the face start
    const bool whole = read_face(scanner, layer, f, nullptr);
    // Returning here leaves events, output and open untouched.
    if (!whole && scanner.cut_short() && to != input_end) return false;
    if (whole) {
        if (reduce_face(f)) {
            format.put(f, layer_text({layer_value.text, layer_value.len}), s.out, nullptr);
            s.triangles += static_cast<std::uint32_t>(f.npnts - 2);
        } else if (format.drop) {
            format.drop(layer_text({layer_value.text, layer_value.len}), s.out);
        }
    }
    // This scanner is new, so any warning it counted belongs to this face.
    add_event(c, s.open, s.open + in.tell(), s.triangles, scanner.warnings() != 0);
    s.open = none;
    return true;
}

}  // namespace trifacet::parallel
