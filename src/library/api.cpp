// convert() and read(): open, run the engine that the options choose, close,
// and say what happened; out of memory too.
#include <bit>
#include <new>
#include <optional>
#include <stdexcept>

#include "entity_reader.h"
#include "os.h"
#include "library/engines.h"
#include "library/files.h"
#include "library/policy.h"
#include "library/receivers.h"
#include "trifacet/trifacet.h"

namespace trifacet {

namespace {

using namespace library;

void mark(result& r, status s) { r.failures |= std::uint32_t{1} << static_cast<unsigned>(s); }

// The output could not even start.
struct unwritable {};

mesh_format mesh_format_of(format f) {
    switch (f) {
        case format::raw: return mesh_format::raw;
        case format::stl: return mesh_format::stl;
        case format::stl_ascii: return mesh_format::stl_ascii;
        case format::obj: return mesh_format::obj;
        case format::ply: return mesh_format::ply;
        case format::ply_ascii: return mesh_format::ply_ascii;
        case format::off: return mesh_format::off;
    }
    return mesh_format::raw;
}

// The first failure, in the order of the statuses.
result& finish(result& r) {
    r.code = r.failures ? static_cast<status>(std::countr_zero(r.failures)) : status::done;
    return r;
}

void take(result& r, const engine_outcome& e) {
    if (e.read_failed) mark(r, status::input_read_failed);
    if (e.input != status::done) {
        mark(r, e.input);
        r.where = e.where;
    }
}

// Counts each warning and passes it on.
struct warning_counter {
    warning_sink to;
    std::uint64_t count = 0;

