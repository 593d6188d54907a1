// The reading by entities on the driver's threads against one thread, on
// drawings that the bytes describe and on the bytes themselves: the first
// bytes choose the thread count (0, the twin without threads, to 8), the
// chunk size (1 byte to 4 KiB), a file or a stream, the options and a
// receiver. Aborts on the first difference in the output, the status or
// the line of a bad group code.
#include <cstdint>
#include <cstdlib>

#include "entity_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!trifacet_test::threads_agree(data, size)) std::abort();
    return 0;
}
