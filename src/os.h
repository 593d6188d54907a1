// What the program asks of the operating system beyond standard C++; the
// one place that includes its headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace trifacet::os {

bool is_directory(const char* name);
bool is_regular_file(const char* name);

// The same file under another name, a hard link or a symbolic link.
bool same_file(const char* a, const char* b);

// The open stream f and the file of that name are one file.
bool same_file(std::FILE* f, const char* name);

// Whether the open stream f writes to the same file, device or pipe as
// standard output; or the file of that name does. False where that cannot
// be told.
bool same_as_stdout(std::FILE* f);
bool same_as_stdout(const char* name);

// The size of the open stream f when it is a regular file, which can be
// read at any offset; false for pipes, devices, and where that cannot be
// told.
bool regular_file_size(std::FILE* f, std::uint64_t& size);

// Reads up to n bytes of f at offset, without moving its position: as many
// as there are, short only at the end of the file; false when a read failed.
bool read_at(std::FILE* f, char* data, std::size_t n, std::uint64_t offset, std::size_t& got);

// Writes data[0, n) to f at offset, without moving its position; false
// when not all of it was written. Only where writable_at said so.
bool write_at(std::FILE* f, const char* data, std::size_t n, std::uint64_t offset);

// Whether what is written to f (flushed) lands at its position, which can
// be written again later: a regular file, not opened to append; gives the
// position. False for pipes, devices, and where that cannot be told.
bool writable_at(std::FILE* f, std::uint64_t& position);

// A new file, read and written as a binary stream without a buffer of its
// own, in the folder TMPDIR names (else /tmp), removed once closed (its
// name goes at once); null when it cannot be made.
std::FILE* temporary_file();

// Writes the pieces to the unbuffered stream f in order, gathered into few
// writes; false when not all of it was written.
struct piece {
    const char* data;
    std::size_t size;
};
bool write_pieces(std::FILE* f, const piece* pieces, std::size_t n);

// Before n more bytes go to the end of f, once it is a regular file of a
// few megabytes: where the blocks it holds end short of them, reserves the
// next megabytes without changing its size, since writing into blocks held
// already costs the file system a good part less. Only advice: a failure
// changes nothing, and the writes report their own.
void reserve_ahead(std::FILE* f, std::size_t n);
// Gives back the blocks that f holds past its end, before it is closed.
void release_reserved(std::FILE* f);

// The CPUs the process may run on (its affinity mask), at least 1.
unsigned cpu_count();

// n bytes for buffers that will all be used; from 2 MiB on in huge
// pages where the system has them, which take a small part of the page
// faults (and their time) of small pages. Null when there is no memory.
void* map_memory(std::size_t n);
// Gives back what map_memory(n) gave.
void unmap_memory(void* p, std::size_t n);

// Asks for huge pages for the whole of them within [p, p + n), memory
// that will all be used, where the system has them: only advice.
void prefer_huge_pages(void* p, std::size_t n);

// Makes the pages of [p, p + n) present and writable now, as writing them
// would, without writing them; false where the system cannot.
bool populate(void* p, std::size_t n);

}  // namespace trifacet::os
