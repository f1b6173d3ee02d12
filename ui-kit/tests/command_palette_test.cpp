/*
 * Tests the command palette from its matching up to the open panel. fuzzy_match scores a query
 * against one text, score_entry takes the best of an entry's texts, and filter orders the entries
 * by that score. The later tests run a page with a palette on it, open it with Ctrl+K and send
 * text and keys through the host. They then read the accessibility nodes, the painted shapes and
 * the id that show returned. What a key changed is often read one frame later, when the list has
 * been built anew.
 */
#include <gtest/gtest.h>

#include "ui-kit/src/widgets/command_palette.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/host_script.h"

namespace palvoro::ui_kit {
namespace {

namespace cpal = command_palette;
using testing::HostScript;

TEST(CommandPalette, FuzzyMatchScoresAndPositions) {
  struct Case {
    const char* query;
    const char* text;
    bool matches;
    std::int32_t score;
    std::vector<std::size_t> positions;
  } cases[] = {
      {"ns", "New slide", true, 60, {0, 4}},
      {"ns", "Narration settings", true, 54, {0, 10}},
      {"exp", "Export", true, 92, {0, 1, 2}},
      {"exp", "Export launch pack", true, 90, {0, 1, 2}},
      {"exp", "Quick export", true, 71, {6, 7, 8}},
      {"new sl", "New slide", true, 0, {0, 1, 2, 4, 5}},
      {"NEW", "New slide", true, 0, {0, 1, 2}},
      {"sd", "Slide defaults", true, 0, {0, 6}},
      {"zz", "New slide", false, 0, {}},
      {"   ", "anything", true, 0, {}},
      {"ts", "TextSize", true, 0, {0, 4}},  // a camel-case hump is a word start
  };
  for (const Case& c : cases) {
    auto m = cpal::fuzzy_match(c.query, c.text);
    // Has to stop the test on a mismatch, since the match is read below whenever there is one.
    ASSERT_EQ(m.has_value(), c.matches) << c.query << " / " << c.text;
    if (!m) continue;
    if (c.score) {
      EXPECT_EQ(m->score, c.score) << c.query << " / " << c.text;
    }
    EXPECT_EQ(m->positions, c.positions) << c.query << " / " << c.text;
  }
  // White space inside the query is ignored.
  EXPECT_EQ(cpal::fuzzy_match("new sl", "New slide")->score, cpal::fuzzy_match("newsl", "New slide")->score);
}

// Builds an entry without a shortcut; tests that need one set it afterwards.
cpal::PaletteEntry entry(std::string id, std::string title, std::vector<std::string> keywords = {},
                         std::optional<std::string> group = {}) {
  cpal::PaletteEntry e;
  e.id = std::move(id);
  e.title = std::move(title);
  e.keywords = std::move(keywords);
  e.group = std::move(group);
  return e;
}

TEST(CommandPalette, RankingTitleKeywordsGroupsAndTies) {
  std::vector<cpal::PaletteEntry> entries = {
      entry("quick", "Quick export"),
      entry("export", "Export"),
      entry("render", "Render video", {"export"}),
      entry("pack", "Export launch pack"),
      entry("theme", "Appearance", {}, std::string("Settings")),
      entry("a", "Alpha"),
      entry("b", "Alpha"),
  };
  // For "exp" the scores are 92 for Export, 90 for the pack, 82 for the render entry, whose
  // keyword gives 92 less 10, and 71 for Quick export. Equal scores keep the order of the entries,
  // and so does a blank query, which lists them all.
  struct Case {
    const char* query;
    std::vector<std::string> ids;
  } cases[] = {
      {"exp", {"export", "pack", "render", "quick"}},
      {"settings", {"theme"}},
      {"alpha", {"a", "b"}},
      {"  ", {"quick", "export", "render", "pack", "theme", "a", "b"}},
      {"zzz", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    // A result names its entry by index, so the entries must not be reordered while results are in
    // use.
    for (const auto& r : cpal::filter(c.query, entries)) got.push_back(entries[r.entry].id);
    EXPECT_EQ(got, c.ids) << c.query;
  }
  // A keyword win highlights nothing; a title within 10 of it still wins.
  auto render = cpal::score_entry("exp", entries[2], 2);
  ASSERT_TRUE(render);
  EXPECT_TRUE(render->positions.empty());
  EXPECT_EQ(render->score, 92 - 10);
  // Title and keyword are the same word here, so the 10 taken off the keyword decides, and the
  // title's letters are highlighted.
  auto title_wins = cpal::score_entry("expo", entry("x", "Expo", {"expo"}), 0);
  EXPECT_FALSE(title_wins->positions.empty());
}

// A page whose only content is the palette, called as the body of each frame. The palette and its
// query live here between frames. "New slide" comes first and Export last, which the tests on
// highlighting and wrapping depend on.
struct PalettePage {
  cpal::CommandPalette palette = [] {
    cpal::CommandPalette p = cpal::make();
    cpal::push(p, entry("new", "New slide", {}, std::string("Slides")));
    cpal::push(p, entry("dup", "Duplicate slide", {}, std::string("Slides")));
    cpal::push(p, entry("export", "Export"));
    return p;
  }();
  std::optional<std::string> chosen;
  void operator()(Ui& ui) {
    // The id is handed over only in the frame where a command runs, so it is kept. It is not reset
    // later, and a check that nothing ran needs a page that has not run a command yet.
    if (auto id = cpal::show(palette, ui)) chosen = id;
  }
};

// The first frame takes Ctrl+K and the second shows the palette open, so callers can look up its
// rows at once.
void open_with_shortcut(HostScript& s, PalettePage& page) {
  KeyPress k{Key::K};
  k.ctrl = true;
  s.in.keys.push_back(k);
  s.frame(page);
  s.frame(page);
}

TEST(CommandPalette, TypingNarrowsAndEnterRunsTheHighlightedCommand) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  PalettePage page;
  s.frame(page);
  EXPECT_EQ(s.host.find_access("Export"), nullptr);
  open_with_shortcut(s, page);
  ASSERT_TRUE(page.palette.open);
  EXPECT_NE(s.host.find_access("Export"), nullptr);
  // The first row is highlighted without any key, so Enter alone would run it.
  EXPECT_TRUE(s.host.find_access("New slide")->selected);
  s.in.text = "dup";
  s.frame(page);
  s.frame(page);
  EXPECT_EQ(s.host.find_access("New slide"), nullptr);
  s.key(Key::Enter);
  s.frame(page);
  EXPECT_EQ(page.chosen, "dup");
  EXPECT_FALSE(page.palette.open);
  // Opening again starts from an empty query.
  open_with_shortcut(s, page);
  EXPECT_TRUE(page.palette.open);
  // "New slide" does not match "dup", so finding it shows that the old query is gone.
  EXPECT_NE(s.host.find_access("New slide"), nullptr);
}

// A busy window hands over the letters and Enter in one frame: Enter runs
// what the letters narrowed the list to, not the first entry of before.
TEST(CommandPalette, LettersAndEnterInOneFrameRunTheMatch) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  PalettePage page;
  s.frame(page);
  open_with_shortcut(s, page);
  ASSERT_TRUE(page.palette.open);
  s.in.text = "exp";
  s.key(Key::Enter);
  s.frame(page);
  EXPECT_EQ(page.chosen, "export");
  EXPECT_FALSE(page.palette.open);
}

TEST(CommandPalette, ArrowsWrapAndEscapeOrTheBackdropClose) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  PalettePage page;
  open_with_shortcut(s, page);
  // Up from the first row goes round to Export, the last one, and Down from there comes back to
  // the first.
  s.key(Key::Up);
  s.frame(page);
  s.frame(page);
  EXPECT_TRUE(s.host.find_access("Export")->selected);
  s.key(Key::Down);
  s.frame(page);
  s.frame(page);
  EXPECT_TRUE(s.host.find_access("New slide")->selected);
  // Enter and Escape together: nothing runs, the palette closes.
  s.key(Key::Enter);
  s.key(Key::Escape);
  s.frame(page);
  EXPECT_FALSE(page.chosen);
  EXPECT_FALSE(page.palette.open);
  open_with_shortcut(s, page);
  // The panel starts 24 below the top of the window, so 5, 5 lies on the backdrop.
  s.click({5, 5}, page);
  EXPECT_FALSE(page.palette.open);
  EXPECT_FALSE(page.chosen);
}

