/*
 * Draws the home screen once a frame and keeps its background work moving. `draw_home` takes in
 * what the jobs have delivered, draws the bar, the header and the card grid, and returns a single
 * action for its caller to carry out. One job streams card details and pictures into `arrived`;
 * the others zip, export or change projects and leave a `JobOutcome` in `outcomes`, which becomes
 * a toast. `HomeState` carries all this between frames, with the selection. Moving to the Trash
 * and applying a preset are first noted there as pending, and a sheet drawn last in the frame asks
 * about them.
 */
#include "editor/src/home/home_screen.h"
#include "editor/src/cells/icon_names.h"
#include "editor/src/cells/trash_body.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/src/fsutil.h"
#include "base/src/log.h"
#include "compositor/src/pictures/codecs.h"
#include "base/src/cancel.h"
#include "editor/src/home/home_presets.h"
#include "editor/src/projects/raw_files.h"
#include "editor/src/projects/zip_package.h"
#include "editor/src/state/project_writer.h"
#include "platform/src/clipboard/clipboard.h"
#include "project/src/document.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/dashed_rect.h"
#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/search_field.h"
#include "ui-kit/src/widgets/sheet.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::home {

using namespace ui_kit;
using Kind = HomeAction::Kind;

namespace {

// The icons are private-use code points written out as UTF-8 bytes: U+E2F0 is 1110 001011 110000
// in bits, which gives EE 8B B0. The strings can go to any call that takes text, drawn with the
// Icons face.
constexpr const char* kIconMenu = "\xee\x8b\xb0";         // U+E2F0
constexpr const char* kIconEmpty = "\xee\xa3\x82";        // U+E8C2
constexpr const char* kIconDrop = "\xee\x88\x8c";         // U+E20C
constexpr const char* kIconSearch = "\xee\x8c\x8c";       // U+E30C
constexpr const char* kIconDeselect = "\xee\x93\xb6";     // U+E4F6
constexpr const char* kIconTrash = "\xee\x92\xa6";        // U+E4A6
constexpr const char* kIconZip = "\xee\xa5\x98";          // U+E958
constexpr const char* kIconPreset = "\xee\x91\xa6";       // U+E466
constexpr const char* kIconChevron = "\xee\x84\xb6";      // U+E136
constexpr const char* kIconReveal = "\xee\x89\x96";       // U+E256
constexpr const char* kIconPlaceholder = "\xee\x9e\x92";  // U+E792
constexpr const char* kIconRecord = "\xee\x8f\xae";       // U+E3EE
constexpr const char* kIconImport = "\xee\xa8\xa2";       // U+EA22
constexpr const char* kIconPdf = "\xee\x9c\x82";          // U+E702
constexpr const char* kIconBlank = "\xee\x88\xb6";        // U+E236

// Works byte by byte, so a letter made of several UTF-8 bytes isn't folded as one letter. The cast
// matters: `std::tolower` is undefined for a negative value, which a plain `char` above 0x7F can
// be.
std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The early return for a blank string is needed, since `substr` throws when it starts at npos. For
// "  ab " b is 2 and e is 3, so two characters are kept.
std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(b, e - b + 1));
}

// A linear search with path equality, which compares component by component and never looks at the
// disk: "a//b" equals "a/b", but a link and its target are two different paths.
bool contains_path(const std::vector<fs::path>& list, const fs::path& p) {
  return std::find(list.begin(), list.end(), p) != list.end();
}

std::string plural(std::size_t n) { return n == 1 ? "" : "s"; }

void show_outcome(Host& host, const JobOutcome& o) {
  feedback::Toast t(o.tone, o.title);
  t.duration = o.seconds;
  t.detail = o.detail;
  feedback::push_toast(host, std::move(t));
}

// Ctrl and Command count alike. `shift` and `alt` are demanded when true but merely ignored when
// false, so chord(k, Key::N, false, false) also matches Ctrl+Shift+N; a caller that must tell the
// two apart adds its own `!k.shift` or `!k.alt`.
bool chord(const KeyPress& k, Key key, bool shift, bool alt) {
  if (k.key != key || !(k.ctrl || k.command)) return false;
  if (shift && !k.shift) return false;
  if (alt && !k.alt) return false;
  return true;
}

}  // namespace

void prepare_fonts(ui_kit::Host& host) {
  // The faces the top bar, the cards and the selection bar use beyond the
  // kit's own text styles, and every icon this screen draws.
  static constexpr FontChoice kFaces[] = {{FontFamily::SemiBold, 14}, {FontFamily::MonoMedium, 11},
                                          {FontFamily::Icons, 12},    {FontFamily::Icons, 14},
                                          {FontFamily::Icons, 16},    {FontFamily::Icons, 28},
                                          {FontFamily::Icons, 32}};
  static constexpr char32_t kIcons[] = {0xE2F0, 0xE8C2, 0xE20C, 0xE30C, 0xE4F6, 0xE4A6,
                                        0xE958, 0xE466, 0xE136, 0xE256, 0xE792};
  host.prepare_fonts(kFaces, std::u32string_view(kIcons, std::size(kIcons)));
}

// Ends the card job only. The project jobs in `job_set` were started with `AtQuit::Finish` and
// aren't stopped here.
HomeState::~HomeState() { stop_worker(*this); }

// ---- pieces

GridShape grid_shape(float width) {
  // Each column needs 240 points and a gap of 20, and the last one has no gap, hence width + 20
  // over 260. A width of 1000 gives 1020 / 260 = 3 columns of floor((1000 - 40) / 3) = 320 points.
  GridShape g;
  // At least one column, however narrow the window: the width and the row count are both divided
  // by this number. At 200 points the single card is 200 wide.
  g.columns = std::max(1, int(std::floor((width + 20) / 260)));
  g.card_width = std::floor((width - float(g.columns - 1) * 20) / float(g.columns));
  return g;
}

// Keeps the projects whose name contains the query, letter case aside, in their given order. A
// blank query keeps them all.
std::vector<fs::path> visible_projects(const HomeState& state, const std::vector<fs::path>& projects) {
  const std::string query = lower(trim(state.search));
  if (query.empty()) return projects;
  std::vector<fs::path> out;
  for (const fs::path& p : projects) {
    // Until a project's details are read its whole path is searched instead, so a folder name may
    // match for a moment and stop matching once the name is known.
    auto it = state.card_infos.find(p);
    const std::string hay = lower(it != state.card_infos.end() ? it->second.name : p.string());
    if (hay.find(query) != std::string::npos) out.push_back(p);
  }
  return out;
}

// An empty string and no string differ for `show_card`: the empty one keeps the room of the second
// line, so a card without a known time stays as tall as its neighbours. A missing recording is
// told before the age.
std::optional<std::string> card_subtitle(const ProjectCardInfo& info, fs::file_time_type now) {
  if (info.problem) return std::string("Recording missing");
  if (!info.modified) return std::string();
  const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - *info.modified);
  // A file time ahead of the clock gives a negative age, which is shown as an age of zero.
  return age_text(age.count() < 0 ? std::chrono::seconds(0) : age);
}

std::string trash_title(const std::vector<fs::path>& pending) {
  if (pending.size() == 1)
    return words::in_desktop_words_owned("Move \u201c" + project_label(pending.front()) + "\u201d to the Trash?");
  return words::in_desktop_words_owned(fmt::format("Move {} projects to the Trash?", pending.size()));
}

