// The triangles of a mesh file, whatever its format: the reader that the
// pictures draw from.
#pragma once

#include <array>
#include <memory>
#include <string>

namespace trifacet_view {

struct vec {
    double x, y, z;
};

using triangle = std::array<vec, 3>;

class input;

// A mesh file read triangle by triangle; polygons come as fans of
// triangles. A fault in the file ends the program with a message.
class mesh_file {
public:
    virtual ~mesh_file();
    mesh_file(const mesh_file&) = delete;
    mesh_file& operator=(const mesh_file&) = delete;

    // The next triangle; false at the end.
    virtual bool next(triangle& t) = 0;
    // Whether it can be read again from the start (a regular file).
    bool rewindable() const;
    void rewind();

protected:
    explicit mesh_file(std::unique_ptr<input> in);
    // Reads what comes before the triangles, at the start and after a
    // rewind.
    virtual void start() {}

    std::unique_ptr<input> in_;
};

// Opens name and tells its format by its own bytes: binary STL, ASCII STL,
// PLY, OFF, OBJ, else RAW.
std::unique_ptr<mesh_file> open_mesh(const std::string& name);

// One line on standard error, "trifacet-view: " first, and status 1.
[[noreturn]] void fail(const std::string& message);

}  // namespace trifacet_view
