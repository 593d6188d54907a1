// The parallel driver's tuning: every size and count it works with, in one
// place, from the options.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "line_reader.h"
#include "parallel.h"
#include "raw_writer.h"

namespace trifacet::parallel {

inline constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();

struct tuning {
    unsigned threads;    // scanning threads; 0: the stitcher does everything
    std::size_t chunk;   // bytes of input a chunk
    std::size_t reach;   // how far past its end a chunk reads
    std::size_t piece;   // what a file's chunk reads past its end at once
    std::size_t slots;   // chunks in flight
    std::size_t rooms;   // a file's: one for each thread and the stitcher
    std::size_t out_room;      // a chunk's room for its output
    std::size_t events;        // and for its face events
    std::size_t own_block;     // the stitcher's reads when it scans itself
    std::size_t own_writes;    // its own output's buffer before that
    std::size_t own_room;      // and the room where it waits for a write
    std::size_t batch_bytes;   // output held for one write, at most
    std::size_t batch_pieces;  // pieces held for one write, at most

    // stream: whether the chunks' bytes live in the ring (a stream's, which
    // the stitcher reads there) or in a room of the thread that scans them
    // (a file's, which stays warm in its cache).
    static tuning from(const parallel_options& o, bool stream) {
        tuning t{};
        t.threads = std::min(o.threads, 1024u);
        t.chunk = std::clamp<std::size_t>(o.chunk, 1, std::size_t{1} << 30);
        t.reach = std::clamp<std::size_t>(o.max_reach, 1, std::size_t{1} << 30);
        t.piece = std::min<std::size_t>(t.reach, 4096);
        // Most drawings take less room as RAW than as text (the format says
        // how much in its room_eighths); where a chunk's output outgrows its
        // room, the stitcher goes on from there.
        const std::size_t eighths = o.format ? o.format->room_eighths : raw_format.room_eighths;
        t.out_room = std::max(t.chunk / 8 * eighths + (t.chunk % 8 * eighths + 7) / 8, 2 * raw_writer::max_reserve);
        t.events = t.chunk / 96 + 16;
        // Most of the stitcher's own scans read one face.
        t.own_block = std::size_t{16} << 10;
        t.own_writes = std::size_t{64} << 10;
        t.own_room = std::size_t{256} << 10;
        // Writes of a megabyte or so cost less than many small ones, so a
        // few chunks' results wait for one write.
        t.batch_bytes = std::size_t{1} << 20;
        t.batch_pieces = 4;
        // A thread held up for a moment (by a busy host, say) holds up the
        // stitching at its chunk while the others fill the ring, so a few
        // threads need a few chunks each; all within 4 MiB and 2 MiB a
        // thread, of which the process itself, its threads' stacks and the
        // stitcher take some 4.5 MiB.
        const std::size_t n = std::max(t.threads, 1u);
        std::size_t budget = (std::size_t{2} << 20) * n - (std::size_t{1} << 19);
        t.rooms = stream ? 0 : t.threads + 1;
        budget -= std::min(budget, t.rooms * bytes_room(t));
        t.slots = std::min(4 * n, n + 16);
        t.slots = std::max<std::size_t>(2, std::min(t.slots, budget / slot_bytes(t)));
        return t;
    }

    // The reading by entities: chunks of at most 160 KiB of a file, 256 KiB
    // of a stream, cut smaller where their output grows (see
    // entity_cutter), whose output rooms hold half as much again as their
    // input; every line a chunk holds stays shorter than the group reader's
    // block; mesh_bytes: what a chunk's machine holds of a mesh. A file's
    // chunks are smaller than the reading by lines' so that the memory
    // holds up to four a thread: while the stitcher waits for one chunk (its
    // thread held up for a moment) or writes, the others go on with the
    // rest. A stream's stay large: the stitcher itself reads the entity
    // that runs past each one's end.
    static tuning for_entities(const parallel_options& o, bool stream, std::size_t block, std::size_t mesh_bytes) {
        tuning t = from(o, stream);
        t.chunk = std::clamp<std::size_t>(o.chunk, 1, std::size_t{stream ? 256u : 160u} << 10);
        t.reach = std::clamp<std::size_t>(o.max_reach, 1, std::size_t{256} << 10);
        t.piece = std::min<std::size_t>(t.reach, 4096);
        t.out_room = std::max(t.chunk + t.chunk / 2, 2 * raw_writer::max_reserve);
        t.events = 1;
        t.own_block = block;
        // Each thread's machine holds a mesh of up to mesh_bytes, in lists
        // that may hold twice that; the process itself takes the rest of
        // the 4 MiB and half a megabyte more, as for the reading by lines.
        const std::size_t n = std::max(t.threads, 1u);
        std::size_t budget = (std::size_t{2} << 20) * n - (std::size_t{1} << 19);
        budget -= std::min(budget, n * 3 * mesh_bytes + block + t.own_room + t.rooms * bytes_room(t));
        t.slots = std::max<std::size_t>(2, std::min(4 * n + 4, budget / slot_bytes(t)));
        // The writer holds no more chunks for one write than leaves one
        // slot for each thread, so that few slots keep every thread busy.
        t.batch_pieces = std::clamp<std::size_t>(t.slots > n ? t.slots - n : 1, 1, 4);
        return t;
    }

    // Memory in whole cache lines: the room of a chunk's bytes with the line
    // reader's padding on both sides.
    static constexpr std::size_t lines(std::size_t n) { return (n + 63) / 64 * 64; }
    static std::size_t bytes_room(const tuning& t) {
        return lines(line_reader::padding_before + t.chunk + t.reach + line_reader::padding);
    }
    // A slot's memory: with its bytes where they live in the ring.
    static std::size_t slot_bytes(const tuning& t);  // memory.cpp
};

}  // namespace trifacet::parallel
