#include "recording-format/src/capture_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "recording-format/src/folder.h"

namespace palvoro {
namespace {

Session display_session() {
  Session s;
  s.index = 1;
  s.display.bounds = Rect{0, 0, 1920, 1080};
  return s;
}

TEST(MapPoint, WithoutGeometry) {
  struct Case {
    std::optional<Rect> capture;
    std::optional<Rect> content;
    double x, y, u, v;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 960, 540, 0.5, 0.5},
      {std::nullopt, std::nullopt, 0, 0, 0, 0},
      {std::nullopt, Rect{0.25, 0, 0.5, 1}, 960, 540, 0.5, 0.5},
      {std::nullopt, Rect{0.25, 0, 0.5, 1}, 0, 0, 0.25, 0},
      {Rect{100, 100, 200, 100}, std::nullopt, 200, 150, 0.5, 0.5},
      {Rect{100, 100, 200, 100}, std::nullopt, 0, 0, -0.5, -1},  // not clamped
      {Rect{100, 100, 0, 0}, std::nullopt, 100, 100, 0, 0},      // a degenerate rectangle never divides by 0
  };
  for (const auto& c : cases) {
    Session s = display_session();
    s.capture_bounds = c.capture;
    s.content_rect = c.content;
    const auto [u, v] = map_point(nullptr, s, 0, c.x, c.y);
    EXPECT_DOUBLE_EQ(u, c.u) << c.x << "," << c.y;
    EXPECT_DOUBLE_EQ(v, c.v) << c.x << "," << c.y;
  }
}

TEST(MapPoint, ThroughTheGeometryLog) {
  GeometryLog log;
  log[1] = {CaptureGeometry{1000, 1, Rect{0, 0, 100, 100}, Rect{0, 0, 1, 1}},
            CaptureGeometry{2000, 1, Rect{100, 0, 200, 100}, Rect{0.25, 0, 0.5, 1}}};
  log[7] = {CaptureGeometry{0, 7, Rect{0, 0, 1, 1}, Rect{0, 0, 1, 1}}};
  Session s = display_session();
  s.capture_bounds = Rect{0, 0, 400, 200};
  struct Case {
    double t, x, y, u, v;
  };
  const Case cases[] = {
      {999, 100, 100, 0.25, 0.5},  // before the first entry: the capture bounds
      {1000, 50, 50, 0.5, 0.5},    // at the first entry
      {1999, 50, 50, 0.5, 0.5},
      {2000, 200, 50, 0.5, 0.5},  // the later entry
      {5000, 100, 0, 0.25, 0},
  };
  for (const auto& c : cases) {
    const auto [u, v] = map_point(&log, s, c.t, c.x, c.y);
    EXPECT_DOUBLE_EQ(u, c.u) << c.t;
    EXPECT_DOUBLE_EQ(v, c.v) << c.t;
  }
  Session other = display_session();
  other.index = 3;  // no group: the display's bounds
  const auto [u, v] = map_point(&log, other, 5000, 960, 540);
  EXPECT_DOUBLE_EQ(u, 0.5);
  EXPECT_DOUBLE_EQ(v, 0.5);
}

TEST(CaptureGeometry, ValidityAndLines) {
  const CaptureGeometry good{1, 0, Rect{0, 0, 10, 10}, Rect{0, 0, 1, 1}};
  EXPECT_TRUE(good.is_valid());
  auto broken = [&](auto change) {
    CaptureGeometry g = good;
    change(g);
    return g.is_valid();
  };
  EXPECT_FALSE(broken([](CaptureGeometry& g) { g.process_ms = NAN; }));
  EXPECT_FALSE(broken([](CaptureGeometry& g) { g.bounds.x = INFINITY; }));
  EXPECT_FALSE(broken([](CaptureGeometry& g) { g.bounds.width = 0; }));
  EXPECT_FALSE(broken([](CaptureGeometry& g) { g.content_rect.height = -1; }));
  EXPECT_FALSE(broken([](CaptureGeometry& g) { g.content_rect.y = NAN; }));

  const std::string line = capture_geometry_line(CaptureGeometry{12.5, 3, Rect{1, 2, 3, 4}, Rect{0, 0, 1, 1}});
  EXPECT_EQ(line, R"({"processMs":12.5,"session":3,"bounds":{"x":1.0,"y":2.0,"width":3.0,"height":4.0},)"
                  R"("contentRect":{"x":0.0,"y":0.0,"width":1.0,"height":1.0}})"
                  "\n");
  EXPECT_EQ(parse_ndjson_line<CaptureGeometry>(line),
            (CaptureGeometry{12.5, 3, Rect{1, 2, 3, 4}, Rect{0, 0, 1, 1}}));
}

TEST(CaptureGeometry, FittingFramesAndWritingOnlyChanges) {
  struct Case {
    std::uint32_t fw, fh, vw, vh;
    Rect expect;
  };
  const Case cases[] = {
      {1280, 720, 1280, 720, Rect{0, 0, 1, 1}},
      {640, 720, 1280, 720, Rect{0.25, 0, 0.5, 1}},      // narrower: bars left and right
      {1280, 360, 1280, 720, Rect{0, 0.25, 1, 0.5}},     // wider: bars above and below
      {2560, 1440, 1280, 720, Rect{0, 0, 1, 1}},         // larger: scaled down
      {1, 10000, 100, 100, Rect{0.49, 0, 0.01, 1}},      // never thinner than a pixel
  };
  for (const auto& c : cases) {
    const Rect r = fit_content_rect(c.fw, c.fh, c.vw, c.vh);
    EXPECT_DOUBLE_EQ(r.x, c.expect.x) << c.fw << "x" << c.fh;
    EXPECT_DOUBLE_EQ(r.y, c.expect.y) << c.fw << "x" << c.fh;
    EXPECT_DOUBLE_EQ(r.width, c.expect.width) << c.fw << "x" << c.fh;
    EXPECT_DOUBLE_EQ(r.height, c.expect.height) << c.fw << "x" << c.fh;
  }

  const CaptureGeometry first{10, 0, Rect{0, 0, 800, 600}, Rect{0, 0, 1, 1}};
  CaptureGeometry later = first;
  later.process_ms = 500;
  EXPECT_TRUE(needs_geometry_line(std::nullopt, first));
  EXPECT_FALSE(needs_geometry_line(first, later));  // a window that does not move writes one line
  later.bounds.width = 801;
  EXPECT_TRUE(needs_geometry_line(first, later));
  later = first;
  later.session = 1;
  EXPECT_TRUE(needs_geometry_line(first, later));
  later = first;
  later.bounds.height = 0;
  EXPECT_FALSE(needs_geometry_line(std::nullopt, later));
}

}  // namespace
}  // namespace palvoro
