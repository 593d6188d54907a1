// The conversion policy: how many threads, and from what size of input they
// pay.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trifacet::library {

// A chunk of input for one thread at a time, unless a test asks for another
// size.
inline constexpr std::size_t default_chunk = std::size_t{256} << 10;
// The largest chunk a caller may ask for.
inline constexpr std::size_t max_chunk = std::size_t{1} << 30;

std::size_t chunk_size(std::size_t requested);

// The threads for a request: 0, every CPU the process may run on; at most
// max_threads.
unsigned thread_count(unsigned requested);

// Whether threads pay for an input: not for one thread, nor for a file of a
// few chunks; a stream's size is not known, so always there.
bool threads_pay(unsigned threads, bool known_size, std::uint64_t size, std::size_t chunk);

}  // namespace trifacet::library
