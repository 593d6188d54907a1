// The in-memory sink that the tests and fuzz targets give raw_writer.
#pragma once

#include <cstddef>
#include <string>

namespace trifacet_test {

// Appends the bytes to the std::string at ctx.
inline bool append(void* ctx, const char* data, std::size_t n) {
    static_cast<std::string*>(ctx)->append(data, n);
    return true;
}

}  // namespace trifacet_test