// Moves the projects first and the recordings after them, because a recording may go only once
// every project that uses it has gone. Each failure is collected and the rest still goes on. It
// touches no screen state, so it can run on the window's thread or in a job.
JobOutcome carry_out_trash(const std::vector<fs::path>& pending, const std::vector<TrashEntry>& analysis,
                           bool also_recordings) {
  std::vector<fs::path> moved;
  std::vector<std::string> failures;
  for (const fs::path& p : pending) {
    if (auto r = move_to_trash(p)) moved.push_back(p);
    else failures.push_back(project_label(p) + ": " + r.error().to_string());
  }
  std::size_t recordings = 0;
  if (also_recordings)
    for (const TrashEntry& e : analysis) {
      if (!e.candidate()) continue;
      // If projects A and B share a recording and B couldn't be moved, the recording stays, as B
      // still needs it.
      if (!std::all_of(e.projects.begin(), e.projects.end(), [&](const fs::path& p) { return contains_path(moved, p); }))
        continue;
      if (auto r = move_to_trash(e.recording)) ++recordings;
      else failures.push_back("the recording of " + join_names(e.projects) + ": " + r.error().to_string());
    }
  JobOutcome o;
  if (!failures.empty()) {
    o.tone = feedback::Tone::Warning;
    // The counts are of projects only. When both projects went but their recording didn't, the
    // title reads "Moved 2 of 2" in the warning tone and the detail names the recording.
    o.title = words::in_desktop_words_owned(fmt::format("Moved {} of {} to the Trash", moved.size(), pending.size()));
    std::string detail;
    for (const auto& f : failures) detail += (detail.empty() ? "" : " \u00b7 ") + f;
    o.detail = detail;
    return o;
  }
  const std::string part = moved.size() == 1 ? "the project" : fmt::format("{} projects", moved.size());
  std::string title = recordings == 0   ? fmt::format("Moved {} to the Trash", part)
                      : recordings == 1 ? fmt::format("Moved {} and a recording to the Trash", part)
                                        : fmt::format("Moved {} and {} recordings to the Trash", part, recordings);
  o.title = words::in_desktop_words_owned(title);
  o.detail = words::in_desktop_words_owned("Restore it from the Trash.");
  return o;
}

// ---- thumbnails

std::optional<ThumbImage> decode_png(const std::vector<std::uint8_t>& bytes) {
  // The format is guessed from the bytes themselves, not taken from a file name. A picture that
  // can't be decoded gives nothing, and the caller treats it like a missing one.
  const auto format = codecs::guess_format(bytes);
  auto pic = codecs::decode(format, bytes, codecs::Limits{});
  if (!pic) return std::nullopt;
  ThumbImage img;
  img.width = int(pic->width);
  img.height = int(pic->height);
  img.rgba = std::move(pic->pixels);
  return img;
}

namespace {
// The read is capped at 64 MiB, so an oddly large file can't fill the memory for the sake of one
// card. A file that can't be read gives nothing, just as one that can't be decoded.
std::optional<ThumbImage> read_png(const fs::path& p) {
  fsutil::ReadOptions options;
  options.max_bytes = 64ull << 20;
  auto text = fsutil::read_file(p, options);
  if (!text) return std::nullopt;
  return decode_png(std::vector<std::uint8_t>(text->begin(), text->end()));
}
}  // namespace

// Tries the picture stored inside the project, then the cached one, then a new rendering into the
// cache. It reads files and may render, so it belongs on the job's thread and not in a frame.
// `render` false limits it to pictures that already exist.
std::optional<ThumbImage> load_thumbnail(const fs::path& project, bool render, const CancelFlag& cancel) {
  // A fresh preview that turns out to be unreadable isn't the end: the cache is tried next.
  if (preview_is_fresh(project))
    if (auto img = read_png(project / "QuickLook" / "Thumbnail.png")) return img;
  auto cache = thumbnail_path(project);
  if (!cache) return std::nullopt;
  auto source = modified_time(project / "project.json");
  if (!source) source = modified_time(project / "metadata.json");
  auto cached = modified_time(*cache);
  // The cached picture counts while it is at least as new as the project's document. Cached at
  // 10:05 with a save at 10:00 it is used; after a save at 10:07 it is rendered again. Without a
  // time for the document there is nothing to compare, and it is rendered too.
  if (!(cached && source && *cached >= *source)) {
    if (!render || cancel.is_cancelled()) return std::nullopt;
    if (auto r = render_thumbnail(project, *cache, cancel); !r) {
      // A rendering that was stopped fails as well, but that says nothing about the project, so it
      // isn't logged.
      if (!cancel.is_cancelled())
        log::line("home", "no thumbnail for " + project.string() + ": " + r.error().to_string());
      return std::nullopt;
    }
  }
  return read_png(*cache);
}

// ---- the worker

namespace {

// The body of the job "home-thumbnails": the details of every project of
// `batch`, then their thumbnails, reported as they are read; it ends between
// projects once told to stop or once nobody takes the reports any more.
void read_cards(const std::vector<fs::path>& batch, bool render, const CancelFlag& stop,
                const Reports<ThumbMessage>& reports) {
  // The details of the whole batch go out before the first picture, so names, lengths and ages
  // appear without waiting for a slow rendering.
  for (const fs::path& p : batch) {
    if (stop.is_cancelled()) return;
    ThumbMessage m;
    m.path = p;
    m.info = read_card_info(p);
    if (!reports.send(std::move(m))) return;
  }
  for (const fs::path& p : batch) {
    if (stop.is_cancelled()) return;
    auto img = load_thumbnail(p, render, stop);
    // A project without a picture sends no second message; its card keeps the placeholder, or the
    // picture it had.
    if (!img) continue;
    ThumbMessage m;
    m.kind = ThumbMessage::Kind::Thumbnail;
    m.path = p;
    m.image = std::move(*img);
    if (!reports.send(std::move(m))) return;
  }
}

// Starts the card job with the projects waiting, when none runs.
void start_cards_batch(HomeState& state) {
  // One card job at a time. Requests made while it runs pile up in `card_requests`, and as
  // `request_cards` comes by here in each frame unless cards are held, they start as the next
  // batch once it has ended.
  if (state.card_requests.empty() || state.cards_job.pending()) return;
  // Made on first use, and again after `stop_worker` has thrown it away.
  if (!state.card_jobs) state.card_jobs = std::make_unique<WindowJobs>(state.wake);
  std::vector<fs::path> batch = std::exchange(state.card_requests, {});
  // The job gets a copy of `batch`, because the list is still needed below to put the requests
  // back. The receiving end holds `arrived` itself and not the state, and leaves the messages
  // there until `drain_thumbnails` takes them.
  state.cards_job = state.card_jobs->stream<ThumbMessage>(
      "home-thumbnails", AtQuit::Stop,
      [batch, render = state.render_thumbnails](const CancelFlag& stop, const Reports<ThumbMessage>& reports) {
        read_cards(batch, render, stop, reports);
      },
      [arrived = state.arrived](ThumbMessage m) { arrived->push_back(std::move(m)); }, [] {});
  // Without a thread the batch is asked for again with the next one.
  if (!state.cards_job) state.card_requests.insert(state.card_requests.begin(), batch.begin(), batch.end());
}

}  // namespace

namespace {

// What a card's picture and details are made from changed at this time.
std::optional<fs::file_time_type> card_source_stamp(const fs::path& project) {
  // Looks at the same two files, in the same order, as `load_thumbnail` does for its cache. If the
  // two differed, a change could be noticed here and still be answered with the old picture.
  if (auto t = modified_time(project / "project.json")) return t;
  return modified_time(project / "metadata.json");
}

}  // namespace

// Called in every frame with the full list, so it has to be cheap: a project is asked for once
// when first seen, and after that its file times are compared at most once a second.
void request_cards(HomeState& state, const std::vector<fs::path>& projects) {
  if (state.cards_held) return;
  const auto now = std::chrono::steady_clock::now();
  // Without this, every frame would ask the disk for the times of every project in the list.
  const bool look_again = now - state.stamps_checked >= std::chrono::seconds(1);
  if (look_again) state.stamps_checked = now;
  for (const fs::path& p : projects) {
    if (state.requested.count(p)) {
      if (!look_again) continue;
      // Saved since it was read: its card is read again (the old picture
      // shows until the new one comes).
      auto stamp = card_source_stamp(p);
      auto& seen = state.requested_stamps[p];
      // Two missing times are equal too, so a project without either file isn't read again each
      // second. A time that appears, vanishes or moves, even backwards, counts as a change.
      if (stamp == seen) continue;
      seen = stamp;
    } else {
      // Marked before the job has read anything, so the following frames don't ask for it again. A
      // project that `poll_jobs` has forgotten also comes through here and gets a new time.
      state.requested.insert(p);
      state.requested_stamps[p] = card_source_stamp(p);
    }
    state.card_requests.push_back(p);
  }
  start_cards_batch(state);
}

