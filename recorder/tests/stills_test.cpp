// Stills of the screen and the text read from them: the scaling rules on
// given pictures, the placement of recognised lines with a scripted
// recogniser, stills of a private X display, and real recognition of a line
// drawn with FreeType.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <filesystem>

#include "base/testing/testing.h"
#include "platform/testing/xvfb_server.h"
#include "recorder/src/stills.h"

namespace palvoro {
namespace {

GrabbedPicture solid(std::uint32_t w, std::uint32_t h) {
  GrabbedPicture p;
  p.width = w;
  p.height = h;
  p.bgra.assign(std::size_t{w} * h * 4, 0);
  for (std::size_t i = 0; i < p.bgra.size(); i += 4) {
    p.bgra[i] = 10;      // blue
    p.bgra[i + 2] = 200;  // red
    p.bgra[i + 3] = 7;    // alpha is not kept
  }
  return p;
}

TEST(StillScale, PictureSizeAndScale) {
  struct Case {
    std::uint32_t pw, ph;
    double lw, lh, max_scale;
    std::uint64_t w, h;
    double scale;
  } cases[] = {
      {3840, 2160, 1920, 1080, 1.0, 1920, 1080, 1.0},  // capped by the maximum scale
      {1000, 500, 1000, 500, 2.0, 1000, 500, 1.0},      // one pixel a point: unchanged
      {400, 200, 200, 100, 2.0, 400, 200, 2.0},         // grabbed at 2: kept
      {600, 300, 200, 100, 2.0, 400, 200, 2.0},         // grabbed at 3: down to 2
      {100, 50, 200, 100, 2.0, 200, 100, 1.0},          // fewer pixels than points: raised to 1
      {400, 200, 400, 200, 0.1, 100, 50, 0.25},         // never below a quarter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pw << "x" << c.ph << " at max " << c.max_scale);
    auto still = still_from_picture(solid(c.pw, c.ph), c.lw, c.lh, c.max_scale);
    PV_ASSERT_OK(still);
    EXPECT_EQ(still->width, c.w);
    EXPECT_EQ(still->height, c.h);
    EXPECT_DOUBLE_EQ(still->scale, c.scale);
    ASSERT_EQ(still->rgba.size(), c.w * c.h * 4);
    // RGBA with opaque alpha (the middle pixel lies inside any letterbox).
    const std::size_t mid = ((c.h / 2) * c.w + c.w / 2) * 4;
    EXPECT_EQ(still->rgba[mid], 200);
    EXPECT_EQ(still->rgba[mid + 2], 10);
    EXPECT_EQ(still->rgba[mid + 3], 255);
  }
}

TEST(GrabRect, AreaMovedInsideThePicture) {
  struct Case {
    std::optional<CaptureArea> area;
    CopyRect want;
  } cases[] = {
      {std::nullopt, {0, 0, 100, 50}},
      {CaptureArea{10, 5, 20, 10}, {10, 5, 20, 10}},
      {CaptureArea{500, 5, 20, 10}, {99, 5, 1, 10}},  // x beyond the picture: last column, 1 wide
      {CaptureArea{90, 40, 50, 50}, {90, 40, 10, 10}},
      {CaptureArea{0, 0, 0, 0}, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(grab_rect(100, 50, c.area), c.want);
}

// Gives scripted lines and remembers the picture it was handed.
class ScriptedRecognizer final : public platform::text::TextRecognizer {
 public:
  std::uint32_t max = 0;
  std::vector<platform::text::RecognizedLine> lines;
  std::uint32_t seen_w = 0, seen_h = 0;
  std::uint32_t max_image_dimension() const override { return max; }
  Result<std::vector<platform::text::RecognizedLine>> recognize(std::span<const std::uint8_t>, std::uint32_t w,
                                                                std::uint32_t h) override {
    seen_w = w;
    seen_h = h;
    return lines;
  }
};

std::vector<std::uint8_t> pixels(std::uint64_t w, std::uint64_t h) { return std::vector<std::uint8_t>(w * h * 4, 255); }

TEST(RecognizeText, LinesPlacedInPointsAndBlankLinesLeftOut) {
  ScriptedRecognizer r;
  r.lines = {{"Save  changes", {{20, 10, 40, 10}, {70, 12, 30, 12}}},
             {"   ", {{0, 0, 5, 5}}},
             {"no words", {}},
             {" Cancel", {{20, 40, 50, 10}}}};
  struct Case {
    double scale;
    bool upscale;
    std::uint32_t seen_w;
    double unit;  // recogniser pixels a point
  } cases[] = {
      {1.0, true, 200, 2.0},   // upscaled twice, rectangles divided back
      {1.0, false, 100, 1.0},
      {2.0, true, 100, 2.0},   // already 2 pixels a point: no upscale
      {0.0, false, 100, 0.01}, // the floor on the scale
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " upscale " << c.upscale);
    auto lines = recognize_text(r, pixels(100, 50), 100, 50, c.scale, c.upscale);
    PV_ASSERT_OK(lines);
    EXPECT_EQ(r.seen_w, c.seen_w);
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_EQ((*lines)[0].text, "Save  changes");
    EXPECT_EQ((*lines)[0].rect, (Rect{20 / c.unit, 10 / c.unit, 80 / c.unit, 14 / c.unit}));
    EXPECT_EQ((*lines)[1].text, " Cancel");  // untrimmed
    EXPECT_FLOAT_EQ((*lines)[1].confidence, 1.0f);
  }
}

TEST(RecognizeText, SizeLimits) {
  ScriptedRecognizer r;
  r.max = 150;
  // Twice the size would pass the limit: no upscale.
  PV_ASSERT_OK(recognize_text(r, pixels(100, 50), 100, 50, 1.0, true));
  EXPECT_EQ(r.seen_w, 100u);
  auto refused = recognize_text(r, pixels(200, 50), 200, 50, 1.0, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "the still is too large to read (200\u00d750)");
  r.max = 0;  // no limit named: 10000
  refused = recognize_text(r, pixels(10001, 1), 10001, 1, 1.0, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "the still is too large to read (10001\u00d71)");
}

// A line of text drawn with FreeType in `ink` on `back` (RGB), black on
// white unless told, as a still at scale 1.
using Rgb = std::array<std::uint8_t, 3>;
std::optional<Still> drawn_text(const char* text, Rgb back = {255, 255, 255}, Rgb ink = {0, 0, 0}) {
  const char* font = "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf";
  if (!std::filesystem::exists(font)) return std::nullopt;
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return std::nullopt;
  if (FT_New_Face(lib, font, 0, &face) != 0) {
    FT_Done_FreeType(lib);
    return std::nullopt;
  }
  FT_Set_Pixel_Sizes(face, 0, 28);
  Still s;
  s.width = 600;
  s.height = 80;
  std::vector<std::uint8_t> cover(s.width * s.height, 0);
  int pen = 30;
  const int baseline = 50;
  for (const char* c = text; *c; ++c) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_RENDER) != 0) continue;
    const FT_Bitmap& bm = face->glyph->bitmap;
    for (unsigned y = 0; y < bm.rows; ++y) {
      for (unsigned x = 0; x < bm.width; ++x) {
        const int px = pen + face->glyph->bitmap_left + static_cast<int>(x);
        const int py = baseline - face->glyph->bitmap_top + static_cast<int>(y);
        if (px < 0 || py < 0 || px >= 600 || py >= 80) continue;
        std::uint8_t& c = cover[static_cast<std::size_t>(py) * 600 + px];
        c = std::max(c, bm.buffer[y * bm.pitch + x]);
      }
    }
    pen += static_cast<int>(face->glyph->advance.x >> 6);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  s.rgba.assign(s.width * s.height * 4, 255);
  for (std::size_t i = 0; i < cover.size(); ++i)
    for (int c = 0; c < 3; ++c)
      s.rgba[i * 4 + c] = static_cast<std::uint8_t>(back[c] + (ink[c] - back[c]) * cover[i] / 255);
  return s;
}

TEST(ReadText, ReadsADrawnLine) {
  auto recognizer = platform::text::open_text_recognizer();
  if (!recognizer) GTEST_SKIP() << recognizer.error().to_string();
  auto still = drawn_text("Export finished 42");
  if (!still) GTEST_SKIP() << "the test font is missing";
  auto lines = read_text(*still, true);
  PV_ASSERT_OK(lines);
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_EQ((*lines)[0].text, "Export finished 42");
  // The line sits round the drawn text, in points of the still.
  const Rect& r = (*lines)[0].rect;
  EXPECT_NEAR(r.x, 30, 6);
  EXPECT_GT(r.width, 250);
  EXPECT_LT(r.x + r.width, 600);
  EXPECT_GT(r.y, 15);
  EXPECT_LT(r.y + r.height, 65);
}

// Light text on colour (a button's label) reads as dark text on white does;
// grey alone loses white on a mid colour.
TEST(ReadText, ReadsLightTextOnColour) {
  auto recognizer = platform::text::open_text_recognizer();
  if (!recognizer) GTEST_SKIP() << recognizer.error().to_string();
  struct Case {
    const char* name;
    Rgb back, ink;
  };
  const Case cases[] = {
      {"white on blue", {0x25, 0x63, 0xeb}, {255, 255, 255}},
      {"white on green", {0x16, 0xa3, 0x4a}, {255, 255, 255}},
      {"light grey on dark grey", {0x33, 0x33, 0x33}, {0xdd, 0xdd, 0xdd}},
  };
  test::for_each_case(cases, [&](const Case& c) {
    auto still = drawn_text("Save changes", c.back, c.ink);
    if (!still) GTEST_SKIP() << "the test font is missing";
    auto lines = read_text(*still, true);
    PV_ASSERT_OK(lines);
    ASSERT_EQ(lines->size(), 1u);
    EXPECT_EQ((*lines)[0].text, "Save changes");
  });
}

// A window's picture drawn the way a plain test application draws itself:
// a toolbar of small buttons, a heading on a light page, three saturated
// buttons side by side with white labels, and a framed text field, all `k`
// times the size of one pixel a point.
struct DrawnLabel {
  std::string text;
  Rect box;  // in points: where the label must be found
};
struct DrawnWindow {
  Still still;
  std::vector<DrawnLabel> labels;
};
std::optional<DrawnWindow> drawn_window(std::uint32_t k) {
  const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  if (!std::filesystem::exists(font)) return std::nullopt;
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return std::nullopt;
  if (FT_New_Face(lib, font, 0, &face) != 0) {
    FT_Done_FreeType(lib);
    return std::nullopt;
  }
  DrawnWindow out;
  Still& s = out.still;
  s.width = 1280 * k;
  s.height = 600 * k;
  s.scale = k;
  s.rgba.resize(s.width * s.height * 4);
  const auto fill = [&](int x, int y, int w, int h, Rgb c) {
    for (std::uint64_t py = y * k; py < (y + h) * k; ++py)
      for (std::uint64_t px = x * k; px < (x + w) * k; ++px) {
        std::uint8_t* p = &s.rgba[(py * s.width + px) * 4];
        p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
      }
  };
  const auto measure = [&](const std::string& text, int size) {
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size * k));
    int w = 0;
    for (unsigned char ch : text)
      if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT) == 0) w += static_cast<int>(face->glyph->advance.x >> 6);
    return w / static_cast<int>(k);
  };
  const auto write = [&](const std::string& text, int x, int baseline, int size, Rgb ink) {
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size * k));
    int pen = x * static_cast<int>(k);
    for (unsigned char ch : text) {
      if (FT_Load_Char(face, ch, FT_LOAD_RENDER) != 0) continue;
      const FT_Bitmap& bm = face->glyph->bitmap;
      for (unsigned y = 0; y < bm.rows; ++y)
        for (unsigned x = 0; x < bm.width; ++x) {
          const int px = pen + face->glyph->bitmap_left + static_cast<int>(x);
          const int py = baseline * static_cast<int>(k) - face->glyph->bitmap_top + static_cast<int>(y);
          if (px < 0 || py < 0 || px >= int(s.width) || py >= int(s.height)) continue;
          const int a = bm.buffer[y * bm.pitch + x];
          std::uint8_t* p = &s.rgba[(std::size_t(py) * s.width + px) * 4];
          for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(p[c] + (ink[c] - p[c]) * a / 255);
        }
      pen += static_cast<int>(face->glyph->advance.x >> 6);
    }
    out.labels.push_back({text, Rect{double(x), double(baseline - size), double(measure(text, size)), size * 1.4}});
  };
  fill(0, 0, 1280, 600, {236, 236, 232});
  // A toolbar of small buttons a line high, close together.
  int x = 140;
  for (const char* name : {"Blank project", "Import video", "Settings"}) {
    const int w = measure(name, 13) + 20;
    fill(x, 24, w, 24, {60, 60, 66});
    write(name, x + 10, 24 + 17, 13, {255, 255, 255});
    x += w + 8;
  }
  write("Palvoro test application", 140, 120, 34, {40, 40, 48});
  const struct {
    const char* name;
    int x;
    Rgb colour;
  } buttons[] = {{"Open", 140, {214, 32, 32}}, {"Save", 520, {24, 160, 48}}, {"Share", 900, {32, 64, 214}}};
  for (const auto& b : buttons) {
    fill(b.x, 190, 240, 110, b.colour);
    write(b.name, b.x + (240 - measure(b.name, 36)) / 2, 190 + 55 + 13, 36, {255, 255, 255});
  }
  fill(287, 427, 706, 86, {90, 90, 96});
  fill(290, 430, 700, 80, {255, 255, 255});
  write("Notes for the take", 310, 483, 36, {20, 20, 24});
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return out;
}

