// export-settings.json: the two records from text, the export sheet's and the
// quick export's loads, normalisation and the written form.

#include "compositor/src/export/export_settings.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"

namespace palvoro::exporting {
namespace {

using test::ok_or_error;

// The expected strings include the column, so they fix where the parser stops as well as what it
// says. For a number that is its last digit: in `{"fps": 30.5}` the value ends at column 12. An
// integer field refuses 60.0 too, although its value is whole, and 4294967296 is the first integer
// beyond u32.
TEST(ExportSettings, ReadingFromText) {
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  } cases[] = {
      {"empty object", "{}", "ok"},
      {"empty array", "[]", "ok"},
      {"unknown key skipped", R"({"version": 3, "bitrate": {"x": [1]}})", "ok"},
      {"fraction fps", R"({"fps": 30.5})", "invalid type: floating point `30.5`, expected u32 at line 1 column 12"},
      {"fps written 60.0", R"({"fps": 60.0})", "invalid type: floating point `60.0`, expected u32 at line 1 column 12"},
      {"negative height", R"({"height": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 13"},
      {"height too large", R"({"height": 4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
      {"gifLossy 255", R"({"gifLossy": 255})", "ok"},
      {"gifLossy 256", R"({"gifLossy": 256})", "invalid value: integer `256`, expected u8 at line 1 column 16"},
      {"codec HEVC", R"({"codec": "HEVC"})",
       "unknown variant `HEVC`, expected one of `h264`, `hevc`, `both` at line 1 column 16"},
      {"format", R"({"format": "webm"})", "unknown variant `webm`, expected `mp4` or `gif` at line 1 column 17"},
      {"range of one", R"({"range": [1]})", "invalid length 1, expected a tuple of size 2 at line 1 column 13"},
      {"range of three", R"({"range": [1, 2, 3]})", "trailing characters at line 1 column 18"},
      {"range not an array", R"({"range": 5})", "invalid type: integer `5`, expected a tuple of size 2 at line 1 column 11"},
      {"string", R"("mp4")", R"(invalid type: string "mp4", expected struct ExportSettings at line 1 column 5)"},
      {"repeated key", R"({"fps": 30, "fps": 30})", "duplicate field `fps` at line 1 column 17"},
      {"text after", R"({} {})", "trailing characters at line 1 column 4"},
      {"too many elements", R"(["mp4", 60, "social", "h264", 1080, true, null, true, "bitrate", false, true, 0, 1])",
       "trailing characters at line 1 column 82"},
  };
  // `ok_or_error` turns a success into "ok", which lets accepted and refused texts share one
  // table.
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(ok_or_error(ExportSettings::deserialize(c.text)), c.expected); });

  // Keys may come in an order other than the written one, and the integer 10 is accepted for a
  // range end, which is held as a double.
  auto s = ExportSettings::deserialize(R"({"fps": 30, "range": [2.5, 10], "codec": "both", "format": "gif"})");
  PV_ASSERT_OK(s);
  EXPECT_EQ(s->fps, 30u);
  EXPECT_EQ(s->codec, VideoCodec::Both);
  EXPECT_EQ(s->format, ExportFormat::Gif);
  ASSERT_TRUE(s->range);
  EXPECT_EQ(*s->range, (std::pair<double, double>{2.5, 10.0}));
  // Start and end are carried as given, unordered.
  EXPECT_EQ(*ExportSettings::deserialize(R"({"range": [10, 2.5]})")->range, (std::pair<double, double>{10.0, 2.5}));
  // The positional form, cut short, keeps the rest at their defaults.
  auto positional = ExportSettings::deserialize(R"(["gif", 15])");
  PV_ASSERT_OK(positional);
  ExportSettings expected;
  expected.format = ExportFormat::Gif;
  expected.fps = 15;
  EXPECT_EQ(*positional, expected);
}

