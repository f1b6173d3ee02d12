// A failed or checked agent call puts the editor back exactly: random edits,
// undos, selections and previews after a snapshot leave nothing behind once
// it is restored.

#include "editor/src/state/snapshot.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/src/json/json.h"
#include "editor/src/state/asset_stage.h"
#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro::agents {
namespace {

// Everything a restore must give back, as text that compares byte for byte.
std::string snapshot_picture(const EditorState& s) {
  json::Value out = json::Value::object();
  out["project"] = json::to_value(s.project);
  out["style"] = json::to_value(s.style);
  json::Value entries = json::Value::array();
  for (const JournalEntry& e : s.journal.entries)
    entries.push_back({{"id", e.id}, {"label", e.label}, {"changes", e.changes.size()},
                       {"group", e.group ? json::Value(*e.group) : json::Value()}, {"first", e.first_ms},
                       {"last", e.last_ms}});
  out["journal"] = {{"entries", entries},
                    {"redo", s.journal.redo.size()},
                    {"group", s.journal.group ? json::Value(*s.journal.group) : json::Value()},
                    {"depth", s.journal.group_depth},
                    {"next_entry", s.journal.next_entry_id},
                    {"next_group", s.journal.next_group_id},
                    {"created", s.journal.entries_created},
                    {"sealed", s.journal.sealed}};
  json::Value multi = json::Value::array();
  for (const SelectedItem& m : s.multi_selection) multi.push_back({static_cast<int>(m.kind), m.id});
  out["selection"] = {{"kind", static_cast<int>(s.selected.kind)},
                      {"id", s.selected.id},
                      {"multi", multi},
                      {"elements", s.selected_elements},
                      {"words", s.word_selection ? json::Value({s.word_selection->first, s.word_selection->last})
                                                 : json::Value()}};
  out["counters"] = {s.edit_revision, s.project_revision, s.clip_revision, s.transcript_revision};
  out["dirty"] = s.dirty;
  out["playhead"] = s.playhead_ms;
  out["pending_label"] = s.pending_label ? json::Value(*s.pending_label) : json::Value();
  out["voiceovers"] = s.new_voiceover_files;
  out["mask"] = s.mask_area ? json::Value({s.mask_area->first, s.mask_area->second}) : json::Value();
  out["slide_preview"] = s.slide_preview.has_value();
  out["defaults_preview"] = s.defaults_preview ? json::Value(s.defaults_preview->id) : json::Value();
  out["slide_slot"] = s.stage_slide_slot ? json::Value(s.stage_slide_slot->slide_id) : json::Value();
  return out.dump();
}

class AgentSnapshotTest : public test::EditFixture {
 protected:
  // One random change of the kinds an agent call makes along the way.
  void random_step(std::mt19937& rng) {
    switch (rng() % 10) {
      case 0: {  // split a clip
        std::vector<Slice> slices = s.project.slices;
        const std::size_t i = rng() % slices.size();
        Slice& a = slices[i];
        if (a.slide || a.source_end_ms - a.source_start_ms < 200) break;
        Slice b = a;
        const double at = a.source_start_ms + (a.source_end_ms - a.source_start_ms) / 2;
        a.source_end_ms = at;
        b.source_start_ms = at;
        slices.insert(slices.begin() + static_cast<std::ptrdiff_t>(i) + 1, b);
        s.set_slices(std::move(slices), rng() % 2 == 0, i);
        break;
      }
      case 1: {
        Style next = s.style;
        next.audio.music.muted = !next.audio.music.muted;
        s.set_style(std::move(next), "Mute music");
        break;
      }
      case 2: s.undo(); break;
      case 3: s.redo(); break;
      case 4: s.select_item(SelectionKind::Clip, s.clips.id_at(rng() % s.project.slices.size()).value_or(0)); break;
      case 5: s.set_playhead_clamped(static_cast<double>(rng() % 10000)); break;
      case 6: s.begin_edit_group(); break;
      case 7: s.new_voiceover_files.push_back("voiceover-" + std::to_string(rng() % 100) + ".m4a"); break;
      case 8:
        s.mask_area = std::pair<std::uint64_t, std::size_t>{rng() % 5, rng() % 3};
        s.defaults_preview = DefaultsPreview{};
        s.defaults_preview->id = rng() % 50 + 1;
        s.defaults_preview->stamp = rng() % 2 ? s.edit_revision : s.edit_revision + 1;
        break;
      default:
        s.stage_slide_slot = SlideTextSlot{0, rng() % 4, rng() % 9};
        s.slide_preview.emplace();
        break;
    }
    wait(static_cast<double>(rng() % 300));
  }
};

TEST_F(AgentSnapshotTest, RandomEditsAreTakenBackExactly) {
  open(test::project_with(10000));
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    // A history of its own before the call: some steps, maybe an undo.
    for (int i = 0; i < 6; ++i) random_step(rng);
    while (s.journal.group_open()) s.end_edit_group();
    const std::string before = snapshot_picture(s);
    const std::uint64_t counter = s.preview_counter;
    const bool current = s.defaults_preview && s.defaults_preview->stamp == s.edit_revision;
    AgentSnapshot snap = AgentSnapshot::take(s);
    for (int i = 0; i < 12; ++i) random_step(rng);
    std::move(snap).restore(s);
    ASSERT_EQ(snapshot_picture(s), before) << "seed " << seed;
    // An open preview is told the document changed under it; a slide
    // defaults preview that was current stays current.
    EXPECT_GT(s.preview_counter, counter);
    if (s.defaults_preview) {
      EXPECT_EQ(s.defaults_preview->stamp == s.edit_revision, current);
    }
  }
}

TEST_F(AgentSnapshotTest, RestoreKeepsTheFolderAndTheStage) {
  open(test::project_with(4000));
  AgentSnapshot snap = AgentSnapshot::take(s);
  // A stage made after the take, and a folder changed meanwhile, stay: a
  // restore never moves the project, and the stage is its caller's.
  auto stage = projects::create_agent_stage(*s.folder);
  ASSERT_TRUE(stage) << stage.error().to_string();
  s.agent_stage = &*stage;
  s.folder = dir_.path() / "elsewhere.palvoro";
  std::move(snap).restore(s);
  EXPECT_EQ(s.folder, dir_.path() / "elsewhere.palvoro");
  EXPECT_EQ(s.agent_stage, &*stage);
  EXPECT_TRUE(std::filesystem::is_directory(stage->staging()));
  s.agent_stage = nullptr;
}

}  // namespace
}  // namespace palvoro::agents
