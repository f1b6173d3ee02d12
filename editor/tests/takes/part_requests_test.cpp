// Parts recorded at an agent's request: the editor's answer to the request
// (refusals in order, the take a place records again, the takes known
// then), and finding the part the recording added, refused when it is not
// one untouched piece of a new take. "Re-record this part…" on a clip
// queues the same take recorder as the parts strip.
#include <gtest/gtest.h>

#include <variant>

#include "editor/src/takes/record_part.h"
#include "editor/tests/timeline/timeline_frame_fixture.h"

namespace palvoro::test {
namespace {

class PartRequests : public TimelineFrameFixture {
 protected:
  // Three takes of 2 s laid end to end as three clips.
  void open_three_takes() {
    // Nothing can be read from this folder, so the take ranges are filled in by hand below, once
    // the project is open and s() has something to refer to.
    Project p = Project::create("/nonexistent/recording", 6000, {});
    p.slices = {Slice::source(0, 2000), Slice::source(2000, 4000), Slice::source(4000, 6000)};
    open_project_with(p);
    s().recording.session_ranges = {{0, 0, 2000}, {1, 2000, 4000}, {2, 4000, 6000}};
  }
  EditorState& s() { return *editor.project; }
  // An accepted request gives an empty string here, and it also stays pending in the editor, so
  // the next request is refused until agent_part is reset.
  std::string refusal(const PartPlacement& place) {
    auto r = takes::request_part_recording(editor, place);
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string();
  }
};

TEST_F(PartRequests, RefusalsComeInOrderAndLeaveThePendingRequestAlone) {
  // No project is open yet either, so both refusals could apply; getting this one shows that it is
  // checked first.
  editor.agent_parts = false;
  EXPECT_EQ(refusal(PartPlacement::end()), "This editor records its parts itself.");
  editor.agent_parts = true;
  EXPECT_EQ(refusal(PartPlacement::end()), "No project is open.");

  open_three_takes();
  // Set so that the accepted request can be seen to stop playback.
  editor.playing = true;
  auto first = takes::request_part_recording(editor, PartPlacement::take(1));
  ASSERT_TRUE(std::holds_alternative<takes::PartRequestReply>(first));
  EXPECT_FALSE(editor.playing);
  ASSERT_TRUE(editor.agent_part);
  EXPECT_EQ(refusal(PartPlacement::end()), "A part is already being recorded.");
  EXPECT_EQ(editor.agent_part->kind, PartPlacement::Kind::Take);
  EXPECT_EQ(editor.agent_part->take_id, 1u);
  // With the pending request gone, only the running recording is left to cause the same refusal.
  editor.agent_part.reset();
  editor.part_recording = true;
  EXPECT_EQ(refusal(PartPlacement::end()), "A part is already being recorded.");
}

TEST_F(PartRequests, ThePlaceNamesTheTakeItRecordsAgain) {
  open_three_takes();
  const auto& slices = s().project.slices;
  struct Case {
    PartPlacement place;
    std::optional<std::uint64_t> replaced;
  };
  // A replaced slice gives the take whose range holds it: 4000 to 6000 lies in take 2. Between two
  // slices, the take of the first one counts. A take named by id is passed on even when the
  // recording has no such take, as with 7, while a slice outside all the ranges, 9000 to 9500,
  // gives none.
  for (const Case& c : {Case{PartPlacement::end(), std::nullopt}, Case{PartPlacement::after(slices[0]), std::nullopt},
                        Case{PartPlacement::replace(slices[2]), 2}, Case{PartPlacement::between(slices[1], slices[2]), 1},
                        Case{PartPlacement::take(7), 7}, Case{PartPlacement::replace(Slice::source(9000, 9500)), std::nullopt}}) {
    // Without this, each case after the first would be refused, because the one before it is still
    // pending.
    editor.agent_part.reset();
    auto r = takes::request_part_recording(editor, c.place);
    ASSERT_TRUE(std::holds_alternative<takes::PartRequestReply>(r)) << std::get<std::string>(r);
    const auto& reply = std::get<takes::PartRequestReply>(r);
    EXPECT_EQ(reply.replaced_take, c.replaced) << static_cast<int>(c.place.kind);
    EXPECT_EQ(reply.known_takes, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(reply.folder, "/nonexistent/recording");
  }
}

TEST_F(PartRequests, TheNewPartIsOneUntouchedSliceOfANewTake) {
  open_three_takes();
  // Take 2 is left out, so it counts as the new one: its slice is the third part, from 4 s to 6 s
  // in the edit.
  const std::vector<std::uint64_t> known{0, 1};
  auto found = takes::find_new_part(editor, known);
  ASSERT_TRUE(std::holds_alternative<takes::NewPart>(found)) << std::get<std::string>(found);
  const auto& part = std::get<takes::NewPart>(found);
  EXPECT_EQ(part.label, "Part 3");
  EXPECT_DOUBLE_EQ(part.start_s, 4.0);
  EXPECT_DOUBLE_EQ(part.length_s, 2.0);

  // Each call replaces the whole edit, so the cases don't build on each other, while the take
  // ranges stay as they were. The word "found" keeps a success apart from the reasons.
  auto reason = [&](const std::vector<Slice>& slices, const std::vector<std::uint64_t>& ids) {
    s().project.slices = slices;
    auto r = takes::find_new_part(editor, ids);
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string("found");
  };
  const Slice a = Slice::source(0, 2000), b = Slice::source(2000, 4000);
  // The first starts 100 ms into take 2; the second covers the whole take but at another time
  // scale. Either one counts as touched.
  Slice trimmed = Slice::source(4100, 6000), fast = Slice::source(4000, 6000);
  fast.time_scale = 0.5;
  // The slice of take 2 is there, but with all three ids known no take is new.
  EXPECT_EQ(reason({a, b, Slice::source(4000, 6000)}, {0, 1, 2}), "the part isn't in the edit");
  // Takes 1 and 2 are both new here. The next case has one new take cut in two at 5000, and gets
  // the same answer.
  EXPECT_EQ(reason({a, b, Slice::source(4000, 6000)}, {0}), "it has more than one take");
  EXPECT_EQ(reason({a, Slice::source(4000, 5000), Slice::source(5000, 6000)}, {0, 1}), "it has more than one take");
  EXPECT_EQ(reason({a, b, trimmed}, {0, 1}), "it was changed before it could be trimmed");
  EXPECT_EQ(reason({a, b, fast}, {0, 1}), "it was changed before it could be trimmed");
  editor.project.reset();
  // Called directly, since the lambda above writes through s(), which needs an open project.
  EXPECT_EQ(std::get<std::string>(takes::find_new_part(editor, known)), "the project was closed");
}

TEST_F(PartRequests, TheClipMenuRecordsItsTakeAgainUnlessAPartIsRecording) {
  open_three_takes();
  frame();
  frame();
  // The recording folder does not exist, so the part answers that its
  // recording can't be read: the request reached it.
  auto starts = [&] {
    const auto t = toast_titles();
    return std::count(t.begin(), t.end(), "Couldn\u2019t read the recording");
  };
  open_menu(on("clips", 3000));
  press("Re-record this part\u2026");
  EXPECT_EQ(starts(), 1);
  EXPECT_EQ(node("Re-record this part\u2026"), nullptr) << "the menu stays open";

  editor.part_recording = true;
  open_menu(on("clips", 3000));
  press("Re-record this part\u2026");
  EXPECT_EQ(starts(), 1);
}

}  // namespace
}  // namespace palvoro::test