// `mp4` and `gif` are required while `quick` may be absent or null. A missing field can only be
// known once the object closes, so in `{"gif": {}}` it is reported at the last brace, column 11.
// In the array form two elements are enough, since only `quick` is left out. An error inside a
// part still counts its column from the start of the whole text.
TEST(ExportSettings, RememberedFromText) {
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  } cases[] = {
      {"both empty", R"({"mp4": {}, "gif": {}})", "ok"},
      {"quick null", R"({"mp4": {}, "gif": {}, "quick": null})", "ok"},
      {"no mp4", R"({"gif": {}})", "missing field `mp4` at line 1 column 11"},
      {"no gif", R"({"mp4": {}})", "missing field `gif` at line 1 column 11"},
      {"array of two", R"([{}, {}])", "ok"},
      {"array of one", R"([{}])", "invalid length 1, expected struct Remembered with 3 elements at line 1 column 4"},
      {"array of four", R"([{}, {}, null, {}])", "trailing characters at line 1 column 16"},
      {"number", "3", "invalid type: integer `3`, expected struct Remembered at line 1 column 1"},
      {"bad inner", R"({"mp4": {"gifLossy": 256}, "gif": {}})",
       "invalid value: integer `256`, expected u8 at line 1 column 24"},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(ok_or_error(Remembered::deserialize(c.text)), c.expected); });

  // Empty parts are filled with the defaults of `ExportSettings`; they are neither normalised nor
  // marked as GIF here. Setting the format from the key is left to `load_for_sheet`.
  auto r = Remembered::deserialize(R"({"mp4": {}, "gif": {}})");
  PV_ASSERT_OK(r);
  EXPECT_EQ(r->mp4, ExportSettings{});
  EXPECT_EQ(r->gif, ExportSettings{});
  EXPECT_FALSE(r->quick);
}

// The three parts are made to differ, so a field that is dropped or a part written under the wrong
// key breaks the comparison after the round trip.
TEST(ExportSettings, WrittenFormReadsBack) {
  Remembered r;
  r.gif.format = ExportFormat::Gif;
  r.gif.range = std::pair<double, double>{1.0, 2.5};
  r.gif.gif_lossy = 40;
  r.quick = ExportSettings{};
  r.quick->codec = VideoCodec::Hevc;
  r.quick->rate_mode = RateMode::ConstantQuality;
  r.quick->quality = Quality::WebLow;
  const std::string text = r.serialize();
  EXPECT_EQ(*Remembered::deserialize(text), r);
  // Every key in declaration order; no range is null, a range two floats.
  EXPECT_EQ(ExportSettings{}.serialize(),
            R"({"format":"mp4","fps":60,"quality":"social","codec":"h264","height":1080,"gifLoop":true,)"
            R"("range":null,"audio":true,"rateMode":"bitrate","variableFrameRate":false,"gifOptimize":true,"gifLossy":0})");
  // `Remembered` is written indented by two spaces a level, while a lone `ExportSettings` is
  // written on one line. The range sits inside `gif`, hence four spaces before its closing bracket
  // and six before its numbers.
  EXPECT_NE(text.find("\"range\": [\n      1.0,\n      2.5\n    ]"), std::string::npos) << text;
  EXPECT_NE(text.find("\"quick\": {\n    \"format\": \"mp4\""), std::string::npos) << text;
  Remembered no_quick;
  // An absent `quick` is still written, as null, and reading accepts that form.
  EXPECT_NE(no_quick.serialize().find("\"quick\": null"), std::string::npos);
  // A range that is not finite is written as the nearest finite value, so
  // the file still reads back.
  ExportSettings odd;
  // JSON has no way to write infinity as a number, so the value must be replaced before it reaches
  // the text.
  odd.range = std::pair<double, double>{0.0, std::numeric_limits<double>::infinity()};
  PV_EXPECT_OK(ExportSettings::deserialize(odd.serialize()));
}

