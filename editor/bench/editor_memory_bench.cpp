// The editor's resident memory with a one-hour 1080p project open, against
// the same process showing the home screen. With the project open the
// editor plays 10 s, is scrubbed end to end, has its timeline scrolled end
// to end and takes 200 edits, in frames of 1920×1080 with the preview
// running. As the program runs them, every frame (the home screen's too) is
// shown in a window whose OpenGL context the preview shares, when DISPLAY
// names an X server (Xvfb will do); without one the frames are headless and
// the preview is read back (`windowed` says which). The bound is the frame
// cache's budget (PALVORO_FRAME_CACHE_MB) plus 128 MiB. Counters in MiB: the
// growth, the bound, and apart the decoded frames held, the timeline's
// thumbnails and waveforms, the undo journal and the fonts. The figure is
// taken once the editor has come to rest after the edits (it gives freed
// heap back then, and the preview keeps only the decoded frames a play
// from the playhead reads first) and the trim the rest handed to the
// retiring thread has run; `open_before_rest_mib` is the size right after
// the last edit.
//
// Where the rest goes, in MiB: the process's anonymous and file-backed
// resident memory (/proc/self/smaps_rollup), the mappings that grew
// (/proc/self/smaps, written to the error stream), the heap in use at home
// and open, the heap freed but kept by the allocator (at rest its pages are
// given back, so it is address space, not resident memory), the resident
// size after one more trim (malloc_trim), and the textures, buffers and
// programs alive in the preview's GL share group (a census of the context's
// object names, with the largest labels written to the error stream). At
// home, at rest and after the trim each of the allocator's arenas is
// written to the error stream: its resident, held and free bytes, and the
// blocks with mappings of their own. The allocator is set as the program
// sets it (`frame::set_heap_policy`, from the benchmarks' start-up).
//
// The recording (an hour of flat 1080p frames at 10 fps) is written once
// into the build folder and kept there for later runs.
//
// Measured in one sitting, in a window on Xvfb, three pairs of the build
// before and after the preview's decoder kept only the pictures nearest the
// playhead at rest (load average 33 to 42): growth 548.5, 549.4, 557.1 MiB
// before (the decoded frames 317.4 of it: the cache full at its budget),
// 269.7, 269.1, 269.1 after (decoded frames 32.6), against the bound of 448;
// heap in use 568-576 MiB before, 291 after. BM_ScrubHourProject/0 beside
// it: ui_cpu_ms 1.69 before, 1.68 after.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "base/src/retire.h"
#include "compositor/src/playback/decode_plan.h"
#include "editor/bench/hour_recording.h"
#include "editor/src/session/editor.h"
#include "editor/src/frame/frame.h"
#include "editor/src/frame/playback.h"
#include "editor/src/home/home_screen.h"
#include "editor/src/stage/stage.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/journal.h"
#include "editor/src/timeline/view.h"
#include "ui-kit/src/host/font_atlas.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kMiB = 1024.0 * 1024.0;

// The resident size of this process in bytes.
double resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * double(::sysconf(_SC_PAGESIZE));
}

// "Anonymous" and the file-backed rest of "Rss", in bytes.
std::pair<double, double> anonymous_and_file_bytes() {
  std::ifstream in("/proc/self/smaps_rollup");
  std::string key;
  double kb = 0, rss = 0, anon = 0;
  std::string unit;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    if (!(words >> key >> kb)) continue;
    if (key == "Rss:") rss = kb * 1024;
    if (key == "Anonymous:") anon = kb * 1024;
  }
  return {anon, rss - anon};
}

// Each mapping of /proc/self/smaps with each of its "Key: kB" lines.
struct Mapping {
  std::uintptr_t start = 0;
  bool writable = false;
  std::string name;  // a file's path, "[heap]", empty for a nameless one
};
template <typename Visit>  // void(const Mapping&, std::string_view key, double bytes)
void for_each_smaps_line(Visit visit) {
  std::ifstream in("/proc/self/smaps");
  std::string line;
  Mapping m;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos || line.find('-') < colon) {
      // "start-end perms offset dev inode   name"
      std::istringstream words(line);
      std::string range, perms, offset, dev, inode;
      words >> range >> perms >> offset >> dev >> inode;
      m.name.clear();
      std::getline(words >> std::ws, m.name);
      m.start = std::uintptr_t(std::stoull(range.substr(0, range.find('-')), nullptr, 16));
      m.writable = perms.size() > 1 && perms[1] == 'w';
      continue;
    }
    // "VmFlags: rd wr ..." and the like carry no size.
    const char* value = line.c_str() + colon + 1;
    char* end = nullptr;
    const double kb = std::strtod(value, &end);
    if (end != value) visit(m, std::string_view(line).substr(0, colon), kb * 1024);
  }
}

