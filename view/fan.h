// A polygon as a fan of triangles from its first corner, one triangle per
// corner after the second.
#pragma once

#include <cstdint>

#include "mesh.h"

namespace trifacet_view {

class fan {
public:
    void clear() { corners_ = 0; }
    // Adds the next corner; true when it completes a triangle, then in t.
    bool add(const vec& v, triangle& t) {
        const bool done = corners_ >= 2;
        if (done) t = {first_, last_, v};
        if (corners_ == 0) first_ = v;
        last_ = v;
        ++corners_;
        return done;
    }

private:
    vec first_{}, last_{};
    std::uint64_t corners_ = 0;
};

}  // namespace trifacet_view
