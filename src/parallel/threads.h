// The chunks from threads: workers that read and scan them, a reader for a
// stream, made before anything is read and begun together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "parallel/memory.h"
#include "parallel/ring.h"
#include "parallel/stream_chunks.h"
#include "parallel/supply.h"
#include "parallel/work.h"

namespace trifacet::parallel {

class threaded_supply final : public chunk_supply {
public:
    // reader: a stream's, else nullptr; count: a file's chunks; rooms: a
    // file's, one for each worker and one for the stitcher.
    // cutter: where a file's chunks are cut as they are handed out
    // (count none then), or nullptr.
    threaded_supply(const chunk_task& j, chunk* chunks, std::size_t slots, stream_chunks* reader, std::uint64_t count,
                    const rooms& file_rooms, chunk_cutter* cutter = nullptr)
        : job_(j), chunks_(chunks), slots_(slots), reader_(reader), rooms_(file_rooms),
          ring_(slots, reader != nullptr, count, cutter) {}
    ~threaded_supply() override;
    threaded_supply(const threaded_supply&) = delete;
    threaded_supply& operator=(const threaded_supply&) = delete;

    // Makes the threads, as many workers as it can of those asked for, and
    // begins them; false when none could be made, or a stream's reader:
    // then none runs and nothing has been read.
    bool start(unsigned workers);

    const chunk* scanned(std::uint64_t k) override;
    bool waits(std::uint64_t k) override { return !ring_.is_scanned(k); }
    const chunk* filled(std::uint64_t k) override;
    void release(std::uint64_t upto) override { ring_.release(upto); }
    void stop() override { ring_.stop(); }

private:
    void work(char* room, unsigned worker);
    void read();
    chunk& at(std::uint64_t k) { return chunks_[static_cast<std::size_t>(k % slots_)]; }

    const chunk_task& job_;
    chunk* const chunks_;
    const std::size_t slots_;
    stream_chunks* const reader_;
    const rooms rooms_;
    unsigned workers_ = 0;
    ring ring_;
    std::vector<std::thread> threads_;
};

}  // namespace trifacet::parallel