// Resident and anonymous bytes per mapping name (a file's path, "[heap]",
// "[anon]" for a nameless mapping).
struct MappingBytes {
  double resident = 0;
  double anonymous = 0;
};
std::map<std::string, MappingBytes> resident_by_mapping() {
  std::map<std::string, MappingBytes> out;
  for_each_smaps_line([&](const Mapping& m, std::string_view key, double bytes) {
    MappingBytes& to = out[m.name.empty() ? "[anon]" : m.name];
    if (key == "Rss") to.resident += bytes;
    if (key == "Anonymous") to.anonymous += bytes;
  });
  return out;
}

// The mappings whose resident size grew by a mebibyte or more between
// `before` and `after`, largest first, to the error stream.
void write_mapping_growth(const std::map<std::string, MappingBytes>& before,
                          const std::map<std::string, MappingBytes>& after) {
  struct Grew {
    double resident, anonymous;
    std::string name;
  };
  std::vector<Grew> grew;
  for (const auto& [name, bytes] : after) {
    const auto it = before.find(name);
    const MappingBytes was = it == before.end() ? MappingBytes{} : it->second;
    if (bytes.resident - was.resident >= kMiB)
      grew.push_back({bytes.resident - was.resident, bytes.anonymous - was.anonymous, name});
  }
  std::sort(grew.begin(), grew.end(), [](const Grew& a, const Grew& b) { return a.resident > b.resident; });
  for (const Grew& g : grew)
    std::fprintf(stderr, "resident growth %s: %.1f MiB (anonymous %.1f)\n", g.name.c_str(), g.resident / kMiB,
                 g.anonymous / kMiB);
}

// The allocator's arenas as they stand, to the error stream under `when`:
// for each, the address space it holds, what of it is free (malloc_info)
// and what of it is resident, and apart the blocks given their own
// mappings. A thread's arena lives in heaps of 64 MiB on 64 MiB
// boundaries, each starting with a pointer to its arena; the main arena is
// "[heap]".
void write_arenas(const char* when) {
  struct Arena {
    double system = 0, free = 0, resident = 0;
  };
  std::vector<Arena> arenas;
  double mmapped = 0, mmapped_count = 0;
  {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = ::open_memstream(&text, &size);
    if (!out) return;
    ::malloc_info(0, out);
    std::fclose(out);
    std::istringstream in(std::string(text, size));
    std::free(text);
    std::string line;
    bool inside = false;
    auto number = [](const std::string& l, const char* key) {
      const auto at = l.find(key);
      return at == std::string::npos ? 0.0 : std::stod(l.substr(at + std::strlen(key)));
    };
    while (std::getline(in, line)) {
      if (line.find("<heap nr=") != std::string::npos) {
        arenas.emplace_back();
        inside = true;
      } else if (line.find("</heap>") != std::string::npos) {
        inside = false;
      } else if (inside && line.find("<total type=") != std::string::npos) {
        arenas.back().free += number(line, "size=\"");
      } else if (inside && line.find("<system type=\"current\"") != std::string::npos) {
        arenas.back().system = number(line, "size=\"");
      } else if (!inside && line.find("<total type=\"mmap\"") != std::string::npos) {
        mmapped = number(line, "size=\"");
        mmapped_count = number(line, "count=\"");
      }
    }
  }
  // Resident bytes by arena: the main one is "[heap]", a thread's one the
  // 64 MiB-aligned anonymous mappings whose first word names it.
  constexpr std::uintptr_t kHeapSize = 64u << 20;
  std::map<std::uintptr_t, double> by_arena;  // arena address → resident
  double main_resident = 0, other_anonymous = 0;
  struct Aligned {
    std::uintptr_t start, arena;
    double resident;
  };
  std::vector<Aligned> aligned;
  std::map<long long, int> other_by_size;  // resident KiB → mappings, from a mebibyte
  for_each_smaps_line([&](const Mapping& m, std::string_view key, double bytes) {
    if (key != "Rss") return;
    if (m.name == "[heap]") {
      main_resident += bytes;
    } else if (m.name.empty() && m.writable && m.start % kHeapSize == 0) {
      aligned.push_back({m.start, *reinterpret_cast<const std::uintptr_t*>(m.start), bytes});
    } else if (m.name.empty()) {
      other_anonymous += bytes;
      if (bytes >= kMiB) ++other_by_size[std::llround(bytes / 1024)];
    }
  });
  // An arena's first heap holds the arena itself, just after its header.
  for (const Aligned& a : aligned) {
    const bool arena = std::any_of(aligned.begin(), aligned.end(), [&](const Aligned& first) {
      return a.arena > first.start && a.arena - first.start < 4096;
    });
    if (arena) by_arena[a.arena] += a.resident;
    else other_anonymous += a.resident;
  }
  std::fprintf(stderr, "arenas %s: %zu, main resident %.1f MiB; thread arenas resident:", when, arenas.size(),
               main_resident / kMiB);
  std::vector<double> resident;
  for (const auto& [arena, bytes] : by_arena) resident.push_back(bytes);
  std::sort(resident.rbegin(), resident.rend());
  for (double r : resident) std::fprintf(stderr, " %.1f", r / kMiB);
  std::fprintf(stderr, "\n  by malloc_info (system / free MiB):");
  for (const Arena& a : arenas) std::fprintf(stderr, " %.1f/%.1f", a.system / kMiB, a.free / kMiB);
  std::fprintf(stderr, "\n  own mappings: %.0f blocks, %.1f MiB; other anonymous resident %.1f MiB\n",
               mmapped_count, mmapped / kMiB, other_anonymous / kMiB);
  std::fprintf(stderr, "  other anonymous mappings (resident KiB × count):");
  for (const auto& [kib, count] : other_by_size) std::fprintf(stderr, " %lld×%d", kib, count);
  std::fprintf(stderr, "\n");
}

