// The undo journal and the commit path on a session with no window and an
// injected clock.

#include <gtest/gtest.h>

#include <functional>

#include "editor/src/state/editor_state.h"

namespace palvoro {
namespace {

ZoomItem zoom(std::uint64_t id, double start) {
  ZoomItem z;
  z.id = id;
  z.source_start_ms = start;
  z.source_end_ms = start + 1000;
  return z;
}

struct Session {
  EditorState s;
  double t = 0;
  Session() {
    s.clock_source = [this] { return t; };
    s.project.slices = {Slice::source(0, 10000), Slice::source(10000, 20000)};
    s.project.source_duration_ms = 20000;
    s.clips = ClipCache::make(s.project.slices);
  }
  // One zoom edit under a label at time `at`.
  void add_zoom(double at, const std::string& label) {
    t = at;
    auto list = s.project.zooms;
    list.push_back(zoom(list.size() + 1, static_cast<double>(list.size()) * 2000));
    s.pending_label = label;
    s.apply_change(ProjectChange::zooms(s.project, std::move(list)), s.now_ms());
  }
};

TEST(Journal, MergesSameLabelWithinItsTimeWindow) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, const char*>> edits;
    std::size_t steps;
  };
  const std::vector<Case> cases = {
      {"100 ms apart merge", {{0, "Drag"}, {100, "Drag"}}, 1},
      {"100.001 ms apart do not", {{0, "Drag"}, {100.001, "Drag"}}, 2},
      {"other label never merges", {{0, "Drag"}, {10, "Move"}}, 2},
  };
  for (const auto& c : cases) {
    Session x;
    for (const auto& [at, label] : c.edits) x.add_zoom(at, label);
    EXPECT_EQ(x.s.journal.entries.size(), c.steps) << c.name;
  }
  // A run with every gap under 100 ms stops merging once 5 s have passed.
  Session dense;
  for (int i = 0; i <= 60; ++i) dense.add_zoom(i * 90.0, "Drag");
  EXPECT_EQ(dense.s.journal.entries.size(), 2u);
  // Same-list changes of one step fold into one change whose previous value
  // is the state before the run.
  EXPECT_EQ(dense.s.journal.entries.front().changes.size(), 1u);
  EXPECT_TRUE(dense.s.undo());
  EXPECT_TRUE(dense.s.undo());
  EXPECT_TRUE(dense.s.project.zooms.empty());
}

TEST(Journal, SealingUndoAndRedoStartNewSteps) {
  Session x;
  x.add_zoom(0, "Drag");
  x.s.seal();
  x.add_zoom(10, "Drag");
  EXPECT_EQ(x.s.journal.entries.size(), 2u);
  EXPECT_TRUE(x.s.undo());
  EXPECT_TRUE(x.s.redo());
  x.add_zoom(20, "Drag");
  EXPECT_EQ(x.s.journal.entries.size(), 3u);
  // A new change empties the redo stack, also when it merges.
  EXPECT_TRUE(x.s.undo());
  ASSERT_EQ(x.s.journal.redo.size(), 1u);
  x.add_zoom(25, "Other");
  EXPECT_TRUE(x.s.journal.redo.empty());
  EXPECT_FALSE(x.s.redo());
}

TEST(Journal, GroupsNestAndDropStepsThatCancelOut) {
  Session x;
  x.s.begin_edit_group();
  x.add_zoom(0, "First");
  x.s.begin_edit_group();
  x.add_zoom(5000, "Second");
  x.s.end_edit_group();
  EXPECT_TRUE(x.s.journal.group_open());
  x.s.end_edit_group();
  ASSERT_EQ(x.s.journal.entries.size(), 1u);
  EXPECT_EQ(x.s.journal.entries.back().label, "First");
  EXPECT_TRUE(x.s.journal.sealed);

  // A drag that ends where it started leaves no step.
  const auto before = x.s.project.zooms;
  x.s.begin_edit_group();
  x.add_zoom(6000, "Drag");
  x.s.pending_label = "Drag";
  x.s.apply_change(ProjectChange::zooms(x.s.project, before), x.s.now_ms());
  x.s.end_edit_group();
  EXPECT_EQ(x.s.journal.entries.size(), 1u);
  EXPECT_EQ(x.s.journal.entries_created, 2u);

  // An empty group leaves the journal as it was, but sealed.
  x.s.journal.sealed = false;
  x.s.begin_edit_group();
  x.s.end_edit_group();
  EXPECT_EQ(x.s.journal.entries.size(), 1u);
  EXPECT_TRUE(x.s.journal.sealed);
}

