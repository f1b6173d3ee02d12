// The names the editor's readers take for slide elements, slides and slices:
// strict records refuse keys they do not know, lenient ones skip them, and
// each word is matched whole and case-sensitively.

#include <algorithm>

#include <gtest/gtest.h>

#include "base/src/json/json.h"
#include "base/testing/testing.h"
#include "project/src/slides/element.h"
#include "project/src/slides/slide.h"
#include "compositor/src/style/audio.h"
#include "compositor/src/style/camera.h"
#include "compositor/src/style/cards.h"
#include "compositor/src/style/output.h"
#include "compositor/src/style/cursor.h"
#include "project/src/masks.h"
#include "project/src/narration.h"
#include "project/src/timeline.h"
#include "project/src/voiceover.h"
#include "project/src/volume.h"
#include "project/src/transitions.h"

namespace palvoro {
namespace {

// Fixes the JSON keys and words of the project's records by reading small texts with
// json::from_text and writing values back with json::to_value. For refusals, the error message is
// compared by its start; a text that was accepted gives "read" instead, which matches no expected
// message. The other tests compare what is written, as compact dumps or as lists of keys, so
// adding or renaming a field means changing the expected text here too.
template <class T>
std::string refusal(const char* text) {
  auto got = json::from_text<T>(text);
  return got ? std::string("read") : got.error().to_string();
}

TEST(DocumentNames, StrictRecordsAndWordsRefuseWhatTheyDoNotKnow) {
  struct Row {
    const char* name;
    std::string got;
    const char* starts;
  };
  // The two spellings are not interchangeable: SlideAlign refuses "center" and Anchor refuses
  // "centre", so the two types cannot share one word list.
  const Row rows[] = {
      {"element with an extra key", refusal<SlideElement>(R"({"id": 1, "extra": 2})"), "unknown field `extra`"},
      {"element key in other case", refusal<SlideElement>(R"({"ID": 1})"), "unknown field `ID`"},
      {"note takes no path", refusal<SlideElement>(R"({"kind": {"type": "note", "path": "a.png"}})"),
       "unknown field `path`"},
      {"align is centre", refusal<SlideAlign>(R"("center")"), "unknown variant `center`"},
      {"anchor is center", refusal<Anchor>(R"("centre")"), "unknown variant `centre`"},
      {"moves list their aliases", refusal<Move>(R"("wipe")"),
       "unknown variant `wipe`, expected one of `cut`, `dissolve`, `fade`, `float`, `push`, `slideOver`, `zoom`, "
       "`zoomThrough`"},
  };
  // Only the start is compared, since a message can go on after the part that matters here, for
  // example with the accepted names.
  test::for_each_case(rows, [](const Row& r) { EXPECT_EQ(r.got.rfind(r.starts, 0), 0u) << r.got; });
}

TEST(DocumentNames, LenientRecordsSkipAndAliasesWriteTheirMainWord) {
  auto slice =
      json::from_text<Slice>(R"({"sourceStartMs": 10, "sourceEndMs": 20, "timeScale": 1, "SourceEndMs": 99, "x": [1]})");
  ASSERT_TRUE(slice) << slice.error().to_string();
  // "SourceEndMs": 99 comes after the proper key, so a match that ignored case could leave 99
  // here.
  EXPECT_EQ(slice->source_end_ms, 20);
  auto slide = json::from_text<SlideItem>(R"({"id": 4, "later": {"a": 1}})");
  ASSERT_TRUE(slide) << slide.error().to_string();
  EXPECT_EQ(slide->id, 4u);
  // Each alias is read as the same move as its main word but never written back: "dissolve" comes
  // out as "fade".
  for (const auto& [alias, main] : {std::pair{"dissolve", "fade"}, {"push", "slideOver"}, {"zoom", "zoomThrough"}}) {
    auto move = json::from_text<Move>(std::string("\"") + alias + "\"");
    ASSERT_TRUE(move) << alias;
    EXPECT_EQ(json::to_value(*move), main);
  }
}

TEST(DocumentNames, AudioNarrationAndVolumeRecordsWriteTheirKeysAndWords) {
  NarrationClip clip;
  clip.id = 7;
  clip.text = "Open the sheet";
  clip.anchor_source_ms = 1500;
  clip.voice_id = "v";
  clip.model_id = "m";
  // The dump fixes three things at once: times are written as decimals (1500 becomes 1500.0),
  // missing audio is written as null, and an unset slide has no key at all.
  EXPECT_EQ(json::dump_compact(json::to_value(clip)),
            R"({"anchorSourceMs":1500.0,"audio":null,"id":7,"modelId":"m","text":"Open the sheet","voiceId":"v"})");
  // Slide 0 is a real value, so writing the key must depend on whether slide is set and not on its
  // being non-zero.
  clip.slide = 0;
  clip.audio = NarrationAudio{"k", 900, {}};
  const json::Value tied = json::to_value(clip);
  EXPECT_EQ(tied["slide"], 0);
  EXPECT_EQ(json::dump_compact(tied["audio"]), R"({"durationMs":900.0,"key":"k","words":[]})");
  clip.audio->words = {{"Open", 0, 300}};
  EXPECT_EQ(json::dump_compact(json::to_value(clip)["audio"]["words"]), R"([{"endMs":300.0,"startMs":0.0,"text":"Open"}])");

  const VolumeLine line{VolumeTrack::Narration, {{250, 0.5}}};
  EXPECT_EQ(json::dump_compact(json::to_value(line)), R"({"points":[{"atMs":250.0,"gain":0.5}],"track":"narration"})");

  const json::Value audio = json::to_value(AudioStyle{});
  std::vector<std::string> keys;
  for (const auto& [key, value] : audio.items()) keys.push_back(key);
  // The keys come out in alphabetical order, so a new AudioStyle field belongs at its sorted place
  // in this list.
  EXPECT_EQ(keys, (std::vector<std::string>{"bitrate", "clicks", "masterVolume", "music", "normalize", "silence",
                                            "targetLufs", "truePeakDb"}));
  // The bitrate has to stay an unsigned whole number in the JSON, unlike the times and gains
  // above, which are written as decimals.
  EXPECT_TRUE(audio["bitrate"].is_number_unsigned());

  struct Named {
    const char* name;
    json::Value got;
    const char* word;
  };
  const Named words[] = {
      {"first track", json::to_value(VolumeTrack::Microphone), "microphone"},
      {"last track", json::to_value(VolumeTrack::Music), "music"},
      {"bubble", json::to_value(BubbleShape::RoundedRect), "roundedRect"},
      {"rotation", json::to_value(RotationMode::Directional), "directional"},
      {"fit", json::to_value(PictureFit::Fit), "fit"},
      {"backdrop", json::to_value(SlideBackdrop::Video), "video"},
  };
  test::for_each_case(words, [](const Named& w) { EXPECT_EQ(w.got, w.word); });

  // A slide's picture fit is written only when it is "fit"; an element's
  // look always writes its own.
  SlideItem slide;
  // A default slide has to come out without the key, so that its absence stands for the default
  // fit.
  EXPECT_FALSE(json::to_value(slide).contains("afterFit"));
  slide.after_fit = PictureFit::Fit;
  EXPECT_EQ(json::to_value(slide)["afterFit"], "fit");
  ElementLook look;
  look.fit = PictureFit::Fill;
  EXPECT_EQ(json::to_value(look)["fit"], "fill");
}

// Only names are collected, so a key written with null counts the same as one with a value.
std::vector<std::string> keys_of(const json::Value& v) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : v.items()) keys.push_back(key);
  return keys;
}

