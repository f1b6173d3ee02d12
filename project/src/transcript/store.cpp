/*
 * Keeps a project's transcript on disk in two forms, one JSON file per session under "transcripts"
 * and one whole "transcript.json", and merges them on loading. Reading gathers the session files,
 * shifts their words to absolute times, then adds from the whole file what the sessions do not
 * cover. Saving writes the session files first, removes those of dropped sessions and writes the
 * whole file last. That order matters, because the reader compares modification times when the
 * whole file lists no sessions.
 */
#include "project/src/transcript/store.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <optional>
#include <set>
#include <system_error>

#include "base/src/json/record.h"
#include "base/src/unicode.h"
#include "base/src/fsutil.h"
#include "project/src/timeline.h"

namespace palvoro {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSessionPrefix = "session-";
constexpr std::string_view kSessionSuffix = ".json";

fs::path sessions_dir(const fs::path& project_dir) { return project_dir / "transcripts"; }
fs::path transcript_path(const fs::path& project_dir) { return project_dir / "transcript.json"; }

// Names that may hold a session's words: the middle is not checked.
bool looks_like_session_file(std::string_view name) {
  return name.size() > 7 && name.starts_with(kSessionPrefix) && name.ends_with(kSessionSuffix);
}

// The n of a "session-{n}.json" name that we write: decimal, "+" allowed,
// fitting 64 bits.
std::optional<std::uint64_t> session_number(std::string_view name) {
  // The length test keeps the subtraction for the middle part from wrapping around.
  if (!looks_like_session_file(name) || name.size() < kSessionPrefix.size() + kSessionSuffix.size()) return std::nullopt;
  std::string_view mid = name.substr(kSessionPrefix.size(), name.size() - kSessionPrefix.size() - kSessionSuffix.size());
  // from_chars takes no plus sign, so one is dropped here: "session-+12.json" gives 12, while
  // "session-++12.json" fails the digit test.
  if (!mid.empty() && mid.front() == '+') mid.remove_prefix(1);
  if (mid.empty() || !std::all_of(mid.begin(), mid.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(mid.data(), mid.data() + mid.size(), v);
  // A number too large for 64 bits gives none, so the clean-up on saving leaves such a file alone.
  if (ec != std::errc() || p != mid.data() + mid.size()) return std::nullopt;
  return v;
}

// The whole file; none when it does not exist.
Result<std::optional<std::string>> read_whole(const fs::path& path) {
  auto text = fsutil::read_file(path, fsutil::own_file(fsutil::kDocumentFileLimit));
  if (!text) {
    if (text.error().kind() == ErrorKind::NotFound) return std::optional<std::string>();
    return fail(std::move(text.error()));
  }
  return std::optional<std::string>(std::move(*text));
}

std::optional<fs::file_time_type> modified(const fs::path& path) {
  std::error_code ec;
  const auto t = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return t;
}

double word_midpoint(const Word& w) { return (w.start_ms + w.end_ms) * 0.5; }

}  // namespace

fs::path session_file_path(const fs::path& project_dir, std::uint64_t index) {
  return sessions_dir(project_dir) / ("session-" + std::to_string(index) + ".json");
}

Status write_transcript_file(const fs::path& path, const Transcript& transcript) {
  return fsutil::write_atomic(path, json::to_pretty(transcript));
}

Status write_session_file(const fs::path& path, const SessionFile& file) {
  return fsutil::write_atomic(path, json::to_pretty(file));
}

// Returns an empty optional, not an error, when neither form exists. One session file that is
// unreadable, malformed or too new fails the whole load, so the caller never gets a transcript
// with a session silently left out.
Result<std::optional<Transcript>> read_transcript_store(const fs::path& project_dir) {
  // 1-2. The session files.
  std::vector<SessionFile> files;
  std::optional<fs::file_time_type> newest;
  bool any_time = false;
  const fs::path dir = sessions_dir(project_dir);
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  // A missing directory only means there are no session files; other errors stop the load.
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return fail(Error::from_code(ec).context("reading " + dir.string()));
  }
  if (!ec) {
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const std::string name = it->path().filename().string();
      // The name only selects candidates. The index used for sorting and merging comes from the
      // file's content.
      if (!unicode::is_valid_utf8(name) || !looks_like_session_file(name)) continue;
      const fs::path path = it->path();
      PV_TRY_ASSIGN(std::optional<std::string> text, read_whole(path));
      // The file was listed a moment ago, so its absence now is an error, unlike a missing
      // transcript.json.
      if (!text) return fail(Error::system(ENOENT).context("reading " + path.string()));
      auto file = json::from_text<SessionFile>(*text);
      if (!file) return fail(std::move(file.error()).context("parsing " + path.string()));
      if (file->version > Transcript::kVersion) {
        return fail(path.string() + " is version " + std::to_string(file->version) + ", newer than supported (" +
                    std::to_string(Transcript::kVersion) + ")");
      }
      // An unreadable time does not reject the file; it just takes no part in the comparison with
      // transcript.json.
      if (const auto t = modified(path)) {
        any_time = true;
        if (!newest || *t > *newest) newest = t;
      }
      files.push_back(std::move(*file));
    }
    // A failed increment also ends the loop, so this check tells a partial listing from a complete
    // one.
    if (ec) return fail(Error::from_code(ec));
  }
  // 3.
  std::stable_sort(files.begin(), files.end(), [](const SessionFile& a, const SessionFile& b) {
    return a.location.session_index < b.location.session_index;
  });

