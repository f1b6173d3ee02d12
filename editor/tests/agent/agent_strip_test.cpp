// The agent strip: the phrase it makes of an agent's step, how long it
// shows, and that it goes when the step is no longer the newest or is taken
// back.

#include "editor/src/agent/agent_strip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/tests/frame/frame_fixture.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

using agent_strip::AgentEditNote;

TEST(AgentStripPhrase, LabelsReadAsWhatTheAgentDid) {
  struct Case {
    const char* agent;
    const char* label;
    const char* phrase;
  };
  const std::vector<Case> cases = {
      {"Claude Code", "Claude Code: Add zoom", "add zoom"},
      {"Claude Code", "  Claude Code :: Add zoom  ", "add zoom"},
      {"Codex", "Add zoom", "add zoom"},
      {"Codex", "edit", "changed the edit"},
      {"Codex", "", "changed the edit"},
      {"Codex", "Codex: edit", "changed the edit"},
      {"Codex", "Codex", "changed the edit"},
      {"Codex", "Edit", "edit"},  // only "edit" itself is the bare edit
      {"Codex", "\u00c9tendre the clip", "\u00e9tendre the clip"},
      {"Codex", "Codex edit", "changed the edit"},
      {"Claude", "Claude Code: Trim", "code: Trim"},  // only the agent's own name is taken off
  };
  for (const Case& c : cases) {
    const AgentEditNote note{std::nullopt, c.agent, c.label, 0};
    EXPECT_EQ(agents::edit_phrase(note), c.phrase) << c.label;
  }
}

class AgentStripTest : public FrameFixture {
 protected:
  // A change as an agent's edit leaves it: one step and the note.
  void agent_change(const std::string& label) {
    toggle_music(label);
    editor.project->seal();
    agent_strip::note_agent_edit(*editor.project, "Claude Code", label);
  }
  void toggle_music(const std::string& label) {
    EditorState& s = *editor.project;
    Style next = s.style;
    next.audio.music.muted = !next.audio.music.muted;
    s.set_style(std::move(next), label);
  }
  const ui_kit::AccessNode* strip() const {
    for (const auto& n : host.access_nodes())
      if (n.role == ui_kit::Role::Status && n.label.rfind("Claude Code ", 0) == 0) return &n;
    return nullptr;
  }
  bool showing() const { return strip() != nullptr; }
  // The strip's own button of that name.
  ui_kit::Rect button(std::string_view name) const {
    const ui_kit::Rect frame = strip()->rect;
    for (const auto& n : host.access_nodes())
      if (n.label == name && frame.contains(n.rect.center())) return n.rect;
    ADD_FAILURE() << "no " << name << " on the strip";
    return {};
  }
};

TEST_F(AgentStripTest, ShowsTwelveSecondsAndLongerWhilePointedAt) {
  open_project();
  frame();
  EXPECT_FALSE(showing());
  agent_change("Claude Code: Add zoom");
  frame();
  ASSERT_TRUE(showing());
  EXPECT_EQ(strip()->label, "Claude Code add zoom");
  button("Close");
  frame();  // the first frame measures the row
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "agent-strip.png").string()));
  advance(std::chrono::milliseconds(11900));
  frame();
  EXPECT_TRUE(showing());
  advance(std::chrono::milliseconds(200));
  frame();
  EXPECT_FALSE(showing());
  EXPECT_FALSE(editor.project->agent_note);

  // Resting the pointer on it keeps it; leaving starts the 12 seconds again.
  agent_change("Claude Code: Add zoom");
  frame();
  const ui_kit::Rect undo = button("Undo");
  ui_kit::FrameInput over;
  over.pointer = {undo.min.x - 30, undo.center().y};
  for (int i = 0; i < 3; ++i) {
    advance(std::chrono::milliseconds(10000));
    frame(over);
    EXPECT_TRUE(showing()) << i;
  }
  advance(std::chrono::milliseconds(11000));
  frame();
  EXPECT_TRUE(showing());
  advance(std::chrono::milliseconds(1100));
  frame();
  EXPECT_FALSE(showing());
}

TEST_F(AgentStripTest, GoesOnceTheAgentsStepIsNoLongerTheNewest) {
  open_project();
  agent_change("Claude Code: Add zoom");
  frame();
  ASSERT_TRUE(showing());
  // The person's own edit right after.
  EditorState& s = *editor.project;
  toggle_music("Mute music");
  frame();
  EXPECT_FALSE(showing());
  EXPECT_FALSE(s.agent_note);

  // An undo by the person also ends it.
  agent_change("Claude Code: Add zoom");
  frame();
  ASSERT_TRUE(showing());
  s.undo();
  frame();
  EXPECT_FALSE(showing());
}

TEST_F(AgentStripTest, UndoTakesTheStepBackAndCloseOnlyHidesIt) {
  open_project();
  agent_change("Claude Code: Add zoom");
  frame();
  ASSERT_TRUE(showing());
  EXPECT_EQ(*editor.project->journal.head_label(), "Claude Code: Add zoom");
  click(button("Undo").center());
  frame();
  EXPECT_FALSE(showing());
  EXPECT_EQ(editor.project->journal.head_label(), nullptr);
  EXPECT_FALSE(editor.project->style.audio.music.muted);

  agent_change("Claude Code: Mute music");
  frame();
  click(button("Close").center());
  frame();
  EXPECT_FALSE(showing());
  EXPECT_EQ(*editor.project->journal.head_label(), "Claude Code: Mute music");
}

}  // namespace
}  // namespace palvoro::test
