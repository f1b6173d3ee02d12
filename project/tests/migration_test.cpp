/*
 * Checks how project files of older formats are raised to version 9 before they are read. The
 * migration takes a JSON value and returns a changed one or an error, so the tests work on parsed
 * text alone. A file goes through the steps above its own version in turn; a step adds missing
 * keys and leaves present ones alone, and a late step rewrites the pictures of end cards. Files
 * from a newer version are refused, as are values that are not objects.
 */
#include "project/src/migration.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace palvoro {
namespace {

json::Value parse(const char* text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return *v;
}

const char* const kListKeys[] = {"zooms",   "audioTracks", "cameraLayouts",         "takes",    "masks",
                                 "magnifiers", "markers",  "dismissedSuggestions", "narration"};

// Which list keys a file of each version gains, one step at a time.
TEST(Migration, EachOlderVersionGainsExactlyTheKeysOfItsSteps) {
  // The version that introduced each key of kListKeys.
  const int introduced[] = {1, 2, 3, 4, 5, 5, 5, 5, 6};
  // Version 9 is included to show that a current file gains nothing.
  for (int v = 0; v <= 9; ++v) {
    json::Value in = json::Value::object();
    in["version"] = v;
    in["keep"] = "me";
    auto out = migrate_project_json(in);
    ASSERT_TRUE(out) << v;
    EXPECT_EQ((*out)["version"], 9) << v;
    // The equality above would also hold for 9.0, because the JSON library compares numbers by
    // value, so the type is checked separately.
    EXPECT_TRUE((*out)["version"].is_number_integer());
    EXPECT_EQ((*out)["keep"], "me");
    for (std::size_t k = 0; k < std::size(kListKeys); ++k) {
      // A key is added only when its step lies above the file's version. A version 4 file gains
      // the four keys of step 5 and narration from step 6, but not `zooms`, although it is missing
      // here too.
      EXPECT_EQ(out->contains(kListKeys[k]), introduced[k] > v) << "v" << v << " " << kListKeys[k];
    }
    EXPECT_EQ(out->contains("nextZoomId"), v == 0) << v;
  }
}

TEST(Migration, VersionsThatAreNotWholeNumbersCountAsZero) {
  // The text "9", a negative number, the float 9.0, a missing version and null all start from
  // version 0, so even the first step's `nextZoomId` appears.
  for (const char* text : {R"({"version": "9"})", R"({"version": -1})", R"({"version": 9.0})", R"({})",
                           R"({"version": null})"}) {
    auto out = migrate_project_json(parse(text));
    ASSERT_TRUE(out) << text;
    EXPECT_EQ((*out)["version"], 9);
    EXPECT_EQ((*out)["nextZoomId"], 1) << text;
    for (const char* key : kListKeys) EXPECT_TRUE(out->contains(key)) << text << " " << key;
  }
}

TEST(Migration, PresentKeysStayWhateverTheyHold) {
  auto out = migrate_project_json(parse(R"({"zooms": [{"id": 1}], "nextZoomId": 40, "narration": null})"));
  ASSERT_TRUE(out);
  EXPECT_EQ((*out)["zooms"].size(), 1u);
  EXPECT_EQ((*out)["nextZoomId"], 40);
  // A null counts as present and is not replaced by an empty list.
  EXPECT_TRUE((*out)["narration"].is_null());

  const auto current = parse(R"({"version": 9, "slides": [{"template": "endCard", "image": "a.png"}]})");
  // The end card picture stays as it is, because a version 9 file is already past the step that
  // would move it.
  EXPECT_EQ(*migrate_project_json(current), current);
}

// The second version is the largest unsigned 64-bit number, which must show up in full and not
// wrap to a negative one that would count as zero. A value that is not an object has no version,
// so its error names v0.
TEST(Migration, NewerAndNonObjectFilesAreRefused) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"version": 10})",
       "this project was made with a newer version of Palvoro (format v10, this one reads up to v9); update Palvoro to "
       "open it"},
      {R"({"version": 18446744073709551615})",
       "this project was made with a newer version of Palvoro (format v18446744073709551615, this one reads up to v9); "
       "update Palvoro to open it"},
      {"[1, 2]", "migrating project v0: project.json is not an object"},
      {"null", "migrating project v0: project.json is not an object"},
      {"\"x\"", "migrating project v0: project.json is not an object"},
  };
  for (const auto& c : cases) {
    auto out = migrate_project_json(parse(c.text));
    ASSERT_FALSE(out) << c.text;
    EXPECT_EQ(out.error().to_string(), c.error);
  }
}

TEST(Migration, EndCardPicturesBecomeLogos) {
  // The slides differ in one respect each, to show which end cards are changed and which pass
  // through.
  auto out = migrate_project_json(parse(R"({"version": 7, "slides": [
      {"id": 1, "template": "endCard", "image": "C:/logo.png"},
      {"id": 2, "template": "endCard", "image": "x.png", "logo": null},
      {"id": 3, "template": "title", "image": "y.png"},
      {"id": 4, "template": "endCard", "image": 5},
      {"id": 5, "template": "endCard", "image": ""},
      7]})"));
  ASSERT_TRUE(out);
  const auto& slides = (*out)["slides"];
  // The picture's path moves into the new logo and the old `image` key is gone.
  EXPECT_EQ(slides[0], parse(R"({"id": 1, "template": "endCard", "legacyLogoReading": true,
      "logo": {"mode": "custom", "logo": {"path": "C:/logo.png", "position": "auto", "size": 1.0,
               "motion": "legacy", "legacyImage": true}}})"));
  EXPECT_TRUE(slides[0]["logo"]["logo"]["size"].is_number_float());
  // The `logo` key is present, even though it is null, so this card keeps its picture.
  EXPECT_EQ(slides[1], parse(R"({"id": 2, "template": "endCard", "image": "x.png", "logo": null})"));
  EXPECT_EQ(slides[2]["image"], "y.png");
  EXPECT_EQ(slides[3]["image"], 5);
  // An empty path is still a string and is moved, whereas the number 5 in the slide before is not.
  EXPECT_EQ(slides[4]["logo"]["logo"]["path"], "");
  EXPECT_EQ(slides[5], 7);

  // A missing or odd "slides" is no error.
  EXPECT_TRUE(migrate_project_json(parse(R"({"version": 7, "slides": {}})")));
}

}  // namespace
}  // namespace palvoro
