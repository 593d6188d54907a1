// Geometry of the reading by entities: points, affine maps, and where an
// INSERT puts its block.
#pragma once

namespace trifacet::entities {

struct point {
    double x, y, z;
};

// p -> l p + t, from block coordinates to those of the drawing.
struct xform {
    double l[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double t[3] = {0, 0, 0};

    point operator()(point p) const {
        return {l[0][0] * p.x + l[0][1] * p.y + l[0][2] * p.z + t[0],
                l[1][0] * p.x + l[1][1] * p.y + l[1][2] * p.z + t[1],
                l[2][0] * p.x + l[2][1] * p.y + l[2][2] * p.z + t[2]};
    }
};

// a after b.
xform operator*(const xform& a, const xform& b);

// What an INSERT says of where its block goes.
struct insert_params {
    point at{0, 0, 0};
    double scale[3] = {1, 1, 1};
    double rotation = 0;  // degrees, about the extrusion direction
    point extrusion{0, 0, 1};
    int columns = 1, rows = 1;
    double column_spacing = 0, row_spacing = 0;
};

// The grid cell (column, row) of an INSERT of a block with this base point,
// as the DXF reference has it: scaled, rotated, moved to the insertion point
// (plus the cell's offset, rotated too), all in the object coordinate
// system of the extrusion direction, which the arbitrary axis algorithm
// gives.
xform insert_xform(const insert_params& p, point base, int column, int row);

}  // namespace trifacet::entities
