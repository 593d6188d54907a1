// The reading by entities on threads: the sections before ENTITIES by the
// drawing's own machine, then its memory, threads (or none) and the
// stitcher over the chunks of the rest; the one entry point.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "parallel/entity_cutter.h"
#include "parallel/entity_output.h"
#include "parallel/entity_scan.h"
#include "parallel/entity_stitcher.h"
#include "parallel/memory.h"
#include "parallel/ordered_writer.h"
#include "parallel/own_input.h"
#include "parallel/stream_chunks.h"
#include "parallel/threads.h"
#include "parallel/twin.h"
#include "parallel_entities.h"

namespace trifacet {

namespace {

using namespace parallel;
using status = entity_parallel_outcome::status;

// Pauses the drawing's machine at the first entity of the ENTITIES section
// where nothing is open; for a stream, where the reader still holds that
// entity's code line, from which the chunks go on.
class section_hook final : public entities::entity_hook {
public:
    section_hook(group_reader& in, bool stream) : in_(in), stream_(stream) {}

    bool at_entity(entities::kind, bool clean) override {
        if (!clean || (stream_ && !in_.held_from_code(rest))) return true;
        at = in_.code_start();
        line = in_.code_line();
        return false;
    }

    std::uint64_t at = 0, line = 0;
    std::string_view rest;  // a stream's bytes in hand from there on

private:
    group_reader& in_;
    const bool stream_;
};

// A stream from the bytes in hand on, then the rest of it.
struct rest_of_stream {
    std::string_view held;
    input_source* stream;

    static bool read(void* ctx, char* data, std::size_t n, std::size_t& got) {
        auto& r = *static_cast<rest_of_stream*>(ctx);
        if (!r.held.empty()) {
            got = std::min(n, r.held.size());
            std::memcpy(data, r.held.data(), got);
            r.held.remove_prefix(got);
            return true;
        }
        return r.stream->fill(data, n, got);
    }
};

// The chunks as the ordered writer sees them: it may not stop them once a
// write fails, since the reading goes on, writing nothing, to find what
// the rest of the input says, as one thread does.
class reading_on final : public chunk_supply {
public:
    explicit reading_on(chunk_supply& to) : to_(to) {}
    const chunk* scanned(std::uint64_t k) override { return to_.scanned(k); }
    bool waits(std::uint64_t k) override { return to_.waits(k); }
    const chunk* filled(std::uint64_t k) override { return to_.filled(k); }
    void release(std::uint64_t upto) override { to_.release(upto); }
    void stop() override {}

private:
    chunk_supply& to_;
};

// The input of the first chunks, cut before any has shown how much output
// its input gives: so little that even the output of INSERTs (some hundred
// times their text) fits a chunk's room.
std::size_t first_fit(const tuning& t) {
    return std::clamp<std::size_t>(t.out_room / 192, std::min<std::size_t>(256, t.chunk), t.chunk);
}

// Everything a run with threads holds, made before the chunks are read.
struct run_parts {
    tuning t;
    std::atomic<std::size_t> fit;
    memory mem;
    std::unique_ptr<entity_mark[]> marks;
    std::unique_ptr<entity_results[]> results;
    std::vector<std::unique_ptr<entity_worker>> workers;
    file_input file;
    entity_scan_config config;
    rest_of_stream rest;
    input_source rest_source;
    std::optional<stream_chunks> reader;
    std::optional<entity_cutter> cutter;
    std::optional<entity_task> task;
    std::optional<threaded_supply> threads;
    std::optional<twin_supply> twin;
    std::optional<reading_on> writer_view;
    std::optional<record_reader> records;
    std::optional<raw_writer> decoded;
    std::optional<ordered_writer> out;
    std::optional<own_input> own;
    std::optional<raw_writer> own_out;
    std::optional<entity_sink> own_sink;