// The palette gives the keyboard back to the control that had it when it
// opened, whether a command ran or Escape closed it; with none focused
// before, it leaves none.
TEST(CommandPalette, ClosingGivesTheFocusBackToTheControlThatHadIt) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  PalettePage page;
  // Outside a frame there is no Ui to ask for an id. make_id has to give the same one as ui.id in
  // the body below, or the focus request would miss the control.
  const Id button = make_id("page button");
  auto body = [&](Ui& ui) {
    (void)ui.interact(Rect::from_size({20, 560}, {80, 28}), ui.id("page button"), Sense::Click);
    page(ui);
  };
  // Both ways of closing run on the same page, so the palette has to remember the focus afresh
  // each time it opens.
  for (Key closing : {Key::Enter, Key::Escape}) {
    SCOPED_TRACE(closing == Key::Enter ? "a command ran" : "Escape");
    s.host.request_focus(button);
    s.frame(body);
    KeyPress k{Key::K};
    k.ctrl = true;
    s.in.keys.push_back(k);
    s.frame(body);
    s.frame(body);
    ASSERT_TRUE(page.palette.open);
    EXPECT_NE(s.host.focused(), button) << "the palette's field has the keyboard";
    s.key(closing);
    s.frame(body);
    s.frame(body);
    EXPECT_FALSE(page.palette.open);
    EXPECT_EQ(s.host.focused(), button);
  }
  // The page button is back in the frame that closes the palette, so a focus remembered from the
  // earlier rounds would show up here. Id 0 means nothing is focused.
  s.host.clear_focus();
  open_with_shortcut(s, page);
  s.key(Key::Escape);
  s.frame(body);
  EXPECT_EQ(s.host.focused(), 0u);
}

