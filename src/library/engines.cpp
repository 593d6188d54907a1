// The one place that calls the conversion engines.
#include "library/engines.h"

#include <cstring>
#include <new>

#include "face.h"
#include "group_reader.h"
#include "line_reader.h"
#include "os.h"
#include "parallel.h"
#include "parallel_entities.h"
#include "parallel/entity_output.h"
#include "library/mesh_records.h"
#include "library/policy.h"
#include "library/receivers.h"

namespace trifacet::library {

namespace {

input_source source_of(const engine_input& in) {
    return in.data ? input_source(in.data, static_cast<std::size_t>(in.size)) : input_source(in.file);
}

bool file_at(void* ctx, char* data, std::size_t n, std::uint64_t offset, std::size_t& got) {
    return os::read_at(static_cast<std::FILE*>(ctx), data, n, offset, got);
}

struct memory_file {
    const char* data;
    std::uint64_t size;
};

bool memory_at(void* ctx, char* data, std::size_t n, std::uint64_t offset, std::size_t& got) {
    const auto& m = *static_cast<const memory_file*>(ctx);
    const std::uint64_t left = offset < m.size ? m.size - offset : 0;
    got = left < n ? static_cast<std::size_t>(left) : n;
    if (got) std::memcpy(data, m.data + offset, got);
    return true;
}

// The driver's input: bytes in memory or a regular file read at offsets, or
// the stream.
parallel_input parallel_input_of(const engine_input& in, memory_file& memory, input_source& stream) {
    parallel_input input;
    if (in.data) {
        input.read_at = memory_at;
        input.ctx = &memory;
        input.size = in.size;
    } else if (in.regular) {
        input.read_at = file_at;
        input.ctx = in.file;
        input.size = in.size;
    } else {
        input.stream = &stream;
    }
    return input;
}

// RAW triangles straight into the file's writer, counted: the usual case,
// whose every instruction counts.
struct raw_output_sink {
    static constexpr bool wants_layer = false;
    counted_writer& out;

    bool take(face& f) {
        if (!reduce_face(f)) return true;
        write_face(f, out.writer());
        out.wrote(static_cast<std::uint64_t>(f.npnts - 2));
        return !out.failed();
    }
};

// The output of each face, counted; with its layer for the formats that
// keep layers.
struct output_sink {
    static constexpr bool wants_layer = false;
    format_writer& out;

    bool take(face& f) {
        if (!reduce_face(f)) return true;
        out.face(f, {});
        return !out.failed();
    }
};

struct layered_output_sink {
    static constexpr bool wants_layer = true;
    format_writer& out;

    bool take(face& f, const layer_line& line) {
        if (!reduce_face(f)) return true;
        out.face(f, layer_text({line.text, line.len}));
        return !out.failed();
    }
};

struct receiving_sink {
    static constexpr bool wants_layer = true;
    face_receiver& to;

