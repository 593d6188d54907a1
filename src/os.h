// What the program asks of the operating system beyond standard C++; the
// one place that includes its headers.
#pragma once

#include <cstdio>

namespace trifacet::os {

bool is_directory(const char* name);
bool is_regular_file(const char* name);

// The same file under another name, a hard link or a symbolic link.
bool same_file(const char* a, const char* b);

// Whether the open stream f writes to the same file, device or pipe as
// standard output. False where that cannot be told.
bool same_as_stdout(std::FILE* f);

}  // namespace trifacet::os
