/*
 * Checks the messages, severities and time ranges of the findings about an edit and its planned
 * outputs. The helpers build a Highlights with just the fields a case needs, and tables compare
 * the messages in order, so a missing, extra or reordered finding fails. Separate checks cover the
 * fields a message does not show, then the labels used in the messages and the JSON form of a
 * finding's kind.
 */
#include "project/src/launch/findings.h"

#include <gtest/gtest.h>

#include "base/src/json/record.h"

namespace palvoro {
namespace {

Highlights edit(double total, std::vector<TimeRange> speech, std::vector<double> clicks = {}) {
  Highlights h;
  h.total_ms = total;
  h.speech = std::move(speech);
  // Read from h.speech, not from the parameter, which has been moved from by now.
  h.has_speech = !h.speech.empty();
  h.click_times = std::move(clicks);
  return h;
}

Highlights with_slides(Highlights h, std::vector<TimeRange> slides) {
  for (const TimeRange& r : slides) h.slides.push_back({r.start, r.end, {}});
  return h;
}

std::vector<std::string> messages(const std::vector<Finding>& list) {
  std::vector<std::string> out;
  for (const auto& f : list) out.push_back(f.message);
  return out;
}

using V = std::vector<std::string>;

TEST(Findings, AboutTheEdit) {
  // A quiet start counts as a slow opening only past 5 s: at 5000 ms it is reported as dead air,
  // at 5001 ms as an opening to trim, though both print as 5.0 s. A slide takes its own time out
  // of a silence: with quiet from 20 to 30 s and a slide until 25 s, 5.0 s remain, starting at
  // 00:25.
  struct Case {
    const char* name;
    Highlights h;
    V expect;
  } cases[] = {
      // No slow opening, so the quiet start is dead air.
      {"starts at 5 s exactly", edit(20000, {{5000, 20000}}), V{"5.0 s of silence at 00:00 with nothing happening."}},
      {"starts at 5.001 s", edit(20000, {{5001, 20000}}),
       V{"Nothing happens for the first 5.0 s. Trim the start so the video opens on the product."}},
      {"nothing at all", edit(20000, {}), V{"Nothing happens in this video: no speech, clicks or zooms."}},
      {"dead air", edit(120000, {{0, 30000}, {34000, 120000}}), V{"4.0 s of silence at 00:30 with nothing happening."}},
      {"clicks keep it moving", edit(120000, {{0, 30000}, {34000, 120000}}, {31000}),
       V{"4.0 s without speech at 00:30 (clicks keep it moving)."}},
      {"quiet ending", edit(120000, {{0, 100000}}, {110000}), V{"The video ends with 20 s without speech."}},
      {"slow opening not repeated as dead air", edit(60000, {{9000, 60000}}),
       V{"Nothing happens for the first 9.0 s. Trim the start so the video opens on the product."}},
      {"empty edit", edit(0, {}), V{}},
      // A title slide the person made opens the video: nothing to trim, no dead air under it.
      {"title slide first", with_slides(edit(60000, {{5200, 60000}}), {{0, 5200}}), V{}},
      {"a silent slide in the middle", with_slides(edit(60000, {{0, 20000}, {26000, 60000}}), {{20000, 26000}}), V{}},
      {"quiet past the slide still counts", with_slides(edit(60000, {{0, 20000}, {30000, 60000}}), {{20000, 25000}}),
       V{"5.0 s of silence at 00:25 with nothing happening."}},
  };
  for (const auto& c : cases) EXPECT_EQ(messages(findings::edit_findings(c.h)), c.expect) << c.name;

  // The click at 110000 lies in the silent ending, which makes the finding active and lowers it to
  // Info; the silence without clicks below stays a Warning.
  auto ending = findings::edit_findings(edit(120000, {{0, 100000}}, {110000}));
  EXPECT_EQ(ending[0].severity, Severity::Info);
  EXPECT_EQ(ending[0].kind, FindingKind{DeadAir{true}});
  EXPECT_EQ(ending[0].start_ms, 100000);
  auto quiet = findings::edit_findings(edit(120000, {{0, 30000}, {34000, 120000}}));
  EXPECT_EQ(quiet[0].severity, Severity::Warning);
}

TEST(Findings, AboutTheOutputs) {
  auto span = [](double len) { return std::optional<Cut>(Cut{{{0, len}}, 0}); };
  // The full video is judged by the total alone, so its cases pass no outputs. A cut may exceed
  // its limit by 1 ms: 60001 passes and 60001.5 does not. Lengths from 10 s up are shown in whole
  // seconds, so 28400 reads 28 s, while 8500 keeps its tenth.
  struct Case {
    const char* name;
    double total;
    std::vector<std::pair<Output, std::optional<Cut>>> outputs;
    V expect;
  } cases[] = {
      {"16 minutes", 960000, {},
       V{"The full demo runs 16:00: YouTube needs a verified account for videos over 15 minutes."}},
      {"61 minutes", 3660000, {},
       V{"The full demo runs 1:01:00: YouTube needs a verified account for videos over 15 minutes."}},
      {"cut to its limit", 45000, {{Output::Vertical, span(28400)}},
       V{"At 45 s the edit is over the 30 s limit for a vertical clip; the pack cuts it to 28 s."}},
      {"cut below ten seconds", 45000, {{Output::Gif, span(8500)}},
       V{"At 45 s the edit is over the 12 s limit for a README GIF; the pack cuts it to 8.5 s."}},
      {"within the 1 ms tolerance", 50000, {{Output::Short, span(60001)}}, V{}},
      {"over it", 50000, {{Output::Short, span(60001.5)}}, V{"The short cut runs 60 s, over its 60 s limit."}},
      {"no GIF", 50000, {{Output::Gif, std::nullopt}}, V{"No README GIF could be planned from this edit."}},
      {"outputs without a length are ignored", 50000, {{Output::Captions, std::nullopt}}, V{}},
  };
  for (const auto& c : cases) {
    Highlights h = edit(c.total, {});
    EXPECT_EQ(messages(findings::output_findings(h, c.outputs)), c.expect) << c.name;
  }
  Highlights h = edit(960000, {});
  auto full = findings::output_findings(h, {});
  // The range marks the part past the limit: 15 minutes are 900000 ms.
  EXPECT_EQ(full[0].start_ms, 900000);
  EXPECT_EQ(full[0].end_ms, 960000);
}

TEST(Findings, LabelsAndJson) {
  // The raw length picks the form before rounding: 9960 is below 10000, so it keeps a decimal and
  // reads 10.0 s, while 10000 itself reads 10 s.
  EXPECT_EQ(findings::duration_label(9960), "10.0 s");
  // Tenths are rounded from the millisecond count, halves up.
  EXPECT_EQ(findings::duration_label(9950), "10.0 s");
  // 12.5 tenths go up to 13. Printing 1.25 with one decimal would commonly round to the even digit
  // and give 1.2.
  EXPECT_EQ(findings::duration_label(1250), "1.3 s");
  EXPECT_EQ(findings::duration_label(4449), "4.4 s");
  EXPECT_EQ(findings::duration_label(10000), "10 s");
  EXPECT_EQ(findings::clock_label(187000), "03:07");
  EXPECT_EQ(findings::clock_label(3723000), "1:02:03");
  // The type tag comes first and names the alternative held; reading back relies on it to choose
  // the right one.
  EXPECT_EQ(json::dump_compact(json::to_ordered(FindingKind{OverLimit{Output::Gif, 12000}})),
            R"({"type":"overLimit","output":"gif","limitMs":12000.0})");
  auto back = json::from_text<FindingKind>(R"({"type":"deadAir","active":true})");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, FindingKind{DeadAir{true}});
}

}  // namespace
}  // namespace palvoro
