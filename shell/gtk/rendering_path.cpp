#include "shell/gtk/rendering_path.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <system_error>

namespace shell::gtk {

std::string_view to_string(RenderingPath path) {
  return path == RenderingPath::kSoftware ? "software" : "engine default";
}

bool is_software_render_driver(std::string_view driver) {
  // vgem: a memory-only GEM device for software rasterizers to share
  // buffers; vkms: a virtual display. Mesa renders on them with llvmpipe.
  constexpr std::array<std::string_view, 2> kSoftware{"vgem", "vkms"};
  return std::find(kSoftware.begin(), kSoftware.end(), driver) != kSoftware.end();
}

RenderingPath choose_rendering_path(const GraphicsFacts& facts) {
  if (facts.nvidia_control_device) return RenderingPath::kEngineDefault;
  // An unknown driver counts as a GPU: better the engine's default than
  // losing acceleration on hardware this list does not know.
  const bool gpu = std::any_of(facts.render_nodes.begin(), facts.render_nodes.end(), [](const RenderNode& node) {
    return node.accessible && !is_software_render_driver(node.driver);
  });
  return gpu ? RenderingPath::kEngineDefault : RenderingPath::kSoftware;
}

GraphicsFacts gather_graphics_facts(const std::filesystem::path& dev, const std::filesystem::path& sys) {
  namespace fs = std::filesystem;
  GraphicsFacts facts;
  std::error_code ec;
  facts.nvidia_control_device = fs::exists(dev / "nvidiactl", ec);
  for (fs::directory_iterator it(dev / "dri", ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.starts_with("renderD")) continue;
    RenderNode node{name, {}, ::access(it->path().c_str(), R_OK | W_OK) == 0};
    std::error_code link_ec;
    const fs::path driver = fs::read_symlink(sys / "class" / "drm" / name / "device" / "driver", link_ec);
    if (!link_ec) node.driver = driver.filename().string();
    facts.render_nodes.push_back(std::move(node));
  }
  std::sort(facts.render_nodes.begin(), facts.render_nodes.end(),
            [](const RenderNode& a, const RenderNode& b) { return a.name < b.name; });
  return facts;
}

// Test builds of the application link a definition of their own.
[[gnu::weak]] std::optional<RenderingPath> forced_rendering_path() { return std::nullopt; }

RenderingPath rendering_path() {
  static const RenderingPath path = [] {
    if (auto forced = forced_rendering_path()) return *forced;
    return choose_rendering_path(gather_graphics_facts());
  }();
  return path;
}

}  // namespace shell::gtk
