// Slides that come in whole (a default slide, a deck) and deleting one clip,
// over a session.

#include "editor/src/state/edits/deck_edits.h"

#include <gtest/gtest.h>

#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::edits {
namespace {

using test::EditFixture;

// Slides, whole decks and clip deletions are applied to a session opened by the fixture, and the
// resulting slices, undo label and playhead are compared. Each test calls open first, because the
// project, its folder and the journal all come from it. Setting slice_preview to an empty
// SlicePreview is enough to put the session in the state where clip deletion and deck insertion
// are refused.
class DeckEdits : public EditFixture {};

TEST_F(DeckEdits, DeletingAClipIsRefusedForTheLastAndInAPreview) {
  open(test::project_with(6000, {Slice::source(0, 2000), Slice::source(3000, 5000)}));
  EXPECT_FALSE(delete_clip(s, 2)) << "past the end";
  s.slice_preview = SlicePreview{};
  EXPECT_FALSE(delete_clip(s, 0)) << "while a take preview runs";
  s.slice_preview.reset();
  s.playhead_ms = 0;
  EXPECT_TRUE(delete_clip(s, 1));
  EXPECT_EQ(head_label(), "Delete clip");
  // The first clip fills output 0 to 2000, so the second began at output 2000 although its source
  // start is 3000.
  EXPECT_DOUBLE_EQ(s.playhead_ms, 2000) << "at the deleted clip's start";
  EXPECT_FALSE(delete_clip(s, 0)) << "the only clip stays";
  EXPECT_EQ(s.project.slices.size(), 1u);
}

TEST_F(DeckEdits, ADeckComesInAsOneStepOfPageSlides) {
  open(test::project_with(4000, {Slice::source(0, 4000)}));
  const Deck deck{"Plan", {s.folder.value() / "assets" / "decks" / "Plan" / "Plan page 1.png",
                           s.folder.value() / "assets" / "decks" / "Plan" / "Plan page 2.png"}, 0};
  auto ids = insert_deck(s, deck, 0);
  ASSERT_TRUE(ids) << ids.error().to_string();
  ASSERT_EQ(ids->size(), 2u);
  EXPECT_EQ(head_label(), "Add \u201cPlan\u201d");
  ASSERT_EQ(s.project.slices.size(), 3u);
  EXPECT_EQ(s.project.slices[0].slide->id, (*ids)[0]);
  EXPECT_EQ(s.project.slices[1].slide->id, (*ids)[1]);
  EXPECT_DOUBLE_EQ(s.project.slices[0].slide->len_ms, 5000);
  EXPECT_EQ(s.project.slides.size(), 2u);
  EXPECT_EQ(s.project.slides[1].deck, (DeckPage{(*ids)[0], "Plan", 2}));
  // The deck was given absolute image paths; the project keeps them relative to its own folder.
  EXPECT_EQ(s.project.slides[1].image, std::filesystem::path("assets/decks/Plan/Plan page 2.png"));
  EXPECT_EQ(s.selected.kind, SelectionKind::Clip);
  // The playhead lands 1 ms into the first page, which starts at 0, rather than on its edge.
  EXPECT_DOUBLE_EQ(s.playhead_ms, 1);

  ASSERT_TRUE(s.undo());
  EXPECT_TRUE(s.project.slides.empty()) << "one undo takes every page away";
  EXPECT_EQ(s.project.slices.size(), 1u);

  EXPECT_EQ(test::error_text(insert_deck(s, Deck{"Empty", {}, 0}, 0)), "the deck has no pages");
  s.slice_preview = SlicePreview{};
  EXPECT_EQ(test::error_text(insert_deck(s, deck, 0)), "the video is being auditioned");
}

TEST_F(DeckEdits, ADefaultSlideAndTheDeckFolderAndPageSize) {
  open(test::project_with(4000, {Slice::source(0, 4000)}));
  auto id = add_default_slide(s, 0);
  ASSERT_TRUE(id);
  EXPECT_EQ(head_label(), "Add slide");
  ASSERT_EQ(s.project.slices.size(), 2u);
  EXPECT_EQ(s.project.slices[0].slide->id, *id);
  EXPECT_EQ(s.project.slides.at(0).template_, SlideTemplate::Title);

  const auto decks = s.folder.value() / "assets" / "decks";
  EXPECT_EQ(deck_folder(s, "Plan"), decks / "Plan");
  std::filesystem::create_directories(decks / "Plan");
  // A folder already on disk makes the name take a number.
  EXPECT_EQ(deck_folder(s, "Plan"), decks / "Plan 2");
  // A name is one folder inside the decks folder, never the decks or assets
  // folder itself nor one elsewhere.
  const std::pair<const char*, const char*> names[] = {
      {".", "Deck"}, {"..", "Deck"}, {"  ", "Deck"}, {"../../etc", ".. .. etc"}, {" Q3 / plan ", "Q3   plan"}};
  // Each slash becomes a space and the ends are trimmed. Three names expect plain "Deck" in turn,
  // so asking for a folder must not create it.
  for (const auto& [name, folder] : names) {
    EXPECT_EQ(deck_folder(s, name), decks / folder) << name;
  }

  struct Case {
    const char* name;
    std::uint32_t w, h, size;
  } cases[] = {{"1080p", 1920, 1080, 2560}, {"large portrait", 4000, 5000, 4096}, {"3000 wide", 3000, 1000, 3000}};
  // The longer side counts, held between 2560 and 4096: 1920 rises to 2560, 5000 drops to 4096 and
  // 3000 stays.
  test::for_each_case(cases, [&](const Case& c) {
    s.style.width = c.w;
    s.style.height = c.h;
    EXPECT_EQ(deck_page_size(s), c.size);
  });
}

}  // namespace
}  // namespace palvoro::edits
