// Geometry of the reading by entities: composing maps, and the arbitrary
// axis algorithm for INSERTs.
#include "entities/geometry.h"

#include <cmath>

namespace trifacet::entities {

namespace {

// Builds the affine map that carries a block's coordinates to where one grid cell of an INSERT
// puts them, and composes such maps for nesting. The extrusion direction gives three axes,
// rotation and scale act within them, and the translation comes last because it needs the finished
// linear part.
point cross(point a, point b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

point unit(point a) {
    const double n = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    // A zero vector comes back unchanged instead of being divided by zero.
    return n > 0 ? point{a.x / n, a.y / n, a.z / n} : a;
}

}  // namespace

xform operator*(const xform& a, const xform& b) {
    xform r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r.l[i][j] = a.l[i][0] * b.l[0][j] + a.l[i][1] * b.l[1][j] + a.l[i][2] * b.l[2][j];
        r.t[i] = a.l[i][0] * b.t[0] + a.l[i][1] * b.t[1] + a.l[i][2] * b.t[2] + a.t[i];
    }
    return r;
}

xform insert_xform(const insert_params& p, point base, int column, int row) {
    const point n = unit(p.extrusion);
    const bool near_z = std::fabs(n.x) < 1.0 / 64 && std::fabs(n.y) < 1.0 / 64;
    const point ax = unit(cross(near_z ? point{0, 1, 0} : point{0, 0, 1}, n));
    const point ay = unit(cross(n, ax));
    const double r = p.rotation * (3.14159265358979323846 / 180.0);
    const double c = std::cos(r), s = std::sin(r);
    // In the object coordinate system: rotation and scale, then the point.
    const double lin[3][3] = {{c * p.scale[0], -s * p.scale[1], 0}, {s * p.scale[0], c * p.scale[1], 0}, {0, 0, p.scale[2]}};
    const double dx = column * p.column_spacing, dy = row * p.row_spacing;
    // The cell offset is rotated but not scaled: at 90 degrees a column offset of 10 moves the
    // cell 10 along y.
    const point at{p.at.x + c * dx - s * dy, p.at.y + s * dx + c * dy, p.at.z};
    const double axes[3][3] = {{ax.x, ay.x, n.x}, {ax.y, ay.y, n.y}, {ax.z, ay.z, n.z}};
    xform m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m.l[i][j] = axes[i][0] * lin[0][j] + axes[i][1] * lin[1][j] + axes[i][2] * lin[2][j];
        // Taking off the mapped base makes the base point land on the insertion point. With base x
        // 1, scale 2 and insertion x 5, t is 5 - 2 = 3, and 2 * 1 + 3 = 5.
        m.t[i] = axes[i][0] * at.x + axes[i][1] * at.y + axes[i][2] * at.z -
                 (m.l[i][0] * base.x + m.l[i][1] * base.y + m.l[i][2] * base.z);
    }
    return m;
}

}  // namespace trifacet::entities
