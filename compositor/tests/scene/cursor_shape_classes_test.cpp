// Pointer shape classes of recorded X pointers: the desktop's names, and the
// X server's own cursor-font pointers as a take records them.

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_cursor.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/src/fsutil.h"
#include "base/testing/testing.h"
#include "compositor/src/scene/cursor_shape_classes.h"
#include "platform/src/cursor/cursor_source.h"
#include "platform/testing/xvfb_server.h"
#include "recording-format/src/cursors.h"

namespace palvoro::cursor_shapes {
namespace {

using C = CursorShapeClass;

TEST(CursorShapeClasses, DesktopNamesSayTheShape) {
  struct Case {
    const char* name;
    std::optional<C> want;
  };
  // The X cursor font's names and the freedesktop names themes give the same
  // pointers; names of shapes the classes do not hold say nothing.
  const Case cases[] = {
      {"left_ptr", C::Arrow},           {"default", C::Arrow},
      {"xterm", C::Beam},               {"text", C::Beam},
      {"hand2", C::Hand},               {"pointer", C::Hand},
      {"crosshair", C::Cross},          {"sb_h_double_arrow", C::Wide},
      {"ew-resize", C::Wide},           {"col-resize", C::Wide},
      {"sb_v_double_arrow", C::Tall},   {"ns-resize", C::Tall},
      {"row-resize", C::Tall},          {"nwse-resize", C::DiagonalDown},
      {"bd_double_arrow", C::DiagonalDown}, {"nesw-resize", C::DiagonalUp},
      {"fd_double_arrow", C::DiagonalUp},  {"watch", std::nullopt},
      {"grab", std::nullopt},           {"fleur", std::nullopt},
      {"", std::nullopt},               {"Text", std::nullopt},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(class_of_name(c.name), c.want) << c.name; });

  // A name outweighs what the pixels look like: a white square named "text"
  // is a text beam, unnamed it is a filled square.
  std::vector<std::uint8_t> px(16 * 16 * 4, 255);
  const Picture square{16, 16, px};
  EXPECT_EQ(classify(square, {16, 8, 8, "text"}), C::Beam);
  EXPECT_EQ(classify(square, {16, 8, 8, "watch"}), C::FilledSquare);
  EXPECT_EQ(classify(square, {16, 8, 8, {}}), C::FilledSquare);
}

// Shows a pointer over a window of a private X server and records it as a
// take does: read through the desktop's pointer source, saved in a recording
// folder's cursor images, read back and sorted from the saved file.
class RecordedXPointers : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = platform::testing::XvfbServer::start(320, 240);
    if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
    server_ = std::move(*server);
    c_ = xcb_connect(server_->display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(c_), 0);
    free(xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 4, 0), nullptr));
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen_->root, 0, 0, 320, 240, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
    xcb_map_window(c_, window_);
    font_ = xcb_generate_id(c_);
    xcb_open_font(c_, font_, 6, "cursor");
    xcb_flush(c_);
    auto source = platform::cursor::CursorSource::open();
    ASSERT_TRUE(source) << source.error().to_string();
    source_ = std::move(*source);
    auto store = CursorStore::open(dir_ / "cursors", dir_ / "cursors.json", 1.0);
    ASSERT_TRUE(store) << store.error().to_string();
    store_.emplace(std::move(*store));
  }
  void TearDown() override {
    if (c_) xcb_disconnect(c_);
  }

  // The pointer over the window becomes `cursor`; waits until the desktop's
  // pointer source shows a new shape.
  void show(xcb_cursor_t cursor) {
    const auto before = source_->current_serial();
    xcb_change_window_attributes(c_, window_, XCB_CW_CURSOR, &cursor);
    xcb_warp_pointer(c_, XCB_NONE, window_, 0, 0, 0, 0, 160, 120);
    xcb_flush(c_);
    ASSERT_TRUE(test::eventually([&] {
      auto now = source_->current_serial();
      return now && *now && (!before || *now != *before);
    }));
  }
  xcb_cursor_t glyph(std::uint16_t index) {
    const xcb_cursor_t cursor = xcb_generate_id(c_);
    // Black on white, as a program without a cursor theme shows it.
    xcb_create_glyph_cursor(c_, cursor, font_, font_, index, index + 1, 0, 0, 0, 0xffff, 0xffff, 0xffff);
    return cursor;
  }
  // The class of the pointer now shown, from its saved picture and entry.
  C recorded_class() {
    auto shape = source_->current_shape();
    EXPECT_TRUE(shape) << shape.error().to_string();
    if (!shape) return C::Unknown;
    CursorImage image;
    image.width = shape->width;
    image.height = shape->height;
    image.hotspot_x = shape->hotspot_x;
    image.hotspot_y = shape->hotspot_y;
    image.rgba = std::move(shape->rgba);
    image.name = shape->name;
    auto id = store_->add(image);
    EXPECT_TRUE(id) << id.error().to_string();
    if (!id) return C::Unknown;
    auto text = fsutil::read_file(dir_ / "cursors.json");
    EXPECT_TRUE(text);
    auto info = json::from_text<CursorsInfo>(text ? *text : std::string());
    EXPECT_TRUE(info) << info.error().to_string();
    if (!info || !info->cursors.count(*id)) return C::Unknown;
    const CursorInfo& entry = info->cursors.at(*id);
    const std::string_view name = entry.name ? std::string_view(*entry.name) : std::string_view();
    return classify_file(dir_ / "cursors" / entry.file, {entry.width, entry.hotspot_x, entry.hotspot_y, name});
  }

  std::unique_ptr<platform::testing::XvfbServer> server_;
  xcb_connection_t* c_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_font_t font_ = 0;
  std::unique_ptr<platform::cursor::CursorSource> source_;
  test::TempDir dir_{"x-pointers"};
  std::optional<CursorStore> store_;
};

TEST_F(RecordedXPointers, TheCursorFontsPointersKeepTheirShape) {
  struct Case {
    std::uint16_t glyph;
    const char* name;
    C want;
  };
  // The text beam (9 × 16) and the up-down arrow (9 × 15) measure alike;
  // each is told by its outline.
  const Case cases[] = {
      {152, "xterm", C::Beam},
      {116, "sb_v_double_arrow", C::Tall},
      {108, "sb_h_double_arrow", C::Wide},
      {68, "left_ptr", C::Arrow},
      {60, "hand2", C::Hand},
      {34, "crosshair", C::Cross},
      {134, "top_left_corner", C::DiagonalDown},
      {136, "top_right_corner", C::DiagonalUp},
  };
  for (const Case& c : cases) {
    show(glyph(c.glyph));
    EXPECT_EQ(recorded_class(), c.want) << c.name;
  }
}

TEST_F(RecordedXPointers, AThemedPointerIsKnownByTheNameItWasLoadedBy) {
  // A theme's pointing hand, named as toolkits name what they load from a
  // theme: its picture alone does not say it is a hand.
  xcb_cursor_context_t* ctx = nullptr;
  ASSERT_GE(xcb_cursor_context_new(c_, screen_, &ctx), 0);
  const xcb_cursor_t hand = xcb_cursor_load_cursor(ctx, "pointer");
  xcb_cursor_context_free(ctx);
  if (hand == XCB_CURSOR_NONE) GTEST_SKIP() << "no cursor theme with a pointing hand here";
  xcb_xfixes_set_cursor_name(c_, hand, 7, "pointer");
  show(hand);
  EXPECT_EQ(recorded_class(), C::Hand);
}

}  // namespace
}  // namespace palvoro::cursor_shapes
