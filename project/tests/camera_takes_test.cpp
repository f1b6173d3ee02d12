/*
 * Checks how camera takes are read from JSON, named on disk and laid over a timeline of slices. A
 * timeline is a list of slices played in order; placing a stretch of output time on it yields
 * pieces, each tying a position in the source or in a slide to a position in the take's file.
 * Later tests feed such pieces through hiding, trimming, shifting and cutting and compare the
 * exact times that come out. Times are milliseconds, except the start times given to the voice
 * alignment, which are seconds.
 */
#include "project/src/camera_takes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/src/json/record.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

// The scale multiplies output length: src(10000, 20000, 0.5) fills 5000 ms of output, so a piece
// laid on it has speed 2.
Slice src(double a, double b, double scale = 1) {
  Slice s = Slice::source(a, b);
  s.time_scale = scale;
  return s;
}
// The source range is empty, so the slide takes its output length from len alone and uses up no
// source time.
Slice slide(std::uint64_t id, double len) {
  Slice s = Slice::source(0, 0);
  s.slide = SlideRef{id, len, false};
  return s;
}
// When `on` holds a slide id, `source` counts from the start of that slide instead of from the
// start of the recording.
CameraPiece piece(double source, double file, double duration, double speed = 1,
                  std::optional<std::uint64_t> on = std::nullopt) {
  return CameraPiece{source, file, duration, speed, on};
}
// The folder name is built from the id, and the path checks below rely on that.
CameraTake take(std::uint64_t id, std::vector<CameraPiece> pieces, bool voice = true) {
  CameraTake t;
  t.id = id;
  t.folder = "take-" + std::to_string(id);
  t.width = 640;
  t.height = 360;
  t.file_ms = 60000;
  t.voice = voice;
  t.pieces = std::move(pieces);
  return t;
}

// [source 0..10000 at 1][slide 7 of 3000 ms][source 10000..20000 at 0.5]
const std::vector<Slice> kMixed = {src(0, 10000), slide(7, 3000), src(10000, 20000, 0.5)};

TEST(CameraTakeJson, Rules) {
  // Leaves out voice, speed and the untrimmed pieces to pin their defaults: true, 1.0 and an empty
  // list. The null slide is accepted on reading and left out on writing, and whole milliseconds
  // come back as floating point, 5000 as 5000.0.
  auto t = json::from_value<CameraTake>(*json::parse(R"({"id": 1, "folder": "take-1-1", "width": 640, "height": 360,
      "fileMs": 5000, "pieces": [{"sourceMs": 0, "fileMs": 0, "durationMs": 5000, "slide": null}]})"));
  ASSERT_TRUE(t) << t.error().to_string();
  EXPECT_TRUE(t->voice);
  EXPECT_TRUE(t->untrimmed_pieces.empty());
  EXPECT_EQ(json::to_compact(*t), R"({"id":1,"folder":"take-1-1","width":640,"height":360,"fileMs":5000.0,"voice":true,)"
                                  R"("pieces":[{"sourceMs":0.0,"fileMs":0.0,"durationMs":5000.0,"speed":1.0}]})");
  // 4294967296 is one more than a u32 can hold, and 5.0 is refused for an integer field although
  // it is whole. A record may also be given as an array in field order: nine values are too many,
  // and six stop short of the required pieces.
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"id": 1, "folder": "f", "width": 4294967296, "height": 1, "fileMs": 1, "pieces": []})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"id": 1, "folder": "f", "width": 5.0, "height": 1, "fileMs": 1, "pieces": []})",
       "invalid type: floating point `5.0`, expected u32"},
      {R"({"id": 1, "folder": "f", "width": 1, "height": 1, "fileMs": 1})", "missing field `pieces`"},
      {R"([1, "f", 1, 1, 1, true, [], [], 9])", "invalid length 9, expected fewer elements in array"},
      {R"([1, "f", 1, 1, 1, true])", "invalid length 6, expected struct CameraTake with 8 elements"},
      {R"({"id": 1, "folder": "f", "width": 1, "height": 1, "fileMs": 1, "pieces": [[0, 0]]})",
       "invalid length 2, expected struct CameraPiece with 5 elements"},
  };
  for (const auto& c : cases) {
    auto r = json::from_value<CameraTake>(*json::parse(c.json));
    ASSERT_FALSE(r) << c.json;
    EXPECT_EQ(r.error().to_string(), c.error);
  }
  // Seven values are enough because the eighth, the untrimmed pieces, is optional. The inner piece
  // likewise stops after its duration and takes the default speed and no slide.
  EXPECT_TRUE(json::from_value<CameraTake>(*json::parse(R"([1, "f", 1, 1, 1, true, [[0, 0, 5]]])")));
}