  // 4. The whole-transcript file.
  const fs::path tpath = transcript_path(project_dir);
  std::optional<Transcript> stored;
  {
    PV_TRY_ASSIGN(std::optional<std::string> text, read_whole(tpath));
    if (text) {
      auto t = json::from_text<Transcript>(*text);
      if (!t) return fail(std::move(t.error()).context("parsing " + tpath.string()));
      if (t->version > Transcript::kVersion) {
        return fail("transcript version " + std::to_string(t->version) + " is newer than supported (" +
                    std::to_string(Transcript::kVersion) + ")");
      }
      stored = std::move(*t);
    }
  }

  // 5-6.
  if (files.empty()) return stored;
  if (stored && stored->sessions.empty()) {
    const auto t = modified(tpath);
    // A whole file without sessions replaces the session files only if it is strictly newer than
    // all their known times, or none is known. This covers a save without sessions whose removal
    // of old session files failed. On equal times the session files are merged in.
    if (t && (!any_time || *newest < *t)) return stored;
  }

  // 7. Combine: the session files win inside their spans.
  Transcript out;
  for (const auto& f : files) {
    for (const auto& w : f.words) {
      Word abs = w;
      // Words in a session file count from the session's start: 1500 ms in a session starting at
      // 60000 becomes 61500.
      abs.start_ms += f.source_start_ms;
      abs.end_ms += f.source_start_ms;
      out.words.push_back(std::move(abs));
    }
    out.sessions.push_back(SessionInfo::from_file(f));
  }
  if (stored) {
    for (const auto& s : stored->sessions) {
      if (!out.has_session(s.index)) out.sessions.push_back(s);
    }
    for (const auto& w : stored->words) {
      const double m = word_midpoint(w);
      // Inside a session's span its file is the authority, so a stored word there is dropped even
      // if the file has no counterpart. The midpoint decides, and the end is exclusive: a word
      // from 9900 to 10300 has midpoint 10100 and falls outside a span ending at 10000.
      const bool covered = std::any_of(files.begin(), files.end(), [&](const SessionFile& f) {
        return f.source_start_ms <= m && m < f.source_end_ms;
      });
      if (covered) continue;
      // A session's own word may run past its span, so its stored copy escapes the test above;
      // without this check it would appear twice.
      const bool dup = std::any_of(out.words.begin(), out.words.end(),
                                   [&](const Word& x) {
                                     return x.text == w.text && std::abs(x.start_ms - w.start_ms) <= 1e-6 &&
                                            std::abs(x.end_ms - w.end_ms) <= 1e-6;
                                   });
      if (!dup) out.words.push_back(w);
    }
  }
  std::stable_sort(out.sessions.begin(), out.sessions.end(),
                   [](const SessionInfo& a, const SessionInfo& b) { return a.index < b.index; });
  // Stable, so words with equal starts keep session-file words ahead of stored ones.
  std::stable_sort(out.words.begin(), out.words.end(),
                   [](const Word& a, const Word& b) { return timeline::total_less(a.start_ms, b.start_ms); });
  if (stored) out.key_terms = stored->key_terms;
  // Language and model are taken as a pair from one source. The fallback is the session with the
  // lowest index, which exists because an empty list returned earlier.
  if (stored && !stored->language.empty()) {
    out.language = stored->language;
    out.model = stored->model;
  } else {
    out.language = files.front().language;
    out.model = files.front().engine;
  }
  return std::optional<Transcript>(std::move(out));
}

Status write_transcript_store(const Transcript& transcript, const fs::path& project_dir) {
  PV_TRY(fsutil::create_private_dirs(project_dir));
  std::error_code ec;
  if (!transcript.sessions.empty()) {
    const fs::path dir = sessions_dir(project_dir);
    fsutil::create_private_dirs(dir, ec);
    if (ec) return fail(Error::from_code(ec));
    for (const auto& s : transcript.sessions) {
      PV_TRY(write_session_file(session_file_path(project_dir, s.index), SessionFile::from_session(transcript, s)));
    }
    // Session files of sessions the transcript no longer has.
    std::vector<fs::path> stale;
    fs::directory_iterator it(dir, ec);
    if (!ec) {
      for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // Files without a readable number are kept here, unlike in clear_transcript_store.
        const auto n = session_number(it->path().filename().string());
        if (n && !transcript.has_session(*n)) stale.push_back(it->path());
      }
    }
    // Removal waits until the listing is done, so the directory does not change under the
    // iterator. A leftover file would bring its session back on the next load.
    for (const auto& p : stale) fs::remove(p, ec);
  } else {
    // Passing false keeps the old transcript.json in place until the write below replaces it.
    clear_transcript_store(project_dir, false);
  }
  return write_transcript_file(transcript_path(project_dir), transcript);
}

// Best effort: errors are swallowed and nothing is reported to the caller. It uses the same loose
// name test as the reader, so "session-x.json" goes too.
void clear_transcript_store(const fs::path& project_dir, bool remove_transcript) {
  const fs::path dir = sessions_dir(project_dir);
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (!ec) {
    std::vector<fs::path> doomed;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (looks_like_session_file(it->path().filename().string())) doomed.push_back(it->path());
    }
    for (const auto& p : doomed) fs::remove(p, ec);
    // The directory goes only once it is empty, so unrelated files in it survive.
    if (fs::is_empty(dir, ec) && !ec) fs::remove(dir, ec);
  }
  if (remove_transcript) fs::remove(transcript_path(project_dir), ec);
}

namespace transcript {

Result<std::optional<Transcript>> load_store(const fs::path& project_dir) { return read_transcript_store(project_dir); }

Status save_store(const Transcript& transcript, const fs::path& project_dir) {
  return write_transcript_store(transcript, project_dir);
}

}  // namespace transcript
}  // namespace palvoro