TEST(Journal, KeepsAThousandSteps) {
  Session x;
  for (int i = 0; i < 1001; ++i) {
    x.add_zoom(i * 1000.0, "Add zoom");
    x.s.seal();
  }
  EXPECT_EQ(x.s.journal.entries.size(), 1000u);
  int undone = 0;
  while (x.s.undo()) ++undone;
  EXPECT_EQ(undone, 1000);
  EXPECT_EQ(x.s.project.zooms.size(), 1u);  // the first step fell off the end
}

Word word(const char* text, double start, double end) {
  Word w;
  w.text = text;
  w.start_ms = start;
  w.end_ms = end;
  return w;
}

TEST(Journal, UndoesAndRedoesProjectStyleAndWords) {
  Session x;
  x.s.transcript = Transcript{};
  x.s.transcript->words = {word("hello", 0, 100), word("world", 100, 200)};
  x.add_zoom(0, "Add zoom");
  x.s.seal();
  Style bigger = x.s.style;
  bigger.padding = 0.2f;
  x.t = 1000;
  x.s.set_style(bigger, "Padding");
  x.t = 2000;
  x.s.record_words(1, 1, {word("there", 100, 200)}, "Edit words");
  EXPECT_TRUE(x.s.dirty);
  ASSERT_EQ(x.s.journal.entries.size(), 3u);

  EXPECT_TRUE(x.s.undo());
  EXPECT_EQ(x.s.transcript->words[1].text, "world");
  EXPECT_TRUE(x.s.undo());
  EXPECT_FLOAT_EQ(x.s.style.padding, 0.07f);
  EXPECT_TRUE(x.s.undo());
  EXPECT_TRUE(x.s.project.zooms.empty());
  EXPECT_FALSE(x.s.undo());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(x.s.redo());
  EXPECT_EQ(x.s.project.zooms.size(), 1u);
  EXPECT_FLOAT_EQ(x.s.style.padding, 0.2f);
  EXPECT_EQ(x.s.transcript->words[1].text, "there");

  // Words changed elsewhere: the step still moves, the transcript stays.
  x.s.transcript->words[1].text = "changed";
  EXPECT_TRUE(x.s.undo());
  EXPECT_EQ(x.s.transcript->words[1].text, "changed");
  EXPECT_EQ(x.s.journal.redo.size(), 1u);
}

SlideItem slide(std::uint64_t id) {
  SlideItem s;
  s.id = id;
  return s;
}

Slice slide_slice(std::uint64_t id) {
  Slice s = Slice::source(5000, 5000);
  s.slide = SlideRef{id, 3000, false};
  return s;
}

