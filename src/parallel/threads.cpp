// The threads: their loops, their start and their end.
#include "parallel/threads.h"

#include <exception>

namespace trifacet::parallel {

// Runs the workers and a stream's reader as loops around the ring, which decides whose turn each
// chunk is. Chunk contents are touched without a lock, between the ring's handing a chunk out and
// the call that reports it filled or scanned. The ring must stop before the joins, or sleeping
// threads would never return.
threaded_supply::~threaded_supply() {
    ring_.stop();
    for (std::thread& t : threads_) t.join();
}

bool threaded_supply::start(unsigned workers) {
    threads_.reserve(workers + 1);
    try {
        if (reader_) threads_.emplace_back([this] { read(); });
    } catch (const std::exception&) {
        // No threads run here, and the ring has not started.
        return false;
    }
    for (; workers_ < workers; ++workers_) {
        char* const room = reader_ ? nullptr : rooms_.room(workers_);
        try {
            // The worker's number is copied, since workers_ moves on while the thread runs.
            threads_.emplace_back([this, room, w = workers_] { work(room, w); });
        } catch (const std::exception&) {
            break;  // as many as there can be
        }
    }
    // A reader already made still waits in wait_free, and ends when the ring is stopped.
    if (workers_ == 0) return false;
    ring_.start();
    return true;
}

void threaded_supply::work(char* room, unsigned worker) {
    for (;;) {
        const std::uint64_t k = ring_.take();
        if (k == none) return;
        job_.process(k, at(k), room, worker);
        ring_.scanned(k);
    }
}

void threaded_supply::read() {
    for (std::uint64_t k = 0;; ++k) {
        if (!ring_.wait_free(k)) return;
        const bool last = reader_->fill(at(k).bytes);
        ring_.filled(k, last);
        if (last) return;
    }
}

const chunk* threaded_supply::scanned(std::uint64_t k) {
    for (;;) {
        std::uint64_t work = none;
        if (ring_.await_scanned(k, reader_ == nullptr, work)) return &at(k);
        if (work == none) return nullptr;
        // Every worker busy: the stitcher reads and scans one itself, in the
        // room after the workers'.
        job_.process(work, at(work), rooms_.room(workers_), workers_);
        // The chunk scanned here may be k itself; the next pass then finds it ready.
        ring_.scanned(work);
    }
}

const chunk* threaded_supply::filled(std::uint64_t k) { return ring_.await_filled(k) ? &at(k) : nullptr; }

}  // namespace trifacet::parallel
