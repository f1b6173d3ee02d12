// The cached camera-light, face and speech analysis records, read from the
// text of their files.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "compositor/src/style/analysis.h"

namespace palvoro::analysis {
namespace {

// Folds success and failure into one string, "ok" or the error text, so a table row needs a single
// expected value. T cannot be deduced from the text and must be named by the caller.
template <class T>
std::string text_error(const std::string& text) {
  auto r = json::from_text<T>(text);
  return test::ok_or_error(r);
}

struct Case {
  const char* text;
  const char* message;
};

TEST(StyleAnalysis, LightFiles) {
  // Columns count from 1 and point to where reading stopped. In the short `skin` row column 26 is
  // the closing bracket, where the third number is found missing; in the row with four numbers
  // column 26 is the surplus 4. The repeated `time` is reported at column 30, the closing quote of
  // the second key.
  const Case cases[] = {
      {R"({})", "ok"},
      {R"({"version": 2})", "ok"},
      {R"({"version": 1, "light": [{"time": 1.5}, [2.0, [1, 2, 3], [0, 0, 0], 1, 2, [3, 3, 3], 4]], "points": [[0.5]]})",
       "ok"},
      {R"({"light": [{"skin": [1, 2]}]})", "invalid length 2, expected an array of length 3 at line 1 column 26"},
      {R"({"light": [[0, [1, 2, 3, 4]]]})", "trailing characters at line 1 column 26"},
      {R"({"points": [{"time": 1, "time": 2}]})", "duplicate field `time` at line 1 column 30"},
      {R"({"points": {}})", "invalid type: map, expected a sequence at line 1 column 13"},
      {R"({"version": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 14"},
      {R"({"light": [{"time": null}]})", "invalid type: null, expected f64 at line 1 column 24"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<LightFile>(c.text), c.message) << c.text;

  LightFile empty = *json::from_text<LightFile>("{}");
  // A file without a version still parses and reads as 0, so a successful parse does not mean that
  // the record is current.
  EXPECT_EQ(empty.version, 0u);
  EXPECT_NE(empty.version, LightFile::kVersion);  // its reader does not use it
  EXPECT_TRUE(empty.light.empty());
  EXPECT_TRUE(empty.points.empty());

  LightFile f = *json::from_text<LightFile>(
      R"({"version": 1, "light": [{"time": 1.5}, [2.0, [1, 2, 3], [0, 0, 0], 1, 2, [3, 3, 3], 4]], "points": [[0.5], {"mouth": [1, 2], "time": 3}]})");
  // Equality with a sample built from the time alone shows that every omitted field took its
  // default.
  EXPECT_EQ(f.light[0], (LightSample{1.5}));
  // In the array form position decides the field: the seventh and last value, 4, lands here, and
  // fields after it keep their defaults.
  EXPECT_EQ(f.light[1].room_share, 4.0f);
  EXPECT_EQ(f.light[1].room_log, 0.0f);  // cut off: zero
  EXPECT_EQ(f.points[0], (FacePoints{0.5}));
  FacePoints keyed{3.0};
  keyed.mouth = {1, 2};
  EXPECT_EQ(f.points[1], keyed);  // keys in any order

  f.light[0].noise = 0.25f;
  std::string text = json::to_compact(f);
  EXPECT_EQ(text.find(' '), std::string::npos);
  // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
  // test. Fields that were never set, such as `skin`, are written out too.
  EXPECT_EQ(text.rfind(R"({"version":1,"light":[{"time":1.5,"skin":[0.0,0.0,0.0],)", 0), 0u) << text;
  EXPECT_EQ(*json::from_text<LightFile>(text), f);

  // A measurement that is not a number still gives a file that reads back.
  LightFile odd;
  odd.version = LightFile::kVersion;
  odd.light.push_back(LightSample{std::nan("")});
  // JSON has no form for infinity or NaN, so the writer has to substitute finite numbers: NaN
  // becomes 0 and infinity the largest float.
  odd.light[0].noise = INFINITY;
  auto again = json::from_text<LightFile>(json::to_compact(odd));
  PV_ASSERT_OK(again);
  EXPECT_EQ(again->light[0].time, 0.0);
  EXPECT_EQ(again->light[0].noise, std::numeric_limits<float>::max());

  // The index is padded with zeros to four digits, so 42 becomes 0042.
  EXPECT_EQ(light_file_name(0), "light-0000.json");
  EXPECT_EQ(light_file_name(42), "light-0042.json");
}

TEST(StyleAnalysis, FacesAndSpeechWindows) {
  // Unlike the light and speech records, the top level here is a bare array. A missing field is
  // noticed when its record closes: column 54 is the closing brace. Text after the array is
  // refused as well, with column 4 pointing at the `x`.
  const Case faces[] = {
      {R"([])", "ok"},
      {R"([{"time": 1, "center": [0.5, 0.5], "size": [0.2, 0.3], "confidence": 0.9}])", "ok"},
      {R"([[1, [0.5, 0.5], [0.2, 0.3], 0.9]])", "ok"},
      {R"([{"time": 1, "center": [0.5, 0.5], "size": [0.2, 0.3]}])", "missing field `confidence` at line 1 column 54"},
      {R"([{"time": 1, "center": [0.5, 0.5, 0.5]}])", "trailing characters at line 1 column 35"},
      {R"([[1, [0.5, 0.5], [0.2, 0.3]]])", "invalid length 3, expected struct Face with 4 elements at line 1 column 28"},
      {R"({})", "invalid type: map, expected a sequence at line 1 column 2"},
      {R"([] x)", "trailing characters at line 1 column 4"},
  };
  for (const auto& c : faces) {
    auto r = faces_from_text(c.text);
    EXPECT_EQ(test::ok_or_error(r), c.message) << c.text;
  }
  EXPECT_EQ(faces_from_text(R"([[1, [0.5, 0.5], [0.2, 0.3], 0.9]])")->at(0), (Face{1, {0.5, 0.5}, {0.2, 0.3}, 0.9f}));

  const Case cached[] = {
      {R"({"windows": [{"start": 0, "end": 1.5, "confidence": 0.8}]})", "ok"},
      {R"({"windows": [{"start": 0, "confidence": 0.8}]})", "missing field `end` at line 1 column 44"},
      {R"({})", "missing field `windows` at line 1 column 2"},
  };
  for (const auto& c : cached) EXPECT_EQ(text_error<Cached>(c.text), c.message) << c.text;

  Cached speech = *json::from_text<Cached>(R"({"windows": [{"start": 0, "end": 1.5, "confidence": 0.8}]})");
  // `noise` may be absent and reads as 0, whereas a missing `end` is an error in the table above.
  EXPECT_EQ(speech.windows[0], (Window{0, 1.5, 0.8, 0}));
  // The default noise is written back, so reading and rewriting a file adds a key that it did not
  // have.
  EXPECT_EQ(json::to_compact(speech), R"({"windows":[{"start":0.0,"end":1.5,"confidence":0.8,"noise":0.0}]})");
}

}  // namespace
}  // namespace palvoro::analysis
