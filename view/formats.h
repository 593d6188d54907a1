// The readers of each format, made by open_mesh once the file's bytes have
// told which it is.
#pragma once

#include <memory>

#include "input.h"
#include "mesh.h"

namespace trifacet_view {

std::unique_ptr<mesh_file> read_raw(std::unique_ptr<input> in);
std::unique_ptr<mesh_file> read_binary_stl(std::unique_ptr<input> in);
std::unique_ptr<mesh_file> read_ascii_stl(std::unique_ptr<input> in);
std::unique_ptr<mesh_file> read_obj(std::unique_ptr<input> in);
std::unique_ptr<mesh_file> read_ply(std::unique_ptr<input> in);
std::unique_ptr<mesh_file> read_off(std::unique_ptr<input> in);

}  // namespace trifacet_view
