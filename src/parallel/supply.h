// The chunks as the stitcher takes them, in order: scanned by the threads,
// or read and scanned by the stitcher itself when there are none (the
// deterministic twin, for tests).
#pragma once

#include <cstdint>

#include "parallel/chunk.h"

namespace trifacet::parallel {

class chunk_supply {
public:
    virtual ~chunk_supply() = default;
    // Chunk k once its own scan is done; nullptr past the last chunk or
    // once stopped. Its slot must be free or hold it.
    virtual const chunk* scanned(std::uint64_t k) = 0;
    // Whether scanned(k) would wait now for the scan of chunk k.
    virtual bool waits(std::uint64_t) { return false; }
    // A stream's chunk k once its bytes are read, scanned or not.
    virtual const chunk* filled(std::uint64_t k) = 0;
    // The chunks before upto are done with: their slots may take others.
    virtual void release(std::uint64_t upto) = 0;
    // Nothing more is to be read (a write failed, or the end).
    virtual void stop() = 0;
};

}  // namespace trifacet::parallel
