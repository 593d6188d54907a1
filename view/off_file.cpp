// Reading OFF: the word OFF, the counts of vertices, faces and edges, a
// line per vertex (three numbers; a colour may follow) and a line per face
// (its number of corners and their indices from 0; a colour may follow).
#include <string>
#include <vector>

#include "fan.h"
#include "formats.h"
#include "text.h"

namespace trifacet_view {

namespace {

class off_file final : public mesh_file {
public:
    explicit off_file(std::unique_ptr<input> in) : mesh_file(std::move(in)) { start(); }

    bool next(triangle& t) override {
        for (;;) {
            std::string_view word;
            while (corners_left_ > 0) {
                std::int64_t i;
                if (!next_word(face_, word)) in_->fail_at_line("a face with fewer indices than its count");
                if (!to_integer(word, i)) in_->fail_at_line(quoted(word) + " is not a vertex index");
                if (i < 0 || static_cast<std::uint64_t>(i) >= vertices_.size())
                    in_->fail_at_line("vertex " + std::to_string(i) + " is not among its " +
                                      std::to_string(vertices_.size()));
                --corners_left_;
                if (corners_.add(vertices_[static_cast<std::size_t>(i)], t)) return true;
            }
            if (faces_left_ == 0) return false;  // what follows the faces is left out
            std::string_view line = data_line("face");
            std::int64_t n;
            if (!next_word(line, word) || !to_integer(word, n) || n < 0)
                in_->fail_at_line("a face starts with its number of corners");
            --faces_left_;
            face_ = line;
            corners_left_ = static_cast<std::uint64_t>(n);
            corners_.clear();
        }
    }

private:
    // The header, the counts and the vertices.
    void start() override {
        vertices_.clear();
        corners_left_ = 0;
        std::string_view line = data_line("header"), word;
        next_word(line, word);  // OFF
        if (!next_word(line, word)) {
            line = data_line("counts");
            next_word(line, word);
        }
        if (same_word(word, "binary")) fail(in_->name() + ": a binary OFF file, which is not read");
        std::int64_t counts[2];
        for (int i = 0; i < 2; ++i) {
            if ((i > 0 && !next_word(line, word)) || !to_integer(word, counts[i]) || counts[i] < 0)
                in_->fail_at_line("the counts of vertices and faces expected");
        }
        faces_left_ = static_cast<std::uint64_t>(counts[1]);
        // As many as the file holds, not as its count says: memory grows
        // with the file.
        for (std::int64_t k = 0; k < counts[0]; ++k) {
            line = data_line("vertex");
            vec v{};
            if (!next_corner(line, v)) in_->fail_at_line("a vertex needs three numbers");
            vertices_.push_back(v);
        }
    }

    // The next line that holds data, comments and empty lines left out.
    std::string_view data_line(const char* what) {
        std::string_view line, word;
        for (;;) {
            if (!in_->line(line)) fail(in_->name() + ": cut short before a " + what + " line");
            if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
            std::string_view rest = line;
            if (next_word(rest, word)) return line;
        }
    }

    std::vector<vec> vertices_;
    std::uint64_t faces_left_ = 0, corners_left_ = 0;
    std::string_view face_;
    fan corners_;
};

}  // namespace

std::unique_ptr<mesh_file> read_off(std::unique_ptr<input> in) { return std::make_unique<off_file>(std::move(in)); }

}  // namespace trifacet_view
