// Which rendering path the Linux backend picks from the graphics devices it
// finds: the decision on given facts, and the facts read from a fixture
// /dev + /sys tree.
#include "shell/gtk/rendering_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace shell::gtk {
namespace {

namespace fs = std::filesystem;

// One row of the decision table; `what` is printed on a mismatch, since all rows share one loop.
struct DecisionCase {
  const char* what;
  GraphicsFacts facts;
  RenderingPath expected;
};

TEST(RenderingPathTest, DecidesFromRenderNodesAndTheirDrivers) {
  // The braces nest as facts, node list, node: {{{"renderD128", "i915", true}}} is one node with
  // its name, its driver and whether this process may open it, and {{}, true} is an empty list
  // with the NVIDIA flag set. One usable GPU node is enough for the engine's default, even when
  // vgem is listed before it.
  const std::vector<DecisionCase> cases = {
      {"no render node (Xvfb, a container, a VM without a GPU)", {}, RenderingPath::kSoftware},
      {"Intel GPU", {{{"renderD128", "i915", true}}}, RenderingPath::kEngineDefault},
      {"AMD GPU", {{{"renderD128", "amdgpu", true}}}, RenderingPath::kEngineDefault},
      {"only vgem", {{{"renderD128", "vgem", true}}}, RenderingPath::kSoftware},
      {"vgem and vkms", {{{"renderD128", "vgem", true}, {"renderD129", "vkms", true}}}, RenderingPath::kSoftware},
      {"vgem, then a GPU", {{{"renderD128", "vgem", true}, {"renderD129", "i915", true}}},
       RenderingPath::kEngineDefault},
      {"a GPU this process may not open", {{{"renderD128", "i915", false}}}, RenderingPath::kSoftware},
      {"driver unknown: counts as a GPU", {{{"renderD128", "", true}}}, RenderingPath::kEngineDefault},
      {"NVIDIA's driver without a render node", {{}, true}, RenderingPath::kEngineDefault},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_rendering_path(c.facts), c.expected) << c.what;
  }
}

TEST(RenderingPathTest, SoftwareDriverNamesMatchExactly) {
  EXPECT_TRUE(is_software_render_driver("vgem"));
  EXPECT_TRUE(is_software_render_driver("vkms"));
  // Neither a longer name nor another letter case may match: vgem2 and VGEM both count as hardware
  // drivers.
  for (const char* name : {"", "vgem2", "VGEM", "i915", "virtio_gpu", "nvidia-drm"}) {
    EXPECT_FALSE(is_software_render_driver(name)) << name;
  }
}

// A fixture tree with dev/ and sys/ as the kernel lays them out.
class GatherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmor-rendering-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the string must be writable and holds the real folder
    // name only after the call. If it fails, ASSERT leaves SetUp and the test body is skipped.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // Created without dri inside; the test for a missing dri folder depends on that.
    fs::create_directories(dev());
    fs::create_directories(sys() / "bus" / "pci" / "drivers");
  }
  // remove_all deletes the symlinks in the tree themselves and does not follow them.
  void TearDown() override { fs::remove_all(root_); }

  fs::path dev() const { return root_ / "dev"; }
  fs::path sys() const { return root_ / "sys"; }

  // Plain files stand in for device nodes, so the fixture needs no privileges to create them.
  // Missing parent folders are made on the way.
  void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file).put('\n');
  }
  // dev/dri/<node>, and sys/class/drm/<node>/device/driver -> .../drivers/<driver>
  void add_node(const std::string& node, const std::string& driver) {
    touch(dev() / "dri" / node);
    // The folder is named after the node, so two nodes in one tree can have different drivers.
    const fs::path device = sys() / "devices" / ("pci-" + node);
    fs::create_directories(device);
    fs::create_directories(sys() / "bus" / "pci" / "drivers" / driver);
    fs::create_directory_symlink(fs::path("../../../bus/pci/drivers") / driver, device / "driver");
    fs::create_directories(sys() / "class" / "drm" / node);
    // A relative target is resolved from the folder that holds the link: from
    // sys/class/drm/renderD128, three steps up is sys, which leads to sys/devices/pci-renderD128.
    fs::create_directory_symlink(fs::path("../../../devices") / ("pci-" + node), sys() / "class" / "drm" / node / "device");
  }

  fs::path root_;
};

TEST_F(GatherTest, NoDriFolderMeansNoRenderNode) {
  const GraphicsFacts facts = gather_graphics_facts(dev(), sys());
  EXPECT_TRUE(facts.render_nodes.empty());
  EXPECT_FALSE(facts.nvidia_control_device);
  EXPECT_EQ(choose_rendering_path(facts), RenderingPath::kSoftware);
}

// The nodes are added as 129 then 128 but expected as 128 then 129, so the result must be ordered
// by name. card0 and the by-path folder also sit in dev/dri and must not be counted.
TEST_F(GatherTest, ReadsEachRenderNodesDriverAndSkipsCardNodes) {
  add_node("renderD129", "i915");
  add_node("renderD128", "vgem");
  touch(dev() / "dri" / "card0");
  touch(dev() / "dri" / "by-path" / "pci-0000:00:02.0-render");
  const GraphicsFacts facts = gather_graphics_facts(dev(), sys());
  ASSERT_EQ(facts.render_nodes.size(), 2u);
  EXPECT_EQ(facts.render_nodes[0].name, "renderD128");
  EXPECT_EQ(facts.render_nodes[0].driver, "vgem");
  EXPECT_EQ(facts.render_nodes[1].name, "renderD129");
  EXPECT_EQ(facts.render_nodes[1].driver, "i915");
  EXPECT_EQ(choose_rendering_path(facts), RenderingPath::kEngineDefault);
}

TEST_F(GatherTest, OnlyAVirtualDeviceMeansSoftware) {
  add_node("renderD128", "vgem");
  EXPECT_EQ(choose_rendering_path(gather_graphics_facts(dev(), sys())), RenderingPath::kSoftware);
}

// Only the dev entry exists, so the driver cannot be looked up. The node is still listed, and an
// unknown driver counts as a GPU.
TEST_F(GatherTest, NodeWithoutSysfsEntryHasAnUnknownDriver) {
  touch(dev() / "dri" / "renderD128");
  const GraphicsFacts facts = gather_graphics_facts(dev(), sys());
  ASSERT_EQ(facts.render_nodes.size(), 1u);
  EXPECT_EQ(facts.render_nodes[0].driver, "");
  EXPECT_TRUE(facts.render_nodes[0].accessible);
  EXPECT_EQ(choose_rendering_path(facts), RenderingPath::kEngineDefault);
}

// There is no dri folder here, so the control device alone turns the decision away from software.
TEST_F(GatherTest, SeesNvidiasControlDevice) {
  touch(dev() / "nvidiactl");
  const GraphicsFacts facts = gather_graphics_facts(dev(), sys());
  EXPECT_TRUE(facts.nvidia_control_device);
  EXPECT_EQ(choose_rendering_path(facts), RenderingPath::kEngineDefault);
}

}  // namespace
}  // namespace shell::gtk