TEST(CommandPalette, NoMatchesShowsAMessageAndEnterDoesNothing) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  PalettePage page;
  open_with_shortcut(s, page);
  s.in.text = "qqq";
  s.frame(page);
  s.frame(page);
  bool message = false;
  for (const Shape& sh : s.host.shapes()) message = message || sh.text == "No matching commands";
  EXPECT_TRUE(message);
  s.key(Key::Enter);
  s.frame(page);
  // With an empty list Enter has nothing to run and must not close the palette either, so the
  // query can still be corrected.
  EXPECT_TRUE(page.palette.open);
  EXPECT_FALSE(page.chosen);
}

// Named keys are wider than a letter's cap: every cap shows whole, right
// aligned with the row's end.
TEST(CommandPalette, KeyCapsOfNamedKeysShowWhole) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  PalettePage page;
  cpal::PaletteEntry play = entry("play", "Play / Pause");
  play.shortcut = Shortcut{false, false, false, false, false, Key::Space};
  cpal::PaletteEntry submit = entry("submit", "Send the prompt");
  // The third flag puts a Shift cap before Enter, so this row needs two wide caps next to each
  // other.
  submit.shortcut = Shortcut{false, false, true, false, false, Key::Enter};
  cpal::PaletteEntry undo = entry("undo", "Undo");
  undo.shortcut = Shortcut{false, true, false, false, false, Key::Z};
  cpal::push(page.palette, play);
  cpal::push(page.palette, submit);
  cpal::push(page.palette, undo);
  open_with_shortcut(s, page);
  s.frame(page);
  int caps = 0;
  for (const Shape& sh : s.host.shapes()) {
    // Counts Space from one row and Shift and Enter from another. The Z cap is passed over, as it
    // has the width of a single letter.
    if (sh.kind != ShapeKind::Text || !(sh.text == "Space" || sh.text == "Shift" || sh.text == "Enter")) continue;
    ++caps;
    // Text that sticks out of its clip rect is cut when drawn, so lying inside it on both sides
    // means the cap shows whole.
    EXPECT_GE(sh.rect.min.x, sh.clip.min.x) << sh.text;
    EXPECT_LE(sh.rect.max.x, sh.clip.max.x) << sh.text;
  }
  EXPECT_EQ(caps, 3);
}

TEST(CommandPalette, PanelSizeFollowsTheWindow) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  // Small enough that the panel cannot have its usual size: it must fit the width with 32 to spare
  // and still keep its top at 24.
  s.in.screen = {500, 100};
  PalettePage page;
  open_with_shortcut(s, page);
  s.frame(page);
  const Shape* panel = nullptr;
  for (const Shape& sh : s.host.shapes())
    if (sh.kind == ShapeKind::Rect && sh.rounding == 12 && sh.layer == Layer::Modal) panel = &sh;
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->rect.width(), 500 - 32);
  EXPECT_EQ(panel->rect.min.y, 24);
}

}  // namespace
}  // namespace palvoro::ui_kit
