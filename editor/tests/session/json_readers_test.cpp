/*
 * Checks that the readers for optional JSON records keep three outcomes apart: null succeeds
 * without a record, a full record is returned, and anything else is an error.
 */
#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "editor/src/session/json_readers.h"

namespace palvoro {
namespace {

TEST(EditorJson, OptionalRecords) {
  auto null_audio = editor_json::narration_audio(*json::parse("null"));
  ASSERT_TRUE(null_audio);
  // The outer result says the read succeeded; the inner optional is empty.
  EXPECT_FALSE(*null_audio);
  auto audio = editor_json::narration_audio(*json::parse(R"(["abc", 1200, []])"));
  ASSERT_TRUE(audio) << test::error_text(audio);
  EXPECT_EQ((*audio)->duration_ms, 1200);
  EXPECT_NE(test::error_text(editor_json::narration_audio(*json::parse(R"(["abc"])"))).find("struct NarrationAudio with 3 elements"),
            std::string::npos);

  struct Case {
    const char* text;
    const char* expected;  // "absent", "present" or part of the error
  };
  // "nul" ends too early and reports EOF, while "nil" already has a wrong second letter.
  const Case cases[] = {
      {"  null", "absent"},
      {R"({"x": 1, "y": 2, "width": 300, "height": 200})", "present"},
      {"[1, 2, 300, 200]", "present"},
      {"nul", "EOF"},
      {"nil", "expected ident"},
  };
  for (const auto& c : cases) {
    auto r = editor_json::window_bounds(c.text);
    const std::string got = r ? (*r ? "present" : "absent") : r.error().to_string();
    EXPECT_NE(got.find(c.expected), std::string::npos) << c.text << ": " << got;
  }
}

}  // namespace
}  // namespace palvoro
