// Reading a file or a pipe in blocks: by lines or by bytes, its first bytes
// seen before they are read, and a regular file read again from the start.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace trifacet_view {

class input {
public:
    // The longest line, and the most bytes taken at once.
    static constexpr std::size_t block = std::size_t{1} << 20;

    // Opens name; fails with a message when it cannot.
    explicit input(std::string name);
    ~input();
    input(const input&) = delete;
    input& operator=(const input&) = delete;

    const std::string& name() const { return name_; }
    bool regular() const { return regular_; }
    // The size of a regular file, as it was opened.
    std::uint64_t size() const { return size_; }

    // The bytes not read yet, at least a block of them where the file has
    // that many, without reading them.
    std::string_view peek();
    // The next line without its LF and a CR before it; false at the end.
    // A line longer than a block is a failure.
    bool line(std::string_view& s);
    // The number of the last line read.
    long line_number() const { return number_; }
    // Up to n (at most a block) bytes: p points at them and the count
    // returned is n, or fewer at the end of the file.
    std::size_t bytes(std::size_t n, const char*& p);
    void rewind();

    // name, ":line: " and the message.
    [[noreturn]] void fail_at_line(const std::string& message) const;

private:
    bool refill();

    std::string name_;
    std::FILE* f_;
    bool regular_ = false;
    std::uint64_t size_ = 0;
    std::unique_ptr<char[]> buf_;
    std::size_t end_ = 0, pos_ = 0;
    bool eof_ = false;
    long number_ = 0;
};

}  // namespace trifacet_view
