// What the program asks of the operating system: file identities, reads at
// offsets, gathered writes, CPUs and memory.
#include "os.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <new>
#include <system_error>
#include <thread>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#define TRIFACET_POSIX 1
#endif
#if defined(__linux__)
#include <sched.h>
#include <sys/mman.h>
#endif

namespace trifacet::os {

#if defined(TRIFACET_POSIX)
// Inputs and outputs beyond 2 GiB on 32-bit systems too (the build asks for
// _FILE_OFFSET_BITS=64 there).
static_assert(sizeof(off_t) >= 8, "file offsets must have 64 bits");
#endif

// The error_code overload does not throw: a name that cannot be looked up gives false, as a file
// of another kind does. Symbolic links are followed.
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
    // An inode number is unique only within its device, so both are compared. The calls must
    // succeed first, since two structures left zeroed would compare equal.
    return fstat(STDOUT_FILENO, &out) == 0 && fstat(fileno(f), &file) == 0 && out.st_dev == file.st_dev &&
           out.st_ino == file.st_ino;
#else
    (void)f;
    return false;
#endif
}

bool same_file(std::FILE* f, const char* name) {
#if defined(TRIFACET_POSIX)
    struct stat a {}, b {};
    return fstat(fileno(f), &a) == 0 && stat(name, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
#else
    (void)f;
    (void)name;
    return false;
#endif
}

bool same_as_stdout(const char* name) {
#if defined(TRIFACET_POSIX)
    struct stat out {}, file {};
    return fstat(STDOUT_FILENO, &out) == 0 && stat(name, &file) == 0 && out.st_dev == file.st_dev &&
           out.st_ino == file.st_ino;
#else
    (void)name;
    return false;
#endif
}

bool regular_file_size(std::FILE* f, std::uint64_t& size) {
#if defined(TRIFACET_POSIX)
    struct stat st {};
    // The kind is checked before the size is used, as st_size tells nothing dependable about a
    // pipe or device. On false, size keeps its old value.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
#else
    (void)f;
    (void)size;
    return false;
#endif
}

bool read_at(std::FILE* f, char* data, std::size_t n, std::uint64_t offset, std::size_t& got) {
    got = 0;
#if defined(TRIFACET_POSIX)
    const int fd = fileno(f);
    while (got < n) {
        // pread may give fewer bytes than asked, so each round goes on where the last one stopped:
        // with n = 100 and 60 read, the next asks for 40 at offset + 60.
        const ssize_t r = pread(fd, data + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // End of the file: the result is true with got below n, so a caller that needs all n bytes
        // must compare the two.
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return true;
#else
    (void)f;
    (void)data;
    (void)n;
    (void)offset;
    return false;
#endif
}

bool write_at(std::FILE* f, const char* data, std::size_t n, std::uint64_t offset) {
#if defined(TRIFACET_POSIX)
    const int fd = fileno(f);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = pwrite(fd, data + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // No progress on a nonempty write counts as a failure, else the loop might never end.
        if (r == 0) return false;
        done += static_cast<std::size_t>(r);
    }
    return true;
#else
    (void)f;
    (void)data;
    (void)n;
    (void)offset;
    return false;
#endif
}

bool writable_at(std::FILE* f, std::uint64_t& position) {
#if defined(TRIFACET_POSIX)
    const int fd = fileno(f);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int flags = fcntl(fd, F_GETFL);
    // With O_APPEND, Linux lets pwrite add at the end whatever its offset, so write_at could not
    // go back to the position.
    if (flags < 0 || (flags & O_APPEND) != 0) return false;
    // This is the descriptor's position: bytes still in the buffer of f are not counted, hence the
    // need to flush before.
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0) return false;
    position = static_cast<std::uint64_t>(at);
    return true;
#else
    (void)f;
    (void)position;
    return false;
#endif
}

std::FILE* temporary_file() {
#if defined(TRIFACET_POSIX)
    const char* dir = std::getenv("TMPDIR");
    std::string name = dir && *dir ? dir : "/tmp";
    name += "/trifacet-XXXXXX";
    // mkstemp replaces the X's in place, so it needs the string's own writable bytes. It picks the
    // name and creates the file in one step, so no other process can take the name in between.
    const int fd = mkstemp(name.data());
    if (fd < 0) return nullptr;
    // The open descriptor keeps the file alive without its name, so its space is freed even if the
    // process is killed.
    unlink(name.c_str());
    std::FILE* f = fdopen(fd, "w+b");
    if (!f) {
        // Until fdopen succeeds no stream owns the descriptor, so it is closed here.
        close(fd);
        return nullptr;
    }
    std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
#else
    std::FILE* f = std::tmpfile();
    if (f) std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
#endif
}

// writev goes past the stream to its descriptor, so bytes waiting in a buffer of f would land out
// of order. The loop keeps its place in at and done across partial writes.
bool write_pieces(std::FILE* f, const piece* pieces, std::size_t n) {
#if defined(TRIFACET_POSIX)
    const int fd = fileno(f);
    constexpr std::size_t most = 64;  // pieces a write
    iovec v[most];
    std::size_t at = 0;      // the first piece not written whole
    std::size_t done = 0;    // bytes of it written
    while (at < n) {
        std::size_t k = 0;
        for (std::size_t i = at; i < n && k < most; ++i, ++k) {
            const std::size_t skip = i == at ? done : 0;
            v[k].iov_base = const_cast<char*>(pieces[i].data + skip);
            v[k].iov_len = pieces[i].size - skip;
        }
        const ssize_t r = writev(fd, v, static_cast<int>(k));
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        auto left = static_cast<std::size_t>(r);
        // Zero bytes for a nonempty first piece is no progress and fails; an empty first piece is
        // stepped over by the loop below.
        if (left == 0 && k > 0 && v[0].iov_len > 0) return false;
        // Steps over the pieces now written whole. For sizes 10 and 20 and r = 15, piece 0 takes
        // 10 and the 5 left go into done, so the next write starts 5 bytes into piece 1.
        while (at < n && left >= pieces[at].size - done) {
            left -= pieces[at].size - done;
            done = 0;
            ++at;
        }
        done += left;
    }
    return true;
#else
    for (std::size_t i = 0; i < n; ++i)
        if (std::fwrite(pieces[i].data, 1, pieces[i].size, f) != pieces[i].size) return false;
    return true;
#endif
}

namespace {

// From what size an output is large enough for its blocks to be reserved,
// and how many at a time.
constexpr std::uint64_t reserve_from = std::uint64_t{8} << 20;
constexpr std::uint64_t reserve_step = std::uint64_t{16} << 20;

}  // namespace

void reserve_ahead(std::FILE* f, std::size_t n) {
#if defined(__linux__)
    const int fd = fileno(f);
    struct stat s;
    if (fd < 0 || fstat(fd, &s) != 0 || !S_ISREG(s.st_mode) || s.st_size < 0) return;
    const auto size = static_cast<std::uint64_t>(s.st_size);
    if (size < reserve_from) return;
    const std::uint64_t held = static_cast<std::uint64_t>(s.st_blocks) * 512;
    // While enough is held, no call is made. A file of 10 MiB that holds just that, with n of 1
    // MiB, gets 17 MiB reserved past its end, and later calls return here until that runs short.
    if (held >= size + n) return;
    (void)fallocate(fd, FALLOC_FL_KEEP_SIZE, s.st_size, static_cast<off_t>(n + reserve_step));
#else
    (void)f;
    (void)n;
#endif
}

void release_reserved(std::FILE* f) {
#if defined(__linux__)
    const int fd = fileno(f);
    struct stat s;
    if (fd < 0 || fstat(fd, &s) != 0 || !S_ISREG(s.st_mode) || s.st_size < 0) return;
    const auto size = static_cast<std::uint64_t>(s.st_size);
    const auto block = static_cast<std::uint64_t>(s.st_blksize > 0 ? s.st_blksize : 4096);
    // Blocks beyond those of its bytes (and the file system's own few):
    // cutting the file at its end gives them back.
    if (size < reserve_from || static_cast<std::uint64_t>(s.st_blocks) * 512 <= size + 64 * block) return;
    // To be called once the writes are done: bytes added after the fstat above would be cut off.
    if (ftruncate(fd, s.st_size) != 0) return;  // only advice too
#else
    (void)f;
#endif
}

unsigned cpu_count() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    // This can fail where the kernel's CPU mask is larger than cpu_set_t; the count below then
    // serves, and it may itself be 0 when unknown.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

#if defined(__linux__)
namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

std::size_t whole_pages(std::size_t n) {
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t p = page > 0 ? static_cast<std::size_t>(page) : 4096;
    // Rounds up to a page: with pages of 4096, 5000 bytes give 8192, and 8192 stays as it is.
    return (n + p - 1) / p * p;
}

}  // namespace
#endif

// Sizes from huge_page on are mapped, smaller ones come from operator new. unmap_memory makes the
// same choice from n, so it must be given the same n.
void* map_memory(std::size_t n) {
#if defined(__linux__)
    if (n >= huge_page) {
        if (n > static_cast<std::size_t>(-1) - 2 * huge_page) return nullptr;
        // Mapped at a huge page's boundary: more is mapped, and the ends cut.
        const std::size_t len = whole_pages(n) + huge_page;
        void* const m = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) return nullptr;
        const auto from = reinterpret_cast<std::uintptr_t>(m);
        // Rounds up to 2 MiB. For n of 3 MiB mapped at 5 MiB, len is 5 MiB, at is 6 MiB and end 9
        // MiB, so 1 MiB is cut in front and 1 MiB behind.
        const std::uintptr_t at = (from + huge_page - 1) & ~static_cast<std::uintptr_t>(huge_page - 1);
        const std::uintptr_t end = at + whole_pages(n);
        if (at > from) munmap(m, at - from);
        if (from + len > end) munmap(reinterpret_cast<void*>(end), from + len - end);
        // Only advice: without huge pages the memory is the same.
        madvise(reinterpret_cast<void*>(at), whole_pages(n), MADV_HUGEPAGE);
        return reinterpret_cast<void*>(at);
    }
#endif
    return ::operator new(n, std::nothrow);
}

