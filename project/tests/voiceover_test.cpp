/*
 * Checks where a recorded voiceover take lands on the output timeline and what is played from its
 * file. A take is anchored either to source time or to a position on a slide, and it may also
 * carry pieces that fix its placement in more detail. The tests that move, retime or cut a take
 * with pieces call refresh_from_pieces first, so that its anchor, trim and duration agree with
 * them. Later tests turn takes into output pieces and then into audio clips, and check which file
 * names are accepted.
 */
#include "project/src/voiceover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/src/json/record.h"

namespace palvoro {
namespace {

// The scale stretches playing time: source 0..4000 at scale 2 lasts 8000 ms in the output.
Slice src(double a, double b, double scale = 1) {
  Slice s = Slice::source(a, b);
  s.time_scale = scale;
  return s;
}
// A slide takes up no source time; its length on the timeline comes from the slide reference.
Slice slide(std::uint64_t id, double len) {
  Slice s = Slice::source(0, 0);
  s.slide = SlideRef{id, len, false};
  return s;
}
// With a slide the anchor counts from that slide's start, without one it is source time. The file
// is 10000 ms long whatever the duration, which leaves room for retiming to extend the take.
VoiceoverTake anchored(std::optional<std::uint64_t> on, double anchor, double duration, bool page_only = false) {
  VoiceoverTake v;
  v.id = 1;
  v.slide = on;
  v.anchor_source_ms = anchor;
  v.file = "take-1-1.wav";
  v.file_ms = 10000;
  v.duration_ms = duration;
  v.page_only = page_only;
  return v;
}

// [source 0..5000][slide 3 of 4000 ms][source 8000..10000]: total 11000.
const std::vector<Slice> kSlices = {src(0, 5000), slide(3, 4000), src(8000, 10000)};

TEST(VoiceoverJson, Rules) {
  // A null slide and an empty piece list can be read, but neither is written back. Missing trim
  // and volume become 0 and 1.
  auto v = json::from_value<VoiceoverTake>(*json::parse(
      R"({"id": 1, "anchorSourceMs": 10, "file": "a.wav", "fileMs": 900, "durationMs": 900, "slide": null, "pieces": []})"));
  ASSERT_TRUE(v) << v.error().to_string();
  EXPECT_EQ(v->trim_start_ms, 0);
  EXPECT_EQ(v->volume, 1);
  EXPECT_EQ(json::to_compact(*v), R"({"id":1,"anchorSourceMs":10.0,"file":"a.wav","fileMs":900.0,"trimStartMs":0.0,)"
                                  R"("durationMs":900.0,"volume":1.0,"muted":false})");
  // In the array form nine elements reach the duration, the last required value, and the other
  // three take defaults. With eight the duration is missing and the length is rejected.
  EXPECT_TRUE(json::from_value<VoiceoverTake>(*json::parse(R"([1, 10, null, [], [], "a.wav", 900, 0, 900])")));
  EXPECT_EQ(json::from_value<VoiceoverTake>(*json::parse(R"([1, 10, null, [], [], "a.wav", 900, 0])")).error().to_string(),
            "invalid length 8, expected struct VoiceoverTake with 12 elements");
  EXPECT_EQ(json::from_value<VoiceoverTake>(*json::parse(R"({"id": 1, "anchorSourceMs": 10, "fileMs": 9, "durationMs": 9})"))
                .error()
                .to_string(),
            "missing field `file`");
  // A file name that would leave the voiceover folder reads, but cannot be used.
  auto escaping = anchored(std::nullopt, 0, 100);
  escaping.file = "../../project.json";
  EXPECT_FALSE(escaping.file_path("/p"));
  EXPECT_EQ(*anchored(std::nullopt, 0, 100).file_path("/p"), std::filesystem::path("/p/voiceover/take-1-1.wav"));
}

// In the output the slices lie at 0..5000, 5000..9000 for slide 3, and 9000..11000. An anchor
// beyond the slide is pulled to its nearest edge: 5000 gives 5000 + 4000 = 9000, and -200 gives
// 5000. A take kept to its page is clipped at the slide's end, and has no place at all if it would
// start there. Otherwise it runs on, even past the end of the timeline, as 12000 shows.
TEST(Voiceover, StartAndSpanWithoutPieces) {
  struct Case {
    VoiceoverTake take;
    std::optional<double> start;
    std::optional<TimeRange> span;
  } cases[] = {
      {anchored(3, 5000, 1000), 9000, TimeRange{9000, 10000}},
      {anchored(3, 5000, 1000, true), std::nullopt, std::nullopt},
      {anchored(3, -200, 1000), 5000, TimeRange{5000, 6000}},
      {anchored(3, 1000, 6000, true), 6000, TimeRange{6000, 9000}},
      {anchored(3, 1000, 6000), 6000, TimeRange{6000, 12000}},
      {anchored(4, 0, 1000), std::nullopt, std::nullopt},
      {anchored(std::nullopt, 6000, 1000), std::nullopt, std::nullopt},  // cut out of the edit
      {anchored(std::nullopt, 9000, 500), 10000, TimeRange{10000, 10500}},
      {anchored(3, std::nan(""), 1000, true), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.take.output_start_ms(kSlices), c.start) << c.take.anchor_source_ms;
    EXPECT_EQ(c.take.output_span(kSlices), c.span) << c.take.anchor_source_ms;
  }
}

// Moving picks the anchor from the slice under the new output time: 6000 is 1000 ms into the
// slide, and 10000 is 1000 ms into the last slice, so source 9000. Leaving the slide also clears
// the slide reference.
TEST(Voiceover, MovingWithoutPieces) {
  auto v = anchored(std::nullopt, 1000, 1000);
  v.move_to(kSlices, 6000);
  EXPECT_EQ(v.slide, 3u);
  EXPECT_EQ(v.anchor_source_ms, 1000);
  v.move_to(kSlices, 10000);
  EXPECT_EQ(v.slide, std::nullopt);
  EXPECT_EQ(v.anchor_source_ms, 9000);
  v.move_to(kSlices, 1e9);
  EXPECT_EQ(v.anchor_source_ms, 9999);  // 1 ms before the end
  v.move_to(kSlices, -50);
  EXPECT_EQ(v.anchor_source_ms, 0);
}

TEST(Voiceover, MovingWithPieces) {
  VoiceoverTake v = anchored(std::nullopt, 0, 0);
  // Two seconds are placed from output 1000, entirely within the first source slice.
  v.pieces = camera_takes::place_pieces(kSlices, 1000, 2000, 0);
  v.refresh_from_pieces();
  ASSERT_EQ(v.output_span(kSlices), (TimeRange{1000, 3000}));
  v.move_to(kSlices, 6000);  // onto the slide
  EXPECT_EQ(v.output_span(kSlices), (TimeRange{6000, 8000}));
  EXPECT_EQ(v.slide, 3u);
  // Once all its pieces lie on a slide the take counts as page only; moving it back to source time
  // undoes that.
  EXPECT_TRUE(v.page_only);
  EXPECT_EQ(v.anchor_source_ms, 1000);
  v.move_to(kSlices, 500);  // back onto source time
  EXPECT_EQ(v.slide, std::nullopt);
  EXPECT_FALSE(v.page_only);
  EXPECT_EQ(v.anchor_source_ms, 500);
  // With pieces the whole take must fit, so the start stops at 11000 - 2000 = 9000. Without pieces
  // just the start is limited, to 1 ms before the end.
  v.move_to(kSlices, 1e9);  // its end at the timeline's end
  EXPECT_EQ(v.output_span(kSlices), (TimeRange{9000, 11000}));
  EXPECT_EQ(v.trim_start_ms, 0);
  EXPECT_EQ(v.duration_ms, 2000);
  v.move_to(kSlices, -100);
  EXPECT_EQ(v.output_span(kSlices)->start, 0);
}

// The flag selects the edge, true for the end and false for the start. A positive amount moves
// that edge inward and a negative one outward. The result is a new take, so several calls can
// start from the same v.
TEST(Voiceover, Retime) {
  const std::vector<Slice> plain = {src(0, 20000)};
  VoiceoverTake v = anchored(std::nullopt, 0, 0);
  v.pieces = camera_takes::place_pieces(plain, 1000, 4000, 0);
  v.refresh_from_pieces();
  // Never below 100 ms, never wider than the untrimmed placement.
  auto shorter = v.retime(plain, true, 3950);
  EXPECT_EQ(shorter.output_span(plain), (TimeRange{1000, 1100}));
  // The placement before trimming is kept here, and the next call uses it as the limit when
  // widening back to 5000.
  EXPECT_FALSE(shorter.untrimmed_pieces.empty());
  auto wider = shorter.retime(plain, true, -9000);
  EXPECT_EQ(wider.output_span(plain), (TimeRange{1000, 5000}));
  auto start = v.retime(plain, false, 500);
  EXPECT_EQ(start.output_span(plain), (TimeRange{1500, 5000}));
  EXPECT_EQ(start.trim_start_ms, 500);
  EXPECT_EQ(start.anchor_source_ms, 1500);
  EXPECT_EQ(v.retime(plain, true, std::nan("")), v);
  EXPECT_EQ(anchored(9, 0, 100).retime(plain, true, 10), anchored(9, 0, 100));  // not on the timeline

  // Without pieces: the end stops at the file's end, the start at file position 0 and output 0.
  auto loose = anchored(std::nullopt, 2000, 3000);
  loose.trim_start_ms = 1000;
  // The file has 10000 ms and the take starts 1000 ms into it, so at most 9000 ms can play.
  EXPECT_EQ(loose.retime(plain, true, -99999).duration_ms, 9000);
  EXPECT_EQ(loose.retime(plain, true, 99999).duration_ms, 100);
  // Just 1000 ms of file lies before the trim point, so the start moves by 1000 and not 5000;
  // duration and anchor change by the same amount.
  auto earlier = loose.retime(plain, false, -5000);
  EXPECT_EQ(earlier.trim_start_ms, 0);
  EXPECT_EQ(earlier.duration_ms, 4000);
  EXPECT_EQ(earlier.anchor_source_ms, 1000);
  auto later = loose.retime(plain, false, 99999);
  EXPECT_EQ(later.duration_ms, 100);
  // The start may move 3000 - 100 = 2900 ms before the shortest length is reached.
  EXPECT_EQ(later.anchor_source_ms, 2000 + 2900);
}

TEST(Voiceover, CuttingSlideTime) {
  VoiceoverTake v = anchored(std::nullopt, 0, 0);
  v.pieces = camera_takes::place_pieces(kSlices, 5000, 4000, 0);  // all on the slide
  v.refresh_from_pieces();
  // Cutting the whole slide would leave no piece, so there is no take to return.
  EXPECT_FALSE(v.cut_slide_time(3, 0, 4000));
  auto cut = v.cut_slide_time(3, 1000, 2000);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->duration_ms, 4000);  // the file window spans both remaining pieces
  EXPECT_EQ(cut->pieces.size(), 2u);
  // 1000 ms are gone from the slide, so the later piece moves up and the output span shrinks from
  // 4000 to 3000 ms, although the file window still covers the removed part.
  EXPECT_EQ(cut->output_span(kSlices), (TimeRange{5000, 8000}));
}


TEST(Voiceover, OutputPiecesAndAudioClips) {
  // Without pieces: one piece over the take's span, from its trim point.
  VoiceoverTake plain = anchored(std::nullopt, 1000, 3000);
  plain.trim_start_ms = 500;
  // The values are output start, output end, file start and rate.
  EXPECT_EQ(VoiceoverTake::output_pieces(plain, kSlices), (std::vector<VoiceoverPiece>{{1000, 4000, 500, 1.0}}));
  EXPECT_TRUE(VoiceoverTake::output_pieces(anchored(std::nullopt, 6000, 3000), kSlices).empty());  // cut out

  // With pieces over a cut: one piece on each side, played at half speed.
  std::vector<Slice> cut = {src(0, 4000, 2), src(6000, 10000)};
  // The cut timeline plays source 0..4000 at 0..8000 and source 6000..10000 at 8000..12000.
  VoiceoverTake split = anchored(std::nullopt, 0, 6000);
  // One piece covers source 3000..8000, beginning 100 ms into the file.
  split.pieces = {CameraPiece{3000, 100, 5000, 1.0, std::nullopt}};
  auto pieces = voiceover::output_pieces(split, cut);
  ASSERT_EQ(pieces.size(), 2u);
  // Source 3000..4000 takes 2000 ms of output for 1000 ms of file, hence the rate of 0.5.
  EXPECT_EQ(pieces[0], (VoiceoverPiece{6000, 8000, 100, 0.5}));
  // Source 6000 is 3000 ms into the piece, so the file continues at 100 + 3000 = 3100. The 2000 ms
  // of speech over the removed source time are skipped.
  EXPECT_EQ(pieces[1], (VoiceoverPiece{8000, 10000, 3100, 1.0}));

  VoiceoverTake loud = split;
  loud.volume = 3;
  VoiceoverTake muted = plain;
  muted.muted = true;
  VoiceoverTake silent = plain;
  silent.volume = 0;
  VoiceoverTake escaping = plain;
  escaping.file = "../../outside.wav";
  std::vector<VoiceoverTake> takes = {loud, muted, silent, escaping, plain};
  auto clips = voiceover::audio_clips(takes, "/proj", cut);
  // The loud take gives two clips and the plain one gives one. Muted, zero volume and unusable
  // file names give none, and do not fail the call.
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(clips[0].output_start_ms, 2000);  // sorted by output start; source 1000 plays at 2000
  EXPECT_EQ(clips[0].file_start_ms, 500);
  EXPECT_EQ(clips[1].file, std::filesystem::path("/proj/voiceover/take-1-1.wav"));
  EXPECT_EQ(clips[1].length_ms, 2000);
  EXPECT_EQ(clips[1].rate, 0.5);
  // The volume of 3 is limited to 2.
  EXPECT_EQ(clips[1].gain, 2.0f);
  EXPECT_EQ(clips[1].track, VolumeTrack::Voiceover);
  EXPECT_EQ(clips[2].output_start_ms, 8000);
}

TEST(Voiceover, TakeFileNamesArePlain) {
  EXPECT_EQ(voiceover::take_file_name(3, 1712), "take-3-1712.wav");
  // An empty name, a parent folder, a subfolder, an absolute path and a drive prefix are all
  // refused, so an accepted name stays directly inside the voiceover folder.
  for (const char* bad : {"", "..", "a/b.wav", "/etc/passwd", "C:x.wav"}) {
    EXPECT_FALSE(narration::voiceover_path("/proj", bad)) << bad;
  }
  EXPECT_EQ(narration::voiceover_path("/proj", "take-1-2.wav").value(), "/proj/voiceover/take-1-2.wav");
}

}  // namespace
}  // namespace palvoro