// Only the newest step holds whole lists; a step followed by another, or
// undone, keeps the items its edit changed, however long the list is, and
// undo and redo still walk every version exactly.
TEST(Journal, SettledStepsKeepOnlyTheItemsTheirEditChanged) {
  Session x;
  std::vector<ZoomItem> many;
  for (std::uint64_t i = 0; i < 200; ++i) many.push_back(zoom(i + 1, 2000.0 * static_cast<double>(i)));
  x.s.pending_label = "Add zooms";
  x.s.apply_change(ProjectChange::zooms(x.s.project, many), x.s.now_ms());
  x.s.seal();
  std::vector<std::vector<ZoomItem>> versions = {{}, x.s.project.zooms};
  // A level changed here, one zoom removed there, one added at the end.
  const std::vector<std::function<void(std::vector<ZoomItem>&)>> edits = {
      [](auto& z) { z[50].level = 3; },
      [](auto& z) { z.erase(z.begin() + 120); },
      [](auto& z) { z.push_back(zoom(500, 500000)); },
      [](auto& z) { z[0].level = 4; },
  };
  for (const auto& edit : edits) {
    x.t += 1000;
    auto list = x.s.project.zooms;
    edit(list.edit());
    x.s.pending_label = "Zoom";
    x.s.apply_change(ProjectChange::zooms(x.s.project, std::move(list)), x.s.now_ms());
    x.s.seal();
    versions.push_back(x.s.project.zooms);
  }
  const auto& entries = x.s.journal.entries;
  ASSERT_EQ(entries.size(), 5u);
  auto change = [&](const JournalEntry& e) -> const ProjectChange& { return std::get<ProjectChange>(e.changes.back()); };
  struct Held {
    std::size_t previous, next;
  };
  const std::vector<Held> held = {{0, 200}, {1, 1}, {1, 0}, {0, 1}};
  for (std::size_t i = 0; i < held.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(change(entries[i]).is_narrowed());
    EXPECT_EQ(change(entries[i]).previous_of<&Project::zooms>()->size(), held[i].previous);
    EXPECT_EQ(change(entries[i]).next_of<&Project::zooms>()->size(), held[i].next);
  }
  EXPECT_FALSE(change(entries.back()).is_narrowed());
  EXPECT_LT(journal::entry_bytes(entries[1]), 1000u);

  // Undo walks back through every version, the undone steps settling too...
  for (std::size_t k = versions.size() - 1; k > 0; --k) {
    ASSERT_TRUE(x.s.undo());
    EXPECT_EQ(x.s.project.zooms, versions[k - 1]) << k;
    EXPECT_TRUE(change(x.s.journal.redo.back()).is_narrowed());
  }
  // ...and redo forward again.
  for (std::size_t k = 1; k < versions.size(); ++k) {
    ASSERT_TRUE(x.s.redo());
    EXPECT_EQ(x.s.project.zooms, versions[k]) << k;
  }

  // A list cut short behind the journal's back is never written past its
  // end: the settled step leaves it as it is.
  ASSERT_TRUE(x.s.undo());
  x.s.project.zooms.resize(10);
  ASSERT_TRUE(x.s.undo());
  EXPECT_EQ(x.s.project.zooms.size(), 10u);
}

TEST(Journal, StepsAndCopiesOfTheProjectShareItsListsUntilOneIsWritten) {
  Session x;
  x.add_zoom(0, "Add zoom");
  x.s.seal();
  const Project snapshot = x.s.project;  // as an agent's read or a background job holds it
  auto newest = [&]() -> const ProjectChange& { return std::get<ProjectChange>(x.s.journal.entries.back().changes.back()); };

  // A zoom edit: its step holds the snapshot's very list as the previous
  // value and the project holds the step's new list; the slices are not
  // touched at all.
  x.add_zoom(1000, "Add zoom");
  EXPECT_EQ(newest().previous_of<&Project::zooms>(), &snapshot.zooms.items());
  EXPECT_EQ(newest().next_of<&Project::zooms>(), &x.s.project.zooms.items());
  EXPECT_TRUE(x.s.project.slices.shares_items_with(snapshot.slices));
  EXPECT_LT(journal::entry_bytes(x.s.journal.entries.back(), &x.s.project),
            journal::entry_bytes(x.s.journal.entries.back()));

  // A trim, through the whole commit path and its refresh, copies nothing
  // either: the project holds the step's new list.
  x.t += 1000;
  std::vector<Slice> slices = std::as_const(x.s.project).slices;
  slices[0].source_end_ms = 9000;
  x.s.pending_label = "Trim clip";
  x.s.apply_change(ProjectChange::slices(x.s.project, slices), x.s.now_ms());
  EXPECT_EQ(newest().previous_of<&Project::slices>(), &snapshot.slices.items());
  EXPECT_EQ(newest().next_of<&Project::slices>(), &x.s.project.slices.items());
  EXPECT_EQ(snapshot.slices[0].source_end_ms, 10000);

  // Writing the project's list in place never shows in the copy or the step.
  x.s.project.zooms[0].level = 5;
  EXPECT_EQ(snapshot.zooms[0].level, 2);
  EXPECT_EQ(newest().field(), ProjectChange::Field::Slices);
  EXPECT_EQ(std::as_const(x.s.project).slices[0].source_end_ms, 9000);

  // Undoing the trim hands the project back the list it had.
  ASSERT_TRUE(x.s.undo());
  EXPECT_TRUE(x.s.project.slices.shares_items_with(snapshot.slices));
  EXPECT_EQ(x.s.project.slices, snapshot.slices);
}