void unmap_memory(void* p, std::size_t n) {
    if (!p) return;
#if defined(__linux__)
    if (n >= huge_page) {
        // map_memory has already cut the ends, so whole_pages(n) from p on is all that is still
        // mapped.
        munmap(p, whole_pages(n));
        return;
    }
#endif
    ::operator delete(p);
}

void prefer_huge_pages(void* p, std::size_t n) {
#if defined(__linux__)
    const auto from = reinterpret_cast<std::uintptr_t>(p);
    // Rounded inwards, the start up and the end down, so that the advice does not reach memory
    // outside the range: 3 MiB from 1 MiB on give the one huge page from 2 to 4 MiB.
    const std::uintptr_t at = (from + huge_page - 1) & ~static_cast<std::uintptr_t>(huge_page - 1);
    const std::uintptr_t end = (from + n) & ~static_cast<std::uintptr_t>(huge_page - 1);
    if (n >= huge_page && end > at) madvise(reinterpret_cast<void*>(at), end - at, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

bool populate(void* p, std::size_t n) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // Whole pages only: the range's ends need not be aligned.
    const std::uintptr_t page = 4096;
    const auto from = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(page - 1);
    // No whole page lies inside, so there is nothing to ask for: p = 100 and n = 5000 round to
    // 4096 at both ends.
    if (end <= from) return true;
    return madvise(reinterpret_cast<void*>(from), end - from, MADV_POPULATE_WRITE) == 0;
#else
    (void)p;
    (void)n;
    return false;
#endif
}

}  // namespace trifacet::os