TEST(DocumentNames, StyleAndTimelineRecordsLeaveOutOnlyTheirUnsetKeys) {
  // Unset card colour, line and palette are written ("auto", null) and read
  // back as unset; an unknown key is skipped.
  auto full = json::from_text<CardStyle>(R"({"color": "#112233", "line": "curved", "palette": "paper", "later": 1})");
  ASSERT_TRUE(full) << full.error().to_string();
  // Three known keys were given and 16 are written, since the unset ones are written as well.
  EXPECT_EQ(keys_of(json::to_value(*full)).size(), 16u);
  auto plain = json::from_text<CardStyle>(json::dump_compact(json::to_value(CardStyle{})));
  ASSERT_TRUE(plain) << plain.error().to_string();
  EXPECT_EQ(*plain, CardStyle{});

  EXPECT_FALSE(json::to_value(Mask{}).contains("moreRects"));
  std::string nine = R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 500, "kind": "blur",)"
                     R"( "rect": {"x": 0, "y": 0, "width": 0.1, "height": 0.1}, "moreRects": [)";
  // Adds nine rectangles whose x runs from 0.1 to 0.9, with a comma before each one but the first.
  for (int i = 0; i < 9; ++i) nine += std::string(i ? "," : "") + R"({"x": 0.)" + std::to_string(i + 1) + R"(, "y": 0, "width": 0.05, "height": 0.05})";
  auto mask = json::from_text<Mask>(nine + "]}");
  ASSERT_TRUE(mask) << mask.error().to_string();
  // Nine rectangles go in and seven are kept, without an error. Slot 6 is the seventh and holds x
  // 0.7, which shows that the surplus is dropped from the end.
  ASSERT_EQ(mask->more_rects.count, 7u);
  EXPECT_DOUBLE_EQ(mask->more_rects.slots[6].x, 0.7);
  EXPECT_EQ(json::to_value(*mask)["moreRects"].size(), 7u);

  const auto take = keys_of(json::to_value(VoiceoverTake{}));
  for (const char* key : {"slide", "pieces", "untrimmedPieces", "pageOnly"})
    EXPECT_EQ(std::count(take.begin(), take.end(), key), 0) << key;
  // The total catches a further optional key that is written while unset, which the list of names
  // above would miss.
  EXPECT_EQ(take.size(), 8u);

  for (const auto& [word, ratio] : {std::pair{"1:1", AspectRatio::R1x1}, {"4:5", AspectRatio::R4x5}}) {
    auto read = json::from_text<AspectRatio>(std::string("\"") + word + "\"");
    ASSERT_TRUE(read) << word;
    EXPECT_EQ(*read, ratio);
  }
  const std::string refused = refusal<AspectRatio>(R"("5:4")");
  // The message lists the accepted ratios in a fixed order that is part of the check, so a new
  // ratio changes this text.
  EXPECT_EQ(refused.rfind("unknown variant `5:4`, expected one of `auto`, `16:9`, `1:1`, `4:3`, `9:16`, `3:4`, `4:5`", 0),
            0u)
      << refused;
}

}  // namespace
}  // namespace palvoro