TEST(CommitPath, NoOpRecordsNothingAndUsesUpTheLabel) {
  Session x;
  x.s.pending_label = "Nothing";
  x.s.apply_change(ProjectChange::zooms(x.s.project, x.s.project.zooms), 0);
  EXPECT_FALSE(x.s.pending_label);
  EXPECT_TRUE(x.s.journal.entries.empty());
  EXPECT_FALSE(x.s.dirty);
  x.s.apply_change(ProjectChange::zooms(x.s.project, {zoom(1, 0)}), 0);
  EXPECT_EQ(*x.s.journal.head_label(), "Edit");
  x.s.set_slices({Slice::source(0, 5000)}, false, 0);
  EXPECT_EQ(*x.s.journal.head_label(), "Edit takes");
  EXPECT_LE(x.s.playhead_ms, 5000);
}

TEST(CommitPath, RemovingASlideMovesItsNarrationAndPrunesItInOneStep) {
  Session x;
  x.s.project.slices = {Slice::source(0, 5000), slide_slice(12), slide_slice(13), slide_slice(13),
                        Slice::source(5000, 9000)};
  x.s.project.slides = {slide(12), slide(13)};
  NarrationClip on12;
  on12.id = 1;
  on12.slide = 12;
  on12.anchor_source_ms = 400;
  NarrationClip on13 = on12;
  on13.id = 2;
  on13.slide = 13;
  x.s.project.narration = {on12, on13};
  x.s.clips = ClipCache::make(x.s.project.slices);
  const Project before = x.s.project;

  auto next = x.s.project.slices;
  next.erase(next.begin() + 1, next.begin() + 3);  // slide 12 and one slice of 13
  x.s.set_slices(next, false, 0);

  ASSERT_EQ(x.s.project.slides.size(), 1u);
  EXPECT_EQ(x.s.project.slides[0].id, 13u);
  ASSERT_EQ(x.s.project.narration.size(), 2u);
  const auto clip = [&](std::uint64_t id) {
    return *std::find_if(x.s.project.narration.begin(), x.s.project.narration.end(),
                         [&](const NarrationClip& c) { return c.id == id; });
  };
  EXPECT_FALSE(clip(1).slide);
  EXPECT_DOUBLE_EQ(clip(1).anchor_source_ms, 5400);
  EXPECT_EQ(clip(2).slide, std::optional<std::uint64_t>(13));
  ASSERT_EQ(x.s.journal.entries.size(), 1u);
  EXPECT_EQ(x.s.journal.entries.back().changes.size(), 3u);

  EXPECT_TRUE(x.s.undo());
  EXPECT_EQ(x.s.project, before);
}

TEST(CommitPath, InsideAGroupSlidesArePrunedWhenTheOutermostGroupEnds) {
  Session x;
  x.s.project.slices = {Slice::source(0, 5000), slide_slice(12)};
  x.s.project.slides = {slide(12)};
  x.s.clips = ClipCache::make(x.s.project.slices);
  x.s.begin_edit_group();
  x.s.begin_edit_group();
  x.s.set_slices({Slice::source(0, 5000)}, false, 0);
  x.s.end_edit_group();
  EXPECT_EQ(x.s.project.slides.size(), 1u);
  x.s.end_edit_group();
  EXPECT_TRUE(x.s.project.slides.empty());
  EXPECT_EQ(x.s.journal.entries.size(), 1u);
  EXPECT_TRUE(x.s.undo());
  EXPECT_EQ(x.s.project.slides.size(), 1u);
  EXPECT_EQ(x.s.project.slices.size(), 2u);
}

