// The output in its format: header, faces, trailer, counts.
#include "library/format_writer.h"

#include <cstring>
#include <string>

#include "os.h"
#include "output/records.h"

namespace trifacet::library {

namespace {

// Writes a conversion's output as header, face bytes and trailer, with the header's counts made
// right at the end. Faces go from the encoder straight into body_, or as records through records_
// to the assembler, which writes on to body_ and, when it merges PLY or OFF, to a spool of faces.
// Where the header holds counts and the output cannot be written again in place, body_ fills a
// temporary file instead. finish() empties these stages in that order, joins the spools and only
// then writes the final header.
constexpr std::size_t copy_block = std::size_t{1} << 20;
// The assembler's records wait in blocks of this size.
constexpr std::size_t record_block = std::size_t{256} << 10;

bool merges_faces(mesh_format format, bool weld) {
    return weld && (format == mesh_format::ply || format == mesh_format::ply_ascii || format == mesh_format::off);
}

// Whether the encoder writes the numbers' texts: then a large cache of
// them pays.
bool writes_numbers(mesh_format format, bool weld) {
    return !weld && (format == mesh_format::stl_ascii || format == mesh_format::obj ||
                     format == mesh_format::ply_ascii || format == mesh_format::off);
}

raw_target spool_target(std::FILE* f) { return {raw_writer::write_stream, raw_writer::gather_stream, f, nullptr, 0}; }

}  // namespace

// Merging stands only where the format's merging encoder works through records. Members are
// initialized in the order of their declaration, so weld_ is settled before numbers_ reads it.
format_writer::format_writer(mesh_format format, bool weld, const raw_target& to)
    : format_(format), weld_(weld && encoder_of(format, true).records), encoder_(encoder_of(format, weld)), to_(to),
      numbers_(writes_numbers(format, weld_) ? new number_cache(number_cache::large{}) : new number_cache) {
    numbers_->clear();
    const bool spooled = has_counts(format) && !to.in_place;
    if (spooled || merges_faces(format, weld_)) copy_buffer_.reset(new char[copy_block]);
    if (spooled) {
        body_spool_ = os::temporary_file();
        broken_ = broken_ || !body_spool_;
    }
    if (merges_faces(format, weld_)) {
        face_spool_ = os::temporary_file();
        broken_ = broken_ || !face_spool_;
        if (face_spool_) faces_.emplace(raw_writer::write_stream, raw_writer::gather_stream, face_spool_);
    }
    // The order of these steps is fixed: body_ takes the spool's stream as its target, the
    // assembler takes body_'s writer and faces_, and records_ takes the assembler as its sink.
    body_.emplace(spooled ? spool_target(body_spool_) : to);
    if (encoder_.records) {
        assembler_.emplace(format, weld_, body_->writer(), faces_ ? &*faces_ : nullptr,
                           record_assembler::counter{wrote, this});
        records_.emplace(record_assembler::sink, &*assembler_, record_block);
        direct_obj_ = format == mesh_format::obj && !weld_;
        if (format == mesh_format::obj && weld_) {
            same_group_ = &encoder_of(mesh_format::ply, true);
            layer_.reserve(records::max_group);
        }
        by_own_way_ = direct_obj_ || same_group_;
    }
    if (broken_) return;
    // Where it is finished in place, with counts of zero until then.
    if (!spooled) {
        // Into the buffer, to go with the first faces.
        const std::string head = header(format, {});
        raw_writer& w = body_->writer();
        char* p = w.reserve(head.size());
        std::memcpy(p, head.data(), head.size());
        w.commit(p + head.size());
    }
}

void format_writer::own_way_face(const struct face& f, std::string_view layer) {
    if (direct_obj_) {
        // After any records that came before.
        if (records_->size() != 0) records_->flush();
        assembler_->obj_face(f, layer, numbers_.get());
        return;
    }
    // Merged OBJ: the group record only where the layer changes.
    if (layer_known_ && layer == layer_) {
        // This encoder leaves the group out, which does while the layer stays the same. Of faces
        // on layers A, A, B the second comes this way; the first and third go on below.
        same_group_->put(f, layer, *records_, numbers_.get());
        return;
    }
    // Only a name that fits the room reserved in the constructor is kept, so assign() allocates
    // nothing here. After a longer name the next face writes its group again, even on the same
    // layer.
    layer_known_ = layer.size() <= layer_.capacity();
    if (layer_known_) layer_.assign(layer);
    encoder_.put(f, layer, *records_, numbers_.get());
}

format_writer::~format_writer() {
    if (body_spool_) std::fclose(body_spool_);
    if (face_spool_) std::fclose(face_spool_);
}

bool format_writer::failed() const {
    return broken_ || body_->failed() || (records_ && records_->failed()) || (faces_ && faces_->failed());
}

// The writer that filled `from` must be flushed first, or its last bytes are missed. copy_buffer_
// exists only where a spool does. With full reads, 2.5 MiB take three blocks and a fourth, empty
// read that ends the loop.
bool format_writer::copy(std::FILE* from, const raw_target& to) {
    std::uint64_t at = 0;
    for (;;) {
        std::size_t got = 0;
        if (!os::read_at(from, copy_buffer_.get(), copy_block, at, got)) return false;
        if (got == 0) return true;
        if (!to.sink(to.ctx, copy_buffer_.get(), got)) return false;
        at += got;
    }
}

bool format_writer::finish_header(const mesh_counts& counts) {
    // In place, this header must be as long as the one the constructor wrote with zero counts: a
    // longer one would run over the first faces.
    const std::string head = header(format_, counts);
    if (body_spool_) {
        // Now the header, then the faces' bytes after it.
        return to_.sink(to_.ctx, head.data(), head.size()) && copy(body_spool_, to_);
    }
    // A stream's own buffer first, so that nothing written later lands on
    // the header.
    return std::fflush(to_.in_place) == 0 && os::write_at(to_.in_place, head.data(), head.size(), to_.at);
}

status format_writer::finish() {
    if (broken_) return status::output_write_failed;
    // Records first: flushing hands the last of them to the assembler, which may still add to
    // body_, faces_ and the counts.
    if (records_) records_->flush();
    // Running out of memory does not end the work here: the output is still completed, and the
    // status is returned last, after any write failure or format_limit.
    const bool out_of_memory = assembler_ && assembler_->out_of_memory();
    if (body_->failed() || (faces_ && faces_->failed())) return status::output_write_failed;
    // body_ counts triangles only once their block has reached its target, so without this flush
    // the counts below would miss those still in the buffer.
    if (!body_->flush()) return status::output_write_failed;
    mesh_counts counts;
    if (assembler_) {
        counts = assembler_->counts();
    } else {
        counts.faces = body_->triangles();
        counts.vertices = 3 * counts.faces;
    }
    if (faces_) {
        // The merged faces after every vertex.
        if (!faces_->flush()) return status::output_write_failed;
        raw_writer& body = body_->writer();
        const raw_target into{[](void* ctx, const char* data, std::size_t n) {
                                  static_cast<raw_writer*>(ctx)->append(data, n);
                                  return !static_cast<raw_writer*>(ctx)->failed();
                              },
                              nullptr, &body, nullptr, 0};
        if (!copy(face_spool_, into)) return status::output_write_failed;
    } else {
        put_trailer(format_, counts.faces, body_->writer());
    }
    // The trailer or the merged faces must be out of the buffer before finish_header() copies the
    // body spool or writes over the header in place.
    if (!body_->flush()) return status::output_write_failed;
    if (has_counts(format_)) {
        // Checked before the header is written: on format_limit, an output finished in place keeps
        // its zero counts, and a spooled one has received nothing.
        if (!counts_fit(format_, counts)) return status::format_limit;
        if (!finish_header(counts)) return status::output_write_failed;
    }
    counts_ = counts;
    finished_ = true;
    return out_of_memory ? status::out_of_memory : status::done;
}

std::uint64_t format_writer::triangles() const {
    if (has_counts(format_)) return finished_ ? counts_.faces : 0;
    return body_->triangles();
}

}  // namespace trifacet::library
