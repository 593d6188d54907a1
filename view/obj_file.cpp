// Reading Wavefront OBJ: v lines and f lines (any polygon, as a fan; an
// index as v, v/vt, v/vt/vn or v//vn, negative ones counted back from the
// last vertex); every other statement is left out.
#include <string>
#include <vector>

#include "fan.h"
#include "formats.h"
#include "text.h"

namespace trifacet_view {

namespace {

class obj_file final : public mesh_file {
public:
    explicit obj_file(std::unique_ptr<input> in) : mesh_file(std::move(in)) { start(); }

    bool next(triangle& t) override {
        for (;;) {
            std::string_view word;
            // The corners left of the face being read.
            while (next_word(face_, word)) {
                std::int64_t i;
                const std::size_t slash = word.find('/');
                if (!to_integer(word.substr(0, slash), i) || i == 0)
                    in_->fail_at_line(quoted(word) + " is not a vertex index");
                const auto n = static_cast<std::int64_t>(vertices_.size());
                const std::int64_t k = i > 0 ? i - 1 : n + i;
                if (k < 0 || k >= n)
                    in_->fail_at_line("vertex " + std::to_string(i) + " is not among the " + std::to_string(n) +
                                      " before this face");
                if (corners_.add(vertices_[static_cast<std::size_t>(k)], t)) return true;
            }
            std::string_view line;
            if (!statement(line)) return false;
            if (!next_word(line, word)) continue;
            if (word == "v") {
                vec v{};
                if (!next_corner(line, v)) in_->fail_at_line("a vertex needs three numbers");
                vertices_.push_back(v);  // a fourth number (w) or a colour may follow
            } else if (word == "f") {
                face_ = line;
                corners_.clear();
            }
        }
    }

private:
    void start() override {
        vertices_.clear();
        face_ = {};
    }

    // The next statement, joined with the lines after it where it ends in
    // a backslash, a comment left out.
    bool statement(std::string_view& s) {
        if (!in_->line(s)) return false;
        if (!s.empty() && s.back() == '\\') {
            joined_.assign(s.substr(0, s.size() - 1));
            for (;;) {
                std::string_view more;
                if (!in_->line(more)) break;
                const bool again = !more.empty() && more.back() == '\\';
                joined_ += ' ';
                joined_.append(more.substr(0, more.size() - (again ? 1 : 0)));
                if (!again) break;
            }
            s = joined_;
        }
        if (const std::size_t hash = s.find('#'); hash != std::string_view::npos) s = s.substr(0, hash);
        return true;
    }

    std::vector<vec> vertices_;
    std::string joined_;
    std::string_view face_;
    fan corners_;
};

}  // namespace

std::unique_ptr<mesh_file> read_obj(std::unique_ptr<input> in) { return std::make_unique<obj_file>(std::move(in)); }

}  // namespace trifacet_view
