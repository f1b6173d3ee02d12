/*
 * Checks how clipboard exports are named and that their folder needs a home directory.
 */
#include "compositor/src/export/clipboard_exports.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"

namespace palvoro::clipboard {
namespace {
namespace fs = std::filesystem;

TEST(ClipboardExports, FileNames) {
  using exporting::ExportFormat;
  EXPECT_EQ(export_file_name("/rec/Demo Day", 1700000000, ExportFormat::Mp4), "Demo Day-1700000000.mp4");
  EXPECT_EQ(export_file_name("/rec/Demo Day/", 5, ExportFormat::Gif), "Demo Day-5.gif");
  // An empty project path falls back to "export", and a time before zero counts as 0.
  EXPECT_EQ(export_file_name("", -20, ExportFormat::Mp4), "export-0.mp4");
}

TEST(ClipboardExports, FolderNeedsAHome) {
  // Both variables are cleared so that the error does not depend on the machine's own environment.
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