// Ends the card job and forgets what was asked for, but keeps `card_infos` and `thumbnails`, so
// the cards already filled in go on showing. The jobs working on projects aren't touched.
void stop_worker(HomeState& state) {
  // The job and its owner go before the lists are cleared, so that nothing more is delivered into
  // `arrived` afterwards.
  state.cards_job.drop();
  state.card_jobs.reset();
  state.arrived->clear();
  state.card_requests.clear();
  // A later job starts afresh and is asked again for every card: what this
  // one left undone is done then.
  state.requested.clear();
  state.requested_stamps.clear();
}

// Moves the card job's messages into the state, on the thread that draws, since the pictures are
// handed to the host here.
void drain_thumbnails(HomeState& state, Host& host) {
  // This must come first: it lets the handler given to `stream` put the waiting messages into
  // `arrived`, which the loop below then empties.
  if (state.card_jobs) state.card_jobs->answer_ready();
  // Pictures are taken in for at most 8 ms a frame, so that a grid filling
  // in keeps drawing smoothly; the rest come with the next frames.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(8);
  std::deque<ThumbMessage>& arrived = *state.arrived;
  while (!arrived.empty()) {
    ThumbMessage m = std::move(arrived.front());
    arrived.pop_front();
    // Details cost next to nothing and skip the clock; the time limit is checked after pictures
    // only.
    if (m.kind == ThumbMessage::Kind::Info) {
      state.card_infos[m.path] = std::move(m.info);
      continue;
    }
    // The picture's name is made from the project's path, so a newer picture of the same project
    // goes in under the same name.
    const Id id = set_picture(host, "home-" + m.path.string(), m.image.width, m.image.height, m.image.rgba);
    // An id of zero means there is no picture; the card then keeps the one it had.
    if (id) state.thumbnails[m.path] = id;
    // Checked after the work, so at least one picture gets in even when it alone takes longer.
    // With pictures of 3 ms each, three are taken (9 ms) and the rest wait in `arrived`.
    if (std::chrono::steady_clock::now() >= until) {
      // Without a new frame the remaining pictures would sit there until something else caused
      // one.
      host.request_repaint();
      break;
    }
  }
}

// Shows the results of finished jobs and drops those jobs from the list the header reads its label
// from.
void poll_jobs(HomeState& state, Host& host) {
  if (state.job_set) state.job_set->answer_ready();
  std::erase_if(state.jobs, [](const HomeJob& j) { return !j.job.pending(); });
  // The list is emptied before it is walked, so each outcome gives one toast.
  const std::vector<JobOutcome> done = std::exchange(*state.outcomes, {});
  for (const JobOutcome& o : done) {
    show_outcome(host, o);
    for (const fs::path& p : o.changed) {
      // Forgetting the project is enough to have it read again: `draw_home` calls `request_cards`
      // right after this, in the same frame.
      state.requested.erase(p);
      if (auto t = state.thumbnails.find(p); t != state.thumbnails.end()) {
        // A job has changed this project, so its old picture would be wrong. The host's picture
        // goes before the id is erased, as the id is the handle to it.
        remove_picture(host, t->second);
        state.thumbnails.erase(t);
      }
    }
  }
}

// All or nothing for the clipboard: the first project that fails ends the loop, and the file list
// is set only when every ZIP was made. ZIPs finished before a failure are left in the folder.
JobOutcome zip_projects_job(const std::vector<fs::path>& projects) {
  const fs::path folder = project_zips_folder();
  std::vector<fs::path> zips;
  std::optional<Error> error;
  for (const fs::path& p : projects) {
    auto z = zip_project(p, folder);
    if (!z) {
      error = std::move(z.error());
      break;
    }
    zips.push_back(std::move(*z));
  }
  // An empty list would otherwise replace the clipboard with nothing and report a success.
  if (!error && zips.empty()) error = Error("no projects to zip");
  if (!error)
    if (auto r = platform::clipboard::set_file_list(zips); !r) error = std::move(r.error());
  JobOutcome o;
  if (error) {
    o.tone = feedback::Tone::Danger;
    o.title = "Couldn\u2019t zip the project";
    o.detail = error->to_string();
    o.seconds = 8;
    return o;
  }
  o.title = projects.size() == 1 ? std::string("Copied the project as a ZIP")
                                 : fmt::format("Copied {} projects as ZIPs", projects.size());
  o.detail = words::in_desktop_words_owned("Paste it into a file manager, an email or a chat.");
  return o;
}

JobOutcome export_raw_job(const fs::path& recording, const fs::path& destination, const std::string& name) {
  // The home screen's export runs to its end: no progress, no stop.
  auto written = export_raw_files(recording, destination, name, {}, CancelFlag());
  JobOutcome o;
  if (!written) {
    o.tone = feedback::Tone::Danger;
    o.title = "Couldn\u2019t export the raw files";
    o.detail = written.error().to_string();
    o.seconds = 8;
    return o;
  }
  // The folder is shown only after a success; a failure leaves the person where they were, with a
  // toast that stays for 8 seconds.
  reveal_in_explorer(written->folder);
  o.title = fmt::format("Exported {} raw file{}", written->files.size(), plural(written->files.size()));
  o.detail = written->folder.string();
  return o;
}

// Runs `work` on a thread and leaves its result for `poll_jobs`. The work must own what it uses:
// it outlives the call, and the state may change meanwhile, so the callers capture copies and
// never `state`.
void start_job(HomeState& state, std::string label, std::function<JobOutcome()> work) {
  if (!state.job_set) state.job_set = std::make_unique<WindowJobs>(state.wake);
  // The person's projects and files: the quit lets it end.
  WindowJob job = state.job_set->start(
      "home-projects", AtQuit::Finish, [work = std::move(work)](const CancelFlag&) { return work(); },
      [outcomes = state.outcomes](JobOutcome o) { outcomes->push_back(std::move(o)); });
  // No entry is made when no job began, so the header never shows a label for work that isn't
  // running.
  if (!job) return;
  state.jobs.push_back(HomeJob{std::move(label), std::move(job)});
}

void start_raw_export(HomeState& state, const fs::path& project, const fs::path& destination) {
  // A folder without a project document is a recording of its own.
  auto loaded = Project::load(project);
  // The recording is looked up before the job starts, so the job needs only three plain values and
  // not the loaded project.
  const fs::path recording = loaded ? loaded->recording : project;
  const std::string label = "Exporting the raw files of \u201c" + project_label(project) + "\u201d";
  start_job(state, label, [recording, destination, name = project_label(project)] {
    return export_raw_job(recording, destination, name);
  });
}

void start_zip(HomeState& state, std::vector<fs::path> projects) {
  // The label needs the count, so it is made before the list is moved into the job: "Zipping 1
  // project", "Zipping 3 projects".
  const std::string label = fmt::format("Zipping {} project{}", projects.size(), plural(projects.size()));
  start_job(state, label, [list = std::move(projects)] { return zip_projects_job(list); });
}

// ---- drawing

