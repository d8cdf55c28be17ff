#pragma once
// Which of the engine's rendering paths suits this machine, decided once at
// start-up from cheap facts about its graphics devices, without creating a
// GL context.
//
// WebKit composites pages with OpenGL. Where the only OpenGL is Mesa's
// software renderer (llvmpipe, softpipe), that costs seconds of CPU before
// the first frame and about 150 MiB, for little a page can see (WebGL
// still works without it; 3D transforms lose their perspective); there the
// engine's non-accelerated path is the better one. Where a real GPU driver
// is present the engine keeps its default.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::gtk {

enum class RenderingPath {
  kEngineDefault,  // the engine's own choice: compositing through OpenGL
  kSoftware,       // no compositing: the engine paints with its CPU path
};

std::string_view to_string(RenderingPath path);

// A DRM render node (/dev/dri/renderD*), the way a GL driver finds a GPU.
struct RenderNode {
  std::string name;    // "renderD128"
  std::string driver;  // kernel driver of its device ("i915", "amdgpu", "vgem"); empty if unknown
  bool accessible = true;  // this process may open it for reading and writing
};

struct GraphicsFacts {
  std::vector<RenderNode> render_nodes;
  // /dev/nvidiactl: NVIDIA's own driver gives OpenGL without a render node
  // when its DRM module is not loaded.
  bool nvidia_control_device = false;
};

// Kernel drivers whose render node has no GPU behind it (a GL driver on it
// falls back to software).
bool is_software_render_driver(std::string_view driver);

// The pure decision: software when no render node this process can open is
// backed by a real GPU driver, and no NVIDIA device is present.
RenderingPath choose_rendering_path(const GraphicsFacts& facts);

// Reads the facts from `dev` (/dev) and `sys` (/sys): the render nodes under
// dev/dri and, for each, the driver named by
// sys/class/drm/<node>/device/driver. Never fails: what cannot be read is
// left out or empty.
GraphicsFacts gather_graphics_facts(const std::filesystem::path& dev = "/dev",
                                    const std::filesystem::path& sys = "/sys");

// Set only in test builds of the application, which force one path.
std::optional<RenderingPath> forced_rendering_path();

// This machine's path (or the forced one), computed on the first call.
RenderingPath rendering_path();

}  // namespace shell::gtk
