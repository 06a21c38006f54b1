#include "kernel/adapter/shared_caches.hpp"

#include "kernel/meshing/cdt.hpp"
#include "kernel/meshing/face_mesh_cache.hpp"

namespace vantorel::kernel::adapter {

void release_shared_caches() {
  meshing::clear_face_mesh_cache();
  meshing::clear_remembered_triangulations();
}

}  // namespace vantorel::kernel::adapter
