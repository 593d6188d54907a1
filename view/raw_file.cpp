// Reading a RAW triangle file, strictly: three numbers a corner line, one
// blank apart, and an empty line after every third.
#include "raw_file.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace trifacet_view {

namespace {

constexpr std::size_t block = std::size_t{1} << 20;

// "X Y Z": three numbers one blank apart, nothing else (a + before a number
// is allowed, as +INF and +NAN have it).
bool parse_corner(const char* p, const char* e, vec& v) {
    double* out[3] = {&v.x, &v.y, &v.z};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (p == e || *p != ' ') return false;
            ++p;
        }
        if (p != e && *p == '+') ++p;
        if (p == e || *p == ' ' || *p == '+' || *p == '\t') return false;
        const auto r = std::from_chars(p, e, *out[i]);
        if (r.ec == std::errc::invalid_argument || r.ptr == p) return false;
        // Beyond the range of a double: as strtod reads it, infinite or 0.
        if (r.ec == std::errc::result_out_of_range) *out[i] = std::strtod(std::string(p, r.ptr).c_str(), nullptr);
        p = r.ptr;
    }
    return p == e;
}

}  // namespace

void fail(const std::string& message) {
    std::fprintf(stderr, "trifacet-view: %s\n", message.c_str());
    std::exit(1);
}

raw_file::raw_file(const char* name) : name_(name), buf_(new char[block]) {
    f_ = std::fopen(name, "rb");
    if (!f_) fail(std::string("cannot open ") + name + ": " + std::strerror(errno));
    std::error_code ec;
    rewindable_ = std::filesystem::is_regular_file(name, ec);
}

raw_file::~raw_file() { std::fclose(f_); }

void raw_file::rewind() {
    if (std::fseek(f_, 0, SEEK_SET) != 0) fail("cannot read " + name_);
    size_ = pos_ = 0;
    eof_ = false;
    number_ = 0;
}

// Keeps what is left of the block and reads on after it.
bool raw_file::refill() {
    if (eof_) return false;
    std::memmove(buf_.get(), buf_.get() + pos_, size_ - pos_);
    size_ -= pos_;
    pos_ = 0;
    if (size_ == block) fail(name_ + ":" + std::to_string(number_ + 1) + ": not three numbers");
    const std::size_t got = std::fread(buf_.get() + size_, 1, block - size_, f_);
    if (std::ferror(f_)) fail("cannot read " + name_);
    size_ += got;
    eof_ = got == 0;
    return got > 0;
}

// The next line without its LF and a CR before it.
bool raw_file::line(const char*& s, const char*& e) {
    for (;;) {
        const char* const start = buf_.get() + pos_;
        if (const void* lf = std::memchr(start, '\n', size_ - pos_)) {
            s = start;
            e = static_cast<const char*>(lf);
            pos_ = static_cast<std::size_t>(e - buf_.get()) + 1;
            break;
        }
        if (!refill()) {
            if (pos_ == size_) return false;
            s = buf_.get() + pos_;  // a last line without LF
            e = buf_.get() + size_;
            pos_ = size_;
            break;
        }
    }
    if (e > s && e[-1] == '\r') --e;
    ++number_;
    return true;
}

bool raw_file::next(triangle& t) {
    const char* s;
    const char* e;
    if (!line(s, e)) return false;
    for (int k = 0; k < 3; ++k) {
        if (k > 0 && !line(s, e)) fail(name_ + ": triangle cut short at the end");
        if (!parse_corner(s, e, t[static_cast<std::size_t>(k)]))
            fail(name_ + ":" + std::to_string(number_) + ": not three numbers");
    }
    if (!line(s, e)) fail(name_ + ": triangle cut short at the end");
    if (s != e) fail(name_ + ":" + std::to_string(number_) + ": no empty line after a triangle");
    return true;
}

}  // namespace trifacet_view
