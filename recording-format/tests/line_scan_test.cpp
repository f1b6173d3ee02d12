// The one-pass reader of common line shapes must never accept a line that
// the full reading rules refuse, and must give the same record when both do.

#include "recording-format/src/line_scan.h"

#include <gtest/gtest.h>

#include <random>

#include "base/src/json/json.h"

namespace palvoro {
namespace {

template <class T>
std::optional<T> full_reader(std::string_view line) {
  auto doc = json::TextDoc::parse(line);
  if (!doc) return std::nullopt;
  json::In root = doc->root();
  if (root.kind() != json::Kind::Object) return std::nullopt;
  auto r = json::read<T>(root);
  if (!r) return std::nullopt;
  return std::move(*r);
}

template <class T>
void agree_on_mutations(const std::vector<std::string>& seeds, std::optional<T> (*quick)(std::string_view)) {
  std::mt19937 rng(12345);
  const std::string pieces[] = {"{", "}", "[", "]", "\"", ",", ":", "0", "-", ".", "e", "E", "+", " ", "t",
                                "n", "f", "1", "9", "\\", "\xc3\xa9", "null", "true", "\"x\"", "{}", "-0",
                                "18446744073709551616", "1e400", "\"type\":\"keyUp\"", "\"processMs\":1,"};
  std::size_t quick_hits = 0;
  for (const auto& seed : seeds) {
    ASSERT_TRUE(quick(seed)) << "the common shape itself is not read quickly: " << seed;
    ASSERT_EQ(quick(seed), full_reader<T>(seed)) << seed;
    for (int n = 0; n < 3000; ++n) {
      std::string line = seed;
      const int edits = 1 + static_cast<int>(rng() % 3);
      for (int e = 0; e < edits; ++e) {
        const std::size_t at = rng() % (line.size() + 1);
        switch (rng() % 4) {
          case 0:
            if (at < line.size()) line.erase(at, 1 + rng() % 4);
            break;
          case 1:
            line.insert(at, pieces[rng() % std::size(pieces)]);
            break;
          case 2:
            if (at < line.size()) line[at] = pieces[rng() % std::size(pieces)][0];
            break;
          default: {
            if (line.empty()) break;
            const std::size_t from = rng() % line.size();
            line.insert(at, line.substr(from, 1 + rng() % 16));
          }
        }
      }
      const auto q = quick(line);
      if (!q) continue;
      ++quick_hits;
      const auto f = full_reader<T>(line);
      ASSERT_TRUE(f) << "read quickly but refused by the full rules: " << line;
      ASSERT_EQ(*q, *f) << line;
    }
  }
  EXPECT_GT(quick_hits, 0u);
}

TEST(LineScan, InputEventsAgreeWithTheFullRules) {
  const std::vector<std::string> seeds = {
      R"({"unixMs":1700000000000.25,"processMs":12.5,"type":"mouseMove","x":-10.5,"y":20,"dragging":true})",
      R"({"unixMs":1,"processMs":2,"type":"mouseDown","x":1e3,"y":-0.0,"button":"right","clickCount":-2})",
      R"({"type":"mouseUp","unixMs":1,"processMs":2,"x":1,"y":2,"button":"other","clickCount":9223372036854775807})",
      R"({"unixMs":1,"processMs":2,"type":"scroll","x":1,"y":2,"deltaX":0,"deltaY":-30,"extra":[]})",
      R"({"unixMs":1,"processMs":2,"type":"keyDown","keyCode":8,"modifiers":["control","shift"],"characters":"c","isRepeat":false})",
      R"( {"unixMs":0,"processMs":0,"type":"keyDown","keyCode":0,"modifiers":[],"isRepeat":true} )",
      R"({"unixMs":1,"processMs":2,"type":"keyUp","keyCode":-1,"modifiers":[],"window":{"id":3}})",
      R"({"unixMs":1,"processMs":2,"type":"modifiersChanged","modifiers":["capsLock"]})",
      R"({"unixMs":1,"processMs":2,"type":"cursorChanged","cursorId":"0123456789abcdef"})",
  };
  agree_on_mutations<InputEvent>(seeds, &line_scan::input_event);
}

TEST(LineScan, ElementsAndGeometryAgreeWithTheFullRules) {
  agree_on_mutations<ClickElement>(
      {R"({"processMs":5,"x":1,"y":2,"role":"AXButton","name":"Save","frame":{"x":0,"y":0,"width":10,"height":5},"app":"Editor"})",
       R"({"processMs":5,"x":1,"y":2,"role":"AXTextField","subrole":"AXSecureTextField","secure":true,"frame":null})",
       R"({})"},
      &line_scan::click_element);
  agree_on_mutations<CaptureGeometry>(
      {R"({"processMs":12.5,"session":3,"bounds":{"x":1,"y":2,"width":3,"height":4},"contentRect":{"x":0,"y":0,"width":1,"height":1}})"},
      &line_scan::capture_geometry);
}

}  // namespace
}  // namespace palvoro
