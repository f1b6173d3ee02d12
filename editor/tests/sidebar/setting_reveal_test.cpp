// Every setting the command palette finds, chosen in the editor window: its
// tab opens on the right page and the row or group of its name is drawn,
// washed in the accent and brought into view.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "editor/src/session/catalogue.h"
#include "editor/src/session/settings_search.h"
#include "editor/tests/sidebar/panel_fixture.h"
#include "ui-kit/src/widgets/reveal.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

class SettingReveal : public PanelFixture {
 protected:
  void SetUp() override {
    PanelFixture::SetUp();
    // A camera take, so that the Camera tab shows its settings rather than
    // the ways to add yourself.
    open_project_with(with_take(0, 20000));
    // A microphone and a song, so that the Sound tab shows its voice and
    // music settings.
    editor.project->audio_sources = {AudioKind::Microphone};
    Style style = editor.project->style;
    style.audio.music.path = dir / "song.m4a";
    editor.project->set_style(style, "Music");
    editor.project->seal();
    frame();
  }

  // Of the side panel's items in view that carry the text, the one nearest
  // the middle, where a reveal brings its item; its place among the drawn
  // items, none when none is in view.
  std::optional<std::size_t> in_panel(std::string_view label) {
    const auto& nodes = host.access_nodes();
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const auto& a = nodes[i];
      if (a.label != label || a.rect.min.x <= 930 || a.rect.min.y <= 40 || a.rect.max.y > 505) continue;
      if (!best || std::abs(a.rect.center().y - 270) < std::abs(nodes[*best].rect.center().y - 270)) best = i;
    }
    return best;
  }
  // Where the open "More settings" contents begin among the drawn items: the
  // block's bar, shown open.
  std::optional<std::size_t> finer_settings() {
    const auto& nodes = host.access_nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (nodes[i].role == ui_kit::Role::Button && nodes[i].label.starts_with("More settings") && nodes[i].checked)
        return i;
    return std::nullopt;
  }
};

TEST_F(SettingReveal, EveryEntryOpensItsPageAndShowsItsSetting) {
  const auto table = settings_search::table();
  ASSERT_EQ(table.size(), 68u);
  // The second time round every tab's "More settings" stays open from the
  // first, so a page's row and a finer group of one name are both drawn.
  for (int round = 0; round < 2; ++round)
  for (std::size_t i = 0; i < table.size(); ++i) {
    const SettingEntry& entry = table[i];
    SCOPED_TRACE(std::to_string(round) + ": " + std::to_string(i) + " " + std::string(entry.title) + " -> " +
                 std::string(entry.label));
    // Start from another tab, scrolled away, with the caption page closed.
    editor.tab = entry.section == 5 ? InspectorTab::Zoom : InspectorTab::Frame;
    frame();
    const auto choice = commands::palette_choice("setting:" + std::to_string(i), false);
    ASSERT_EQ(choice.setting_row, std::optional<std::size_t>(i));
    editor.revealed_setting = choice.setting_row;
    bool started = false;
    for (int f = 0; f < 30 && !started; ++f) {
      frame();
      const auto s = ui_kit::reveal::load(host);
      started = s && s->started_at && s->key && *s->key == entry.label;
    }
    EXPECT_EQ(std::uint8_t(editor.tab), entry.section);
    EXPECT_TRUE(started) << "nothing of that name was drawn";
    for (int f = 0; f < 8; ++f) frame();
    const auto item = in_panel(entry.label);
    ASSERT_TRUE(item) << "in view in the side panel";
    // A finer setting lies among the "More settings", a page's setting above
    // them, even where both carry one name.
    const auto bar = finer_settings();
    if (entry.place == 1) {
      ASSERT_TRUE(bar) << "More settings open";
      EXPECT_GT(*item, *bar);
    } else if (bar) {
      EXPECT_LT(*item, *bar);
    }
    // Let the wash fade before the next entry.
    input_time += ui_kit::reveal::kDuration;
    frame();
  }
}

// The road a person takes: the palette opened with Ctrl+K, a word typed,
// Enter; the Frame tab's "More settings" opens on its frame-rate row.
TEST_F(SettingReveal, ThePaletteLeadsToTheSetting) {
  editor.tab = InspectorTab::Words;
  frame();
  ui_kit::FrameInput open;
  open.keys.push_back({ui_kit::Key::K, false, true, false, false});
  frame(open);
  ASSERT_TRUE(editor.palette.open);
  ui_kit::FrameInput typed;
  typed.text = "fps";
  frame(typed);
  ui_kit::FrameInput enter;
  enter.keys.push_back({ui_kit::Key::Enter, false, false, false, false});
  frame(enter);
  EXPECT_FALSE(editor.palette.open);
  for (int f = 0; f < 12; ++f) frame();
  EXPECT_EQ(editor.tab, InspectorTab::Frame);
  const auto s = ui_kit::reveal::load(host);
  ASSERT_TRUE(s && s->key);
  EXPECT_EQ(*s->key, "Timeline");
  EXPECT_TRUE(s->started_at);
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "setting-reveal-frame-rate.png").string()));
}

}  // namespace
}  // namespace palvoro::test