    static void warned(void* ctx) {
        auto& w = *static_cast<warning_counter*>(ctx);
        ++w.count;
        if (w.to.fn) w.to.fn(w.to.ctx, warning::layer_group_missed, "WARNING...LAYER...MISSED");
    }
    warning_hook hook() { return {warned, this}; }
};

bool reads_entities(const options& o) { return o.by == reading::entities || !o.layers.empty(); }

entity_options entity_options_of(const options& o) {
    entity_options e;
    e.layer = o.layer;
    e.max_placed = o.max_placed;
    for (const std::string& name : o.layers) e.layers.push_back(layer_key(name));
    return e;
}

// Room for the triangles that an input of this size is likely to hold (the
// benchmark terrain has one for every 115 bytes), in huge pages where the
// system has them: growing would copy them, and faulting in small pages
// takes as long as reading them. Room not used is never touched. Only a
// guess: without the room, the vectors grow as they must.
void reserve_for(std::uint64_t size, mesh& out) {
    const std::uint64_t guess = size / 64;
    if (guess < 1024 || guess > out.triangles.max_size()) return;
    try {
        out.triangles.reserve(static_cast<std::size_t>(guess));
        out.layer.reserve(static_cast<std::size_t>(guess));
    } catch (const std::bad_alloc&) {
        return;
    } catch (const std::length_error&) {
        return;
    }
    os::prefer_huge_pages(out.triangles.data(), out.triangles.capacity() * sizeof(triangle));
    os::prefer_huge_pages(out.layer.data(), out.layer.capacity() * sizeof(std::int32_t));
}

// The reading by entities into faces, on threads where they pay (threads
// 1: on one); with layer names, the names that match no layer are told.
// raw: faces is its RAW receiver, whose bytes the threads may write
// themselves.
void by_entities(result& r, const endpoints& files, const options& o, face_receiver& faces, warning_counter& counter,
                 unsigned threads, format_writer* raw = nullptr) {
    const std::size_t chunk = chunk_size(o.chunk_bytes);
    if (o.layers.empty()) {
        take(r, entities_to_faces(files.input(), entity_options_of(o), faces, threads, chunk, raw));
        return;
    }
    layer_watch watch(faces);
    take(r, entities_to_faces(files.input(), entity_options_of(o), watch, threads, chunk));
    // Only a whole drawing tells which names it lacks.
    if (r.ok()) counter.count += watch.warn(o.layers, counter.to);
}

// convert(), with or without a summary, or a summary
// alone where out is null.
result run(const source& in, const destination* out, summary* met, const options& o, warning_sink warnings) {
    result r;
    endpoints files;
    if (met) *met = summary{};
    try {
        if (const status s = files.open_input(in); s != status::done) {
            mark(r, s);
            return finish(r);
        }
        if (out) {
            if (const status s = files.open_output(in, *out); s != status::done) {
                mark(r, s);
                return finish(r);
            }
        }
        // A summary alone writes nowhere.
        std::optional<format_writer> writer;
        if (out) writer.emplace(mesh_format_of(o.output), o.weld, files.target());
        warning_counter counter{warnings};
        try {
            // Nothing is read where the output's header or its temporary
            // files could not be written.
            if (writer && writer->failed()) throw unwritable{};
            if (met) {
                summary_faces faces(*met, reads_entities(o), out ? &*writer : nullptr);
                if (reads_entities(o)) {
                    by_entities(r, files, o, faces, counter, thread_count(o.threads));
                } else {
                    take(r, lines_to_faces(files.input(), o.layer, faces, counter.hook(), thread_count(o.threads),
                                           chunk_size(o.chunk_bytes)));
                }
                faces.finish();
            } else if (reads_entities(o)) {
                raw_faces faces(*writer);
                by_entities(r, files, o, faces, counter, thread_count(o.threads), &*writer);
            } else {
                take(r, lines_to_output(files.input(), o.layer, thread_count(o.threads), chunk_size(o.chunk_bytes),
                                        *writer, counter.hook()));
            }
        } catch (const unwritable&) {
        } catch (const std::bad_alloc&) {
            mark(r, status::out_of_memory);
        } catch (const std::length_error&) {
            mark(r, status::out_of_memory);
        }
        // What was written before a failure stays: whole triangles, and the
        // rest of the file around them.
        if (writer) {
            const status s = writer->finish();
            if (s != status::done) mark(r, s);
        }
        r.triangles = writer ? writer->triangles() : met->total.triangles;
        r.warnings = counter.count;
    } catch (const std::bad_alloc&) {
        mark(r, status::out_of_memory);
    }
    if (!files.close_output()) mark(r, status::output_write_failed);
    if (!files.close_input()) mark(r, status::input_close_failed);
    return finish(r);
}

}  // namespace

result convert(const source& in, const destination& out, const options& o, warning_sink warnings) noexcept {
    return run(in, &out, nullptr, o, warnings);
}

result convert(const source& in, const destination& out, summary& met, const options& o,
               warning_sink warnings) noexcept {
    return run(in, &out, &met, o, warnings);
}

result survey(const source& in, summary& out, const options& o, warning_sink warnings) noexcept {
    return run(in, nullptr, &out, o, warnings);
}

result read(const source& in, mesh& out, const options& o, warning_sink warnings) noexcept {
    result r;
    out.triangles.clear();
    out.layer.clear();
    out.layer_names.clear();
    endpoints files;
    try {
        if (const status s = files.open_input(in); s != status::done) {
            mark(r, s);
            return finish(r);
        }
        warning_counter counter{warnings};
        try {
            reserve_for(files.input().size, out);
            if (reads_entities(o)) {
                mesh_faces faces(out, true);
                by_entities(r, files, o, faces, counter, thread_count(o.threads));
            } else {
                take(r, lines_to_mesh(files.input(), o.layer, out, counter.hook(), thread_count(o.threads),
                                      chunk_size(o.chunk_bytes)));
            }
        } catch (const std::bad_alloc&) {
            mark(r, status::out_of_memory);
        } catch (const std::length_error&) {
            mark(r, status::out_of_memory);
        }
        r.warnings = counter.count;
    } catch (const std::bad_alloc&) {
        mark(r, status::out_of_memory);
    }
    r.triangles = out.triangles.size();
    if (!files.close_input()) mark(r, status::input_close_failed);
    return finish(r);
}

}  // namespace trifacet
