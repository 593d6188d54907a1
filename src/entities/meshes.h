// Meshes of the reading by entities: POLYLINE polyface and polygon meshes
// and MESH entities, read into one form, a list of polygons over points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "entities/geometry.h"

namespace trifacet::entities {

// What a mesh's lists may hold: without a room of bytes, as much as the
// numbers allow; past it, nothing more, and the mesh is known to be cut
// short (a chunk's reading then leaves the mesh to another reading).
class mesh_room {
public:
    void set(std::size_t bytes) { bytes_ = bytes; }
    bool fits(std::size_t held, std::size_t more) {
        if (held + more <= bytes_) return true;
        over_ = true;
        return false;
    }
    bool over() const { return over_; }
    void reopen() { over_ = false; }

private:
    std::size_t bytes_ = SIZE_MAX;
    bool over_ = false;
};

// Gives v's memory back where it holds more than keep bytes.
template <class T>
void let_go(std::vector<T>& v, std::size_t keep) {
    if (v.capacity() * sizeof(T) > keep) std::vector<T>().swap(v);
}

// Faces of three or more corners, each naming points that exist.
struct mesh {
    std::vector<point> points;
    std::vector<std::uint32_t> corners;  // point numbers (from 0), face after face
    std::vector<std::uint32_t> ends;     // where each face's corners end in corners

    std::size_t faces() const { return ends.size(); }
    void clear() { points.clear(), corners.clear(), ends.clear(); }
    void let_go_of_memory(std::size_t keep) { let_go(points, keep), let_go(corners, keep), let_go(ends, keep); }

    // Calls f(point* corners, std::size_t n) for every face, its corners
    // mapped by to (none: as they are), until f returns false; returns false
    // then. scratch holds the corners.
    template <class F>
    bool each_face(const xform* to, std::vector<point>& scratch, F&& f) const {
        std::size_t begin = 0;
        for (const std::uint32_t end : ends) {
            scratch.clear();
            for (std::size_t k = begin; k < end; ++k) {
                const point p = points[corners[k]];
                scratch.push_back(to ? (*to)(p) : p);
            }
            begin = end;
            if (!f(scratch.data(), scratch.size())) return false;
        }
        return true;
    }
};

// A POLYLINE and its VERTEX entities, up to SEQEND.
class polyline_builder {
public:
    enum class kind { none, polyface, polygon };

    // From the POLYLINE's flags (70) and groups 71 and 72.
    void start(int flags, std::int32_t m, std::int32_t n);
    kind type() const { return type_; }
    // A VERTEX: its point, flags (70) and, for a polyface's face record,
    // the point numbers of groups 71 to 74 (from 1; negative: an invisible
    // edge; 0: none).
    void vertex(point p, int flags, const std::int32_t (&number)[4]);
    // The faces read; a polyface face that names a point that does not
    // exist is left out, and so are the quads of rows whose points are
    // missing.
    void finish(mesh& out);
    // Between meshes: what it holds past keep bytes a list goes back.
    void let_go_of_memory(std::size_t keep) { let_go(points_, keep), let_go(records_, keep); }
    mesh_room room;

private:
    std::size_t held() const { return points_.size() * sizeof(point) + records_.size() * sizeof(std::int32_t); }

    kind type_ = kind::none;
    std::int32_t m_ = 0, n_ = 0;
    bool closed_m_ = false, closed_n_ = false;
    std::vector<point> points_;
    std::vector<std::int32_t> records_;  // four numbers a face record
};

// A MESH (AcDbSubDMesh): its vertices (92, then 10/20/30 each) and face
// list (93, then per face its corner count and vertex numbers, from 0, in
// groups 90), read in that order; other groups, and those after the face
// list, say nothing of the control mesh.
class subd_builder {
public:
    void start();
    void count_vertices(std::int64_t n);  // group 92
    void x(double v);                     // group 10 starts a vertex
    void y(double v);
    void z(double v);
    void count_entries(std::int64_t n);  // group 93
    void entry(std::int64_t v);          // group 90
    void end_faces();                    // group 94: the edges follow
    // The faces read: those of three or more corners that name vertices
    // that exist.
    void finish(mesh& out);
    // Between meshes: what it holds past keep bytes a list goes back.
    void let_go_of_memory(std::size_t keep) { let_go(face_, keep), mesh_.let_go_of_memory(keep); }
    mesh_room room;

private:
    std::size_t held() const {
        return mesh_.points.size() * sizeof(point) +
               (face_.size() + mesh_.corners.size() + mesh_.ends.size()) * sizeof(std::uint32_t);
    }

    enum class phase { before, vertices, faces, after };
    phase phase_ = phase::before;
    std::int64_t vertices_left_ = 0;
    std::int64_t entries_left_ = 0;
    std::int64_t corners_left_ = -1;  // of the face being read; -1: its count comes next
    bool face_ok_ = true;
    std::vector<std::uint32_t> face_;
    mesh mesh_;
};

}  // namespace trifacet::entities
