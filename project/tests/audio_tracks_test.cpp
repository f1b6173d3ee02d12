/*
 * Passes JSON text through parsing, the typed read and the compact writer for AudioTrackSettings,
 * then compares the one string that comes out: the rewritten JSON or the message of the step that
 * failed.
 */
#include "project/src/audio_tracks.h"

#include <gtest/gtest.h>

#include "base/src/json/record.h"

namespace palvoro {
namespace {

struct Case {
  const char* in;
  const char* out;  // written back compactly, or the read error
};

// Failures come back as their message instead of asserting, so one table can hold good and bad
// input alike.
std::string round_trip(const char* text) {
  auto v = json::parse(text);
  if (!v) return v.error().to_string();
  auto r = json::from_value<AudioTrackSettings>(std::move(*v));
  if (!r) return r.error().to_string();
  return json::to_compact(*r);
}

TEST(AudioTrackSettings, ReadsAndWritesTheStoredForm) {
  // A preset of "none" is left out on writing, the unknown key "x" is dropped, a volume of 1
  // returns as 1.0, and an array is read by position with the preset optional at its end.
  const Case cases[] = {
      {R"({"kind": "microphone", "volume": 0.5, "muted": false})", R"({"kind":"microphone","volume":0.5,"muted":false})"},
      {R"({"kind": "system", "volume": 1, "muted": true, "preset": "podcast"})",
       R"({"kind":"system","volume":1.0,"muted":true,"preset":"podcast"})"},
      {R"({"kind": "music", "volume": 2, "muted": false, "preset": "none", "x": 1})",
       R"({"kind":"music","volume":2.0,"muted":false})"},
      {R"(["microphone", 0.25, true, "denoise"])",
       R"({"kind":"microphone","volume":0.25,"muted":true,"preset":"denoise"})"},
      {R"(["microphone", 0.25, true])", R"({"kind":"microphone","volume":0.25,"muted":true})"},
      {R"({"kind": "microphone", "volume": 0.8})", "missing field `muted`"},
      {R"({"kind": "microphone", "volume": 0.8, "muted": false, "preset": "loud"})",
       "unknown variant `loud`, expected one of `none`, `voice`, `noiseReduction`, `podcast`, `denoise`"},
      {R"({"kind": 1, "volume": 0.8, "muted": false})", "invalid type: integer `1`, expected a string"},
      {R"({"kind": "system", "volume": "1", "muted": false})", R"(invalid type: string "1", expected f64)"},
  };
  for (const auto& c : cases) EXPECT_EQ(round_trip(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace palvoro
