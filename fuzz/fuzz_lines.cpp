// The line reader against fgets(str, 80, f) on arbitrary bytes; the first
// byte chooses the reader's block size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "face.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // Block sizes run from 1 to 200, on both sides of the 79 characters that fgets takes at most.
    const std::size_t block = 1 + data[0] % 200;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;
    std::FILE* f = std::tmpfile();
    if (!f) std::abort();
    if (n) std::fwrite(text, 1, n, f);
    std::rewind(f);
    trifacet::line_reader in(text, n, block);
    char str[80];
    long pos = 0;
    while (std::fgets(str, sizeof str, f)) {
        const long now = std::ftell(f);
        // The length comes from file positions, since strlen would stop at a zero byte in the
        // input.
        const auto len = static_cast<std::size_t>(now - pos);
        if (!in.next() || in.len() != len || std::memcmp(in.str(), text + pos, len) != 0) std::abort();
        pos = now;
    }
    // Once fgets has no more, the reader must end too, and without a failure.
    if (in.next() || in.failed()) std::abort();
    std::fclose(f);
    return 0;
}
