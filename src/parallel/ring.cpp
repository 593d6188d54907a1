// The ring: the lock, the slots' stages, and the waits on condition
// variables. Nobody polls: whatever makes work for a sleeping thread wakes
// one, and a woken worker wakes the next while work is left.
#include "parallel/ring.h"

namespace trifacet::parallel {

// Hands chunks to workers in order and lets the stitcher and a stream's reader sleep until they
// can go on. Chunk k lives in entry k % slots_, which is free for a new chunk once released_ has
// passed the old one. next_, released_ and count_ bound what may be handed out, and all of this
// state changes under m_. Workers wait on work_, the reader on space_ and the stitcher on ready_.
ring::ring(std::size_t slots, bool stream, std::uint64_t count, chunk_cutter* cutter)
    : slots_(slots), stream_(stream), cutter_(cutter), entries_(new entry[slots]), count_(count) {}

// The chunk number must match too, as slots are reused: with 4 slots, chunks 1 and 5 share entry
// 1, and a scanned chunk 1 must not answer for 5.
bool ring::has(std::uint64_t k, stage at_least) const {
    const entry& e = entries_[static_cast<std::size_t>(k % slots_)];
    return e.chunk == k && e.st >= at_least;
}

// Call with m_ held. With 4 slots and released_ at 2, a file's chunks up to 5 may go out.
bool ring::work_left() const {
    if (!started_ || stop_ || next_ >= count_) return false;
    return stream_ ? has(next_, stage::filled) : next_ < released_ + slots_;
}

bool ring::hand_out() {
    // Runs before next_ moves on, so a cut that fails leaves count_ at the number of chunks that
    // exist.
    if (!cutter_ || cutter_->cut(next_)) return true;
    // The input ends here: whoever waits for more must see it.
    count_ = next_;
    work_.notify_all();
    ready_.notify_one();
    return false;
}

std::uint64_t ring::take() {
    std::unique_lock<std::mutex> lock(m_);
    while (!work_left() || !hand_out()) {
        // After a failed cut count_ equals next_, so the worker leaves here instead of sleeping.
        if (stop_ || next_ >= count_) return none;
        ++idle_;
        work_.wait(lock);
        --idle_;
    }
    const std::uint64_t k = next_++;
    const bool wake = idle_ > 0 && work_left();
    lock.unlock();
    if (wake) work_.notify_one();
    return k;
}

void ring::scanned(std::uint64_t k) {
    std::unique_lock<std::mutex> lock(m_);
    entries_[static_cast<std::size_t>(k % slots_)] = entry{k, stage::scanned};
    const bool awaited = awaited_ == k;
    lock.unlock();
    if (awaited) ready_.notify_one();
}

bool ring::wait_free(std::uint64_t k) {
    std::unique_lock<std::mutex> lock(m_);
    // Filling chunk k any sooner would overwrite chunk k - slots_, which may still be in use.
    while (!stop_ && !(started_ && k < released_ + slots_)) {
        reader_waits_ = true;
        space_.wait(lock);
    }
    reader_waits_ = false;
    return !stop_;
}

void ring::filled(std::uint64_t k, bool last) {
    std::unique_lock<std::mutex> lock(m_);
    entries_[static_cast<std::size_t>(k % slots_)] = entry{k, stage::filled};
    if (last) count_ = k + 1;
    const bool wake = idle_ > 0;
    // The last chunk also wakes a stitcher that awaits a later one, which now lies past count_.
    const bool awaited = awaited_ != none && (awaited_ == k || last);
    lock.unlock();
    // At the end every idle worker must see it.
    if (last) {
        work_.notify_all();
    } else if (wake) {
        work_.notify_one();
    }
    if (awaited) ready_.notify_one();
}

bool ring::await_scanned(std::uint64_t k, bool may_work, std::uint64_t& work) {
    work = none;
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        if (stop_ || k >= count_) return false;
        if (has(k, stage::scanned)) return true;
        // Every worker busy and chunks waiting for one: the scans are
        // behind and nothing is there to write.
        if (may_work && !stream_ && idle_ == 0 && work_left() && next_ + 1 < released_ + slots_ && next_ + 1 < count_) {
            // The condition above leaves at least one more chunk within the ring and the count for
            // a worker that comes free.
            if (hand_out()) {
                work = next_++;
                return false;
            }
            // The cut found the end and lowered count_, so k is checked against it again.
            continue;
        }
        if (idle_ > 0 && work_left()) work_.notify_one();
        awaited_ = k;
        ready_.wait(lock);
        awaited_ = none;
    }
}

bool ring::is_scanned(std::uint64_t k) {
    std::lock_guard<std::mutex> lock(m_);
    return has(k, stage::scanned);
}

bool ring::await_filled(std::uint64_t k) {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        if (stop_ || k >= count_) return false;
        if (has(k, stage::filled)) return true;
        if (reader_waits_ && k < released_ + slots_) space_.notify_one();
        awaited_ = k;
        ready_.wait(lock);
        awaited_ = none;
    }
}

void ring::release(std::uint64_t upto) {
    std::unique_lock<std::mutex> lock(m_);
    // released_ only grows; a repeated or older upto changes nothing.
    if (upto <= released_) return;
    released_ = upto;
    const bool wake_worker = idle_ > 0 && work_left();
    const bool wake_reader = reader_waits_;
    lock.unlock();
    if (wake_worker) work_.notify_one();
    if (wake_reader) space_.notify_one();
}

void ring::start() {
    {
        std::lock_guard<std::mutex> lock(m_);
        started_ = true;
    }
    work_.notify_all();
    space_.notify_all();
}

void ring::stop() {
    {
        // Set under the lock, so that a thread about to wait cannot miss both the flag and the
        // wake.
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
    }
    work_.notify_all();
    space_.notify_all();
    ready_.notify_all();
}

}  // namespace trifacet::parallel