namespace {

// What happened on one card in this frame. `overlay` tells a press on one of the small buttons
// from a click on the card itself, and `card_row` looks at it first, so pressing the Trash button
// doesn't also open the project.
struct CardResult {
  Response response;
  enum class Overlay { None, Hovered, Reveal, Trash } overlay = Overlay::None;
};

CardResult show_card(Ui& ui, const fs::path& path, const std::string& title, const std::optional<std::string>& subtitle,
                     const std::optional<std::string>& duration, Id thumbnail, float width, bool selected) {
  Palette pal = theme(ui);
  // The picture is 16 to 10. A card 320 wide has a picture 200 high and is 242 high with a second
  // line, 226 without; `project_grid` reckons its rows with the 42.
  const float P = std::round(width * 10 / 16);
  const Rect r = ui.allocate({width, P + (subtitle ? 42.0f : 26.0f)});
  CardResult out;
  // The id comes from the path and not from the position, so hover and focus stay with the project
  // when the grid is filtered or reordered.
  out.response = ui.interact(r, ui.widget_id("project-card", path.string()), Sense::Click);
  const float h = interaction_for(ui, out.response).hover;
  const Rect I{r.min, {r.max.x, r.min.y + P}};
  // Only the painting depends on being visible. The space, the response and the entry for screen
  // readers are made either way.
  if (ui.is_visible(r)) {
    ui.fill_rect(I, 8, pal.surface);
    // The id alone isn't enough: the host must still hold the picture, or the placeholder is
    // drawn.
    if (thumbnail && find_picture(ui.host(), thumbnail)) paint_picture(ui, thumbnail, I);
    else paint_text_centered(ui, kIconPlaceholder, I.center().x, I.center().y, 28, pal.text_muted);
    // The cap comes before the cast, since converting a float beyond 255 to eight bits is
    // undefined.
    if (h > 0) ui.fill_rect(I, 8, Color{0, 0, 0, std::uint8_t(std::min(50 * h, 255.0f))});
    if (selected) ui.stroke_rect(I, 8, 2, pal.accent);
    else ui.stroke_rect(I, 8, 1, mix_color(pal.hairline, pal.border, std::clamp(h, 0.0f, 1.0f)));
    if (duration) {
      const FontChoice bf{FontFamily::MonoMedium, 11};
      const float tw = ui.measure_text(*duration, bf).x;
      // The pill sits 8 points from the right edge and 6 from the bottom, 18 high, with 6 points
      // beside the text on either side: text 30 wide makes a pill of 42.
      const Rect pill{{I.max.x - 8 - (tw + 12), I.max.y - 6 - 18}, {I.max.x - 8, I.max.y - 6}};
      ui.fill_rect(pill, 4, Color{0, 0, 0, 150});
      ui.text(text_pos(ui, tw, bf, pill.center().x, pill.center().y, 1), *duration, bf, Color::rgb(0xFFFFFF));
    }
    const FontChoice tf{FontFamily::Medium, 13};
    const std::string line = fit_one_line(ui, title, tf, width - 4);
    if (!line.empty()) ui.text(text_pos(ui, 0, tf, r.min.x + 2, I.max.y + 17, 0), line, tf, pal.text);
    if (subtitle && !subtitle->empty()) {
      const FontChoice sf{FontFamily::Proportional, 12};
      ui.text(text_pos(ui, 0, sf, r.min.x + 2, I.max.y + 34, 0), fit_one_line(ui, *subtitle, sf, width - 4), sf,
              pal.text_secondary);
    }
  }
  AccessNode n;
  n.id = out.response.id;
  n.role = Role::Button;
  n.label = title;
  n.selected = selected;
  n.rect = r;
  // The card's length and age, as its picture and second line show them.
  std::string about = duration.value_or("");
  if (subtitle && !subtitle->empty()) about += (about.empty() ? "" : ", ") + *subtitle;
  ui.access(std::move(n), about);
  // The two buttons exist only while the card is hovered, and fade in with it. They are laid from
  // the right, so the Reveal button stands outermost.
  if (h > 0.01f) {
    out.overlay = CardResult::Overlay::Hovered;
    Ui row = ui.child({{I.min.x + 6, I.min.y + 6}, {I.max.x - 6, I.min.y + 30}}, Ui::Flow::RightToLeft,
                      Ui::Align::Center);
    row.set_spacing({4, 4});
    row.multiply_opacity(std::clamp(h, 0.0f, 1.0f));
    // Every card draws the same two buttons; the path keeps their ids apart from those of other
    // cards.
    row.push_id(path.string());
    if (button_ui(row, KitButton::icon_button(kIconReveal, words::in_desktop_words_owned("Show in the file manager"))
                           .with_size(ButtonSize::Small))
            .clicked)
      out.overlay = CardResult::Overlay::Reveal;
    if (button_ui(row, KitButton::icon_button(kIconTrash, words::in_desktop_words_owned("Move project to Trash\u2026"))
                           .with_size(ButtonSize::Small))
            .clicked)
      out.overlay = CardResult::Overlay::Trash;
  }
  return out;
}

// Moves nothing, it only makes `trash_confirmation` appear. The analysis and the choice of an
// earlier request are cleared with it, or the new sheet would show the recordings of the old
// projects.
void request_trash(HomeState& s, std::vector<fs::path> paths) {
  s.pending_trash = std::move(paths);
  s.trash_analysis.reset();
  s.choice_initialised = false;
  s.also_move_recordings = false;
}

// The card's own menu, opened by a secondary click; it acts on this one
// project, never on the selection.
void card_menu(HomeState& s, Ui& ui, const fs::path& p, const Response& card, HomeAction& action) {
  Host& host = ui.host();
  const Id id = make_id("home-card-menu", card.id);
  const Id at = make_id("anchor", id);
  // `secondary_pressed` is true only in the frame the button goes down. With the held state the
  // menu would open again in each frame until the button is let go.
  if (card.hovered && s.secondary_pressed) {
    const Vec2 ptr = host.input().pointer;
    // The place of the press is kept with the host under an id of its own, so the menu stays put
    // while the pointer moves over it.
    host.put(at, Rect{ptr, {ptr.x + 1, ptr.y + 1}});
    host.open_popup(id);
  }
  if (!host.popup_open(id)) return;
  const Rect anchor = host.get_or<Rect>(at, card.rect);
  enum class Pick { None, Open, Reveal, Zip, Raw, Trash, Preset } pick = Pick::None;
  // A preset goes only onto a project that has its document; the names are
  // read only while this menu shows.
  std::error_code ec;
  // The overload with an error code doesn't throw: a folder that can't be read just counts as one
  // without a document, and the presets aren't offered.
  const bool project = fs::is_regular_file(p / "project.json", ec);
  const std::vector<std::string> names = project ? list_presets(s, host.time()) : std::vector<std::string>{};
  std::optional<std::string> chosen;
  const auto entry = [](std::string label, std::string_view icon) {
    menu::MenuItem it(std::move(label));
    // An icon name the set doesn't know leaves the entry without an icon; the entry itself still
    // works.
    if (auto glyph = icons::glyph_named(icon)) it.icon = std::move(*glyph);
    return it;
  };
  (void)ui.popup(id, anchor, menu::menu_popup_style(200), [&](Ui& m) {
    (void)menu::heading(m, project_label(p));
    if (menu::item(entry("Open", "FOLDER_OPEN"), m).clicked) pick = Pick::Open;
    if (menu::item(entry(words::in_desktop_words_owned("Show in the file manager"), "FOLDER_SIMPLE"), m).clicked) pick = Pick::Reveal;
    menu::separator(m);
    if (menu::item(entry("Copy as ZIP", "FILE_ZIP"), m).clicked) pick = Pick::Zip;
    if (menu::item(entry("Export raw recording files\u2026", "FILES"), m).clicked) pick = Pick::Raw;
    if (!names.empty()) {
      menu::separator(m);
      (void)menu::heading(m, "Apply preset");
      // A long library offers its first dozen here; the selection bar's
      // menu and the editor reach the rest.
      for (std::size_t i = 0; i < names.size() && i < 12; ++i) {
        if (menu::item(entry(names[i], "STACK"), m).clicked) {
          pick = Pick::Preset;
          chosen = names[i];
        }
      }
    }
    menu::separator(m);
    menu::MenuItem trash = entry(words::in_desktop_words_owned("Move to Trash\u2026"), "TRASH");
    trash.danger = true;
    if (menu::item(trash, m).clicked) pick = Pick::Trash;
  });
  // The choice is noted inside the popup and carried out after it, so the menu is closed before
  // anything starts.
  if (pick != Pick::None) host.close_popup(id);
  switch (pick) {
    case Pick::Open: action = {Kind::Open, p, {}}; break;
    case Pick::Reveal: action = {Kind::Reveal, p, {}}; break;
    case Pick::Zip: start_zip(s, {p}); break;
    case Pick::Raw:
      // One chooser at a time; the host answers through `pending_raw_export`.
      if (!s.pending_raw_export) {
        s.pending_raw_export = p;
        action = {Kind::ExportRaw, p, {}};
      }
      break;
    case Pick::Trash: request_trash(s, {p}); break;
    // `chosen` is set together with this pick, so it holds a name here. Nothing is applied yet;
    // the sheet asks first.
    case Pick::Preset: s.pending_preset = HomeState::PendingPreset{*chosen, {p}}; break;
    case Pick::None: break;
  }
}

// Draws one row and turns what happens on its cards into an action or a change of the selection.
// `visible` is the whole filtered list and not only this row, since a range may reach across rows.
void card_row(HomeState& s, Ui& ui, const std::vector<fs::path>& row, float width, const std::vector<fs::path>& visible,
              HomeAction& action, fs::file_time_type now) {
  ui.layout(
      Ui::Flow::LeftToRight, Ui::Align::Start,
      [&](Ui& strip) {
        strip.set_spacing({20, 0});
        for (const fs::path& p : row) {
          auto info = s.card_infos.find(p);
          // Until the details are read the card goes by its label from the path and has no second
          // line and no length.
          std::string title = info != s.card_infos.end() ? info->second.name : project_label(p);
          std::optional<std::string> subtitle, duration;
          if (info != s.card_infos.end()) {
            subtitle = card_subtitle(info->second, now);
            duration = duration_text(info->second.length_ms);
          }
          const auto thumb = s.thumbnails.find(p);
          const bool selected = contains_path(s.selection, p);
          CardResult c = show_card(strip, p, title, subtitle, duration, thumb != s.thumbnails.end() ? thumb->second : 0,
                                   width, selected);
          // Keyboard focus counts as much as the pointer. `draw_home` clears this at the start of
          // each frame, so it names a card that is approached now.
          if (c.response.hovered || c.response.has_focus) s.approached = p;
          card_menu(s, strip, p, c.response, action);
          if (c.overlay == CardResult::Overlay::Reveal) {
            action = {Kind::Reveal, p, {}};
          } else if (c.overlay == CardResult::Overlay::Trash) {
            // A request that already waits for its answer isn't replaced by another card's button.
            if (!s.pending_trash) request_trash(s, {p});
          } else if (c.response.clicked) {
            const FrameInput& in = strip.host().input();
            const bool shift = in.shift_held, command = in.ctrl_held;
            if (shift || command) {
              // The anchor is the card last toggled. If the search hides it, or there is none, `a`
              // is the end of the list, and a Shift click toggles like a Ctrl click.
              auto a = s.anchor ? std::find(visible.begin(), visible.end(), *s.anchor) : visible.end();
              auto b = std::find(visible.begin(), visible.end(), p);
              if (shift && !command && a != visible.end() && b != visible.end()) {
                // Lets the range run either way. With A B C D E and the anchor on B, a Shift click
                // on D adds B, C and D; one on A swaps the ends and adds A and B.
                if (a > b) std::swap(a, b);
                // A range only adds, skips what is already selected and leaves the anchor where it
                // was, so a second Shift click starts from the same card.
                for (auto it = a; it <= b; ++it)
                  if (!contains_path(s.selection, *it)) s.selection.push_back(*it);
              } else {
                if (auto it = std::find(s.selection.begin(), s.selection.end(), p); it != s.selection.end())
                  s.selection.erase(it);
                else
                  s.selection.push_back(p);
                s.anchor = p;
              }
            } else {
              action = {Kind::Open, p, {}};
            }
          }
        }
      },
      "home-row");
}

// Widgets drawn in a nested run of the row, enabled or not.
void enabled_run(Ui& row, bool enabled, std::string_view salt, const std::function<void(Ui&)>& body) {
  row.layout(
      Ui::Flow::LeftToRight, Ui::Align::Center,
      [&](Ui& run) {
        // The run takes over the row's spacing, so buttons inside and outside it stand equally far
        // apart.
        run.set_spacing(row.spacing());
        run.set_enabled(enabled);
        body(run);
      },
      salt);
}

// Recording and making projects can be unavailable while opening one can't, so the first two sit
// in runs of their own and "Open…" stands in the row itself. What is disabled still shows.
void start_buttons(Ui& row, const HomeOptions& o, HomeAction& action) {
  enabled_run(row, o.can_record, "home-empty-record", [&](Ui& r) {
    if (button_ui(r, KitButton("New recording").with_icon(kIconRecord).with_kind(ButtonKind::Primary)).clicked)
      action = {Kind::NewRecording, {}, {}};
  });
  if (button_ui(row, KitButton("Open\u2026").with_icon(kIconReveal)).clicked) action = {Kind::OpenOther, {}, {}};
  enabled_run(row, o.can_import, "home-empty-make", [&](Ui& make) {
    if (button_ui(make, KitButton("Import video\u2026")
                            .with_icon(kIconImport)
                            .with_tooltip("Make a project from an MP4 or MOV"))
            .clicked)
      action = {Kind::ImportVideo, {}, {}};
    if (button_ui(make, KitButton("New from PDF\u2026")
                            .with_icon(kIconPdf)
                            .with_tooltip("Make slides from a PDF, then present them on camera or with just your voice"))
            .clicked)
      action = {Kind::NewFromPdf, {}, {}};
    if (button_ui(make, KitButton("Blank project")
                            .with_icon(kIconBlank)
                            .with_tooltip("Start empty: make slides, or add videos, a PDF or recordings"))
            .clicked)
      action = {Kind::NewBlank, {}, {}};
  });
}

// Draws the 64-point band: the left part first, then the right part from the right edge inwards.
// The order matters, as the agents button gets the room that the left part turned out to leave.
void top_bar(HomeState& s, Ui& ui, const Rect band, const std::vector<fs::path>& projects, const HomeOptions& o,
             HomeAction& action) {
  Palette pal = theme(ui);
  // The band moves the window where the program draws its own window frame.
  const Response drag = ui.interact(band, ui.id("home-drag"), Sense::ClickAndDrag);
  if (o.leading_inset > 0 && drag.drag_started) ui.host().request_window(ui_kit::WindowCommand::StartMove);
  Ui row = ui.child({{band.min.x + 24, band.min.y}, {band.max.x - 24, band.max.y}}, Ui::Flow::LeftToRight,
                    Ui::Align::Center);
  row.set_spacing({8, 0});
  Ui bar = row.child({{row.max_rect().min.x, band.min.y + 14}, {row.max_rect().max.x, band.min.y + 50}},
                     Ui::Flow::LeftToRight, Ui::Align::Center);
  bar.set_spacing({8, 0});
  // Rounded to 1/32 of a point: 70.01 becomes 2240 / 32 = 70.
  if (o.leading_inset > 0) (void)bar.allocate({std::round(o.leading_inset * 32) / 32, 1});
  if (o.show_menu) {
    Response m = button_ui(bar, KitButton::icon_button(kIconMenu, "Menu (Alt)").with_kind(ButtonKind::Ghost));
    if (m.clicked) action = {Kind::ShowMenu, {}, m.rect};
  }
  const FontChoice name_font{FontFamily::SemiBold, 14};
  const Vec2 nsize = bar.measure_text("Palvoro", name_font);
  const Rect nr = bar.allocate({nsize.x + 8, 36});
  bar.text(text_pos(bar, nsize.x, name_font, nr.min.x, nr.center().y, 0), "Palvoro", name_font, pal.text);

  // The start column's entries, laid along the bar.
  bar.layout(
      Ui::Flow::LeftToRight, Ui::Align::Center,
      [&](Ui& b) {
        b.set_spacing({6, 0});
        enabled_run(b, o.can_record, "home-bar-record", [&](Ui& r) {
          if (button_ui(r, KitButton("New recording").with_kind(ButtonKind::Primary).with_size(ButtonSize::Small)).clicked)
            action = {Kind::NewRecording, {}, {}};
        });
        enabled_run(b, o.can_import, "home-bar-blank", [&](Ui& make) {
          if (button_ui(make, KitButton("Blank project")
                                  .with_size(ButtonSize::Small)
                                  .with_tooltip("Start empty: make slides, or add videos, a PDF or recordings"))
                  .clicked)
            action = {Kind::NewBlank, {}, {}};
        });
        if (button_ui(b, KitButton("Open\u2026").with_size(ButtonSize::Small)).clicked) action = {Kind::OpenOther, {}, {}};
        enabled_run(b, o.can_import, "home-bar-import", [&](Ui& make) {
          if (button_ui(make, KitButton("Import video\u2026")
                                  .with_size(ButtonSize::Small)
                                  .with_tooltip("Make a project from an MP4 or MOV"))
                  .clicked)
            action = {Kind::ImportVideo, {}, {}};
          if (button_ui(make, KitButton("New from PDF\u2026")
                                  .with_size(ButtonSize::Small)
                                  .with_tooltip("Make slides from a PDF, then present them on camera or with just your voice"))
                  .clicked)
            action = {Kind::NewFromPdf, {}, {}};
        });
        // The button is disabled without projects, and the click is tested against the list once
        // more, because `front()` of an empty list is undefined.
        enabled_run(b, !projects.empty(), "home-bar-last", [&](Ui& r) {
          if (button_ui(r, KitButton("Open last project").with_size(ButtonSize::Small).with_kind(ButtonKind::Ghost))
                  .clicked &&
              !projects.empty())
            action = {Kind::Open, projects.front(), {}};
        });
      },
      "home-start");

  // Right side, from the right: the agents button, feedback, settings, then
  // the search field.
  Ui right = ui.child({{band.min.x + 24, band.min.y + 14}, {band.max.x - 24, band.min.y + 50}}, Ui::Flow::RightToLeft,
                      Ui::Align::Center);
  right.set_spacing({6, 0});
  if (s.agent) {
    // What the start column, the search field and the two buttons leave.
    const FontChoice small{FontFamily::Medium, 13};
    // The search field's 200, three gaps of 6, and the Settings button as its text plus 24 of
    // padding. With "Settings" 50 wide that is 292; a feedback label 60 wide adds 90. These
    // numbers must follow the widths used below.
    float others = 200 + 3 * 6 + right.measure_text("Settings", small).x + 24;
    if (o.show_feedback) others += right.measure_text(o.feedback_label, small).x + 24 + 6;
    // With the bar's right end at 1176, the left part ending at 700 and 292 for the others, 1176 -
    // 700 - 8 - 292 = 176 points are left. In a narrow window this can fall below zero.
    const float room = right.max_rect().max.x - bar.used().max.x - 8 - others;
    if (auto clicked = agent_button::show(right, *s.agent, room)) action = {Kind::AgentButton, {}, *clicked};
  }
  if (o.show_feedback &&
      button_ui(right, KitButton(o.feedback_label).with_size(ButtonSize::Small).with_kind(ButtonKind::Ghost)).clicked)
    action = {Kind::SendFeedback, {}, {}};
  if (button_ui(right, KitButton("Settings").with_size(ButtonSize::Small).with_kind(ButtonKind::Ghost)).clicked)
    action = {Kind::OpenSettings, {}, {}};
  SearchField f = search_field(s.search);
  f.hint = "Search projects";
  f.width = 200;
  (void)search_field_ui(f, right);
}

// The selection bar's preset menu: choosing a preset asks to apply it to
// the selected projects.
void preset_button(HomeState& s, Ui& bar) {
  Host& host = bar.host();
  const std::vector<std::string> names = list_presets(s, host.time());
  const Id id = bar.id("home-apply-preset-menu");
  Response b;
  // The response is kept outside the run, because the popup below hangs from the button's
  // rectangle.
  enabled_run(bar, !names.empty(), "home-bar-preset", [&](Ui& r) {
    b = button_ui(r, KitButton("Apply preset")
                         .with_icon(kIconPreset)
                         .with_trailing_icon(kIconChevron)
                         .with_size(ButtonSize::Small));
  });
  if (b.clicked) host.toggle_popup(id);
  // The popup is drawn in each frame while it is open. If the last preset disappears meanwhile, it
  // isn't drawn any more.
  if (names.empty() || !host.popup_open(id)) return;
  std::optional<std::string> chosen;
  (void)bar.popup(id, b.rect, menu::menu_popup_style(200), [&](Ui& m) {
    const std::size_t n = s.selection.size();
    (void)menu::heading(m, fmt::format("Apply to {} project{}", n, plural(n)));
    for (const std::string& name : names)
      if (menu::item(menu::MenuItem(name), m).clicked) chosen = name;
  });
  if (chosen) {
    host.close_popup(id);
    // Takes a copy of the selection as it is now; later changes to the selection don't alter what
    // the sheet asks about.
    s.pending_preset = HomeState::PendingPreset{*chosen, s.selection};
  }
}

// The confirmed projects go to the Trash now; one whose save (a project
// closed a moment ago) is still being written goes once it is on disk,
// behind the window, never while it is written.
void trash_when_written(HomeState& s, Host& host, std::vector<fs::path> taken, std::vector<TrashEntry> analysis) {
  // Usually nothing is being written, and the move happens at once with its toast in the same
  // frame. One project still being written sends the whole list to a job, so there is one toast
  // for all.
  const bool written =
      std::any_of(taken.begin(), taken.end(), [](const fs::path& p) { return ProjectWriter::writing_into(p); });
  if (!written) return show_outcome(host, carry_out_trash(taken, analysis, s.also_move_recordings));
  const std::string label = taken.size() == 1 ? "Moving \u201c" + project_label(taken.front()) + "\u201d to the Trash"
                                              : fmt::format("Moving {} projects to the Trash", taken.size());
  start_job(s, words::in_desktop_words_owned(label),
            [taken = std::move(taken), analysis = std::move(analysis), also = s.also_move_recordings] {
              // All the writes are waited for before the first move. `also` was copied when the
              // job began, since the state's own value belongs to the next sheet by then.
              for (const fs::path& p : taken) ProjectWriter::wait_for_writes_into(p);
              return carry_out_trash(taken, analysis, also);
            });
}

// Drawn in each frame while `pending_trash` is set. The analysis is made once and kept; the count
// of busy projects is taken anew each time, as that can change while the sheet is open.
void trash_confirmation(HomeState& s, Ui& root, const std::vector<fs::path>& projects, Host& host) {
  const std::vector<fs::path>& pending = *s.pending_trash;
  if (!s.trash_analysis) s.trash_analysis = analyse_trash(pending, list_projects(projects, pending));
  const auto& analysis = *s.trash_analysis;
  std::size_t candidates = 0;
  bool all_own = true;
  for (const TrashEntry& e : analysis)
    if (e.candidate()) {
      ++candidates;
      all_own = all_own && e.own_recording;
    }
  // The first frame sets the default and later ones leave it alone, or the person's own tick would
  // be undone at once. It starts ticked only when there are recordings to move and each has
  // `own_recording`: with two, one of them without it, it starts unticked.
  if (!s.choice_initialised) {
    s.choice_initialised = true;
    s.also_move_recordings = candidates > 0 && all_own;
  }
  std::size_t busy = 0;
  for (const fs::path& p : pending) busy += is_project_busy(p) ? 1 : 0;
  sheet::Sheet sh = sheet::make("home-trash", trash_title(pending));
  sh.subtitle = words::in_desktop_words_owned("Restore them from the Trash.");
  sh.width = 440;
  enum class Choice { None, Cancel, Confirm };
  auto shown = sheet::show(
      sh, root,
      [&](Ui& body) {
        cells::TrashBody b;
        b.choice_label = cells::trash_choice_label(analysis, pending.size());
        // The body gets the address of the state's own value, so a change made in the sheet is
        // there when it is confirmed.
        b.choice = &s.also_move_recordings;
        b.notes = shared_recording_notes(analysis, pending.size());
        b.busy = busy;
        cells::trash_body(body, b);
      },
      [&](Ui& footer) {
        Choice c = Choice::None;
        if (button_ui(footer, KitButton(words::in_desktop_words_owned("Move to Trash"))
                                  .with_kind(ButtonKind::Danger)
                                  .with_icon("\xee\x92\xa6"))  // U+E4A6
                .clicked)
          c = Choice::Confirm;
        if (button_ui(footer, KitButton("Cancel").with_kind(ButtonKind::Ghost)).clicked) c = Choice::Cancel;
        return c;
      });
  // `pending` and `analysis` refer to what is reset here, so neither may be used afterwards; hence
  // the return.
  if (shown.close || (shown.footer && *shown.footer == Choice::Cancel)) {
    s.pending_trash.reset();
    s.trash_analysis.reset();
    return;
  }
  if (shown.footer && *shown.footer == Choice::Confirm) {
    // Both lists are moved out before the reset destroys them. The sheet is gone with the next
    // frame, even if the move itself goes on in a job.
    std::vector<fs::path> taken = std::move(*s.pending_trash);
    std::vector<TrashEntry> a = std::move(*s.trash_analysis);
    s.pending_trash.reset();
    s.trash_analysis.reset();
    // The projects leave the selection at once, without waiting for the project list to lose them.
    std::erase_if(s.selection, [&](const fs::path& p) { return contains_path(taken, p); });
    trash_when_written(s, host, std::move(taken), std::move(a));
  }
}

// The screen's shortcuts; the first chord a press matches wins.
void home_shortcuts(Host& host, const std::vector<fs::path>& projects, const HomeOptions& o, HomeAction& action) {
  // Goes round until no press matches, so several presses in one frame are all taken; the last one
  // found decides the action. Each round must take a press away, or the loop wouldn't end.
  for (;;) {
    if (o.can_import && host.consume_key_if([](const KeyPress& k) { return chord(k, Key::N, true, false); })) {
      action = {Kind::NewBlank, {}, {}};
      continue;
    }
    // `chord` would accept Shift as well. Ruling it out here keeps Ctrl+Shift+N from starting a
    // recording when `can_import` is false and the branch above is skipped.
    if (o.can_record && host.consume_key_if([](const KeyPress& k) { return chord(k, Key::N, false, false) && !k.shift; })) {
      action = {Kind::NewRecording, {}, {}};
      continue;
    }
    if (!projects.empty() && host.consume_key_if([](const KeyPress& k) { return chord(k, Key::O, false, true); })) {
      action = {Kind::Open, projects.front(), {}};
      continue;
    }
    // Without Alt only: Ctrl+Alt+O with no projects does nothing, rather than falling through to
    // the file chooser.
    if (host.consume_key_if([](const KeyPress& k) { return chord(k, Key::O, false, false) && !k.alt; })) {
      action = {Kind::OpenOther, {}, {}};
      continue;
    }
    break;
  }
}

// Select-all, Escape and Backspace over the cards while no dialog or field
// has the keys.
void selection_keys(HomeState& s, Host& host, const std::vector<fs::path>& visible) {
  const bool dialog_open = s.pending_trash.has_value() || s.pending_preset.has_value();
  // While the search field has the focus these keys belong to its text: Ctrl+A there must not
  // select the cards.
  if (!dialog_open && host.focused() == 0) {
    // Replaces the selection with what is shown, so a project selected earlier and now hidden by
    // the search drops out.
    if (host.consume_key_if([](const KeyPress& k) { return chord(k, Key::A, false, false); })) s.selection = visible;
    if (!s.selection.empty()) {
      if (host.key_pressed(Key::Escape)) s.selection.clear();
      // Asked again because Escape in the same frame may just have emptied it, and a request
      // without projects would open a sheet about nothing.
      if (!s.selection.empty() &&
          host.consume_key_if([](const KeyPress& k) { return chord(k, Key::Backspace, false, false); }))
        request_trash(s, s.selection);
    }
  }
}

// The work under way: a spinner and what it does, read as a status.
void work_under_way(Ui& h, const std::string& label) {
  const Palette pal = theme(h);
  const FontChoice cf{FontFamily::Proportional, 12};
  (void)h.allocate({8, 1});
  feedback::BusySpinner sp;
  sp.size = 14;
  (void)feedback::spinner(h, sp);
  const Vec2 js = h.measure_text(label, cf);
  const Rect r = h.allocate({js.x, 28});
  h.text(text_pos(h, js.x, cf, r.min.x, r.center().y, 0), label, cf, pal.text_secondary);
  h.access({0, Role::Status, label, {}, false, false, false, false, r});
  // Asks for a frame every quarter of a second, so the spinner turns and the end of the work is
  // noticed without any input.
  h.host().request_repaint_after(0.25);
}

// The header row: title, count and the selection bar (or the running job).
void header_row(HomeState& s, Ui& ui, const std::vector<fs::path>& visible, const Palette& pal) {
  ui.layout(
      Ui::Flow::LeftToRight, Ui::Align::Center,
      [&](Ui& h) {
        h.set_spacing({10, 0});
        const FontChoice hf{FontFamily::SemiBold, 15};
        const Vec2 hs = h.measure_text("Recent projects", hf);
        Rect r = h.allocate({hs.x, 28});
        h.text(text_pos(h, hs.x, hf, r.min.x, r.center().y, 0), "Recent projects", hf, pal.text);
        const FontChoice cf{FontFamily::Proportional, 12};
        const std::string count = std::to_string(visible.size());
        const Vec2 cs = h.measure_text(count, cf);
        // Read as a heading with its count.
        h.access({0, Role::Heading, "Recent projects", count, false, false, false, false,
                  Rect{r.min, {r.max.x + 10 + cs.x, r.max.y}}});
        r = h.allocate({cs.x, 28});
        h.text(text_pos(h, cs.x, cf, r.min.x, r.center().y, 0), count, cf, pal.text_muted);
        if (!s.selection.empty() || !s.jobs.empty() || s.opening) {
          h.set_spacing({6, 0});
          // Deselect empties the selection in the middle of drawing. The rest of the bar, which
          // counts and uses it, is left out for this frame.
          bool shown_rest = true;
          if (!s.selection.empty()) {
            if (button_ui(h, KitButton::icon_button(kIconDeselect, "Deselect").with_size(ButtonSize::Small)).clicked) {
              s.selection.clear();
              shown_rest = false;
            }
            if (shown_rest) {
              if (button_ui(h, KitButton(words::in_desktop_words_owned("Move to Trash\u2026"))
                                   .with_icon(kIconTrash)
                                   .with_size(ButtonSize::Small))
                      .clicked)
                request_trash(s, s.selection);
              if (button_ui(h, KitButton("Copy as ZIP").with_icon(kIconZip).with_size(ButtonSize::Small)).clicked)
                start_zip(s, s.selection);
              preset_button(s, h);
              const std::string sel = fmt::format("{} selected", s.selection.size());
              const FontChoice mf{FontFamily::Medium, 12};
              const Vec2 ss = h.measure_text(sel, mf);
              r = h.allocate({ss.x, 28});
              h.text(text_pos(h, ss.x, mf, r.min.x, r.center().y, 0), sel, mf, pal.text_secondary);
            }
          }
          // There is room for one label: opening a project comes before the jobs, and of those the
          // oldest in the list is named.
          if (shown_rest && (s.opening || !s.jobs.empty())) work_under_way(h, s.opening ? *s.opening : s.jobs.front().label);
        }
      },
      "home-header");
}

// The cards in their own scrolled area; rows off screen keep only their space.
void project_grid(HomeState& s, Ui& ui, const std::vector<fs::path>& visible, HomeAction& action,
                  fs::file_time_type now) {
  Host& host = ui.host();
  const Rect view{{ui.max_rect().min.x, ui.cursor().y}, ui.max_rect().max};
  const Id sid = ui.id("home-grid");
  // The offset lives with the host under the grid's id and is a reference, so the changes below
  // last into the next frame.
  float& scroll = host.get_or<float>(sid, 0.0f);
  // A NaN would pass through the clamp below unchanged and stay in the offset for good.
  if (view.contains(host.input().pointer) && std::isfinite(host.input().scroll.y)) scroll -= host.input().scroll.y;
  const GridShape g = grid_shape(view.width());
  // The height of a card with its second line, by the same sum as in `show_card`. The rows' places
  // and the scroll range rest on the two agreeing.
  const float card_h = std::round(g.card_width * 10 / 16) + 42;
  // Rounds up: 7 projects in 3 columns are (7 + 2) / 3 = 3 rows. With cards 242 high and a gap of
  // 18 the total is 3 * 260 = 780.
  const std::size_t rows = (visible.size() + std::size_t(g.columns) - 1) / std::size_t(g.columns);
  const float total = float(rows) * (card_h + 18);
  // Clamped in each frame and not only on scrolling, because a search or a taller window can
  // shorten the way. A total of 780 in a view of 600 allows 0 to 180; a grid that fits stays at 0.
  scroll = std::clamp(scroll, 0.0f, std::max(0.0f, total - view.height()));
  Ui grid = ui.child({{view.min.x, view.min.y - scroll}, {view.max.x, view.min.y - scroll + total + 1e5f}});
  grid.set_clip(view);
  grid.set_spacing({20, 18});
  for (std::size_t r = 0; r < rows; ++r) {
    const float top = view.min.y - scroll + float(r) * (card_h + 18);
    // The last row may be short: row 2 of 7 projects in 3 columns runs from 6 to min(7, 9) and
    // holds one card.
    std::vector<fs::path> row(visible.begin() + std::ptrdiff_t(r * std::size_t(g.columns)),
                              visible.begin() + std::ptrdiff_t(std::min(visible.size(), (r + 1) * std::size_t(g.columns))));
    // A row that touches the view even by its edge is drawn in full and cut by the clip. The space
    // of the others is still taken, or the rows after them would move up.
    if (top + card_h < view.min.y || top > view.max.y) {
      // Off screen: its space only.
      (void)grid.allocate({view.width(), card_h});
      continue;
    }
    card_row(s, grid, row, g.card_width, visible, action, now);
  }
}

// Over everything while files hover over the window: the area inset by
// 12 points, a faint warm wash with a dashed outline, the drop icon and
// "Drop to open".
void drop_overlay(Ui& ui, Rect area) {
  const Palette pal = theme(ui);
  const Rect r = area.shrink(12);
  ui.fill_rect(r, 14, pal.accent.scaled(0.08f));
  paint::dashed_rect(ui, r, 2, pal.accent_hover);
  const Vec2 c = r.center();
  paint_text_centered(ui, kIconDrop, c.x, c.y - 16, 32, pal.accent_hover);
  const Rect text = paint_text(ui, "Drop to open", {FontFamily::SemiBold, 15}, pal.text, c.x, c.y + 20, 1);
  ui.access({ui.id("drop-overlay"), Role::Label, "Drop to open", {}, false, false, false, false, text});
}

// Dropped files: the first one counts.
void take_dropped(Host& host, HomeAction& action) {
  const auto& dropped = host.input().dropped_files;
  // An entry without a path is passed over silently; the toast is for a real file that can't be
  // opened here.
  if (!dropped.empty() && !dropped.front().empty()) {
    const fs::path p(dropped.front());
    if (is_openable_path(p)) {
      action = {Kind::Open, p, {}};
    } else {
      feedback::Toast t(feedback::Tone::Warning, "That isn\u2019t a recording");
      t.detail = "Drop a Palvoro project, a recording folder, an MP4 or MOV video, or a PDF to make slides from.";
      feedback::push_toast(host, std::move(t));
    }
  }
}

}  // namespace