TEST(CameraTakes, PathsRefuseNamesThatLeaveTheirFolder) {
  const fs::path project = "/p/demo.palvoro";
  auto t = take(1, {});
  EXPECT_EQ(*t.video_path(project), project / "camera-takes" / "take-1" / "camera");
  EXPECT_EQ(*t.voice_path(project), project / "camera-takes" / "take-1" / "voice.wav");
  EXPECT_EQ(*camera_takes::recorded_voice_path(project, {TakeRef::Kind::Voiceover, "take-5-1.wav"}),
            project / "voiceover" / "take-5-1.wav");
  // The arguments come as number, then time, but the name puts the time first.
  EXPECT_EQ(camera_takes::take_name(3, 1700000000123), "take-1700000000123-3");
  // Backslashes and colons are refused here too, although they are ordinary characters in a POSIX
  // file name.
  for (const char* bad : {"", ".", "..", "../elsewhere", "a/b", "/etc", "a\\b", "C:x"}) {
    t.folder = bad;
    auto p = t.voice_path(project);
    ASSERT_FALSE(p) << bad;
    EXPECT_NE(p.error().to_string().find("is not a plain file name"), std::string::npos);
    EXPECT_FALSE(camera_takes::recorded_voice_path(project, {TakeRef::Kind::Voiceover, bad})) << bad;
  }
  // A take that cannot be named plays no voice; the others still do.
  const std::vector<Slice> slices = {src(0, 10000)};
  auto bad = take(1, {piece(0, 0, 1000)});
  bad.folder = "../../x";
  // Starts at 2000, clear of the other take's 0..1000, so the single clip below can't be the
  // result of one take hiding the other.
  auto good = take(2, {piece(2000, 0, 1000)});
  auto clips = camera_takes::voice_clips(std::vector<CameraTake>{bad, good}, slices, project);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].file, project / "camera-takes" / "take-2" / "voice.wav");
}

TEST(CameraTakes, PlacingOverSlidesAndTimeScales) {
  // Lays 10000 ms from output 5000. The first slice gives 5000 ms up to its end, the slide all its
  // 3000 ms, and the last 2000 ms fall on the half-scale slice, hence speed 2. File positions run
  // on without a gap: 0, 5000, 8000.
  auto laid = camera_takes::place_pieces(kMixed, 5000, 10000, 0);
  EXPECT_EQ(laid, (std::vector<CameraPiece>{piece(5000, 0, 5000), piece(0, 5000, 3000, 1, 7), piece(10000, 8000, 2000, 2)}));

  const std::vector<Slice> same = {src(0, 4000), src(4000, 8000)};
  // Neighbouring slices that continue each other in the source at the same speed give one joined
  // piece; the differing scale below keeps two.
  EXPECT_EQ(camera_takes::place_pieces(same, 0, 8000, 0), (std::vector<CameraPiece>{piece(0, 0, 8000)}));
  const std::vector<Slice> different = {src(0, 4000), src(4000, 8000, 2)};
  EXPECT_EQ(camera_takes::place_pieces(different, 0, 8000, 0).size(), 2u);

  // The last argument is a lower bound. Output 1000..3000 is cut to start at 1500, and the file
  // position moves on by the 500 ms skipped.
  EXPECT_EQ(camera_takes::place_pieces(same, 1000, 2000, 1500), (std::vector<CameraPiece>{piece(1500, 500, 1500)}));
  // Only 1000 ms of timeline remain after 7000, so the rest of the 5000 ms is dropped.
  EXPECT_EQ(camera_takes::place_pieces(same, 7000, 5000, 0), (std::vector<CameraPiece>{piece(7000, 0, 1000)}));
  // A start before the timeline also skips file time: the first 1000 ms of the take have nowhere
  // to go.
  EXPECT_EQ(camera_takes::place_pieces(same, -1000, 2000, -5000), (std::vector<CameraPiece>{piece(0, 1000, 1000)}));
  EXPECT_TRUE(camera_takes::place_pieces(same, std::nan(""), 2000, 0).empty());
  EXPECT_TRUE(camera_takes::place_pieces(std::vector<Slice>{}, 0, 2000, 0).empty());
}