// Bytes held by the live textures (every level) and buffers of the current
// context's share group. A view shares its texture's storage and is counted
// once, with the texture: the views carry their texture's label and come
// after it, with fewer levels, each the size of one of its levels, or, for
// a view of every level, right after it with the same levels. Texture
// bytes are also kept per label.
struct GlCensus {
  double texture_bytes = 0;
  double buffer_bytes = 0;
  int textures = 0;
  int views = 0;
  int buffers = 0;
  int programs = 0;
  std::map<std::string, double> bytes_by_label;
};
GlCensus gl_census() {
  GlCensus c;
  struct Levels {
    std::vector<std::pair<GLint, GLint>> sizes;
  };
  std::map<std::string, std::vector<Levels>> seen;
  std::map<std::string, GLuint> last_name;  // the last name of each label
  for (GLuint name = 1; name < 200000; ++name) {
    if (glIsTexture(name)) {
      char text[256] = {};
      GLsizei length = 0;
      glGetObjectLabel(GL_TEXTURE, name, sizeof text, &length, text);
      const std::string label(text, std::size_t(std::max(length, 0)));
      Levels levels;
      double bytes = 0;
      for (GLint level = 0; level < 16; ++level) {
        GLint w = 0, h = 0, d = 0, bits = 0;
        glGetTextureLevelParameteriv(name, level, GL_TEXTURE_WIDTH, &w);
        if (w == 0) break;
        glGetTextureLevelParameteriv(name, level, GL_TEXTURE_HEIGHT, &h);
        glGetTextureLevelParameteriv(name, level, GL_TEXTURE_DEPTH, &d);
        for (GLenum channel : {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE,
                               GL_TEXTURE_ALPHA_SIZE, GL_TEXTURE_DEPTH_SIZE}) {
          GLint b = 0;
          glGetTextureLevelParameteriv(name, level, channel, &b);
          bits += b;
        }
        levels.sizes.emplace_back(w, h);
        bytes += double(w) * std::max(h, 1) * std::max(d, 1) * bits / 8;
      }
      auto& same_label = seen[label];
      // A view of every level (an sRGB view, say) is made right after its
      // texture and has the same levels.
      const bool whole_view = !same_label.empty() && last_name[label] + 1 == name &&
                              same_label.back().sizes == levels.sizes;
      last_name[label] = name;
      const bool view = !levels.sizes.empty() &&
                        (whole_view ||
                         std::any_of(same_label.begin(), same_label.end(), [&](const Levels& earlier) {
                           return earlier.sizes.size() > levels.sizes.size() &&
                                  std::find(earlier.sizes.begin(), earlier.sizes.end(), levels.sizes[0]) !=
                                      earlier.sizes.end();
                         }));
      if (view) {
        ++c.views;
      } else {
        ++c.textures;
        c.texture_bytes += bytes;
        c.bytes_by_label[label.empty() ? "(no label)" : label] += bytes;
        same_label.push_back(std::move(levels));
      }
    }
    if (glIsProgram(name)) ++c.programs;
    if (glIsBuffer(name)) {
      GLint64 size = 0;
      glGetNamedBufferParameteri64v(name, GL_BUFFER_SIZE, &size);
      ++c.buffers;
      c.buffer_bytes += double(size);
    }
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  return c;
}

void BM_EditorMemoryHourProject(benchmark::State& st) {
  const auto folder = bench::hour_recording();
  if (!folder) return st.SkipWithError("the recording could not be written");
  ui_kit::Host host;
  ui_kit::install(host);
  ui_kit::FrameInput in;
  in.screen = {1920, 1080};
  in.pointer = {400, 300};
  // As the program runs: every frame shown in a window whose OpenGL context
  // the preview shares, when there is a display; headless otherwise.
  std::unique_ptr<ui_kit::Window> window;
  if (auto opened = ui_kit::Window::open(host, "bench", in.screen)) {
    window = std::move(*opened);
    glfwSwapInterval(0);
    if (auto [display, context] = window->egl_share_group(); display && context)
      stage::use_window_share_group({display, context});
  }
  st.counters["windowed"] = window ? 1 : 0;
  bool rested = false;  // the editor's rest gave the heap back
  auto show = [&] {
    if (window) {
      (void)window->poll(0);
      window->present(ui::editor_clear_color(true));
    }
    if (frame::give_back_heap_after_frame(host)) rested = true;
  };

  // The home screen with a few project cards, drawn until nothing changes.
  home::HomeState home;
  std::vector<fs::path> projects;
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < 12; ++i) {
    fs::path p = "/projects/Project " + std::to_string(i) + ".palvoro";
    projects.push_back(p);
    home.requested.insert(p);
    home.card_infos[p] = home::ProjectCardInfo{"Project " + std::to_string(i), 61000.0 * i, now, false};
  }
  for (int i = 0; i < 60; ++i) {
    in.time += 1.0 / 60;
    ui_kit::Ui ui = host.begin_frame(in);
    benchmark::DoNotOptimize(home::draw_home(home, ui, projects));
    host.end_frame();
    show();
  }
  const double at_home = resident_bytes();
  st.counters["home_fonts_mib"] = double(ui_kit::font_bytes(host)) / kMiB;
  const struct mallinfo2 home_heap = ::mallinfo2();
  st.counters["home_heap_in_use_mib"] = double(home_heap.uordblks + home_heap.hblkhd) / kMiB;
  const auto [home_anon, home_file] = anonymous_and_file_bytes();
  const auto home_mappings = resident_by_mapping();
  write_arenas("at home");

  for (auto _ : st) {
    auto opened = EditorState::open(*folder);
    if (!opened) return st.SkipWithError(opened.error().to_string().c_str());
    Editor e{EditorOptions{}};
    e.project.emplace(std::move(*opened));
    e.prefs.autosave = false;
    const double length = e.project->length_ms();
    auto frame = [&] {
      bench::headless_editor_frame(e, host, in);
      show();
    };
    // The preview's first build, then 10 s of playing in real time.
    for (int i = 0; i < 600 && !(e.stage && e.stage->slot && e.stage->slot->player); ++i) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!(e.stage && e.stage->slot && e.stage->slot->player)) return st.SkipWithError("the preview did not start");
    e.project->playhead_ms = 0;
    e.playing = true;
    for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    e.playing = false;
    frame();
    // Scrubbing end to end: 300 playheads, one a frame.
    for (int i = 0; i <= 300; ++i) {
      e.project->playhead_ms = length * i / 300;
      frame();
    }
    // The timeline at 20× scrolled end to end, a quarter screen a frame.
    if (e.timeline) {
      timeline::Viewport& vp = e.timeline->vp;
      vp.zoom_by_at_once(vp.fit_scale() * 20 / vp.px_per_ms, vp.left);
      frame();
      while (vp.start_ms < vp.max_start(vp.px_per_ms) - 1) {
        vp.edge_scroll(vp.width / 4);
        frame();
      }
    }
    // 200 edits: a clip split at 200 places.
    for (int i = 0; i < 200; ++i) {
      e.project->playhead_ms = length * (i + 0.5) / 200;
      edits::split_clip_at_playhead(*e.project);
      frame();
    }
    // The size right after the last edit, then a few frames more as the
    // editor settles. Where frames are slow (drawn in software) the rest may
    // come within them: it counts from the last edit, so it is waited for
    // from here on.
    const double busy = resident_bytes();
    rested = false;
    for (int i = 0; i < 30 && !rested; ++i) frame();
    // Then the editor at rest, as a person reading the result leaves it. In
    // a window frames come as the program's loop draws them: when the
    // editor asks for one (at once or after a delay) or a worker wakes the
    // window; headless, every 100 ms. The figure is taken once the rest is
    // complete (the heap given back after its last frame), within 10 s at
    // most (`rested` says whether it came), and the last trim it handed to the
// retiring thread has run.
    if (!rested) frame();
    for (auto until = Clock::now() + std::chrono::seconds(10); !rested && Clock::now() < until;) {
      const double left = std::chrono::duration<double>(until - Clock::now()).count();
      if (!window) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      } else if (host.repaint_requested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
      } else {
        const auto after = host.repaint_after();
        (void)window->poll(std::max(0.0, std::min(left, after.value_or(left))));
        // Waited out to the end with nothing asked for: the loop draws no frame.
        if (!(after && *after <= left) && Clock::now() >= until) break;
      }
      frame();
    }
    // The rest hands its last trim to the retiring thread: the figure is
    // the editor's once that trim has run.
    retire::process().drain();
    const double open = resident_bytes();
    st.counters["rested"] = rested ? 1 : 0;
    st.counters["open_before_rest_mib"] = busy / kMiB;

    st.counters["home_mib"] = at_home / kMiB;
    st.counters["open_mib"] = open / kMiB;
    st.counters["growth_mib"] = (open - at_home) / kMiB;
    st.counters["bound_mib"] = double(playback::frame_cache_budget().bytes) / kMiB + 128;
    st.counters["decoded_frames_mib"] = double(e.stage->slot->player->screen_decoder().cached_bytes()) / kMiB;
    st.counters["thumbnails_mib"] =
        e.timeline && e.timeline->thumbs ? double(e.timeline->thumbs->held_bytes(host)) / kMiB : 0;
    st.counters["waveforms_mib"] = e.timeline ? double(timeline::wave_cache_bytes(e.timeline->waves)) / kMiB : 0;
    st.counters["journal_mib"] = double(journal::journal_bytes(e.project->journal, &e.project->project)) / kMiB;
    st.counters["fonts_mib"] = double(ui_kit::font_bytes(host)) / kMiB;
    st.counters["undo_steps"] = double(e.project->journal.entries.size());
    const auto [anon, file] = anonymous_and_file_bytes();
    st.counters["anonymous_growth_mib"] = (anon - home_anon) / kMiB;
    st.counters["file_backed_growth_mib"] = (file - home_file) / kMiB;
    write_mapping_growth(home_mappings, resident_by_mapping());
    const struct mallinfo2 heap = ::mallinfo2();
    st.counters["heap_in_use_mib"] = double(heap.uordblks + heap.hblkhd) / kMiB;
    st.counters["heap_free_kept_mib"] = double(heap.fordblks) / kMiB;
    if (e.stage->slot->device.make_current()) {
      const GlCensus gl = gl_census();
      st.counters["gl_textures"] = gl.textures;
      st.counters["gl_texture_views"] = gl.views;
      for (const auto& [label, bytes] : gl.bytes_by_label)
        if (bytes >= kMiB) std::fprintf(stderr, "GL textures \"%s\": %.1f MiB\n", label.c_str(), bytes / kMiB);
      st.counters["gl_texture_mib"] = gl.texture_bytes / kMiB;
      st.counters["gl_buffers"] = gl.buffers;
      st.counters["gl_programs"] = gl.programs;
      st.counters["gl_buffer_mib"] = gl.buffer_bytes / kMiB;
    }
    write_arenas("at rest");
    ::malloc_trim(0);
    write_arenas("trimmed");
    st.counters["open_trimmed_mib"] = resident_bytes() / kMiB;
  }
  stage::use_window_share_group({});
}
BENCHMARK(BM_EditorMemoryHourProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace palvoro
