// What the program asks of the operating system: file identities.
#include "os.h"

#include <filesystem>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#include <unistd.h>
#define TRIFACET_POSIX 1
#endif

namespace trifacet::os {

bool is_directory(const char* name) {
    std::error_code ec;
    return std::filesystem::is_directory(name, ec);
}

bool is_regular_file(const char* name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(name, ec);
}

bool same_file(const char* a, const char* b) {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

bool same_as_stdout(std::FILE* f) {
#if defined(TRIFACET_POSIX)
    // A pipe has a device and an inode of its own too.
    struct stat out {}, file {};
    return fstat(STDOUT_FILENO, &out) == 0 && fstat(fileno(f), &file) == 0 && out.st_dev == file.st_dev &&
           out.st_ino == file.st_ino;
#else
    (void)f;
    return false;
#endif
}

}  // namespace trifacet::os
