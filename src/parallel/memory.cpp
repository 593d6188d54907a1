// The driver's memory: the slots' shares of one mapping, in huge pages
// where the system has them, whose first use costs far less.
#include "parallel/memory.h"

#include <limits>
#include <memory>
#include <new>

#include "line_reader.h"

namespace trifacet::parallel {

namespace {

constexpr std::size_t most = std::numeric_limits<std::size_t>::max();

std::size_t events_bytes(const tuning& t) { return tuning::lines(t.events * sizeof(face_event)); }

// a + b, or most when that is more than can be told.
std::size_t add(std::size_t a, std::size_t b) { return a > most - b ? most : a + b; }

}  // namespace

std::size_t tuning::slot_bytes(const tuning& t) {
    return add(add(t.rooms == 0 ? bytes_room(t) : 0, lines(t.out_room)), events_bytes(t));
}

memory::memory(const tuning& t, bool stream) {
    const std::size_t each = tuning::slot_bytes(t);
    const std::size_t own = tuning::lines(line_reader::buffer_size(t.own_block));
    const std::size_t room = tuning::bytes_room(t);
    std::size_t tail = add(add(own, tuning::lines(t.own_room)),
                           add(stream ? tuning::lines(t.reach) : 0, max_pieces * sizeof(os::piece)));
    if (room == most || t.rooms > (most - tail) / room) throw std::bad_alloc();
    tail += t.rooms * room;
    if (each == most || t.slots > (most - tail) / each) throw std::bad_alloc();
    map_.size = t.slots * each + tail;
    map_.base = static_cast<char*>(os::map_memory(map_.size));
    if (!map_.base) throw std::bad_alloc();
    chunks_.reserve(t.slots);
    char* at = map_.base;
    for (std::size_t i = 0; i < t.slots; ++i) {
        char* const out = at + (t.rooms == 0 ? room : 0);
        chunks_.push_back(chunk{chunk_bytes{}, chunk_scan(out, t.out_room)});
        chunk& c = chunks_.back();
        // Nothing of a slot is touched here: the thread that first fills it
        // takes its page faults, all threads at once.
        if (t.rooms == 0) c.bytes.data = at + line_reader::padding_before;
        c.bytes.room = t.chunk + t.reach;
        c.scan.events = std::uninitialized_default_construct_n(
                            reinterpret_cast<face_event*>(out + tuning::lines(t.out_room)), t.events) - t.events;
        c.scan.events_room = t.events;
        at += each;
    }
    rooms_ = rooms{at, room};
    at += t.rooms * room;
    own_reads_ = at;
    own_room_ = at + own;
    at = own_room_ + tuning::lines(t.own_room);
    carry_ = stream ? at : nullptr;
    pieces_ = std::uninitialized_default_construct_n(
                  reinterpret_cast<os::piece*>(at + (stream ? tuning::lines(t.reach) : 0)), max_pieces) - max_pieces;
}

}  // namespace trifacet::parallel