// Each label of a window reads as a line of its own, where it lies: a
// heading far from the recogniser's best size, labels on colour, and
// buttons side by side on one row (large, and small ones a line high),
// which a page read whole took as one line.
TEST(ReadText, EachLabelOfAWindowIsALineOfItsOwn) {
  auto recognizer = platform::text::open_text_recognizer();
  if (!recognizer) GTEST_SKIP() << recognizer.error().to_string();
  struct Case {
    const char* name;
    std::uint32_t k;  // pixels a point
  };
  const Case cases[] = {{"one pixel a point, enlarged to read", 1}, {"two pixels a point", 2}};
  test::for_each_case(cases, [&](const Case& c) {
    auto window = drawn_window(c.k);
    if (!window) GTEST_SKIP() << "the test font is missing";
    auto lines = read_text(window->still, true);
    PV_ASSERT_OK(lines);
    std::string read;
    for (const TextLine& l : *lines) read += "\n  " + l.text;
    for (const DrawnLabel& label : window->labels) {
      const auto it = std::find_if(lines->begin(), lines->end(), [&](const TextLine& l) { return l.text == label.text; });
      EXPECT_NE(it, lines->end()) << "\"" << label.text << "\" was not read; the lines read:" << read;
      if (it == lines->end()) continue;
      const double cx = it->rect.x + it->rect.width / 2, cy = it->rect.y + it->rect.height / 2;
      EXPECT_TRUE(cx > label.box.x && cx < label.box.x + label.box.width && cy > label.box.y &&
                  cy < label.box.y + label.box.height)
          << label.text << " read at " << it->rect.x << "," << it->rect.y << " " << it->rect.width << "x"
          << it->rect.height;
    }
  });
}