TEST(CameraTakes, LaterTakesHideEarlierOnes) {
  const std::vector<Slice> slices = {src(0, 10000)};
  // The second take has no voice, yet it still silences the first one where it covers it.
  const std::vector<CameraTake> takes = {take(1, {piece(0, 0, 6000)}), take(2, {piece(2000, 0, 2000)}, false)};
  EXPECT_EQ(camera_takes::output_segments(takes, slices, 0), (std::vector<TimeRange>{{0, 2000}, {4000, 6000}}));
  // The last argument is an index into the list, not a take id.
  EXPECT_EQ(camera_takes::output_segments(takes, slices, 1), (std::vector<TimeRange>{{2000, 4000}}));
  EXPECT_EQ(camera_takes::visible_output_ranges(takes, slices), (std::vector<TimeRange>{{0, 6000}}));
  EXPECT_EQ(camera_takes::voice_source_ranges(takes), (std::vector<TimeRange>{{0, 2000}, {4000, 6000}}));
  auto clips = camera_takes::voice_clips(takes, slices, "/p");
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[1].output_start_ms, 4000);
  // The clip resumes 4000 ms into the file, because the hidden stretch is skipped and not moved
  // up.
  EXPECT_EQ(clips[1].file_start_ms, 4000);
  EXPECT_EQ(clips[1].rate, 1);
  EXPECT_EQ(clips[1].track, VolumeTrack::Voiceover);

  // What is left at 0.5 ms or less disappears.
  const std::vector<CameraTake> sliver = {take(1, {piece(0, 0, 1000)}), take(2, {piece(0.4, 0, 999.6)})};
  auto spans = camera_takes::source_spans(sliver);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].take, 1u);
}

TEST(CameraTakes, SlidePiecesFollowTheirSlide) {
  const std::vector<Slice> twice = {slide(7, 2000), src(0, 1000), slide(7, 2000)};
  auto t = take(1, {piece(500, 0, 1000, 1, 7)});
  // The slide plays at output 0..2000 and again at 3000..5000, so one piece 500 ms into it shows
  // up twice.
  EXPECT_EQ(camera_takes::output_segments(std::vector<CameraTake>{t}, twice, 0),
            (std::vector<TimeRange>{{500, 1500}, {3500, 4500}}));
  EXPECT_EQ(camera_takes::output_span(t, twice), (TimeRange{500, 4500}));
  EXPECT_FALSE(camera_takes::output_span(t, std::vector<Slice>{src(0, 1000)}));
  // Slide pieces have no place in the source, so a take made of them alone has no source span.
  EXPECT_EQ(t.source_span(), std::nullopt);
  // The first piece plays 50 ms at speed 2 and so covers source 100..200; the last one ends at
  // 910.
  EXPECT_EQ(take(2, {piece(100, 0, 50, 2), piece(900, 0, 10)}).source_span(), (TimeRange{100, 910}));
}

TEST(CameraTakes, TrimAndUntrim) {
  const std::vector<Slice> slices = {src(0, 10000)};
  auto t = take(1, {piece(1000, 0, 4000)});
  // An empty range, a range that misses the take and a NaN bound each return the take as it was,
  // with no untrimmed pieces recorded.
  EXPECT_EQ(t.trimmed_to(slices, 3000, 3000), t);
  EXPECT_EQ(t.trimmed_to(slices, 8000, 9000), t);
  EXPECT_EQ(t.trimmed_to(slices, std::nan(""), 9000), t);
  auto trimmed = t.trimmed_to(slices, 2000, 4000);
  EXPECT_EQ(trimmed.pieces, (std::vector<CameraPiece>{piece(2000, 1000, 2000)}));
  EXPECT_EQ(trimmed.untrimmed_pieces, t.pieces);
  // Cuts from the untrimmed pieces rather than the current ones; otherwise 1500..2000 could not
  // come back.
  auto again = trimmed.trimmed_to(slices, 1500, 2500);  // widened back within the first placement
  EXPECT_EQ(again.pieces, (std::vector<CameraPiece>{piece(1500, 500, 1000)}));
  EXPECT_EQ(again.untrimmed_pieces, t.pieces);
  EXPECT_EQ(again.untrimmed(), t);
}

