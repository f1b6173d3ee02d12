// The commit path on the two-hour project: a trim committed, undone and
// redone, each with its refresh, against saving the same project; opening it
// as a session against opening the project file; the journal's memory.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include "compositor/testing/scene_fixture.h"
#include "editor/src/state/editor_state.h"
#include "project/bench/large_project.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

// /dev/shm where there is one: the program's own work, not the disk's flushes.
fs::path scratch_root() { return fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path(); }
using bench::Folder;

EditorState session(const fs::path& folder) {
  EditorState s;
  s.project = bench::large_project(folder);
  s.clips = ClipCache::make(s.project.slices);
  return s;
}

// Shortens slice 100 by a millisecond more each time, as a discrete step.
void trim(EditorState& s, int i) {
  auto slices = s.project.slices;
  slices[100].source_end_ms -= 1 + (i % 500);
  s.pending_label = "Trim clip";
  s.apply_change(ProjectChange::slices(s.project, std::move(slices)), s.now_ms());
  s.seal();
}

void BM_SaveAnchor(benchmark::State& state) {
  Folder folder(scratch_root());
  const Project p = bench::large_project(folder.path());
  for (auto _ : state) {
    if (!Project::save(p, folder.path())) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SaveAnchor)->Unit(benchmark::kMillisecond);

void BM_TrimCommit(benchmark::State& state) {
  EditorState s = session("/nonexistent");
  int i = 0;
  for (auto _ : state) trim(s, ++i);
}
BENCHMARK(BM_TrimCommit)->Unit(benchmark::kMillisecond);

// The same after a long session: the journal already holds its 1,000 steps,
// so each commit drops the oldest and reuses its memory.
void BM_TrimCommitFullJournal(benchmark::State& state) {
  EditorState s = session("/nonexistent");
  int i = 0;
  while (s.journal.entries.size() < Journal::kMaxEntries) trim(s, ++i);
  for (auto _ : state) trim(s, ++i);
}
BENCHMARK(BM_TrimCommitFullJournal)->Unit(benchmark::kMillisecond);

void BM_TrimUndo(benchmark::State& state) {
  EditorState s = session("/nonexistent");
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    trim(s, ++i);
    state.ResumeTiming();
    s.undo();
  }
}
BENCHMARK(BM_TrimUndo)->Unit(benchmark::kMillisecond);

void BM_TrimRedo(benchmark::State& state) {
  EditorState s = session("/nonexistent");
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    trim(s, ++i);
    s.undo();
    state.ResumeTiming();
    s.redo();
  }
}
BENCHMARK(BM_TrimRedo)->Unit(benchmark::kMillisecond);

// The bytes of a whole list of the project.
template <class L>
std::size_t list_bytes(const L& v) {
  return v.capacity() * sizeof(typename L::value_type);
}

// Bytes a trim step and a zoom-edit step keep once settled (followed by
// another step), against the whole list they edit; the newest step, which
// holds its two lists whole, and what of it the project does not hold too;
// 1,000 trims as the journal counts them, beyond the project, and as the
// heap grew; the heap a copy of the project takes (a read snapshot), and
// whether a zoom edit on the session leaves that copy's slices shared.
void BM_JournalMemory(benchmark::State& state) {
  EditorState s = session("/nonexistent");
  for (auto _ : state) {
    s.journal = Journal{};
    trim(s, 1);
    trim(s, 2);
    const auto& entries = s.journal.entries;
    const auto trim_bytes = journal::entry_bytes(entries[entries.size() - 2]);
    const auto newest_bytes = journal::entry_bytes(entries.back());
    const auto newest_own_bytes = journal::entry_bytes(entries.back(), &s.project);
    auto zoom_edit = [&](int i) {
      auto zooms = s.project.zooms;
      zooms[10].level = 2 + i % 3;
      s.pending_label = "Zoom level";
      s.apply_change(ProjectChange::zooms(s.project, std::move(zooms)), s.now_ms());
      s.seal();
    };
    zoom_edit(0);
    zoom_edit(1);
    const auto zoom_bytes = journal::entry_bytes(entries[entries.size() - 2]);

    s.journal = Journal{};
    const std::size_t heap_before = mallinfo2().uordblks;
    for (int i = 0; i < 1000; ++i) trim(s, i);
    const std::size_t heap_after = mallinfo2().uordblks;
    const std::size_t thousand_bytes = journal::journal_bytes(s.journal);
    const std::size_t thousand_own_bytes = journal::journal_bytes(s.journal, &s.project);

    const std::size_t before_copy = mallinfo2().uordblks;
    const Project snapshot = s.project;
    const std::size_t copy_heap = mallinfo2().uordblks - before_copy;
    zoom_edit(2);
    const bool slices_shared = snapshot.slices.shares_items_with(s.project.slices);
    state.counters["trim_step_KB"] = static_cast<double>(trim_bytes) / 1e3;
    state.counters["slices_KB"] = static_cast<double>(list_bytes(s.project.slices)) / 1e3;
    state.counters["zoom_step_KB"] = static_cast<double>(zoom_bytes) / 1e3;
    state.counters["zooms_KB"] = static_cast<double>(list_bytes(s.project.zooms)) / 1e3;
    state.counters["newest_step_KB"] = static_cast<double>(newest_bytes) / 1e3;
    state.counters["thousand_trims_MB"] = static_cast<double>(thousand_bytes) / 1e6;
    state.counters["thousand_trims_heap_MB"] = static_cast<double>(heap_after - heap_before) / 1e6;
    state.counters["newest_step_beyond_project_KB"] = static_cast<double>(newest_own_bytes) / 1e3;
    state.counters["thousand_trims_beyond_project_MB"] = static_cast<double>(thousand_own_bytes) / 1e6;
    state.counters["project_copy_heap_KB"] = static_cast<double>(copy_heap) / 1e3;
    state.counters["slices_shared_after_zoom_edit"] = slices_shared ? 1 : 0;
  }
}
BENCHMARK(BM_JournalMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// A project folder whose recording is a small real one, with the two-hour
// edit's lists.
struct OpenFixture {
  Folder folder{scratch_root()};
  fs::path project;
  OpenFixture() {
    const auto rec = folder.path() / "Recording";
    fs::create_directories(rec);
    test::RecordingFixture::one_session(10).write(rec);
    project = folder.path() / "Demo.palvoro";
    Project p = bench::large_project(folder.path());
    p.recording = rec;
    p.style.reset();  // the default look; the lists are what is measured
    (void)Project::save(p, project);
  }
};

void BM_OpenProjectAnchor(benchmark::State& state) {
  OpenFixture f;
  for (auto _ : state) benchmark::DoNotOptimize(Project::open(f.project));
}
BENCHMARK(BM_OpenProjectAnchor)->Unit(benchmark::kMillisecond);

void BM_OpenSession(benchmark::State& state) {
  OpenFixture f;
  for (auto _ : state) {
    auto s = EditorState::open(f.project);
    if (!s) {
      state.SkipWithError(s.error().to_string().c_str());
      break;
    }
    state.PauseTiming();
    s->wait_for_waveform();
    s = fail("dropped");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenSession)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace palvoro