    bool take(face& f, const layer_line& line) {
        if (reduce_face(f)) {
            to.take(f, {line.text, line.len}, true);
        } else {
            to.dropped({line.text, line.len});
        }
        return !to.failed();
    }
};

// The reading by lines on one thread.
template <class Sink>
engine_outcome by_lines(const engine_input& in, std::int16_t layer, Sink& sink, warning_hook hook) {
    line_reader lines(source_of(in));
    convert_lines(lines, layer, sink, nullptr, hook);
    engine_outcome r;
    r.read_failed = lines.failed();
    return r;
}

}  // namespace

std::string_view layer_name(std::string_view line) { return layer_text(line); }

namespace {

// The reading by lines on threads, its faces through format into out;
// not_started where it could not start, and nothing was read. All the
// driver's memory is taken before it reads: it throws nothing.
parallel_outcome lines_on_threads(const engine_input& in, std::int16_t layer, unsigned threads, std::size_t chunk,
                                  warning_hook hook, const face_format& format, raw_writer& out) {
    parallel_options options;
    options.threads = threads;
    options.chunk = chunk;
    options.warned = hook.fn;
    options.warned_ctx = hook.ctx;
    options.format = &format;
    memory_file memory{in.data, in.size};
    input_source stream = source_of(in);
    return convert_parallel(parallel_input_of(in, memory, stream), layer, out, nullptr, options);
}

bool started(const parallel_outcome& ran, engine_outcome& r) {
    if (ran.result == parallel_outcome::status::not_started) return false;
    r.read_failed = ran.result == parallel_outcome::status::read_failed;
    return true;
}

}  // namespace

// Where the threads pay but cannot start (short of memory or threads), one
// thread reads it all.
engine_outcome lines_to_output(const engine_input& in, std::int16_t layer, unsigned threads, std::size_t chunk,
                               format_writer& out, warning_hook hook) {
    engine_outcome r;
    if (threads_pay(threads, in.data || in.regular, in.size, chunk)) {
        const parallel_outcome ran = lines_on_threads(in, layer, threads, chunk, hook, out.encoder(), out.records());
        if (started(ran, r)) {
            out.reached(ran.triangles);
            return r;
        }
    }
    if (counted_writer* raw = out.raw_body()) {
        raw_output_sink sink{*raw};
        return by_lines(in, layer, sink, hook);
    }
    if (out.encoder().layers) {
        layered_output_sink sink{out};
        return by_lines(in, layer, sink, hook);
    }
    output_sink sink{out};
    return by_lines(in, layer, sink, hook);
}

engine_outcome lines_to_faces(const engine_input& in, std::int16_t layer, face_receiver& faces, warning_hook hook,
                              unsigned threads, std::size_t chunk) {
    engine_outcome r;
    if (threads_pay(threads, in.data || in.regular, in.size, chunk)) {
        // The threads write records, which this thread hands to the
        // receiver in input order.
        parallel::record_reader records(faces);
        raw_writer decoded(parallel::record_reader::sink, &records, raw_writer::max_reserve);
        if (started(lines_on_threads(in, layer, threads, chunk, hook, parallel::line_records, decoded), r)) {
            if (records.out_of_memory()) throw std::bad_alloc();
            return r;
        }
    }
    receiving_sink sink{faces};
    return by_lines(in, layer, sink, hook);
}

engine_outcome lines_to_mesh(const engine_input& in, std::int16_t layer, mesh& out, warning_hook hook,
                             unsigned threads, std::size_t chunk) {
    engine_outcome r;
    if (threads_pay(threads, in.data || in.regular, in.size, chunk)) {
        // The threads write the triangles, which this thread copies into
        // the mesh in input order; the room that read() reserved is made
        // present as it fills.
        page_ahead ahead(reinterpret_cast<char*>(out.triangles.data()), out.triangles.capacity() * sizeof(triangle));
        mesh_fill fill(out, &ahead);
        raw_writer decoded(mesh_fill::sink, &fill, raw_writer::max_reserve);
        if (started(lines_on_threads(in, layer, threads, chunk, hook, mesh_records, decoded), r)) {
            if (fill.out_of_memory()) throw std::bad_alloc();
            return r;
        }
    }
    mesh_faces faces(out, false);
    receiving_sink sink{faces};
    return by_lines(in, layer, sink, hook);
}

engine_outcome entities_to_faces(const engine_input& in, const entity_options& options, face_receiver& faces,
                                 unsigned threads, std::size_t chunk, format_writer* raw) {
    engine_outcome r;
    entity_options o = options;
    o.receiver = &faces;
    input_source source = source_of(in);
    group_reader groups(source);
    const group_reader::format form = groups.start();
    entity_outcome e;
    // Binary drawings are read on one thread.
    if (form == group_reader::format::text && threads_pay(threads, in.data || in.regular, in.size, chunk)) {
        parallel_options po;
        po.threads = threads;
        po.chunk = chunk;
        po.max_reach = std::size_t{64} << 10;
        memory_file memory{in.data, in.size};
        entity_target target;
        if (raw) {
            target.raw = &raw->records();
            target.format = &raw->encoder();
        }
        // A stream goes on after what the reader holds of it: the same one.
        const entity_parallel_outcome ran =
            convert_entities_parallel(groups, o, target, parallel_input_of(in, memory, source), po);
        if (ran.threaded && raw) raw->reached(ran.triangles);
        if (ran.result == entity_parallel_outcome::status::out_of_memory) throw std::bad_alloc();
        r.read_failed = ran.result == entity_parallel_outcome::status::read_failed;
        e = ran.input;
    } else if (counted_writer* body = raw ? raw->raw_body() : nullptr) {
        // RAW triangles straight into the file's writer, counted: what the
        // receiver would do, a call less for each face.
        o.receiver = nullptr;
        o.wrote = [](void* ctx, std::uint64_t n) { static_cast<counted_writer*>(ctx)->wrote(n); };
        o.wrote_ctx = body;
        e = convert_entities(groups, form, o, body->writer());
        r.read_failed = groups.failed();
    } else {
        // The engine's own writer writes nothing while the faces go elsewhere.
        raw_writer unused(raw_writer::in_memory{}, raw_writer::max_reserve);
        e = convert_entities(groups, form, o, unused);
        r.read_failed = groups.failed();
    }
    if (e.result == entity_outcome::status::bad_code) {
        r.input = status::bad_group_code;
        r.where = e.line;
    } else if (e.result == entity_outcome::status::broken_binary) {
        r.input = status::binary_broken;
        r.where = e.offset;
    } else if (e.result == entity_outcome::status::bound_reached) {
        r.input = status::placement_bound;
        r.where = options.max_placed;
    }
    return r;
}

}  // namespace trifacet::library
