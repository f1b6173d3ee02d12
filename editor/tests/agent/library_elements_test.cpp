// The slide elements listing: the icon search and the note looks.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "editor/src/agent/library.h"
#include "editor/src/agent/library_elements.h"
#include "editor/src/common/icon_catalogue.h"

namespace palvoro::agents {
namespace {

TEST(SlideElementsListing, IconSearchKeepsTheCatalogueOrderAndStopsAtSixty) {
  // The exact counts and names below hold only when the catalogue is filled, so an empty one skips
  // the test instead of failing it.
  if (pieces::icon_catalogue().empty()) GTEST_SKIP() << "built without the icon font package";
  ASSERT_EQ(pieces::icon_catalogue().size(), 1530u);
  EXPECT_STREQ(pieces::icon_catalogue()[0].name, "ACORN");

  const json::Value all = slide_elements_listing(std::nullopt);
  // icon_count reports the full catalogue, 1530, even though the icons array is cut to 60.
  EXPECT_EQ(all.at("icon_count"), 1530);
  ASSERT_EQ(all.at("icons").size(), 60u);
  // dump() leaves non-ASCII text as raw UTF-8, so the glyph is compared byte for byte, not as an
  // escape.
  EXPECT_EQ(all.at("icons")[0].dump(), "{\"glyph\":\"\xEE\xAE\x9A\",\"name\":\"ACORN\"}");

  // list_library lower-cases the query.
  const Reply arrows = std::get<Reply>(list_library(json::Value::parse(R"({"kind":"slide_elements","query":"ARROW"})"),
                                                    nullptr));
  const json::Value& found = arrows.data.at("icons");
  // ACORN comes first in the catalogue and does not hold "ARROW", so 60 matching names mean the
  // filter runs before the cut.
  EXPECT_EQ(found.size(), 60u);  // far more than 60 names hold "arrow"
  for (const auto& icon : found) EXPECT_NE(icon.at("name").get<std::string>().find("ARROW"), std::string::npos);
  // This call bypasses list_library, and lower-case "acorn" still finds the upper-case ACORN.
  const json::Value few = slide_elements_listing(std::string("acorn"));
  EXPECT_EQ(few.at("icons").size(), 1u);
  // A search without matches keeps the "icons" key with an empty array, since at() would throw on
  // a missing one.
  EXPECT_TRUE(slide_elements_listing(std::string("no such icon")).at("icons").empty());
}

// Nothing here looks at the icons, so this test needs no skip and also runs without the font
// package.
TEST(SlideElementsListing, NoteLooksSchemasAndWords) {
  const json::Value data = slide_elements_listing(std::nullopt);
  const json::Value& looks = data.at("note_looks");
  ASSERT_EQ(looks.size(), 16u);
  // The stored value can differ from the shown name: Pill is "label" here, while
  // callout_vocabulary writes "pill".
  EXPECT_EQ(looks[0].dump(), R"({"name":"Pill","value":"label"})");
  EXPECT_EQ(looks[15].dump(), R"({"name":"Marker","value":"marker"})");
  EXPECT_EQ(data.at("kinds").dump(), R"(["text","picture","logo","shape","line","arrow","note","icon"])");
  EXPECT_EQ(data.at("colors").dump(), R"(["text","quiet","accent","surface","custom"])");
  ASSERT_EQ(data.at("schemas").size(), 4u);
  for (const auto& schema : data.at("schemas")) EXPECT_TRUE(schema.is_object());
}

}  // namespace
}  // namespace palvoro::agents
