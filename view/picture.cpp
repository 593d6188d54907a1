// The pictures: projection, fitting, the SVG of polygons and the PNG of a
// depth buffer.
#include "picture.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(TRIFACET_VIEW_PNG)
#include <png.h>
#endif

namespace trifacet_view {

namespace {

// Turns triangles into pictures by projecting them in parallel onto a page, shading each by its
// tilt to one light and settling which surface hides which. A camera supplies the page axes and
// the light; extent gathers projected bounds, and its fit turns them into the frame that maps view
// units to pixels. write_svg runs all these steps itself and sorts whole faces by depth.
// png_picture needs a finished frame when it is built, then takes draw calls in any order and a
// write at the end. Both share drawable, shade and colour, so they agree on what is shown and how
// it is tinted.
vec operator-(const vec& a, const vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec cross(const vec& a, const vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(const vec& a, const vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const vec& a) { return std::sqrt(dot(a, a)); }

// Triangles whose mean area on the page is below this many pixels are
// drawn without edges, which would hide the surface.
constexpr double legible_area = 40.0;

// From a dark to a light steel blue as a face turns to the light.
struct rgb {
    int r, g, b;
};
// Blends each channel linearly and rounds it: lit 0.5 gives 40 + 165 * 0.5 = 122.5, so 123, and
// the whole colour is (123, 140, 165). Callers keep lit within 0 to 1, which keeps the channels
// within a byte.
rgb colour(double lit) {
    auto channel = [&](double dark, double light) { return static_cast<int>(std::lround(dark + (light - dark) * lit)); };
    return {channel(40, 205), channel(58, 222), channel(85, 245)};
}

}  // namespace

// In each case the axes are unit vectors at right angles with right x up = toward. Keep that when
// changing a view: project takes plain dot products, so a longer axis would stretch the picture
// and a flipped one would mirror it.
camera::camera(view w, up_axis a) {
    const double r2 = 1 / std::sqrt(2.0), r3 = 1 / std::sqrt(3.0), r6 = 1 / std::sqrt(6.0);
    const bool z = a == up_axis::z;
    switch (w) {
        case view::top:
            right = {1, 0, 0};
            up = z ? vec{0, 1, 0} : vec{0, 0, -1};
            toward = z ? vec{0, 0, 1} : vec{0, 1, 0};
            break;
        case view::front:
            right = {1, 0, 0};
            up = z ? vec{0, 0, 1} : vec{0, 1, 0};
            toward = z ? vec{0, -1, 0} : vec{0, 0, 1};
            break;
        case view::side:
            right = z ? vec{0, 1, 0} : vec{0, 0, -1};
            up = z ? vec{0, 0, 1} : vec{0, 1, 0};
            toward = {1, 0, 0};
            break;
        case view::iso:
            // From (1, 1, 1): with Z up, Y to the right and X to the left;
            // with Y up, X to the right and Z to the left.
            right = z ? vec{-r2, r2, 0} : vec{r2, 0, -r2};
            up = z ? vec{-r6, -r6, 2 * r6} : vec{-r6, 2 * r6, -r6};
            toward = {r3, r3, r3};
            break;
    }
    // With orthonormal axes this sum has length sqrt(1 + 4 + 16), about 4.58. A face square to the
    // viewer thus gets 4 / 4.58 = 0.87 of the light, which leaves room for faces tilted up and
    // left to look brighter.
    const vec l = {-right.x + 2 * up.x + 4 * toward.x, -right.y + 2 * up.y + 4 * toward.y,
                   -right.z + 2 * up.z + 4 * toward.z};
    const double n = length(l);
    light_ = {l.x / n, l.y / n, l.z / n};
}

// v is negated because the page counts downwards while up points upwards. Depth does not change u
// or v, so there is no perspective, and depth varies linearly across a triangle, as draw relies
// on.
projected camera::project(const vec& p) const { return {dot(p, right), -dot(p, up), dot(p, toward)}; }

double camera::shade(const triangle& t) const {
    const vec n = cross(t[1] - t[0], t[2] - t[0]);
    const double lit = dot(n, light_) / length(n);
    // The normal's direction depends on the winding. When it points away from the viewer the
    // result is negated, as if the normal had been flipped. A side that is seen but turned from
    // the light comes out negative and is clamped to 0.
    return std::clamp(dot(n, toward) < 0 ? -lit : lit, 0.0, 1.0);
}

bool drawable(const triangle& t) {
    for (const vec& v : t)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
    // Corners on one line or coinciding give length zero, and huge finite corners can overflow to
    // infinity. Both are refused because shade divides by this same length.
    const double len = length(cross(t[1] - t[0], t[2] - t[0]));
    return len > 0.0 && std::isfinite(len);
}

// Expects a triangle that drawable accepts, as it makes no check itself. One seen edge-on adds no
// area but still counts, which lowers the mean that fit uses.
void extent::add(const camera& c, const triangle& t) {
    projected p[3];
    for (int k = 0; k < 3; ++k) p[k] = c.project(t[static_cast<std::size_t>(k)]);
    for (const projected& q : p) {
        u0_ = std::min(u0_, q.u);
        u1_ = std::max(u1_, q.u);
        v0_ = std::min(v0_, q.v);
        v1_ = std::max(v1_, q.v);
    }
    // Half the cross product of two projected edges; its sign follows the winding, hence the
    // absolute value.
    area_ += std::fabs((p[1].u - p[0].u) * (p[2].v - p[0].v) - (p[2].u - p[0].u) * (p[1].v - p[0].v)) / 2.0;
    ++count_;
}

extent::frame extent::fit(double width, double height, double margin) const {
    frame f;
    const double w = u1_ - u0_, h = v1_ - v0_;
    if (count_ > 0 && (w > 0 || h > 0)) {
        // The tighter direction decides. A view 10 wide and 4 high on an 800 x 600 page with
        // margin 20 gives min(760 / 10, 560 / 4) = 76. A direction without extent sets no limit,
        // and a minute extent whose quotient overflows falls back to scale 1 on the next line.
        f.scale = std::min(w > 0 ? (width - 2 * margin) / w : INFINITY, h > 0 ? (height - 2 * margin) / h : INFINITY);
        if (!std::isfinite(f.scale)) f.scale = 1.0;
    }
    // Half of the space left over goes on each side: in the 800 x 600 example ox is (800 - 760) /
    // 2 = 20 and oy is (600 - 304) / 2 = 148.
    f.ox = (width - w * f.scale) / 2.0;
    f.oy = (height - h * f.scale) / 2.0;
    f.u0 = u0_;
    f.v0 = v0_;
    // Areas grow with the square of the scale. 1000 triangles with a total area of 20 at scale 76
    // average 20 * 5776 / 1000 = 115.5 pixels and get edges; 5000 with the same total average 23.1
    // and do not. The test for zero comes first to avoid dividing by it.
    f.edges = count_ == 0 || area_ * f.scale * f.scale / static_cast<double>(count_) >= legible_area;
    return f;
}

void write_svg(const char* name, std::vector<triangle> triangles, const camera& c, int width, int height) {
    struct drawn {
        triangle t;
        double shade;
        double depth;
    };
    std::vector<drawn> faces;
    faces.reserve(triangles.size());
    extent e;
    for (const triangle& t : triangles) {
        if (!drawable(t)) continue;
        double depth = 0;
        for (const vec& v : t) depth += c.project(v).depth;
        faces.push_back({t, c.shade(t), depth / 3.0});
        e.add(c, t);
    }
    // The faces now hold their own copies, so this memory is released before the sort, which may
    // ask for a buffer of its own.
    triangles.clear();
    triangles.shrink_to_fit();
    // Farthest first, as later polygons cover earlier ones. One mean depth stands for a whole
    // face; faces of equal depth keep their input order, so the same input gives the same file.
    std::stable_sort(faces.begin(), faces.end(), [](const drawn& a, const drawn& b) { return a.depth < b.depth; });
    const double page_width = width, page_height = height;
    // The margin is 20 pixels, or a tenth of the shorter side on small pages: a 100 x 50 page gets
    // 5, so the margins cannot use up the page.
    const extent::frame f = e.fit(page_width, page_height, std::min(20.0, std::min(page_width, page_height) / 10));

    std::FILE* out = std::fopen(name, "wb");
    if (!out) fail(std::string("cannot create ") + name + ": " + std::strerror(errno));
    std::fprintf(out,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" viewBox=\"0 0 %g %g\">\n"
                 "<rect width=\"100%%\" height=\"100%%\" fill=\"#ffffff\"/>\n",
                 page_width, page_height, page_width, page_height);
    // Thin edges, where triangles are large enough for them.
    std::fputs(f.edges ? "<g stroke=\"#202830\" stroke-width=\"0.4\" stroke-linejoin=\"round\">\n" : "<g>\n", out);
    for (const drawn& d : faces) {
        std::fputs("<polygon points=\"", out);
        for (std::size_t k = 0; k < 3; ++k) {
            const projected p = c.project(d.t[k]);
            // u0 and v0 are the smallest coordinates of the view, so the difference is an offset
            // from the drawing's left or top border, then scaled and moved to its centred place.
            const double sx = std::clamp(f.ox + (p.u - f.u0) * f.scale, 0.0, page_width);
            const double sy = std::clamp(f.oy + (p.v - f.v0) * f.scale, 0.0, page_height);
            std::fprintf(out, "%s%.2f,%.2f", k ? " " : "", sx, sy);
        }
        const rgb fill = colour(d.shade);
        std::fprintf(out, "\" fill=\"rgb(%d,%d,%d)\"/>\n", fill.r, fill.g, fill.b);
    }
    std::fputs("</g>\n</svg>\n", out);
    // Output is buffered, so a write error may first show when closing flushes the rest.
    if (std::fclose(out) != 0) fail(std::string("cannot write ") + name);
}

// Depths start at minus infinity so that the first surface over a pixel wins. key_ and shade_ take
// their size from depth_, which works because depth_ is declared before them. The sizes are
// widened before multiplying, as the product could overflow an int.
png_picture::png_picture(const camera& c, const extent::frame& f, int width, int height)
    : camera_(c), frame_(f), width_(width), height_(height),
      depth_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), -INFINITY),
      key_(depth_.size(), 0), shade_(depth_.size(), 0) {}

void png_picture::draw(const triangle& t) {
    if (!drawable(t)) return;
    // A key of the triangle that its place in the file does not change:
    // where two are equally near, the larger key wins.
    triangle sorted = t;
    // Ordering the corners by x, then y, then z gives the same key whichever corner comes first
    // and whichever way the triangle winds.
    std::sort(sorted.begin(), sorted.end(), [](const vec& a, const vec& b) {
        return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
    });
    std::uint32_t key = 2166136261u;
    for (const vec& v : sorted)
        for (double c : {v.x, v.y, v.z}) {
            std::uint64_t bits;
            std::memcpy(&bits, &c, sizeof bits);
            // An FNV-1a hash over the bytes of the coordinates, lowest byte first by shifting, so
            // the key does not depend on the machine's byte order.
            for (int i = 0; i < 8; ++i) key = (key ^ static_cast<std::uint8_t>(bits >> (8 * i))) * 16777619u;
        }
    key |= 1;  // 0 is the background
    const auto lit = static_cast<std::uint8_t>(std::lround(camera_.shade(t) * 255.0));

    double x[3], y[3], d[3];
    for (int k = 0; k < 3; ++k) {
        const projected p = camera_.project(t[static_cast<std::size_t>(k)]);
        x[k] = frame_.ox + (p.u - frame_.u0) * frame_.scale;
        y[k] = frame_.oy + (p.v - frame_.v0) * frame_.scale;
        d[k] = p.depth;
    }
    // Twice the signed area on the page. The negated test below also turns away a NaN, which a
    // plain comparison with zero would let through.
    const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (!(std::fabs(area) > 0)) return;  // edge-on
    // Pixels whose centres lie inside or on the edges.
    const double lo_x = std::min({x[0], x[1], x[2]}), hi_x = std::max({x[0], x[1], x[2]});
    const double lo_y = std::min({y[0], y[1], y[2]}), hi_y = std::max({y[0], y[1], y[2]});
    // Pixel px has its centre at px + 0.5. Corners from 2.3 to 5.5 give ceil(1.8) = 2 and
    // floor(5.0) = 5, so centres 2.5 to 5.5 are tried; the outer max and min keep the indices
    // inside the buffers.
    const int px0 = std::max(0, static_cast<int>(std::ceil(lo_x - 0.5)));
    const int px1 = std::min(width_ - 1, static_cast<int>(std::floor(hi_x - 0.5)));
    const int py0 = std::max(0, static_cast<int>(std::ceil(lo_y - 0.5)));
    const int py1 = std::min(height_ - 1, static_cast<int>(std::floor(hi_y - 0.5)));
    const double sign = area > 0 ? 1.0 : -1.0;
    // Centres on an edge shared by two triangles belong to both, rounding
    // or not: no gaps between them (the depth test picks one).
    const double slack = -1e-9 * std::fabs(area);
    for (int py = py0; py <= py1; ++py) {
        const double cy = py + 0.5;
        for (int px = px0; px <= px1; ++px) {
            const double cx = px + 0.5;
            // Twice the signed areas of the triangles to the centre, one
            // against each edge: all of one sign inside.
            const double w0 = sign * ((x[2] - x[1]) * (cy - y[1]) - (y[2] - y[1]) * (cx - x[1]));
            const double w1 = sign * ((x[0] - x[2]) * (cy - y[2]) - (y[0] - y[2]) * (cx - x[2]));
            const double w2 = sign * ((x[1] - x[0]) * (cy - y[0]) - (y[1] - y[0]) * (cx - x[0]));
            if (w0 < slack || w1 < slack || w2 < slack) continue;
            // w0 to w2 add up to sign * area, so they weight the corner opposite each edge. With
            // weights 100, 50 and 50 of 200 and depths 1, 2 and 4, the depth is 400 / 200 = 2.
            const double depth = (w0 * d[0] + w1 * d[1] + w2 * d[2]) / (sign * area);
            const std::size_t i = static_cast<std::size_t>(py) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(px);
            // Comparing keys on equal depth makes the result independent of the order of the draw
            // calls. Depth, key and shade are stored together so that they describe the same
            // triangle.
            if (depth > depth_[i] || (depth == depth_[i] && key > key_[i])) {
                depth_[i] = depth;
                key_[i] = key;
                shade_[i] = lit;
            }
        }
    }
}

void png_picture::write(const char* name) const {
#if defined(TRIFACET_VIEW_PNG)
    // The colours, and edges where a neighbour shows another triangle.
    const auto w = static_cast<std::size_t>(width_), h = static_cast<std::size_t>(height_);
    std::vector<std::uint8_t> pixels(w * h * 3, 255);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = y * w + x;
            if (key_[i] == 0) continue;
            rgb c = colour(shade_[i] / 255.0);
            // The background's key 0 differs from that of any triangle, so outlines are darkened
            // too. Both sides of a border between two triangles qualify, which makes inner lines
            // two pixels wide. The bounds tests come before each neighbour is read.
            const bool edge = frame_.edges && ((x + 1 < w && key_[i + 1] != key_[i]) || (x > 0 && key_[i - 1] != key_[i]) ||
                                               (y + 1 < h && key_[i + w] != key_[i]) || (y > 0 && key_[i - w] != key_[i]));
            if (edge) c = {32 + c.r / 4, 40 + c.g / 4, 48 + c.b / 4};
            pixels[3 * i] = static_cast<std::uint8_t>(c.r);
            pixels[3 * i + 1] = static_cast<std::uint8_t>(c.g);
            pixels[3 * i + 2] = static_cast<std::uint8_t>(c.b);
        }
    }
    std::FILE* out = std::fopen(name, "wb");
    if (!out) fail(std::string("cannot create ") + name + ": " + std::strerror(errno));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so it must stand before the calls that
    // write. fail does not return, so nothing continues with half-written state.
    if (!png || !info || setjmp(png_jmpbuf(png))) fail(std::string("cannot write ") + name);
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::size_t y = 0; y < h; ++y) png_write_row(png, pixels.data() + y * w * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(out) != 0) fail(std::string("cannot write ") + name);
#else
    (void)name;
    fail("this build writes no PNG pictures (libpng was not found when it was built)");
#endif
}

bool png_supported() {
#if defined(TRIFACET_VIEW_PNG)
    return true;
#else
    return false;
#endif
}

}  // namespace trifacet_view
