// The library listing's built-in kinds, their queries and refusals.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/testing/testing.h"
#include "editor/src/agent/library.h"
#include "compositor/src/scene/wallpapers.h"
#include "compositor/src/style/style.h"
#include "project/src/presets/presets.h"
#include "project/src/launch/output.h"

namespace palvoro::agents {
namespace {

// Parses the argument text and takes the Reply out of what list_library returns. std::get throws
// if the result holds another alternative, so a listing that answered in another form would fail
// the test at once.
Reply list(const char* args) { return std::get<Reply>(list_library(json::Value::parse(args), nullptr)); }

TEST(LibraryListing, KindsAndRefusals) {
  struct Row {
    const char* name;
    const char* args;
    const char* code;  // "" for a success
    const char* text_start;
  };
  // The tail shared by refusals of an unknown kind. The rows stop short of it, and the exact check
  // after the loop pins its words and their order once.
  const std::string kinds =
      " isn't one of: presets, voices, avatars, slide_templates, slide_themes, camera_layouts, camera_looks, "
      "zoom_levels, callout_looks, transitions, sound_presets, music, backgrounds, export_presets.";
  const Row rows[] = {
      {"zoom levels", R"({"kind": "zoom_levels", "query": "x"})", "", "Zoom levels (add_zoom's level)."},
      {"transitions", R"({"kind": "transitions"})", "", "Looks for every join at once"},
      {"sound presets", R"({"kind": "sound_presets"})", "", "How a track sounds (edit track_preset)."},
      {"export", R"({"kind": "export_presets"})", "", "Export choices (the export tool)."},
      {"music", R"({"kind": "music"})", "", "Palvoro's music library"},
      {"case counts", R"({"kind": "Presets"})", "bad_arguments", "kind \"Presets\" isn't one of: "},
      {"no kind", "{}", "bad_arguments", "kind \"\" isn't one of: "},
      {"kind not text", R"({"kind": 3})", "bad_arguments", "kind \"\" isn't one of: "},
      {"callouts", R"({"kind": "callout_looks", "query": "ring"})", "", "Callout looks and options. add_callout"},
  };
  test::for_each_case(rows, [&](const Row& r) {
    const Reply got = list(r.args);
    // An empty code in the row means success, so ok must be true exactly when the code is empty. A
    // missing kind and a kind of 3 both read as the empty kind "" and give the same message.
    EXPECT_EQ(got.ok, std::string(r.code).empty());
    if (!got.ok) {
      EXPECT_EQ(got.data.at("code"), r.code);
    }
    // rfind with position 0 can match only at the front, so a result of 0 means "starts with".
    EXPECT_EQ(got.text.rfind(r.text_start, 0), 0u) << got.text;
  });
  EXPECT_EQ(list("{}").text, "kind \"\"" + kinds);
  // The dump is compared as text, so number forms count too: 2.0 mustn't turn into 2.
  EXPECT_EQ(list(R"({"kind": "zoom_levels"})").data.dump(),
            R"({"default":2.0,"levels":[1.0,1.2,1.4,1.6,1.8,2.0,2.2,2.4,2.6],"max":8.0,"min":1.0})");
}

// The person's saved looks, by name, with their marks; a query keeps the
// names that hold it.
TEST(LibraryListing, PresetsAreThePersonsSavedLooks) {
  // The folder is declared before the APPDATA override that points into it, so it outlives the
  // override at the end of the test.
  test::TempDir dir("library-presets");
  test::ScopedEnv appdata("APPDATA", dir.path().string());
  // Asked before anything is saved: having no looks is a success with a count of 0, not a refusal.
  const Reply none = list(R"({"kind": "presets"})");
  ASSERT_TRUE(none.ok) << none.text;
  EXPECT_EQ(none.text, "0 saved looks. Apply one with edit {\"op\": \"preset\", \"name\": \u2026}.");
  const auto folder = presets::presets_folder();
  ASSERT_TRUE(folder && std::filesystem::is_directory(*folder));
  ASSERT_TRUE(presets::save(*folder, "Warm", Style{}.to_value(), std::nullopt));
  ASSERT_TRUE(presets::save(*folder, "Cool blue", Style{}.to_value(), std::nullopt));
  ASSERT_TRUE(presets::set_default(*folder, std::string("Warm")));
  const json::Value all = list(R"({"kind": "presets"})").data.at("presets");
  ASSERT_EQ(all.size(), 2u) << all.dump();
  // Ties the mark to one name: Warm must carry true and Cool blue false, whichever order they are
  // listed in.
  for (const json::Value& p : all) EXPECT_EQ(p.at("default"), p.at("name") == "Warm") << p.dump();
  // "BLUE" has to find "Cool blue", so letter case is ignored in a query, unlike in the kind
  // itself, where "Presets" is refused.
  const json::Value blue = list(R"({"kind": "presets", "query": "BLUE"})").data.at("presets");
  ASSERT_EQ(blue.size(), 1u);
  EXPECT_EQ(blue[0].at("name"), "Cool blue");
}

// The drawn wallpapers come first, then the picture library by gallery
// group; a query matches titles and groups.
TEST(LibraryListing, BackgroundsListEveryWallpaper) {
  const Reply r = list(R"({"kind": "backgrounds"})");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.text.find("Mac"), std::string::npos) << r.text;
  const json::Value& all = r.data.at("backgrounds");
  // Stops the test before the fixed indexes 0 and 20 below could run past the end.
  ASSERT_GE(all.size(), 21u);
  EXPECT_EQ(all[0].dump(), R"({"dark":true,"group":"Wallpapers","name":"stage","title":"Stage"})");
  EXPECT_EQ(all[20].at("name"), "cobalt");
  // The drawn wallpapers fill indexes 0 to 20, so index 21 is where the library's pictures begin
  // and the group changes.
  EXPECT_EQ(all.size(), 21 + library::entries().size());
  for (std::size_t i = 21; i < all.size(); ++i) EXPECT_NE(all[i].at("group"), "Wallpapers");
  // The stage entry has dark true but sits in the group Wallpapers, so it mustn't come back: the
  // query reads words, not that flag.
  const json::Value dark = list(R"({"kind": "backgrounds", "query": "dark"})").data.at("backgrounds");
  for (const json::Value& b : dark) EXPECT_EQ(b.at("group"), "Dark") << b.dump();
}

TEST(LibraryListing, CameraAndThemeVocabularies) {
  const Reply looks = list(R"({"kind": "camera_looks", "query": "warm"})");
  ASSERT_TRUE(looks.ok);
  EXPECT_EQ(looks.text.rfind("How the person on camera looks (edit camera_look)", 0), 0u);
  // The other two words give the same data; the query changes nothing.
  EXPECT_EQ(list(R"({"kind": "camera_colours"})").data, looks.data);
  EXPECT_EQ(list(R"({"kind": "camera_colors"})").data, looks.data);
  const json::Value& all = looks.data.at("looks");
  ASSERT_EQ(all.size(), 8u);
  EXPECT_EQ(all[2].dump(),
            R"({"about":"A soft key light, a light touch up and a little depth","colour":null,"fix_light":true,)"
            R"("key_light":45.0,"look":"studio","name":"Studio","touch_up":30.0})");
  EXPECT_EQ(all[4].at("look"), "crisp");
  EXPECT_TRUE(all[4].at("colour").is_null());
  EXPECT_EQ(all[6].at("colour"), "cinema");
  ASSERT_EQ(looks.data.at("colours").size(), 9u);
  EXPECT_EQ(looks.data.at("colours")[3].dump(),
            R"({"about":"Teal shadows against warm skin","colour":"cinema","name":"Cinema"})");

  const Reply layouts = list(R"({"kind": "camera_layouts"})");
  std::vector<std::string> words;
  for (const auto& l : layouts.data.at("camera_layouts")) words.push_back(l.at("layout"));
  EXPECT_EQ(words, (std::vector<std::string>{"hidden", "corner", "side_by_side", "cutout", "fullscreen"}));

  const Reply themes = list(R"({"kind": "slide_themes"})");
  EXPECT_EQ(themes.text, "Slide themes (a slide's theme; null: the project's).");
  EXPECT_EQ(themes.data.at("slide_themes")[2].dump(), R"({"dark":false,"name":"Vovozez","theme":"vovozez"})");
  EXPECT_EQ(themes.data.at("slide_themes")[4].at("dark"), true);
}

TEST(LibraryListing, MusicQueryMatchesNamesAndMoodsOnly) {
  // Reduces a listing to its track ids in order. `at` throws when there is no music list, so a
  // refusal can't pass for an empty result.
  const auto tracks = [](const char* args) {
    std::vector<std::string> out;
    const Reply r = list(args);
    for (const auto& t : r.data.at("music")) out.push_back(t.at("track").get<std::string>());
    return out;
  };
  EXPECT_EQ(tracks(R"({"kind": "music"})").size(), 20u);
  EXPECT_EQ(tracks(R"({"kind": "music", "query": ""})").size(), 20u);
  // "UP" hits bright-start through its mood Upbeat, as its name Bright Start has no "up" in it.
  EXPECT_EQ(tracks(R"({"kind": "music", "query": "UP"})"),
            (std::vector<std::string>{"bright-start", "sunny-loop", "momentum", "good-news"}));
  // The id has a hyphen where the name Bright Start has a space, so a query by id finds nothing.
  EXPECT_TRUE(tracks(R"({"kind": "music", "query": "bright-start"})").empty());
  EXPECT_TRUE(tracks(R"({"kind": "music", "query": " drift"})").empty());  // not trimmed
  // The length is a float widened to double when written: 161.8 becomes 161.8000030517578.
  EXPECT_EQ(list(R"({"kind": "music"})").data["music"][0].dump(),
            R"({"mood":"Upbeat","name":"Bright Start","seconds":161.8000030517578,"track":"bright-start"})");
}

// The launch pack's outputs are listed by the words the export reads back.
TEST(LibraryListing, LaunchPackOutputsAreTheExportsWords) {
  const json::Value pack = list(R"({"kind": "export_presets"})").data.at("launch_pack");
  ASSERT_EQ(pack.size(), 7u);
  std::vector<std::string> words;
  for (const auto& entry : pack) {
    // Each word must read as an Output and be written back unchanged, so a listed word can be
    // passed straight on to the export.
    auto output = json::from_value<Output>(entry.at("output"));
    ASSERT_TRUE(output) << entry.dump();
    EXPECT_EQ(json::to_value(*output), entry.at("output"));
    words.push_back(entry.at("output").get<std::string>());
  }
  EXPECT_EQ(words, (std::vector<std::string>{"full", "short", "vertical", "gif", "thumbnail", "chapters", "captions"}));
  EXPECT_EQ(pack[3].dump(), R"({"name":"README GIF","output":"gif"})");
}

}  // namespace
}  // namespace palvoro::agents

