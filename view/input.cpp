// Reading a file or a pipe in blocks, keeping what is left of a block when
// the next one is read.
#include "input.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "mesh.h"

namespace trifacet_view {

input::input(std::string name) : name_(std::move(name)), buf_(new char[block]) {
    f_ = std::fopen(name_.c_str(), "rb");
    if (!f_) fail("cannot open " + name_ + ": " + std::strerror(errno));
    std::error_code ec;
    regular_ = std::filesystem::is_regular_file(name_, ec);
    if (regular_) {
        const auto n = std::filesystem::file_size(name_, ec);
        if (ec) fail("cannot read " + name_ + ": " + ec.message());
        size_ = n;
    }
}

input::~input() { std::fclose(f_); }

void input::rewind() {
    if (std::fseek(f_, 0, SEEK_SET) != 0) fail("cannot read " + name_);
    end_ = pos_ = 0;
    eof_ = false;
    number_ = 0;
}

void input::fail_at_line(const std::string& message) const {
    fail(name_ + ":" + std::to_string(number_) + ": " + message);
}

// Keeps what is left of the block and reads on after it, until the block
// is full or the file ends.
bool input::refill() {
    if (eof_) return false;
    std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
    const std::size_t before = end_;
    while (end_ < block && !eof_) {
        const std::size_t got = std::fread(buf_.get() + end_, 1, block - end_, f_);
        if (std::ferror(f_)) fail("cannot read " + name_);
        end_ += got;
        eof_ = got == 0;
    }
    return end_ > before;
}

std::string_view input::peek() {
    if (end_ - pos_ < block) refill();
    return {buf_.get() + pos_, end_ - pos_};
}

bool input::line(std::string_view& s) {
    for (;;) {
        const char* const start = buf_.get() + pos_;
        if (const void* lf = std::memchr(start, '\n', end_ - pos_)) {
            const auto e = static_cast<const char*>(lf);
            s = {start, static_cast<std::size_t>(e - start)};
            pos_ = static_cast<std::size_t>(e - buf_.get()) + 1;
            break;
        }
        if (end_ - pos_ == block) {
            ++number_;
            fail_at_line("a line longer than 1 MiB");
        }
        if (!refill()) {
            if (pos_ == end_) return false;
            s = {buf_.get() + pos_, end_ - pos_};  // a last line without LF
            pos_ = end_;
            break;
        }
    }
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    ++number_;
    return true;
}

std::size_t input::bytes(std::size_t n, const char*& p) {
    if (end_ - pos_ < n) refill();
    const std::size_t got = std::min(n, end_ - pos_);
    p = buf_.get() + pos_;
    pos_ += got;
    return got;
}

}  // namespace trifacet_view
