// The JSON forms of the timeline's records as the editor writes and reads
// them: defaults left out, read-only aliases, the one-key object form of an
// enumeration, unknown keys skipped, missing fields named.
#include <gtest/gtest.h>

#include "base/src/json/record.h"
#include "compositor/src/style/cursor.h"
#include "project/src/audio_tracks.h"
#include "project/src/callouts.h"
#include "project/src/camera_layouts.h"

namespace palvoro::test {
namespace {

// Parses text as T and writes it back compactly, so the expected strings below show the writer's
// form. A failed parse returns "error: ..." instead, which makes the comparison fail with the
// reason visible.
template <class T>
std::string round_trip(const std::string& text) {
  auto v = json::from_text<T>(text);
  if (!v) return "error: " + v.error().to_string();
  return json::to_compact(*v);
}

// Returns "(read)" when parsing succeeds, so EXPECT_NE against that marker asserts a rejection.
template <class T>
std::string error_of(const std::string& text) {
  auto v = json::from_text<T>(text);
  return v ? std::string("(read)") : v.error().to_string();
}

TEST(TimelineJsonForms, EnumerationsAliasesAndTheObjectForm) {
  EXPECT_EQ(round_trip<CameraLayout>(R"({"bubble": null})"), R"("bubble")");
  EXPECT_NE(error_of<CameraLayout>(R"({"bubble": 1})"), "(read)");
  EXPECT_NE(error_of<CameraLayout>("3"), "(read)");
  // An alias is accepted on input but written back under the main name.
  EXPECT_EQ(round_trip<CursorTheme>(R"("halo")"), R"("dot")");
  EXPECT_EQ(round_trip<CalloutLook>(R"("pill")"), R"("label")");
  const std::string unknown = error_of<CalloutLook>(R"("bubbles")");
  // The message must list the accepted names, the alias "pill" included. The input "bubbles"
  // contains none of them, so echoing it cannot satisfy the check.
  for (const char* name : {"label", "pill", "steps", "marker"}) EXPECT_NE(unknown.find(name), std::string::npos) << unknown;
  EXPECT_NE(error_of<CameraLayout>(R"("Bubble")"), "(read)") << "names are case-sensitive";
}

TEST(TimelineJsonForms, RecordsLeaveDefaultsOutAndNameWhatIsMissing) {
  EXPECT_EQ(round_trip<LayoutItem>(R"({"id": 4, "sourceStartMs": 1, "sourceEndMs": 2, "layout": "cutout", "disabled": false})"),
            R"({"id":4,"sourceStartMs":1.0,"sourceEndMs":2.0,"layout":"cutout"})");
  // Unlike "disabled" above, a false "muted" is still written.
  EXPECT_EQ(round_trip<AudioTrackSettings>(R"({"kind": "mic", "volume": 0.5, "muted": false})"),
            R"({"kind":"mic","volume":0.5,"muted":false})");
  // spotScale is dropped though it differs from 1 by 1e-10, while point and text are written
  // though the input lacks them.
  EXPECT_EQ(round_trip<Callout>(R"({"id": 1, "sourceStartMs": 0, "sourceEndMs": 600, "spotScale": 1.0000000001,
                                    "whatever": {"nested": [1, 2]}})"),
            R"({"id":1,"sourceStartMs":0.0,"sourceEndMs":600.0,"point":[0.0,0.0],"text":""})");
  const std::string missing = error_of<Callout>(R"({"sourceStartMs": 0, "sourceEndMs": 600})");
  EXPECT_NE(missing.find("id"), std::string::npos) << missing;
  // An id above 2^53 stays exact.
  auto big = json::from_text<LayoutItem>(R"({"id": 18014398509481985, "sourceStartMs": 1, "sourceEndMs": 2, "layout": "hidden"})");
  ASSERT_TRUE(big) << big.error().to_string();
  // This is 2^54 + 1; going through a double would round it to 18014398509481984.
  EXPECT_EQ(big->id, 18014398509481985ull);
}

}  // namespace
}  // namespace palvoro::test