// The order of the steps counts: results are taken in first, then requests go out, then the screen
// is drawn, and the sheets come last. There is one action per frame, and a later step overwrites
// an earlier one, so a dropped file wins over a click.
HomeAction draw_home(HomeState& s, Ui& ui, const std::vector<fs::path>& projects, const HomeOptions& o) {
  Host& host = ui.host();
  HomeAction action;
  // True only in the frame the button goes down: held over three frames it gives true, false,
  // false. The last state must be stored after this line, not before.
  s.secondary_pressed = host.input().secondary_down && !s.secondary_was_down;
  s.secondary_was_down = host.input().secondary_down;
  drain_thumbnails(s, host);
  // Before `request_cards`, so that a project changed by a job is asked for again in this same
  // frame.
  poll_jobs(s, host);
  s.approached.reset();
  // Drops what has left the project list. It goes by the full list and not the search, so selected
  // projects stay selected while a query hides them.
  std::erase_if(s.selection, [&](const fs::path& p) { return !contains_path(projects, p); });
  request_cards(s, projects);

  Palette pal = theme(ui);
  const Rect area = ui.max_rect();
  ui.fill_rect(area, 0, pal.window_bg);
  const Rect band{area.min, {area.max.x, area.min.y + 64}};
  top_bar(s, ui, band, projects, o, action);

  home_shortcuts(host, projects, o, action);
  ui.fill_rect({{band.min.x, band.max.y - 1}, {band.max.x, band.max.y}}, 0, pal.hairline);

  Ui content = ui.child({{area.min.x + 32, band.max.y}, {area.max.x - 32, area.max.y}});
  content.set_spacing({8, 0});
  // Without a query every project shows: no copy of the list.
  std::vector<fs::path> filtered;
  // Read after the top bar, which draws the search field.
  const bool searching = !trim(s.search).empty();
  if (searching) filtered = visible_projects(s, projects);
  const std::vector<fs::path>& visible = searching ? filtered : projects;
  const auto now = fs::file_time_type::clock::now();
  if (!projects.empty()) {
    (void)content.allocate({1, 24});
    // Keys come before the header and the grid, so both show the new selection in this frame.
    selection_keys(s, host, visible);
    header_row(s, content, visible, pal);
    (void)content.allocate({1, 14});
    if (!visible.empty()) {
      project_grid(s, content, visible, action, now);
    } else {
      (void)content.allocate({1, 60});
      ui_kit::empty_state::show(
          content,
          ui_kit::empty_state::body({kIconSearch, "No projects match \u201c" + trim(s.search) + "\u201d"},
                                    "Try another name, or clear the search."),
          [&](Ui& b) {
            if (button_ui(b, KitButton("Clear search")).clicked) s.search.clear();
          });
    }
  } else {
    if (s.opening) {
      // No header to hold it: the work under way stands above the empty state.
      (void)content.allocate({1, 24});
      content.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) { work_under_way(row, *s.opening); },
                     "home-opening");
    }
    (void)content.allocate({1, std::round(std::max(40.0f, 0.24f * content.max_rect().height()) * 32) / 32});
    ui_kit::empty_state::show(
        content,
        ui_kit::empty_state::body(
            {kIconEmpty, "No recordings yet"},
            // Without a tray a take starts from this screen's own button.
            words::in_desktop_words_owned(std::string(o.tray ? "Record from the system tray" : "Record with New recording") +
                                          ", open a project or video, make slides from a PDF, or start a blank "
                                          "project. Or drop a file here.")),
        [&](Ui& b) { start_buttons(b, o, action); });
  }

  if (o.files_hovering) drop_overlay(ui, area);
  take_dropped(host, action);

  // One sheet at a time, the Trash first. Coming after the cards and menus, it already shows in
  // the frame of the click that asked for it.
  if (s.pending_trash) trash_confirmation(s, ui, projects, host);
  else if (s.pending_preset) preset_confirmation(s, ui);
  // Details still on their way, or a job running: look again soon.
  if (!s.jobs.empty() || s.card_infos.size() < projects.size())
    host.request_repaint_after(0.25);
  return action;
}

}  // namespace palvoro::home