// Rates and heights snap to the nearest offered value. The fps 55 lies 5 from both 50 and 60, and
// the tie goes to 60. The height limit depends on format and quality: Web video and GIF stop at
// 1080, Studio video keeps 2160. The largest u32 must still count as far above the list; taken as
// a signed 32-bit number it would be -1 and land on the lowest rate.
TEST(ExportSettings, Normalisation) {
  struct Case {
    const char* name;
    ExportFormat format;
    Quality quality;
    std::uint32_t fps, height;
    std::uint32_t want_fps, want_height;
  } cases[] = {
      {"mp4 45 fps", ExportFormat::Mp4, Quality::Social, 45, 1080, 50, 1080},
      {"mp4 tie goes first", ExportFormat::Mp4, Quality::Social, 55, 1080, 60, 1080},
      {"mp4 0 fps", ExportFormat::Mp4, Quality::Social, 0, 0, 10, 720},
      {"web caps at 1080", ExportFormat::Mp4, Quality::Web, 60, 2160, 60, 1080},
      {"studio keeps 2160", ExportFormat::Mp4, Quality::Studio, 60, 2160, 60, 2160},
      {"gif rates", ExportFormat::Gif, Quality::Studio, 60, 2160, 50, 1080},
      {"gif small", ExportFormat::Gif, Quality::Studio, 12, 500, 10, 480},
      {"gif huge", ExportFormat::Gif, Quality::Studio, 4294967295u, 4294967295u, 50, 1080},
  };
  test::for_each_case(cases, [](const Case& c) {
    ExportSettings s;
    s.format = c.format;
    s.quality = c.quality;
    s.fps = c.fps;
    s.height = c.height;
    ExportSettings n = s.normalized();
    EXPECT_EQ(n.fps, c.want_fps);
    EXPECT_EQ(n.height, c.want_height);
  });
}

// The files of these tests live in a temporary folder, and `path` gives names inside it.
class ExportSettingsFile : public test::TempDirTest {};

TEST_F(ExportSettingsFile, TheSheetReadsItsParts) {
  // The `data` folder is not created before this first load, so a missing parent folder also leads
  // to the starting values and not to an error.
  const auto file = path("data/export-settings.json");
  // Missing file: the starting values.
  EXPECT_EQ(load_for_sheet(file), sheet_starting_values());

  // Formats are taken from the key, values normalised, a null quick is mp4.
  test::write_text(file, R"({"mp4": {"format": "gif", "fps": 45}, "gif": {"format": "mp4", "height": 2160}, "quick": null})");
  // The formats in the text are deliberately swapped: the one inside `mp4` says gif and the
  // reverse. The key wins, and normalising then follows the corrected format, so 45 fps becomes 50
  // and the GIF height 2160 becomes 1080.
  Remembered sheet = load_for_sheet(file);
  EXPECT_EQ(sheet.mp4.format, ExportFormat::Mp4);
  EXPECT_EQ(sheet.mp4.fps, 50u);
  EXPECT_EQ(sheet.gif.format, ExportFormat::Gif);
  EXPECT_EQ(sheet.gif.height, 1080u);
  ASSERT_TRUE(sheet.quick);
  // The null `quick` takes over the `mp4` part after normalising, with 50 fps and not the 45 in
  // the text.
  EXPECT_EQ(*sheet.quick, sheet.mp4);

  // Without gif the sheet keeps its starting values.
  test::write_text(file, R"({"mp4": {"fps": 30}, "quick": {"fps": 24}})");
  // Loading is all or nothing: the valid `mp4` and `quick` parts are dropped along with the
  // missing `gif`. The same holds for the next text, where a single value beyond u8 costs the
  // whole record.
  EXPECT_EQ(load_for_sheet(file), sheet_starting_values());
  test::write_text(file, R"({"mp4": {"gifLossy": 256}, "gif": {}})");
  EXPECT_EQ(load_for_sheet(file), sheet_starting_values());

  // Saving writes the whole record and creates the folder.
  Remembered r = sheet_starting_values();
  // One value is moved off the starting values, so reading back proves that the given record was
  // written and not a default one.
  r.mp4.fps = 30;
  PV_ASSERT_OK(save(path("new/folder/export-settings.json"), r));
  EXPECT_EQ(*Remembered::deserialize(test::read_text(path("new/folder/export-settings.json"))), r);
}

TEST_F(ExportSettingsFile, AFailedSaveKeepsTheOldFile) {
  const auto file = path("export-settings.json");
  test::write_text(file, "old");
  // The save is aimed at this folder; the file holding "old" lies beside it and must come through
  // the failed save unchanged.
  std::filesystem::create_directory(path("blocked"));
  // A folder where the file should be cannot be replaced by a file.
  auto st = save(path("blocked"), Remembered{});
  ASSERT_FALSE(st);
  // The error text names the path, so whoever reads it can tell which file could not be written.
  EXPECT_NE(st.error().to_string().find("blocked"), std::string::npos);
  EXPECT_EQ(test::read_text(file), "old");
}

}  // namespace
}  // namespace palvoro::exporting
