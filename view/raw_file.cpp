// Reading a RAW triangle file, strictly: three numbers a corner line, one
// blank apart, and an empty line after every third.
#include "formats.h"

#include "text.h"

namespace trifacet_view {

namespace {

// "X Y Z": three numbers one blank apart, nothing else.
bool parse_corner(std::string_view s, vec& v) {
    const char* p = s.data();
    const char* const e = p + s.size();
    double* out[3] = {&v.x, &v.y, &v.z};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (p == e || *p != ' ') return false;
            ++p;
        }
        p = parse_number(p, e, *out[i]);
        if (!p) return false;
    }
    return p == e;
}

class raw_file final : public mesh_file {
public:
    explicit raw_file(std::unique_ptr<input> in) : mesh_file(std::move(in)) {}

    bool next(triangle& t) override {
        std::string_view s;
        if (!in_->line(s)) return false;
        for (std::size_t k = 0; k < 3; ++k) {
            if (k > 0 && !in_->line(s)) fail(in_->name() + ": triangle cut short at the end");
            if (!parse_corner(s, t[k])) in_->fail_at_line("not three numbers");
        }
        if (!in_->line(s)) fail(in_->name() + ": triangle cut short at the end");
        if (!s.empty()) in_->fail_at_line("no empty line after a triangle");
        return true;
    }
};

}  // namespace

std::unique_ptr<mesh_file> read_raw(std::unique_ptr<input> in) { return std::make_unique<raw_file>(std::move(in)); }

}  // namespace trifacet_view
