/*
 * Opens and clicks the device and voice model menus in a scripted host, and measures disk use on
 * real temporary folders. A menu test draws its menu through a `body` callback, clicks at the
 * rectangle the last frame returned, draws once more, and then reads the open rows from the access
 * tree. The picked value is written straight into the test's own variable. The disk tests write
 * files of known sizes and compare the sums.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "app/src/native/disk_usage.h"
#include "app/src/ui/settings_view/device_menus.h"
#include "base/testing/testing.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/host_script.h"

namespace palvoro {
namespace {

using ui_kit::Role;
using ui_kit::testing::HostScript;

// The one host lives across frames, so a menu opened by a click is still open in the next frame.
struct MenuRig {
  HostScript s;
  MenuRig() { ui_kit::install_with(s.host, ui_kit::Theme{}, true); }
  template <class F>
  void click(ui_kit::Vec2 at, F&& f) {
    // A click takes three frames: pointer in place, button down, button up. Callers draw another
    // frame before they read the rows of a menu they opened.
    s.in.pointer = at;
    frame(f);
    s.in.primary_down = true;
    frame(f);
    s.in.primary_down = false;
    frame(f);
  }
  template <class F>
  void frame(F&& f) {
    s.frame([&](ui_kit::Ui& ui) {
      ui_kit::Ui row = ui.child(ui_kit::Rect::from_size({20, 20}, {300, 28}), ui_kit::Ui::Flow::LeftToRight);
      f(row);
    });
  }
  // Returns copies, so a list taken before a click does not change with later frames.
  std::vector<ui_kit::AccessNode> rows() const {
    std::vector<ui_kit::AccessNode> out;
    for (const auto& n : s.host.access_nodes())
      if (n.role == Role::MenuItemCheckBox) out.push_back(n);
    return out;
  }
  const ui_kit::AccessNode* combo() const {
    for (const auto& n : s.host.access_nodes())
      if (n.role == Role::ComboBox) return &n;
    return nullptr;
  }
};

TEST(DeviceMenus, DevicesNoneAndThePlaceholder) {
  using onboarding_menus::Device;
  using onboarding_menus::DeviceChoice;
  using onboarding_menus::DeviceKind;
  struct Case {
    DeviceKind kind;
    std::vector<Device> devices;
    std::optional<std::string> choice;
    bool allowed;
    std::string shown;  // the button's text
    std::vector<std::string> rows;
  };
  // A stored id that is not among the devices checks no row and shows a placeholder, whose words
  // depend on `allowed`. An id that is found shows its device's name even when access is not
  // allowed, as the last case has it.
  const Case cases[] = {
      {DeviceKind::Microphone, {}, std::nullopt, true, "Don't record my voice", {"Don't record my voice"}},
      {DeviceKind::Camera, {{"a", "Cam"}, {"b", "Cam"}}, "b", true, "Cam", {"Cam", "Cam", "Don't record my camera"}},
      {DeviceKind::Microphone, {{"a", "Mic"}}, "gone", true, "Select…", {"Mic", "Don't record my voice"}},
      {DeviceKind::Microphone, {{"a", "Mic"}}, "gone", false, "Microphone not allowed", {"Mic", "Don't record my voice"}},
      {DeviceKind::Camera, {{"a", "Cam"}}, "a", false, "Cam", {"Cam", "Don't record my camera"}},
  };
  for (const Case& c : cases) {
    MenuRig r;
    // The menu writes through the pointer it is given, so it gets a copy and the const case stays
    // as it is.
    std::optional<std::string> choice = c.choice;
    DeviceChoice d{c.kind, &choice, &c.devices, c.allowed, true, "Microphone"};
    ui_kit::Response resp;
    auto body = [&](ui_kit::Ui& ui) { resp = onboarding_menus::device_choice(ui, d); };
    // This first frame fills `resp`; before it there is no rectangle to click.
    r.frame(body);
    bool found = false;
    for (const auto& sh : r.s.host.shapes()) found |= sh.kind == ui_kit::ShapeKind::Text && sh.text == c.shown;
    EXPECT_TRUE(found) << c.shown;
    EXPECT_EQ(r.combo()->label, "Microphone");
    r.click(resp.rect.center(), body);
    r.frame(body);
    std::vector<std::string> rows;
    int checked = 0;
    for (const auto& n : r.rows()) {
      rows.push_back(n.label);
      checked += n.checked;
    }
    EXPECT_EQ(rows, c.rows);
    // Selection goes by id: with two rows both named "Cam" and choice "b", exactly one is checked.
    EXPECT_EQ(checked, c.shown == "Select…" || c.shown == "Microphone not allowed" ? 0 : 1) << c.shown;
  }
  // Picking the second of two same-named cameras stores its own id; a
  // disabled menu never opens.
  MenuRig r;
  std::vector<Device> cams{{"a", "Cam"}, {"b", "Cam"}};
  std::optional<std::string> choice;
  bool enabled = true;
  ui_kit::Response resp;
  auto body = [&](ui_kit::Ui& ui) {
    resp = onboarding_menus::device_choice(ui, DeviceChoice{DeviceKind::Camera, &choice, &cams, true, enabled, "Camera"});
  };
  r.frame(body);
  r.click(resp.rect.center(), body);
  r.frame(body);
  r.click(r.rows()[1].rect.center(), body);
  EXPECT_EQ(choice, std::string("b"));
  // `body` captures `enabled` by reference, so the next frame already draws the menu disabled.
  enabled = false;
  r.frame(body);
  r.click(resp.rect.center(), body);
  r.frame(body);
  EXPECT_TRUE(r.rows().empty());
}

TEST(VoiceModelMenu, AnUnknownStoredModelStaysSelectableUntilReplaced) {
  MenuRig r;
  std::string model = "eleven_custom_x";
  ui_kit::Response resp;
  auto body = [&](ui_kit::Ui& ui) { resp = ai_menus::voice_model(ui, "Model", model); };
  r.frame(body);
  r.click(resp.rect.center(), body);
  r.frame(body);
  auto rows = r.rows();
  // The unknown stored model comes first, followed by the four known ones. Once a known model is
  // picked, the extra row is gone and four remain.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].label, "eleven_custom_x");
  EXPECT_TRUE(rows[0].checked);
  r.click(rows[4].rect.center(), body);
  EXPECT_EQ(model, "eleven_flash_v2_5");
  r.click(resp.rect.center(), body);
  r.frame(body);
  EXPECT_EQ(r.rows().size(), 4u);
  EXPECT_EQ(r.combo()->label, "Model");
}

// The stream is a temporary that closes at the end of its statement, so the full size is on disk
// before anything is measured.
void write(const std::filesystem::path& p, std::size_t bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << std::string(bytes, 'x');
}

TEST(DiskUsage, CountsRecordingsAndSizesWithoutFollowingLinks) {
  test::TempDir tmp;
  std::filesystem::path root = tmp.path() / "Recordings";
  write(root / "take-1" / "metadata.json", 100);
  write(root / "take-1" / "screen.mp4", 1000);
  write(root / "take-2" / "metadata.json", 50);
  write(root / "loose.txt", 7);
  write(root / "no-metadata" / "x.bin", 3);
  // A link loop and a link to a large file elsewhere count only themselves.
  std::filesystem::create_directory_symlink(root, root / "take-1" / "loop");
  write(tmp.path() / "outside.bin", 100000);
  std::filesystem::create_symlink(tmp.path() / "outside.bin", root / "outside-link");
  storage::DiskUsage u = storage::measure(root);
  // Only `take-1` and `take-2` hold a metadata.json; `no-metadata` and the loose file add bytes
  // but no recording.
  EXPECT_EQ(u.recordings, 2u);
  // A symbolic link's own size is the length of its target path. That varies with the temporary
  // folder, so it is read back here. The files add up to 1160 bytes, and following `outside-link`
  // would add 100000 more.
  std::uint64_t links = std::filesystem::read_symlink(root / "take-1" / "loop").string().size() +
                        std::filesystem::read_symlink(root / "outside-link").string().size();
  EXPECT_EQ(u.bytes, 100 + 1000 + 50 + 7 + 3 + links);
  EXPECT_GT(u.total, 0u);
  EXPECT_LE(u.free, u.total);
}

TEST(DiskUsage, AMissingFolderMeasuresItsNearestParentsDisk) {
  test::TempDir tmp;
  storage::DiskUsage u = storage::measure(tmp.path() / "not" / "yet" / "there");
  EXPECT_EQ(u.recordings, 0u);
  EXPECT_EQ(u.bytes, 0u);
  // The folder doesn't exist, yet a total is reported, because the disk is looked up through the
  // nearest parent that does.
  EXPECT_GT(u.total, 0u);
  EXPECT_EQ(storage::measure("").total, 0u);
}

TEST(DiskUsage, UnreadableEntriesCountNothing) {
  // Mode 0 does not keep root out, so the hidden 1000 bytes would be counted.
  if (geteuid() == 0) GTEST_SKIP() << "running as root: every folder can be read";
  test::TempDir tmp;
  write(tmp.path() / "r" / "open.bin", 10);
  write(tmp.path() / "r" / "closed" / "hidden.bin", 1000);
  chmod((tmp.path() / "r" / "closed").c_str(), 0);
  EXPECT_EQ(storage::folder_size(tmp.path() / "r"), 10u);
  // Gives the folder its permissions back so it can be listed and deleted again. The check above
  // is an EXPECT, so this line runs even when it fails.
  chmod((tmp.path() / "r" / "closed").c_str(), 0700);
}

}  // namespace
}  // namespace palvoro
