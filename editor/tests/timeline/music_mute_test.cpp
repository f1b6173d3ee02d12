// The music lane: when it has songs to show, and its mute button, which
// makes one undo step a click even within the journal's merge window, and
// joins an edit group that is open (the frame ends that group with the
// person's gesture).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/src/timeline/lane.h"
#include "editor/tests/frame/frame_fixture.h"

namespace palvoro::test {
namespace {

const timeline::Lane& music_lane(const std::vector<std::unique_ptr<timeline::Lane>>& lanes) {
  auto it = std::find_if(lanes.begin(), lanes.end(), [](const auto& l) { return l->id() == "music"; });
  return **it;
}

TEST(MusicLaneContent, AnySongWithAPathCounts) {
  struct Case {
    std::optional<std::filesystem::path> main;
    std::vector<std::filesystem::path> queue;
    bool shows;
  };
  const std::vector<Case> cases = {
      {std::nullopt, {}, false},
      {std::nullopt, {"b.mp3"}, true},
      {std::filesystem::path(), {"b.mp3"}, true},
      {std::filesystem::path(), {}, false},
      {std::filesystem::path(), {""}, false},
      {std::filesystem::path("a.mp3"), {}, true},
  };
  const auto lanes = timeline::make_lanes();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EditorState s;
    s.style.audio.music.path = cases[i].main;
    for (const auto& q : cases[i].queue) s.style.audio.music.queue.push_back({q});
    EXPECT_EQ(music_lane(lanes).has_content(s), cases[i].shows) << i;
    EXPECT_EQ(music_lane(lanes).title(s), "Music");
  }
}

class MusicMuteButton : public FrameFixture {
 protected:
  void open_with_song() {
    open_project();
    Style style = editor.project->style;
    style.audio.music.path = dir / "song.mp3";
    editor.project->style = style;
    for (int i = 0; i < 5; ++i) frame();  // the lanes settle into place
  }
  void click_named(const char* name) {
    const ui_kit::AccessNode* n = host.find_access(name);
    ASSERT_TRUE(n) << name;
    const ui_kit::Vec2 at = n->rect.center();
    ui_kit::FrameInput over;
    over.pointer = at;
    frame(over);
    click(at);
  }
};

TEST_F(MusicMuteButton, EachClickIsItsOwnStep) {
  open_with_song();
  EditorState& s = *editor.project;
  const std::size_t before = s.journal.entries.size();
  click_named("Mute music");
  EXPECT_TRUE(s.style.audio.music.muted);
  frame();
  // Within the merge window, the second click still makes a step of its own.
  click_named("Unmute music");
  EXPECT_FALSE(s.style.audio.music.muted);
  ASSERT_EQ(s.journal.entries.size(), before + 2);
  EXPECT_EQ(s.journal.entries[before].label, "Mute music");
  EXPECT_EQ(s.journal.entries[before + 1].label, "Unmute music");
}

TEST_F(MusicMuteButton, AClickJoinsAnOpenGroup) {
  open_with_song();
  EditorState& s = *editor.project;
  s.begin_edit_group();
  const auto group = s.journal.group;
  const std::size_t before = s.journal.entries.size();
  click_named("Mute music");
  EXPECT_TRUE(s.style.audio.music.muted);
  ASSERT_EQ(s.journal.entries.size(), before + 1);
  EXPECT_EQ(s.journal.entries.back().group, group);
}

}  // namespace
}  // namespace palvoro::test