    run_parts(const tuning& tu, const parallel_input& in, const entity_target& target)
        : t(tu), fit(first_fit(t)), mem(t, in.read_at == nullptr),
          file{in.read_at, in.ctx, in.size},
          config{t, in.read_at ? &file : nullptr, target.format, 512, t.out_room / 2, &fit},
          rest{{}, in.stream}, rest_source(rest_of_stream::read, &rest) {}
};

}  // namespace

entity_parallel_outcome convert_entities_parallel(group_reader& in, const entity_options& options,
                                                  const entity_target& target, const parallel_input& input,
                                                  const parallel_options& po) {
    entity_parallel_outcome result;
    const bool stream = input.read_at == nullptr;
    raw_writer unused(raw_writer::in_memory{}, raw_writer::max_reserve);
    text_machine m(options, target.raw ? *target.raw : unused);
    section_hook at_entities(in, stream);
    result.input = m.run(entities::text_groups{in}, &at_entities);
    if (!m.paused()) {
        result.result = in.failed() ? status::read_failed : status::done;
        return result;
    }
    // Everything the rest needs, before the chunks are read: short of
    // memory or threads here, the one machine reads on.
    std::optional<run_parts> parts;
    try {
        const tuning t = tuning::for_entities(po, stream, group_reader::default_block, text_machine::chunk_mesh_bytes);
        run_parts& p = parts.emplace(t, input, target);
        p.rest.held = at_entities.rest;
        const std::size_t marks = (t.chunk + t.reach) / p.config.gap + 4;
        p.marks.reset(new entity_mark[t.slots * marks]);
        p.results.reset(new entity_results[t.slots]);
        for (std::size_t i = 0; i < t.slots; ++i) {
            p.results[i].marks = p.marks.get() + i * marks;
            p.results[i].room = marks;
        }
        for (unsigned i = 0; i <= t.threads; ++i) p.workers.push_back(std::make_unique<entity_worker>(m, target.format));
        if (stream) p.reader.emplace(p.rest_source, p.t, p.mem.carry(), at_entities.at, &p.fit);
        stream_chunks* const r = stream ? &*p.reader : nullptr;
        if (!stream) p.cutter.emplace(p.results.get(), t.slots, at_entities.at, input.size, t.chunk, p.fit);
        entity_cutter* const cut = stream ? nullptr : &*p.cutter;
        const entity_task& task = p.task.emplace(p.config, p.results.get(), t.slots, p.workers);
        chunk_supply* chunks;
        if (t.threads > 0) {
            chunks = &p.threads.emplace(task, p.mem.chunks(), t.slots, r, none, p.mem.file_rooms(), cut);
        } else {
            chunks = &p.twin.emplace(task, p.mem.chunks(), t.slots, r, none, p.mem.file_rooms(), cut);
        }
        p.writer_view.emplace(*chunks);
        raw_writer* final_out = target.raw;
        if (!target.format) {
            p.records.emplace(*options.receiver);
            final_out = &p.decoded.emplace(record_reader::sink, &*p.records, raw_writer::max_reserve);
        }
        p.out.emplace(*final_out, *p.writer_view, p.t, p.mem.pieces(), memory::max_pieces, p.mem.own_room());
        p.own.emplace(input, *chunks, *p.out);
        p.own_out.emplace(ordered_writer::own, &*p.out, t.own_writes);
        p.own_sink.emplace(target.format, *p.own_out, 0, target.format ? &*p.out : nullptr);
        // The chunks' machines read the blocks from here on.
        m.share_blocks();
        if (p.threads && !p.threads->start(t.threads)) throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        parts.reset();
        result.input = m.run(entities::text_groups{in}, nullptr, true);
        result.result = in.failed() ? status::read_failed : status::one_thread;
        return result;
    }
    run_parts& p = *parts;
    m.retarget(*p.own_out, &*p.own_sink);
    chunk_supply& chunks = p.threads ? static_cast<chunk_supply&>(*p.threads) : *p.twin;
    entity_stitcher stitch(chunks, *p.out, *p.own, p.mem.own_reads(), m, *p.own_out, *p.own_sink, p.results.get(),
                           p.t.slots, options.max_placed, p.records ? p.records->out_of_memory_flag() : nullptr);
    try {
        switch (stitch.run(at_entities.at, at_entities.line, result.input)) {
            case entity_stitcher::status::done: result.result = status::done; break;
            case entity_stitcher::status::read_failed: result.result = status::read_failed; break;
            case entity_stitcher::status::out_of_memory: result.result = status::out_of_memory; break;
        }
    } catch (const std::bad_alloc&) {
        // The drawing's own machine ran out of it: what was written stays.
        result.result = status::out_of_memory;
    } catch (const std::length_error&) {
        result.result = status::out_of_memory;
    }
    result.threaded = true;
    result.own_bytes = stitch.own_bytes();
    result.triangles = p.out->triangles();
    result.memory = p.mem.size();
    return result;
}

}  // namespace trifacet
