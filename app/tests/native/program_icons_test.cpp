/*
 * Builds small icon themes and desktop entries in a temporary directory, then looks up icons by
 * executable path and compares pixels. Each picture has a colour of its own, so the colour that
 * comes back tells which file was chosen, and a uniform colour survives scaling unchanged.
 */
#include <array>
#include <fstream>

#include <gtest/gtest.h>

#include "app/src/native/program_icons.h"
#include "base/testing/testing.h"
#include "compositor/src/export/stills.h"

namespace palvoro::program_icon {
namespace {

namespace fs = std::filesystem;

// A square PNG of one colour.
void write_png(const fs::path& file, std::uint32_t side, std::array<std::uint8_t, 4> colour) {
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t i = 0; i < side * side; ++i) rgba.insert(rgba.end(), colour.begin(), colour.end());
  auto png = exporting::encode_png(rgba, side, side);
  // A failed ASSERT returns from this helper only; the calling test carries on without the file.
  ASSERT_TRUE(png);
  fs::create_directories(file.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of the statement, before any
  // lookup reads the file.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
}

void write_entry(const fs::path& dir, const std::string& file, const std::string& body) {
  fs::create_directories(dir / "applications");
  std::ofstream(dir / "applications" / file) << "[Desktop Entry]\nType=Application\n" << body;
}

TEST(ProgramIcons, TheDesktopEntrysIconAtTheNearestSizeAtOrAbove) {
  palvoro::test::TempDir tmp("icons");
  const fs::path home = tmp.path();
  const fs::path local = home / "local", system = home / "system";
  write_entry(local, "editor.desktop", "Name=Editor\nExec=/opt/editor/bin/editor %F\nIcon=editor\n");
  write_entry(system, "shot.desktop", "Name=Shot\nExec=shot\nIcon=" + (home / "shot.png").string() + "\n");
  write_entry(system, "bare.desktop", "Name=Bare\nExec=bare\n");
  write_entry(system, "lost.desktop", "Name=Lost\nExec=lost\nIcon=../../etc/lost\n");
  write_png(local / "icons/hicolor/48x48/apps/editor.png", 48, {255, 0, 0, 255});
  write_png(system / "icons/hicolor/128x128/apps/editor.png", 128, {0, 255, 0, 255});
  write_png(system / "icons/hicolor/256x256/apps/editor.png", 256, {0, 0, 255, 255});
  write_png(home / "shot.png", 32, {10, 20, 30, 128});
  // The editor's icons are spread over both directories: a request for 96 has to pass the 48 in
  // local and find the 128 in system, although the desktop entry itself is in local.
  const std::vector<fs::path> dirs = {local, system};

  struct Case {
    const char* exe;
    std::uint16_t size;
    std::optional<std::array<std::uint8_t, 4>> pixel;
  } cases[] = {
      {"/opt/editor/bin/editor", 96, std::array<std::uint8_t, 4>{0, 255, 0, 255}},   // 128 is the nearest above
      {"/opt/editor/bin/editor", 300, std::array<std::uint8_t, 4>{0, 0, 255, 255}},  // none above: the largest
      {"/opt/editor/bin/editor", 40, std::array<std::uint8_t, 4>{255, 0, 0, 255}},
      {"/usr/bin/shot", 64, std::array<std::uint8_t, 4>{10, 20, 30, 128}},  // an icon given by its path
      {"/usr/bin/bare", 64, std::nullopt},                                  // no Icon line
      {"/usr/bin/lost", 64, std::nullopt},                                  // a name that leaves the theme
      {"/usr/bin/unknown", 64, std::nullopt},                               // no entry
  };
  for (const auto& c : cases) {
    const auto got = read_executable_icon_in(c.exe, c.size, dirs);
    // ASSERT rather than EXPECT: the lines after it dereference both optionals once got is known
    // to be set.
    ASSERT_EQ(got.has_value(), c.pixel.has_value()) << c.exe << " " << c.size;
    if (!got) continue;
    ASSERT_EQ(got->size(), std::size_t(c.size) * c.size * 4);
    // Pixel indices, not byte offsets: the first, the middle and the last. At size 96 there are
    // 9216 pixels, so these are 0, 4608 and 9215.
    for (std::size_t p : {std::size_t(0), got->size() / 8, got->size() / 4 - 1})
      EXPECT_EQ((std::array<std::uint8_t, 4>{(*got)[p * 4], (*got)[p * 4 + 1], (*got)[p * 4 + 2], (*got)[p * 4 + 3]}),
                *c.pixel)
          << c.exe << " " << c.size << " pixel " << p;
  }
}

// Alpha is averaged plainly, (255 + 0) / 2 rounding to 128, while the transparent pixel has no
// weight in the colour, which stays 255. In the second case a 2 by 2 source needs 16 bytes and
// gets 3.
TEST(ProgramIcons, ScalingWeighsColourByAlpha) {
  // A white opaque pixel beside a transparent black one: half covered white,
  // not grey.
  EXPECT_EQ(scale_square(std::vector<std::uint8_t>{255, 255, 255, 255, 0, 0, 0, 0}, 2, 1, 1),
            (Pixels{255, 255, 255, 128}));
  // Too few bytes for the size given: a transparent square.
  EXPECT_EQ(scale_square(std::vector<std::uint8_t>{1, 2, 3}, 2, 2, 1), (Pixels{0, 0, 0, 0}));
}

}  // namespace
}  // namespace palvoro::program_icon
