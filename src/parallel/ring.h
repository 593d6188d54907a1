// The ring of slots: which chunk each slot holds and how far it has got,
// and who waits for what. The only code that takes the lock; a chunk's
// contents belong to whoever the ring has handed it to.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "parallel/tuning.h"

namespace trifacet::parallel {

// Where a file's chunks are cut, when that is decided as they are handed out
// rather than before.
class chunk_cutter {
public:
    // Called under the ring's lock for chunk k as it is handed out, for
    // every k in order: false when there is no chunk k (the input ends
    // before it).
    virtual bool cut(std::uint64_t k) = 0;

protected:
    ~chunk_cutter() = default;
};

class ring {
public:
    // count: the chunks of a file; none for a stream until its reader
    // fills the last, and for a file whose chunks cutter cuts until it
    // finds none.
    ring(std::size_t slots, bool stream, std::uint64_t count, chunk_cutter* cutter = nullptr);

    // Workers: the next chunk to scan, none once there is nothing more. A
    // file's chunk is taken once its slot is free (the worker reads it), a
    // stream's once its reader has filled it.
    std::uint64_t take();
    void scanned(std::uint64_t k);

    // A stream's reader: until chunk k's slot is free (false once stopped);
    // then it fills it.
    bool wait_free(std::uint64_t k);
    void filled(std::uint64_t k, bool last);

    // The stitcher: chunk k once it is scanned (ready), or false past the
    // last chunk. With may_work, when every worker is busy and chunks wait
    // for one, it hands the stitcher one of them to read and scan itself
    // instead (work is set).
    bool await_scanned(std::uint64_t k, bool may_work, std::uint64_t& work);
    // Whether chunk k is scanned, now.
    bool is_scanned(std::uint64_t k);
    // A stream's chunk k once it is filled; false past the last.
    bool await_filled(std::uint64_t k);
    // The chunks before upto are written: their slots are free.
    void release(std::uint64_t upto);

    void start();  // the threads begin together
    void stop();   // and end, whatever is left

private:
    enum class stage : unsigned char { free, filled, scanned };
    struct entry {
        std::uint64_t chunk = none;
        stage st = stage::free;
    };

    bool has(std::uint64_t k, stage at_least) const;
    bool work_left() const;  // for a worker, now
    // Hands out chunk next_; false when the cutter finds none.
    bool hand_out();

    const std::size_t slots_;
    const bool stream_;
    chunk_cutter* const cutter_;
    std::unique_ptr<entry[]> entries_;

    std::mutex m_;
    std::condition_variable work_;   // workers: a chunk to take, or the end
    std::condition_variable space_;  // the stream's reader: a free slot
    std::condition_variable ready_;  // the stitcher: the chunk it awaits
    std::uint64_t count_;
    std::uint64_t next_ = 0;      // the next chunk for a worker
    std::uint64_t released_ = 0;  // chunks before it are written
    std::uint64_t awaited_ = none;
    unsigned idle_ = 0;           // workers waiting
    bool reader_waits_ = false;
    bool started_ = false;
    bool stop_ = false;
};

}  // namespace trifacet::parallel
