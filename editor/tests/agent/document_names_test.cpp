// The names the editor's readers take for slide elements, slides and slices:
// strict records refuse keys they do not know, lenient ones skip them, and
// each word is matched whole and case-sensitively.

#include <gtest/gtest.h>

#include "base/src/json/json.h"
#include "base/testing/testing.h"
#include "project/src/slides/element.h"
#include "project/src/slides/slide.h"
#include "project/src/timeline.h"
#include "project/src/transitions.h"

namespace palvoro {
namespace {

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
  test::for_each_case(rows, [](const Row& r) { EXPECT_EQ(r.got.rfind(r.starts, 0), 0u) << r.got; });
}

TEST(DocumentNames, LenientRecordsSkipAndAliasesWriteTheirMainWord) {
  auto slice =
      json::from_text<Slice>(R"({"sourceStartMs": 10, "sourceEndMs": 20, "timeScale": 1, "SourceEndMs": 99, "x": [1]})");
  ASSERT_TRUE(slice) << slice.error().to_string();
  EXPECT_EQ(slice->source_end_ms, 20);
  auto slide = json::from_text<SlideItem>(R"({"id": 4, "later": {"a": 1}})");
  ASSERT_TRUE(slide) << slide.error().to_string();
  EXPECT_EQ(slide->id, 4u);
  for (const auto& [alias, main] : {std::pair{"dissolve", "fade"}, {"push", "slideOver"}, {"zoom", "zoomThrough"}}) {
    auto move = json::from_text<Move>(std::string("\"") + alias + "\"");
    ASSERT_TRUE(move) << alias;
    EXPECT_EQ(json::to_value(*move), main);
  }
}

}  // namespace
}  // namespace palvoro
