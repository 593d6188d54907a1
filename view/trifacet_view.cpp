// trifacet-view: draws the triangles of a mesh file as a picture.
//
// A view fitted to the page, triangles shaded by a head light. An SVG draws
// them back to front as polygons, for small meshes; a PNG rasterises them
// with a depth buffer, reading a regular file twice (once for the extent,
// once to draw) so that memory does not grow with the number of triangles.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "mesh.h"
#include "picture.h"

using namespace trifacet_view;

int main(int argc, char** argv) {
    const options o = parse_command_line(argc, argv);
    const camera c(o.w, o.up);
    const std::unique_ptr<mesh_file> mesh = open_mesh(o.input);
    triangle t;
    std::uint64_t drawn = 0;
    if (!o.png) {
        std::vector<triangle> all;
        while (mesh->next(t))
            if (drawable(t)) all.push_back(t);
        drawn = all.size();
        write_svg(o.picture.c_str(), std::move(all), c, o.width, o.height);
    } else {
        // The extent first; a pipe cannot be read twice, so its triangles
        // are kept.
        extent e;
        std::vector<triangle> kept;
        while (mesh->next(t)) {
            if (!drawable(t)) continue;
            e.add(c, t);
            ++drawn;
            if (!mesh->rewindable()) kept.push_back(t);
        }
        png_picture p(c, e.fit(o.width, o.height, std::min(20.0, std::min(o.width, o.height) / 10.0)), o.width,
                      o.height);
        if (mesh->rewindable()) {
            mesh->rewind();
            while (mesh->next(t)) p.draw(t);
        } else {
            for (const triangle& k : kept) p.draw(k);
        }
        p.write(o.picture.c_str());
    }
    if (drawn == 0)
        std::fprintf(stderr,
                     "trifacet-view: %s: no triangle to draw (none has an area and finite corners); "
                     "the picture is empty\n",
                     o.input.c_str());
    return 0;
}
