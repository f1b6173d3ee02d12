#include "compositor/src/export/clipboard_exports.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"

namespace palvoro::clipboard {
namespace {
namespace fs = std::filesystem;

TEST(ClipboardExports, FileDropBlockByteForByte) {
  // "/a" and "/é😀": the second needs a surrogate pair.
  const std::vector<fs::path> paths = {"/a", "/\xC3\xA9\xF0\x9F\x98\x80"};
  const std::vector<std::uint8_t> want = {
      20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,          // header
      '/', 0, 'a', 0, 0, 0,                                                  // "/a"
      '/', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0,                         // "/é😀"
      0, 0};                                                                 // end of list
  EXPECT_EQ(file_drop_block(paths), want);
  const std::vector<std::uint8_t> empty = {20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(file_drop_block({}), empty);
}

TEST(ClipboardExports, FileNames) {
  using exporting::ExportFormat;
  EXPECT_EQ(export_file_name("/rec/Demo Day", 1700000000, ExportFormat::Mp4), "Demo Day-1700000000.mp4");
  EXPECT_EQ(export_file_name("/rec/Demo Day/", 5, ExportFormat::Gif), "Demo Day-5.gif");
  EXPECT_EQ(export_file_name("", -20, ExportFormat::Mp4), "export-0.mp4");
}

TEST(ClipboardExports, FolderNeedsAHome) {
  test::ScopedEnv home("HOME", std::nullopt);
  test::ScopedEnv profile("USERPROFILE", std::nullopt);
  EXPECT_EQ(test::error_text(exports_folder()), "the home folder is not set");
  test::ScopedEnv home2("HOME", "/home/someone");
  auto folder = exports_folder();
  PV_ASSERT_OK(folder);
  EXPECT_EQ(folder->filename(), "Clipboard Exports");
}

}  // namespace
}  // namespace palvoro::clipboard