TEST(ReadText, TheLibraryPrintsNothingToTheTerminal) {
  auto recognizer = platform::text::open_text_recognizer();
  if (!recognizer) GTEST_SKIP() << recognizer.error().to_string();
  // A blank still is what makes the library say "Empty page!!".
  Still blank;
  blank.width = 600;
  blank.height = 80;
  blank.rgba.assign(blank.width * blank.height * 4, 255);
  auto still = drawn_text("Export finished 42");
  ::testing::internal::CaptureStderr();
  auto none = read_text(blank, true);
  std::optional<Result<std::vector<TextLine>>> some;
  if (still) some = read_text(*still, true);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  PV_ASSERT_OK(none);
  EXPECT_TRUE(none->empty());
  if (some) PV_ASSERT_OK(*some);
  EXPECT_EQ(printed, "");
}

class StillsOnScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = platform::testing::XvfbServer::start(320, 240);
    if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
    server_ = std::move(*server);
  }
  std::unique_ptr<platform::testing::XvfbServer> server_;
};

TEST_F(StillsOnScreenTest, AreasOfTheDisplay) {
  // Half off the right edge: only the on-screen half.
  auto half = take_still(still_target::Area{Rect{270, 10, 100, 40}, false}, false, 2.0);
  PV_ASSERT_OK(half);
  EXPECT_EQ(half->width, 50u);
  EXPECT_EQ(half->height, 40u);
  EXPECT_DOUBLE_EQ(half->scale, 1.0);

  auto off = take_still(still_target::Area{Rect{1000, 1000, 50, 50}, false}, false, 2.0);
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error().to_string(), "that area is off the screen");
}

