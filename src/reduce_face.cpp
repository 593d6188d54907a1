// Corner reduction: removes coincident corners by five fixed corner tests.
#include "face.h"

namespace trifacet {

namespace {

// Exact equality of the stored doubles, coordinate by coordinate: no
// tolerance, -0.0 equals 0.0, and a NaN equals nothing.
bool same(double ax, double ay, double az, double bx, double by, double bz) {
    return ax == bx && ay == by && az == bz;
}

}  // namespace

bool reduce_face(face& f) {
    f.npnts = 4;
    // 1. Corner 1 repeats corner 2: move corners 3 and 4 down.
    if (same(f.x1, f.y1, f.z1, f.x2, f.y2, f.z2)) {
        f.x2 = f.x3; f.y2 = f.y3; f.z2 = f.z3;
        f.x3 = f.x4; f.y3 = f.y4; f.z3 = f.z4;
        --f.npnts;
        // 2. Tested again on the moved corners: input corners 1, 2 and 3
        // coincide.
        if (same(f.x1, f.y1, f.z1, f.x2, f.y2, f.z2)) return false;
    }
    // 3. Corner 1 repeats corner 3.
    if (same(f.x1, f.y1, f.z1, f.x3, f.y3, f.z3)) {
        f.x3 = f.x4; f.y3 = f.y4; f.z3 = f.z4;
        if (--f.npnts < 3) return false;
    }
    // 4. Corner 2 repeats corner 3.
    if (same(f.x2, f.y2, f.z2, f.x3, f.y3, f.z3)) {
        f.x3 = f.x4; f.y3 = f.y4; f.z3 = f.z4;
        if (--f.npnts < 3) return false;
    }
    // 5. The usual three-sided face: corner 4 repeats corner 3.
    if (f.npnts == 4 && same(f.x4, f.y4, f.z4, f.x3, f.y3, f.z3)) f.npnts = 3;
    return true;
}

}  // namespace trifacet
