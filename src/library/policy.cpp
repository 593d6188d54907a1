// The conversion policy.
#include "library/policy.h"

#include "os.h"
#include "trifacet/trifacet.h"

namespace trifacet::library {

// Turns a caller's requested chunk size and thread count into bounded values, and decides whether
// an input is large enough for threads.
std::size_t chunk_size(std::size_t requested) {
    if (requested == 0) return default_chunk;
    return requested > max_chunk ? max_chunk : requested;
}

unsigned thread_count(unsigned requested) {
    const unsigned n = requested == 0 ? os::cpu_count() : requested;
    return n > max_threads ? max_threads : n;
}

bool threads_pay(unsigned threads, bool known_size, std::uint64_t size, std::size_t chunk) {
    // With chunks of 256 KiB, a known size pays from 1 MiB on.
    return threads >= 2 && (!known_size || size >= 4 * static_cast<std::uint64_t>(chunk));
}

}  // namespace trifacet::library