#include "editor/src/projects/natural_order.h"

namespace palvoro::natural_order {
namespace {

TEST(NaturalOrder, Table) {
  using O = std::strong_ordering;
  struct Row {
    const char* a;
    const char* b;
    O want;
  };
  // Twenty nines are more than a 64-bit integer holds, so digit runs can't be compared by
  // converting them to one.
  const std::string nines = "x" + std::string(20, '9');
  const Row rows[] = {
      {"a2", "a10", O::less},       {"a10", "b1", O::less},        {"Slide", "slide", O::equal},
      {"file01", "file1", O::equal}, {"007", "7", O::equal},        {"abc", "abc1", O::less},
      {"", "a", O::less},           {nines.c_str(), "x1000", O::greater}, {"a-1", "a-01", O::equal},
      {"a 2", "a 10", O::less},     {"ÄPFEL", "äpfel", O::equal},  {"Take 9", "take 10", O::less},
      {"٣", "3", O::greater},  // other digits are letters: their bytes sort after ASCII digits
  };
  // Each pair is compared both ways round; 0 <=> want flips less and greater and leaves equal
  // alone, so a one-sided rule is caught.
  for (const Row& r : rows) {
    EXPECT_TRUE(compare(r.a, r.b) == r.want) << r.a << " / " << r.b;
    // The order is the same read the other way.
    EXPECT_TRUE(compare(r.b, r.a) == (0 <=> r.want)) << r.b << " / " << r.a;
  }
  // The flag is true for a run of digits, and neighbouring characters of one sort share a run.
  // Empty text gives no run at all, not one empty run.
  EXPECT_EQ(runs("ab12c"), (std::vector<natural_order::Run>{{false, "ab"}, {true, "12"}, {false, "c"}}));
  EXPECT_TRUE(runs("").empty());
  // A file name that is not UTF-8 still sorts (its bad byte reads as U+FFFD).
  EXPECT_TRUE(compare_paths("clip\xff" "2", "clip\xff" "10") == O::less);
}

}  // namespace
}  // namespace palvoro::natural_order
