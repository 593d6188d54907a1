// Reading STL: the binary form (an 80-byte header, a count, 50 bytes a
// triangle, little-endian) and the text form (solid, facet, outer loop,
// vertex, endloop, endfacet, endsolid).
#include <cstring>
#include <limits>

#include "fan.h"
#include "formats.h"
#include "text.h"

namespace trifacet_view {

namespace {

// Reads STL in its two forms, each as a class that hands out one triangle per call of next. The
// binary reader trusts the layout: start takes the count from the header, and next cuts fixed
// records until that many are read. The text reader is a state machine that handles one statement
// a line and remembers between calls which block it is in. Both pass over the stored normals and
// report malformed input through fail or fail_at_line.
static_assert(std::numeric_limits<float>::is_iec559, "STL holds IEEE floats");

// Builds the number by shifts, so the machine's byte order does not matter: the bytes 00 00 80 3F
// become 3F800000, which is 1.0.
float le_float(const char* p) {
    std::uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = bits << 8 | static_cast<unsigned char>(p[i]);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

class binary_stl final : public mesh_file {
public:
    explicit binary_stl(std::unique_ptr<input> in) : mesh_file(std::move(in)) { start(); }

    bool next(triangle& t) override {
        const char* p;
        if (read_ == count_) {
            // A regular file's size was its count's; a pipe's ends here.
            if (in_->bytes(1, p) != 0)
                fail(in_->name() + ": more bytes after the " + std::to_string(count_) + " triangles of its count");
            return false;
        }
        // A record is 12 bytes of normal, three corners of 12 bytes each and 2 more bytes that are
        // read but not used. read_ rises only after a whole record, so the message gives the
        // number of complete triangles.
        if (in_->bytes(50, p) != 50)
            fail(in_->name() + ": cut short after " + std::to_string(read_) + " of its " + std::to_string(count_) +
                 " triangles");
        ++read_;
        for (std::size_t k = 0; k < 3; ++k) {
            // The second corner, k = 1, starts at byte 24 and the third at 36.
            const char* c = p + 12 + 12 * k;  // after the normal
            t[k] = {le_float(c), le_float(c + 4), le_float(c + 8)};
        }
        return true;
    }

private:
    void start() override {
        const char* p;
        // Header and count are taken in one read so that p covers both; the 80 bytes before the
        // count are not looked at.
        if (in_->bytes(84, p) != 84) fail(in_->name() + ": cut short in the header of a binary STL");
        count_ = 0;
        // Goes from the highest byte down: 0C 00 00 00 at offsets 80 to 83 gives 12.
        for (int i = 83; i >= 80; --i) count_ = count_ << 8 | static_cast<unsigned char>(p[i]);
        read_ = 0;
    }

    std::uint64_t count_ = 0, read_ = 0;
};

class ascii_stl final : public mesh_file {
public:
    explicit ascii_stl(std::unique_ptr<input> in) : mesh_file(std::move(in)) { start(); }

    bool next(triangle& t) override {
        std::string_view line, word;
        for (;;) {
            if (!in_->line(line)) {
                // The end of the input is accepted only between solids, which includes an input
                // with no solid at all. After endsolid the state is outside again, so several
                // solids may follow one another.
                if (state_ != outside) fail(in_->name() + ": cut short (no endsolid at the end)");
                return false;
            }
            if (!next_word(line, word)) continue;
            // Each continue in this switch goes on with the next line of the outer loop.
            switch (state_) {
                case outside:
                    expect(word, "solid");
                    state_ = solid;
                    continue;  // the rest is its name
                case solid:
                    if (same_word(word, "endsolid")) {
                        state_ = outside;
                        continue;
                    }
                    expect(word, "facet", "endsolid");
                    state_ = facet;
                    continue;  // its normal comes from the corners
                case facet:
                    expect(word, "outer");
                    if (!next_word(line, word) || !same_word(word, "loop"))
                        in_->fail_at_line("\"outer loop\" expected");
                    end_of_line(line);
                    state_ = loop;
                    // Drops the corners of the previous facet, which would otherwise join this
                    // one.
                    corners_.clear();
                    continue;
                case loop:
                    // The number of vertices is not fixed here; the fan decides which of them
                    // complete a triangle.
                    if (same_word(word, "endloop")) {
                        end_of_line(line);
                        state_ = end_facet;
                        continue;
                    }
                    expect(word, "vertex", "endloop");
                    {
                        vec v{};
                        if (!next_corner(line, v)) in_->fail_at_line("a vertex needs three numbers");
                        end_of_line(line);
                        // Returns with state_ still at loop, so the next call carries on with the
                        // line after this vertex.
                        if (corners_.add(v, t)) return true;
                    }
                    continue;
                case end_facet:
                    expect(word, "endfacet");
                    end_of_line(line);
                    state_ = solid;
                    continue;
            }
        }
    }

private:
    // Names the innermost block now open; end_facet is the step between endloop and endfacet.
    enum { outside, solid, facet, loop, end_facet } state_ = outside;

    // Leaves corners_ alone, as each outer loop clears it before use.
    void start() override { state_ = outside; }

    // other serves only the message: a caller that allows a second word must have tested for it
    // before.
    void expect(std::string_view word, const char* lower, const char* other = nullptr) const {
        if (!same_word(word, lower))
            in_->fail_at_line(quoted(lower) + (other ? " or " + quoted(other) : "") + " expected, not " + quoted(word));
    }
    // Takes its own copy of the view, so the caller's line is not advanced.
    void end_of_line(std::string_view rest) const {
        std::string_view word;
        if (next_word(rest, word)) in_->fail_at_line(quoted(word) + " after the end of a statement");
    }

    fan corners_;
};

}  // namespace

std::unique_ptr<mesh_file> read_binary_stl(std::unique_ptr<input> in) {
    return std::make_unique<binary_stl>(std::move(in));
}

std::unique_ptr<mesh_file> read_ascii_stl(std::unique_ptr<input> in) {
    return std::make_unique<ascii_stl>(std::move(in));
}

}  // namespace trifacet_view
