#include "project/src/camera_layouts.h"

#include <gtest/gtest.h>

#include "base/src/json/record.h"

namespace palvoro {
namespace {

LayoutItem span(std::uint64_t id, double a, double b, CameraLayout l, bool disabled = false) {
  return LayoutItem{id, a, b, l, disabled};
}

TEST(CameraLayouts, LayoutInForceAtATime) {
  using L = CameraLayout;
  const std::vector<LayoutItem> both = {span(1, 0, 10000, L::Bubble), span(2, 4000, 6000, L::Fullscreen)};
  const std::vector<LayoutItem> b_off = {span(1, 0, 10000, L::Bubble), span(2, 4000, 6000, L::Fullscreen, true)};
  const std::vector<LayoutItem> all_off = {span(1, 0, 10000, L::Bubble, true), span(2, 4000, 6000, L::Fullscreen, true)};
  const std::vector<LayoutItem> hidden = {span(1, 0, 10000, L::Hidden)};
  struct Case {
    const std::vector<LayoutItem>* items;
    double t;
    std::optional<L> want;
  } cases[] = {
      {&both, 5000, L::Fullscreen}, {&both, 6000, L::Bubble}, {&both, 10000, std::nullopt},
      {&both, -1, std::nullopt},    {&b_off, 5000, L::Bubble}, {&all_off, 5000, std::nullopt},
      {&hidden, 1, L::Hidden},  // a covering "hidden" span differs from none
  };
  for (const auto& c : cases) EXPECT_EQ(camera_layout_at(*c.items, c.t), c.want) << c.t;
  EXPECT_EQ(camera_layout_at({}, 0), std::nullopt);
}

TEST(CameraLayouts, EdgeBeforeATimeSkipsDisabledSpans) {
  const std::vector<LayoutItem> items = {span(1, 100, 200, CameraLayout::Bubble, true),
                                         span(2, 1000, 2000, CameraLayout::Cutout)};
  EXPECT_EQ(camera_layouts::edge_before(items, 1000.5), std::nullopt);
  EXPECT_EQ(camera_layouts::edge_before(items, 1000.6), (camera_layouts::SpanEdge{false, 1000, 2000}));
  EXPECT_EQ(camera_layouts::edge_before(items, 5000), (camera_layouts::SpanEdge{false, 1000, 2000}));
}

TEST(CameraLayouts, JsonForm) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"id": 3, "sourceStartMs": 0, "sourceEndMs": 1000, "layout": "cutout"})",
       R"({"id":3,"sourceStartMs":0.0,"sourceEndMs":1000.0,"layout":"cutout"})"},
      {R"({"id": 3, "sourceStartMs": 0, "sourceEndMs": 1000, "layout": "cutout", "disabled": true})",
       R"({"id":3,"sourceStartMs":0.0,"sourceEndMs":1000.0,"layout":"cutout","disabled":true})"},
      {R"([4, 1.5, 2, "sideBySide"])", R"({"id":4,"sourceStartMs":1.5,"sourceEndMs":2.0,"layout":"sideBySide"})"},
      {R"({"id": 2.5, "sourceStartMs": 0, "sourceEndMs": 1, "layout": "bubble"})",
       "invalid type: floating point `2.5`, expected u64"},
      {R"({"id": -1, "sourceStartMs": 0, "sourceEndMs": 1, "layout": "bubble"})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 1, "layout": "corner"})",
       "unknown variant `corner`, expected one of `hidden`, `bubble`, `sideBySide`, `fullscreen`, `cutout`"},
      {R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 1})", "missing field `layout`"},
  };
  for (const auto& c : cases) {
    auto r = json::from_value<LayoutItem>(*json::parse(c.in));
    EXPECT_EQ(r ? json::to_compact(*r) : r.error().to_string(), c.out) << c.in;
  }
}

}  // namespace
}  // namespace palvoro
