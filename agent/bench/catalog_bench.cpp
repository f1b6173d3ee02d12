// The argument check on a typical edit call (goal: under 50 µs), looking a
// tool up, and the first build of the fingerprint.

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "agent/src/catalog/catalog.h"
#include "base/src/json/json.h"

namespace {

using palvoro::json::Value;

// Twenty operations as an agent sends them: cuts and zooms, callouts and
// narration, and slide operations checked field by field.
Value typical_edit() {
  // Moments come in several forms here: plain numbers, the words "start" and "end", and objects
  // naming a click, slide or word. The whole call has to stay acceptable to the `edit` schema,
  // because BM_CheckEditCall gives up on the first complaint.
  auto v = palvoro::json::parse(R"({
    "expected_revision": 41,
    "label": "Tighten the intro",
    "ops": [
      {"op": "cut", "from": 1.5, "to": 3.25},
      {"op": "cut_words", "from_word": 12, "to_word": 15},
      {"op": "speed", "from": {"click": 2}, "to": {"click": 3}, "speed": 2},
      {"op": "add_zoom", "from": {"click": 4}, "to": {"click": 4, "offset": 2}, "level": 2, "target": [0.4, 0.6]},
      {"op": "add_slide", "at": "start", "template": "title", "title": "Meet Veziz", "body": "A clearer way to share",
       "logo": {"mode": "inherit"}, "seconds": 3, "words_in": "by_line", "align": "left"},
      {"op": "update_slide", "id": 7, "logo_overrides": {"position": "bottomRight", "size": 0.75, "motion": "rise"},
       "moved": {"title": [0, -0.08], "logo": null}},
      {"op": "add_callout", "from": {"click": 5}, "text": "Press *Save*", "look": "pill", "size": "M"},
      {"op": "add_narration", "at": {"slide": 7}, "text": "Here is what changed since last week."},
      {"op": "add_element", "slide": 7, "kind": "text", "text": "New", "rect": [0.1, 0.1, 0.2, 0.1],
       "look": {"size": 24, "bold": true}, "comes_in": {"motion": "fade", "when": "after_words"}},
      {"op": "arrange_elements", "slide": 7, "ids": [1, "title"], "action": "left"},
      {"op": "transition", "clip": 3, "transition": {"move": "dissolve", "seconds": 0.4}},
      {"op": "hold", "at": {"word": 30}, "seconds": 1.5},
      {"op": "add_marker", "at": 12.5, "label": "Result"},
      {"op": "slide_defaults", "theme": "paper", "logo": {"path": "/tmp/logo.png", "position": "auto", "size": 1}},
      {"op": "add_mask", "from": 20, "to": 24, "kind": "blur", "rect": [0.1, 0.2, 0.3, 0.1]},
      {"op": "camera_layout", "layout": "corner", "from": "start", "to": "end"},
      {"op": "music", "track": "Morning", "volume": 0.3, "ducking": true},
      {"op": "add_next_step", "id": 9, "title": "Record the result", "body": "Show the useful part.", "seconds": 2},
      {"op": "pointer", "style": "signature", "click": "ring", "size": 48},
      {"op": "update", "kind": "zooms", "id": 4, "set": {"level": 3}}
    ]
  })");
  return *v;
}

void BM_CheckEditCall(benchmark::State& state) {
  Value args = typical_edit();
  // One check before the loop does two jobs. It proves the call is accepted, so the loop times a
  // full pass and not an early refusal, and it triggers the one-time build and preparation of the
  // `edit` schema, which would otherwise land in the first timed iteration.
  if (auto failure = palvoro::catalog::check_arguments("edit", args)) {
    state.SkipWithError(failure->c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(palvoro::catalog::check_arguments("edit", args));
}
BENCHMARK(BM_CheckEditCall)->Unit(benchmark::kMicrosecond);

void BM_CheckSmallCall(benchmark::State& state) {
  Value args = *palvoro::json::parse(R"({"target": {"element": "Export", "role": "button"}, "count": 2})");
  // No check runs before this loop, so the first iteration in the process also pays for building
  // the `click` schema; later ones reuse it.
  for (auto _ : state) benchmark::DoNotOptimize(palvoro::catalog::check_arguments("click", args));
}
BENCHMARK(BM_CheckSmallCall)->Unit(benchmark::kMicrosecond);

void BM_FindTool(benchmark::State& state) {
  // `send_feedback` is the last row of the table and the lookup scans from the front, so this is
  // the longest successful search: 52 names compared, then one entry copied.
  for (auto _ : state) benchmark::DoNotOptimize(palvoro::catalog::find_tool("send_feedback"));
}
BENCHMARK(BM_FindTool);

// What the fingerprint costs the first time a process needs it.
void BM_FingerprintFromScratch(benchmark::State& state) {
  for (auto _ : state) {
    std::string buffer;
    // `fingerprint()` keeps its result after the first call and can't be timed repeatedly, so its
    // loop is repeated here. The copy of the list made by `tools()` is included; the hash and the
    // hexadecimal formatting are not.
    for (const auto& t : palvoro::catalog::tools()) palvoro::catalog::canonical_json(palvoro::catalog::tool_entry(t), buffer);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_FingerprintFromScratch)->Unit(benchmark::kMillisecond);

void BM_BuildEditSchema(benchmark::State& state) {
  // The lookup stays outside the loop. `input_schema` is a plain function pointer that builds a
  // new value on each call, so neither the schema kept for checking nor its preparation plays a
  // part.
  auto edit = *palvoro::catalog::find_tool("edit");
  for (auto _ : state) benchmark::DoNotOptimize(edit.input_schema());
}
BENCHMARK(BM_BuildEditSchema)->Unit(benchmark::kMicrosecond);

}  // namespace
