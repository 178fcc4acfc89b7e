#pragma once

#include <filesystem>

namespace tessavolta::platform {

// Whether the machine offers a GPU render node (a "renderD*" device under the
// DRM folder). Without one, GL is emulated on the CPU (llvmpipe, as under
// Xvfb or a plain virtual machine) and the web view's GL compositing costs
// more than drawing its layers directly: frames take about twice as long.
bool has_gpu_render_node(const std::filesystem::path& drm_dir = "/dev/dri");

}  // namespace tessavolta::platform
