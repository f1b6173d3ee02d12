/*
 * Checks two ways in which times of the recording are turned into times of the edited output:
 * markers become titled chapters in seconds, and narration clips become sound clips on the scene's
 * timeline. Both tests build a small slice list by hand and pass it to the function under test, so
 * an expected time can be worked out by adding slice lengths. Nothing is read from disk, and the
 * path given for the audio is only compared as text.
 */
#include "project/src/launch/share_chapters.h"

#include <gtest/gtest.h>

#include "base/src/json/record.h"
#include "project/src/narration.h"
#include "project/src/markers.h"
#include "project/src/timeline.h"

namespace palvoro {
namespace {

Marker marker(double ms, std::string label, MarkerOrigin origin = MarkerOrigin::User) {
  Marker m;
  m.source_ms = ms;
  m.label = std::move(label);
  m.origin = origin;
  return m;
}

TEST(ShareChapters, FromMarkers) {
  // The output lasts 50 s: source 30000 follows straight after 20000, so a marker at source 40000
  // plays at 20000 + 10000 = 30000 ms, which is chapter time 30. Source 25000 is in neither slice
  // and gives no chapter.
  std::vector<Slice> slices{Slice::source(0, 20000), Slice::source(30000, 60000)};
  using C = std::vector<ShareChapter>;
  struct Case {
    const char* name;
    std::vector<Marker> markers;
    C expect;
  } cases[] = {
      {"too close to the one before", {marker(400, "A"), marker(900, "B")}, C{{"A", 0.4}}},
      {"intro in front", {marker(12345.6, "  Set   up ")}, C{{"Intro", 0}, {"Set up", 12.346}}},
      {"blank label numbered before the intro", {marker(5000, " ")}, C{{"Intro", 0}, {"Chapter 1", 5}}},
      {"cut out or removed", {marker(25000, "gone"), marker(35000, "x", MarkerOrigin::Removed)}, C{}},
      {"sorted by output time", {marker(40000, "late"), marker(100, "early")}, C{{"early", 0.1}, {"late", 30}}},
  };
  for (const auto& c : cases) EXPECT_EQ(markers::share_chapters(c.markers, slices), c.expect) << c.name;

  // The labels are 130 characters and the list has 150 markers, so both limits show at once: 100
  // chapters, titles of 120.
  std::vector<Marker> many;
  for (int i = 0; i < 150; ++i) many.push_back(marker(1000.0 * i, std::string(130, 'x')));
  auto chapters = markers::share_chapters(many, std::vector<Slice>{Slice::source(0, 200000)});
  ASSERT_EQ(chapters.size(), 100u);
  EXPECT_EQ(chapters[0].title.size(), 120u);
  EXPECT_EQ(json::dump_compact(json::to_ordered(ShareChapter{"A", 1.5})), R"({"title":"A","t":1.5})");
}

TEST(NarrationPlacement, SceneClipOnASlideIsClampedIntoIt) {
  std::vector<Slice> slices{Slice::source(0, 5000), Slice::source(5000, 5000)};
  // The slide holds for 3000 ms after the first 5000 ms, so it fills output 5000 to 8000.
  slices[1].slide = SlideRef{9, 3000, false};
  NarrationClip clip;
  clip.text = "Hi";
  clip.voice_id = "v";
  clip.slide = 9;
  clip.anchor_source_ms = 99999;
  NarrationAudio audio;
  // The key is derived from the clip's own fields, so the text and voice must be set before this
  // line for the audio to match.
  audio.key = clip.audio_key();
  audio.duration_ms = 1200;
  clip.audio = audio;
  // The sound clip the scene gets for this narration clip alone, if any.
  auto one_clip = [&](const NarrationClip& c) -> std::optional<AudioClip> {
    auto clips = narration::audio_clips(std::span<const NarrationClip>(&c, 1), slices, "/p");
    if (clips.empty()) return std::nullopt;
    return clips.front();
  };
  auto late = one_clip(clip);
  ASSERT_TRUE(late);
  // An anchor past the slide lands on its end, 8000, and the full 1200 ms are kept although they
  // run beyond it.
  EXPECT_EQ(late->output_start_ms, 8000);
  EXPECT_EQ(late->length_ms, 1200);
  EXPECT_EQ(late->file, narration::audio_path("/p", audio.key));
  clip.anchor_source_ms = -50;
  EXPECT_EQ(one_clip(clip)->output_start_ms, 5000);

  NarrationClip stale = clip;
  // The new text gives a different key from the one stored with the audio, so the old sound is not
  // used.
  stale.text = "Changed";
  EXPECT_FALSE(one_clip(stale));
}

}  // namespace
}  // namespace palvoro
