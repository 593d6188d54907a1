// Polyface, polygon and MESH entities into lists of polygons.
#include "entities/meshes.h"

#include <cstdlib>
#include <limits>

namespace trifacet::entities {

namespace {

// Point numbers are kept in 32 bits; a mesh cannot hold more points.
constexpr std::size_t max_points = std::numeric_limits<std::uint32_t>::max();

}  // namespace

void polyline_builder::start(int flags, std::int32_t m, std::int32_t n) {
    type_ = (flags & 64) ? kind::polyface : (flags & 16) ? kind::polygon : kind::none;
    m_ = m;
    n_ = n;
    closed_m_ = (flags & 1) != 0;
    closed_n_ = (flags & 32) != 0;
    points_.clear();
    records_.clear();
}

void polyline_builder::vertex(point p, int flags, const std::int32_t (&number)[4]) {
    if (type_ == kind::polyface) {
        // Points first, then faces naming them by numbers.
        if ((flags & 192) == 192) {
            if (points_.size() < max_points && room.fits(held(), sizeof(point))) points_.push_back(p);
        } else if ((flags & 192) == 128 && room.fits(held(), 4 * sizeof(std::int32_t))) {
            records_.insert(records_.end(), number, number + 4);
        }
    } else if (type_ == kind::polygon && points_.size() < max_points && room.fits(held(), sizeof(point))) {
        points_.push_back(p);
    }
}

void polyline_builder::finish(mesh& out) {
    out.clear();
    if (type_ == kind::polyface) {
        for (std::size_t r = 0; r < records_.size(); r += 4) {
            const std::size_t begin = out.corners.size();
            int k = 0;
            for (; k < 4; ++k) {
                const std::int64_t i = std::llabs(records_[r + static_cast<std::size_t>(k)]);
                if (k == 3 && i == 0) break;  // a face of three
                if (i < 1 || static_cast<std::uint64_t>(i) > points_.size()) break;
                out.corners.push_back(static_cast<std::uint32_t>(i - 1));
            }
            if (k < 3 || (k == 3 && records_[r + 3] != 0) || out.corners.size() >= max_points) {
                out.corners.resize(begin);  // names a point that does not exist
                continue;
            }
            out.ends.push_back(static_cast<std::uint32_t>(out.corners.size()));
        }
    } else if (type_ == kind::polygon && m_ > 0 && n_ > 0) {
        // M rows of N points; each quad (i, j), (i + 1, j), (i + 1, j + 1),
        // (i, j + 1), closed around where the mesh is. Rows whose points
        // are missing give nothing.
        const std::size_t rows = static_cast<std::size_t>(m_), cols = static_cast<std::size_t>(n_);
        const std::size_t row_range = rows - (closed_m_ ? 0 : 1), col_range = cols - (closed_n_ ? 0 : 1);
        const std::size_t present = points_.size() / cols;
        for (std::size_t i = 0; i < row_range && i < present && out.corners.size() / 4 + cols <= max_points / 4; ++i) {
            const std::size_t ni = (i + 1) % rows;
            if (ni >= present) continue;
            for (std::size_t j = 0; j < col_range; ++j) {
                const std::size_t nj = (j + 1) % cols;
                for (const std::size_t k : {i * cols + j, ni * cols + j, ni * cols + nj, i * cols + nj})
                    out.corners.push_back(static_cast<std::uint32_t>(k));
                out.ends.push_back(static_cast<std::uint32_t>(out.corners.size()));
            }
        }
    }
    out.points.swap(points_);
    points_.clear();
    records_.clear();
    type_ = kind::none;
}

void subd_builder::start() {
    phase_ = phase::before;
    vertices_left_ = entries_left_ = 0;
    corners_left_ = -1;
    face_ok_ = true;
    face_.clear();
    mesh_.clear();
}

void subd_builder::count_vertices(std::int64_t n) {
    // Only the first group 92 counts vertices; later ones count overrides.
    if (phase_ != phase::before) return;
    phase_ = phase::vertices;
    vertices_left_ = n;
}

void subd_builder::x(double v) {
    if (phase_ != phase::vertices || vertices_left_ <= 0 || mesh_.points.size() >= max_points) return;
    if (!room.fits(held(), sizeof(point))) return;
    --vertices_left_;
    mesh_.points.push_back({v, 0.0, 0.0});
}

void subd_builder::y(double v) {
    if (phase_ == phase::vertices && !mesh_.points.empty()) mesh_.points.back().y = v;
}

void subd_builder::z(double v) {
    if (phase_ == phase::vertices && !mesh_.points.empty()) mesh_.points.back().z = v;
}

void subd_builder::count_entries(std::int64_t n) {
    if (phase_ == phase::before || phase_ == phase::vertices) {
        phase_ = phase::faces;
        entries_left_ = n;
    }
}

void subd_builder::entry(std::int64_t v) {
    if (phase_ != phase::faces || entries_left_ <= 0) return;
    --entries_left_;
    if (corners_left_ < 0) {
        // A face's count; one of fewer than three corners is skipped, its
        // entries read all the same.
        corners_left_ = v > 0 ? v : 0;
        face_ok_ = v >= 3;
        face_.clear();
    } else {
        if (v < 0 || static_cast<std::uint64_t>(v) >= mesh_.points.size()) face_ok_ = false;
        if (face_ok_ && !room.fits(held(), 2 * sizeof(std::uint32_t))) face_ok_ = false;
        if (face_ok_) face_.push_back(static_cast<std::uint32_t>(v));
        --corners_left_;
    }
    if (corners_left_ == 0) {
        if (face_ok_ && mesh_.corners.size() + face_.size() < max_points) {
            mesh_.corners.insert(mesh_.corners.end(), face_.begin(), face_.end());
            mesh_.ends.push_back(static_cast<std::uint32_t>(mesh_.corners.size()));
        }
        corners_left_ = -1;
    }
}

void subd_builder::end_faces() {
    if (phase_ == phase::faces) phase_ = phase::after;
}

void subd_builder::finish(mesh& out) {
    // A face cut short by the end of the list is left out.
    out.clear();
    out.points.swap(mesh_.points);
    out.corners.swap(mesh_.corners);
    out.ends.swap(mesh_.ends);
    start();
}

}  // namespace trifacet::entities