TEST(CameraTakes, ShiftKeepsOutputLength) {
  // A piece laid on a half-speed slice, moved onto a normal-speed slice.
  const std::vector<Slice> slices = {src(0, 1000, 0.5), src(1000, 11000)};
  // The half-speed slice fills output 0..500, so these 500 ms cover 1000 ms of source.
  auto t = take(1, camera_takes::place_pieces(slices, 0, 500, 0));
  ASSERT_EQ(t.pieces, (std::vector<CameraPiece>{piece(0, 0, 500, 2)}));
  // The piece moves to output 1500..2000. The second slice starts at output 500 with source 1000,
  // so 1500 falls on source 2000, and the speed follows the new slice.
  auto moved = camera_takes::shift_pieces(t, slices, 1500);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].source_ms, 2000);
  EXPECT_EQ(moved[0].file_ms, 0);
  EXPECT_EQ(moved[0].duration_ms, 500);
  EXPECT_EQ(moved[0].speed, 1);
  EXPECT_EQ(camera_takes::shift_pieces(t, slices, std::numeric_limits<double>::infinity()), t.pieces);
}

TEST(CameraTakes, CuttingAndDroppingSlides) {
  const std::vector<CameraTake> takes = {take(1, {piece(1000, 0, 3000, 1, 7), piece(0, 3000, 500)}),
                                         take(2, {piece(1500, 0, 500, 1, 7)})};
  // The slide piece covers 1000..4000. Its head keeps 500 ms; its tail from 2500 closes up to 1500
  // but keeps file position 1500, so picture and voice inside the cut are skipped. The source
  // piece is untouched.
  auto cut = camera_takes::cut_slide_time(takes, 7, 1500, 2500);
  ASSERT_EQ(cut.size(), 1u);  // the second take lay wholly inside the cut
  EXPECT_EQ(cut[0].pieces, (std::vector<CameraPiece>{piece(1000, 0, 500, 1, 7), piece(1500, 1500, 1500, 1, 7),
                                                      piece(0, 3000, 500)}));
  const std::uint64_t seven[] = {7};
  auto without = camera_takes::without_slides(takes, seven);
  // Both takes lose their slide pieces, and the second, left with none, is dropped from the list.
  ASSERT_EQ(without.size(), 1u);
  EXPECT_EQ(without[0].pieces, (std::vector<CameraPiece>{piece(0, 3000, 500)}));
}

TEST(CameraTakes, AlignVoice) {
  const std::vector<float> s = {1, 2, 3, 4};
  // At 1000 samples a second one sample lasts 1 ms. Audio that starts 0.002 s after the picture
  // gets two zeros in front; a picture that starts 0.001 s after the audio drops one sample. The
  // length decides the output size, padded with zeros, and a negative length gives nothing.
  struct Case {
    double audio_start, picture_start, length_ms;
    std::vector<float> out;
  } cases[] = {
      {0, 0, 3, {1, 2, 3}},
      {0.002, 0, 5, {0, 0, 1, 2, 3}},
      {0, 0.001, 5, {2, 3, 4, 0, 0}},
      {0, 0.01, 3, {0, 0, 0}},
      {0, 0, -5, {}},
      {0.01, 0, 3, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(camera_takes::align_voice_samples(s, 1000, c.audio_start, c.picture_start, c.length_ms), c.out)
        << c.audio_start << " " << c.picture_start;
  }
}

// The analysis of a take is ordered by the playhead's source time: the take's
// recording starts where its first source piece starts, less the file time
// that piece skips, at the piece's speed.
TEST(CameraTakes, TheRecordingStartsWhereItsFirstSourcePieceSaysOnTheSourceTrack) {
  // The start is source minus file time times speed: 60000 - 10000 * 2 = 40000, and 90000 - 20000
  // = 70000 once the slide piece is passed over.
  struct Case {
    std::vector<CameraPiece> pieces;
    std::optional<double> start;
  } cases[] = {
      {{{60'000, 0, 5'000, 1.0, std::nullopt}}, 60'000},
      {{{60'000, 30'000, 5'000, 1.0, std::nullopt}}, 30'000},     // trimmed at its head
      {{{60'000, 10'000, 5'000, 2.0, std::nullopt}}, 40'000},     // played at twice its speed
      {{{0, 0, 4'000, 1.0, 7}, {90'000, 20'000, 5'000, 1.0, std::nullopt}}, 70'000},  // a slide piece first
      {{{0, 0, 4'000, 1.0, 7}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    CameraTake take;
    take.pieces = c.pieces;
    EXPECT_EQ(take.file_start_source_ms(), c.start) << c.pieces.size() << " pieces";
  }
}

}  // namespace
}  // namespace palvoro
