// Reading a RAW triangle file: records of three "X Y Z" lines and an empty
// line, LF or CR LF, streamed from a file in blocks.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace trifacet_view {

struct vec {
    double x, y, z;
};

using triangle = std::array<vec, 3>;

class raw_file {
public:
    // Opens name; fails with a message when it cannot.
    explicit raw_file(const char* name);
    ~raw_file();
    raw_file(const raw_file&) = delete;
    raw_file& operator=(const raw_file&) = delete;

    // The next triangle; false at the end. A record that is not one is a
    // failure with its line number.
    bool next(triangle& t);
    // Whether it can be read again from the start (a regular file).
    bool rewindable() const { return rewindable_; }
    void rewind();

private:
    bool line(const char*& s, const char*& e);
    bool refill();

    std::string name_;
    std::FILE* f_;
    bool rewindable_ = false;
    std::unique_ptr<char[]> buf_;
    std::size_t size_ = 0, pos_ = 0;
    bool eof_ = false;
    long number_ = 0;  // of the last line read
};

// One line on standard error, "trifacet-view: " first, and status 1.
[[noreturn]] void fail(const std::string& message);

}  // namespace trifacet_view
