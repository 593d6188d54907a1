// The pictures of trifacet-view: a view of the triangles fitted to a page,
// as an SVG of polygons drawn back to front, or a PNG rasterised with a
// depth buffer.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "mesh.h"

namespace trifacet_view {

// Where the viewer looks from: iso from (1, 1, 1), top from above, front
// from the front (-Y with Z up, +Z with Y up), side from +X.
enum class view { iso, top, front, side };
// The model's up axis.
enum class up_axis { z, y };

// A corner on the page: u to the right, v downwards, depth towards the
// viewer.
struct projected {
    double u, v, depth;
};

// The view and its light: the page's right, up and towards the viewer in
// the world (a right-handed frame, so nothing is seen mirrored), and a head
// light from the viewer, above and to the left.
class camera {
public:
    camera(view w, up_axis a);
    projected project(const vec& p) const;
    // From 0 (turned from the light) to 1 (facing it), for the side of the
    // triangle that faces the viewer: a RAW file has no fixed winding.
    double shade(const triangle& t) const;

    vec right, up, toward;

private:
    vec light_;
};

// Triangles with an area and finite corners are drawn.
bool drawable(const triangle& t);

// What fitting the picture to the page needs: the extent of the view and
// the mean projected area of a triangle.
class extent {
public:
    void add(const camera& c, const triangle& t);
    bool empty() const { return count_ == 0; }

    // Page coordinates of the view, scaled to fit width x height with a
    // margin, and centred.
    struct frame {
        double scale = 1, ox = 0, oy = 0, u0 = 0, v0 = 0;
        // Edges drawn: triangles come out large enough for them to show.
        bool edges = true;
    };
    frame fit(double width, double height, double margin) const;

private:
    double u0_ = INFINITY, u1_ = -INFINITY, v0_ = INFINITY, v1_ = -INFINITY;
    double area_ = 0;  // projected, in view units
    std::uint64_t count_ = 0;
};

// The SVG picture of triangles, drawn back to front.
void write_svg(const char* name, std::vector<triangle> triangles, const camera& c, int width, int height);

// The PNG picture, drawn triangle by triangle into a depth buffer: the
// nearest surface wins whatever their order, ties going the same way too.
class png_picture {
public:
    png_picture(const camera& c, const extent::frame& f, int width, int height);
    void draw(const triangle& t);
    void write(const char* name) const;

private:
    camera camera_;
    extent::frame frame_;
    int width_, height_;
    std::vector<double> depth_;
    std::vector<std::uint32_t> key_;   // of the triangle seen, 0: none
    std::vector<std::uint8_t> shade_;  // of the triangle seen, 0 to 255
};

// Whether this build writes PNG pictures.
bool png_supported();

}  // namespace trifacet_view