TEST_F(StillsOnScreenTest, WindowStills) {
  xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
  const xcb_window_t id = xcb_generate_id(conn);
  const std::uint32_t values[] = {0x0000ff00u, 1u};  // green, override-redirect
  xcb_create_window(conn, XCB_COPY_FROM_PARENT, id, screen->root, 20, 30, 90, 60, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(conn, id);
  xcb_flush(conn);
  std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));

  auto still = take_still(still_target::Window{id}, false, 2.0);
  PV_ASSERT_OK(still);
  EXPECT_EQ(still->width, 90u);
  EXPECT_EQ(still->height, 60u);
  const std::size_t mid = (30 * 90 + 45) * 4;
  EXPECT_EQ(still->rgba[mid], 0);
  EXPECT_EQ(still->rgba[mid + 1], 255);
  EXPECT_EQ(still->rgba[mid + 2], 0);

  xcb_unmap_window(conn, id);
  xcb_flush(conn);
  std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
  auto hidden = take_still(still_target::Window{id}, false, 2.0);
  ASSERT_FALSE(hidden);
  EXPECT_EQ(hidden.error().to_string(), "the window isn't on screen (minimised?)");

  xcb_destroy_window(conn, id);
  xcb_flush(conn);
  std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
  auto closed = take_still(still_target::Window{id}, false, 2.0);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().to_string(), "the window isn't on screen (closed?)");
  xcb_disconnect(conn);
}

}  // namespace
}  // namespace palvoro