TEST(CommitPath, LeavingABlankCalloutRemovesIt) {
  Session x;
  Callout blank;
  blank.id = 7;
  blank.source_start_ms = 0;
  blank.source_end_ms = 1000;
  blank.text = "  ";
  Callout clicked = blank;
  clicked.id = 8;
  clicked.click_ms = 500;
  x.s.project.callouts = {blank, clicked};
  x.s.select_item(SelectionKind::Callout, 7);
  x.s.select_item(SelectionKind::Callout, 7);  // the same again keeps it
  EXPECT_EQ(x.s.project.callouts.size(), 2u);
  x.s.select_item(SelectionKind::Callout, 8);
  ASSERT_EQ(x.s.project.callouts.size(), 1u);
  EXPECT_EQ(*x.s.journal.head_label(), "Remove empty callout");
  x.s.select_item(SelectionKind::None, 0);
  EXPECT_EQ(x.s.project.callouts.size(), 1u);  // a blank callout with a click time stays
}

TEST(CommitPath, MoveClipBeyondTheEndMovesItLastAndSelectsIt) {
  Session x;
  x.s.project.slices.push_back(Slice::source(20000, 25000));
  x.s.clips = ClipCache::make(x.s.project.slices);
  const auto first_id = *x.s.clips.id_at(0);
  x.s.move_clip(0, 99);
  EXPECT_EQ(x.s.project.slices.back().source_start_ms, 0);
  EXPECT_EQ(x.s.selected.kind, SelectionKind::Clip);
  EXPECT_EQ(x.s.selected.id, first_id);
  EXPECT_DOUBLE_EQ(x.s.playhead_ms, 15000);
  EXPECT_EQ(*x.s.journal.head_label(), "Move clip");
}

TEST(CommitPath, RenamingTakesMergesAndDropsBlankNames) {
  Session x;
  x.s.rename_take(1, "  Intro ");
  x.t = 50;
  x.s.rename_take(1, "Intro 2");
  ASSERT_EQ(x.s.project.takes.size(), 1u);
  EXPECT_EQ(x.s.project.takes[0].name, "Intro 2");
  EXPECT_EQ(x.s.journal.entries.size(), 1u);
  x.t = 60;
  x.s.rename_take(1, " ");
  EXPECT_TRUE(x.s.project.takes.empty());
}

TEST(ClipCache, CarriesIdsAcrossEdits) {
  const Slice a = Slice::source(0, 1000), b = Slice::source(1000, 2000), c = Slice::source(2000, 3000);
  struct Case {
    const char* name;
    std::vector<Slice> next;
    std::vector<std::uint64_t> ids;
  };
  const std::vector<Case> cases = {
      {"unchanged", {a, b, c}, {1, 2, 3}},
      {"split keeps the left part's id", {Slice::source(0, 400), Slice::source(400, 1000), b, c}, {1, 4, 2, 3}},
      {"moved keeps its id", {b, a, c}, {2, 1, 3}},
      {"trimmed end keeps its id", {a, Slice::source(1000, 1500), c}, {1, 2, 3}},
      {"merged takes the first overlapping id", {Slice::source(0, 2000), c}, {1, 3}},
      {"deleted", {a, c}, {1, 3}},
  };
  for (const auto& k : cases) {
    ClipCache cache = ClipCache::make(std::vector<Slice>{a, b, c});
    const bool rebuilt = clips::sync(cache, k.next);
    const bool changed = k.next != std::vector<Slice>{a, b, c};
    EXPECT_EQ(rebuilt, changed) << k.name;
    EXPECT_EQ(cache.ids, k.ids) << k.name;
  }
  // Deleting and undoing: the restored clip gets a fresh id.
  ClipCache cache = ClipCache::make(std::vector<Slice>{a, b, c});
  clips::sync(cache, std::vector<Slice>{a, c});
  clips::sync(cache, std::vector<Slice>{a, b, c});
  EXPECT_EQ(cache.ids, (std::vector<std::uint64_t>{1, 4, 3}));
  EXPECT_EQ(cache.index_of(4), std::optional<std::size_t>(1));
  EXPECT_FALSE(cache.id_at(3));
}

}  // namespace
}  // namespace palvoro
