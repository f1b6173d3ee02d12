/*
 * Builds the names of a recording folder's entries, turns relative names stored in the metadata
 * into checked paths, and reads the logs and the cursors document kept there. Names from metadata
 * pass through recording_path, which judges first the text and then the links on disk, before a
 * reader opens the file. Line logs run through read_ndjson, which hands lines one at a time to
 * parse_ndjson_line and collects what parses; the geometry and orientation readers then sort by
 * process_ms. The functions share no state, so they can be called in any order.
 */
#include "recording-format/src/folder.h"

#include <algorithm>
#include <cerrno>
#include <compare>
#include <cstring>

#include <fmt/format.h>
#include <sys/stat.h>

#include "base/src/fsutil.h"
#include "base/src/json/record.h"
#include "base/src/unicode.h"
#include "recording-format/src/file_io.h"
#include "recording-format/src/line_scan.h"

namespace palvoro {
namespace fs = std::filesystem;

// The index is not padded, so a listing sorted as text puts session-10 before session-2; order
// sessions by number.
std::string session_dir_name(std::uint64_t index) { return fmt::format("session-{}", index); }

// Needs no metadata: the images folder is taken by its default name, so this can run before
// anything in the folder is parsed.
std::size_t sweep_recording_temps(const fs::path& folder) {
  return fsutil::sweep_stale_temps(folder) + fsutil::sweep_stale_temps(folder / std::string(kDefaultCursorFolder));
}
// Five digits are a minimum width: 7 gives chunk-00007.pcm and 123456 gives chunk-123456.pcm.
// Sorting by name therefore matches the index order up to 99999.
std::string audio_chunk_file_name(std::uint64_t index) { return fmt::format("chunk-{:05}.pcm", index); }
std::string video_segment_file_name(std::uint64_t index) { return fmt::format("seg-{:05}.m4s", index); }

namespace {

// Judges the text alone, without touching the disk. A step is refused when it is exactly "..", so
// "a/../b" fails even though it would end inside, while "a..b" passes.
bool stays_inside(std::string_view rel) {
  // System calls take a path up to its first NUL, so a name holding one could open something other
  // than what was checked.
  if (rel.empty() || rel.find('\0') != std::string_view::npos) return false;
  if (rel.front() == '/' || rel.front() == '\\') return false;
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (rel.size() >= 2 && letter(rel[0]) && rel[1] == ':') return false;  // a drive
  std::size_t start = 0;
  // The last step sets start to size + 1, which ends the loop; start equal to size is still a
  // legal substr position and gives an empty step. For "a/.." the steps are "a" (0 to 1) and ".."
  // (2 to 4), and the second is refused.
  while (start <= rel.size()) {
    std::size_t end = rel.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = rel.size();
    if (rel.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// The path with every symbolic link on it resolved, as far as it exists; the
// part that does not exist yet is appended as written. False when a link on
// the way leads nowhere, since where it would lead cannot be checked.
bool resolve_links(const fs::path& path, fs::path& out) {
  std::error_code ec;
  fs::path done;
  auto it = path.begin();
  for (; it != path.end(); ++it) {
    fs::path next = done / *it;
    // symlink_status examines the link itself. A call that follows links would report one leading
    // nowhere as missing, and the walk would take it for the part that does not exist yet.
    const fs::file_status st = fs::symlink_status(next, ec);
    if (ec || !fs::exists(st)) break;
    if (fs::is_symlink(st)) {
      // canonical follows a whole chain of links and gives an absolute path, which replaces what
      // was collected so far. If /rec/a links to /data, the walk over /rec/a/b continues from
      // /data to /data/b.
      next = fs::canonical(next, ec);
      if (ec) return false;
    }
    done = std::move(next);
  }
  for (; it != path.end(); ++it) done /= *it;
  out = done.lexically_normal();
  // "/rec/" ends in an empty element and would not compare like "/rec", so the slash is dropped.
  // The root has an empty filename too and is left alone.
  if (out.filename().empty() && out != out.root_path()) out = out.parent_path();  // a trailing slash
  return true;
}

}  // namespace

Result<fs::path> recording_path(const fs::path& folder, std::string_view relative, std::string_view key) {
  auto outside = [&] {
    return fail(fmt::format("{} {} is not a path inside the recording folder", key, json::quote_debug(relative)),
                ErrorKind::InvalidData);
  };
  if (!stays_inside(relative)) return outside();
  fs::path joined = folder / fs::path(std::string(relative));
  // The text stays inside; a link inside the folder (an imported recording
  // may hold one) must not lead out of it either.
  std::error_code ec;
  // A relative folder gets the current directory put in front, so links on that part are resolved
  // as well and both sides of the comparison start at the root.
  const fs::path absolute_folder = fs::absolute(folder, ec);
  if (ec) return fail(Error::from_code(ec).context("resolving " + folder.string()));
  fs::path real_folder, real_joined;
  // The folder is resolved as well as the entry, since it may itself lie behind a link; a resolved
  // entry compared with an unresolved folder would then seem to be outside.
  if (!resolve_links(absolute_folder, real_folder)) return outside();
  if (!resolve_links(absolute_folder / fs::path(std::string(relative)), real_joined)) return outside();
  if (!fsutil::is_within(real_joined, real_folder)) return outside();
  // The resolved forms serve the check; the caller gets the path under the folder as it named it.
  return joined;
}

Result<fs::path> session_path(const fs::path& folder, const Session& session) {
  return recording_path(folder, session.dir, "session dir");
}

Result<fs::path> camera_path(const fs::path& folder, const CameraTrackInfo& camera) {
  return recording_path(folder, camera.dir, "camera dir");
}

namespace {

template <class T>
std::optional<T> parse_whole(std::string_view text) {
  // The common shapes are read in one pass; the full reader decides the rest.
  if constexpr (std::is_same_v<T, InputEvent>) {
    // None from a quick reader leaves the verdict to the full parse, but a record from it is
    // final. It must therefore accept just the text that the full reader would read to the same
    // record.
    if (auto quick = line_scan::input_event(text)) return quick;
  } else if constexpr (std::is_same_v<T, ClickElement>) {
    if (auto quick = line_scan::click_element(text)) return quick;
  } else if constexpr (std::is_same_v<T, CaptureGeometry>) {
    if (auto quick = line_scan::capture_geometry(text)) return quick;
  }
  auto doc = json::TextDoc::parse(text);
  if (!doc) return std::nullopt;
  json::In root = doc->root();
  // A bare number or an array is valid JSON but not a record.
  if (root.kind() != json::Kind::Object) return std::nullopt;
  auto record = json::read<T>(root);
  if (!record) return std::nullopt;
  return std::move(*record);
}

// Only Unicode white space. Lines of records start with a brace, so the
// Unicode tables are consulted only for lines that start with other text.
bool is_blank(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || (line[i] >= '\t' && line[i] <= '\r'))) ++i;
  if (i == line.size()) return true;
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass as
  // ASCII.
  if (static_cast<unsigned char>(line[i]) < 0x80) return false;
  return unicode::trim(line.substr(i)).empty();
}
}  // namespace

template <class T>
std::optional<T> parse_ndjson_line(std::string_view line) {
  if (auto record = parse_whole<T>(line)) return record;
  // A write cut off mid-line may be followed by a whole record: try each
  // opening brace after the first.
  const std::size_t first = line.find('{');
  if (first == std::string_view::npos) return std::nullopt;
  // In {"x":1{"x":2} the first brace is at 0 and the next at 6, so the text from 6 on is tried as
  // a record of its own. The leftmost match wins, and a line yields at most one record.
  for (std::size_t at = line.find('{', first + 1); at != std::string_view::npos; at = line.find('{', at + 1)) {
    if (auto record = parse_whole<T>(line.substr(at))) return record;
  }
  return std::nullopt;
}

template <class T>
Result<std::vector<T>> read_ndjson(const fs::path& path) {
  std::vector<T> out;
  // A size of 5000 bytes reserves 101 entries. The cap of 16,777,216 bounds the reservation for a
  // huge file; a longer list still grows as needed.
  auto st = for_each_line(
      path, kRecordingLineLimit,
      [&](std::uint64_t size) {
        // Room for lines of about 50 bytes: reserving touches no memory.
        out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size / 50 + 1, 1u << 24)));
      },
      [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (is_blank(line)) return;
        if (auto record = parse_ndjson_line<T>(line)) out.push_back(std::move(*record));
      });
  // Records gathered before a failure are discarded: the caller gets the full list or an error,
  // and a missing file counts as an empty list.
  if (!st) {
    if (is_not_found(st.error())) return std::vector<T>{};
    return fail(std::move(st.error()).context("reading " + path.string()));
  }
  return out;
}

// The template bodies live in this file, so a further record type needs its own instantiations
// here or its callers will not link.
template std::optional<InputEvent> parse_ndjson_line<InputEvent>(std::string_view);
template std::optional<ClickElement> parse_ndjson_line<ClickElement>(std::string_view);
template std::optional<CaptureGeometry> parse_ndjson_line<CaptureGeometry>(std::string_view);
template std::optional<OrientationChange> parse_ndjson_line<OrientationChange>(std::string_view);
template Result<std::vector<InputEvent>> read_ndjson<InputEvent>(const fs::path&);
template Result<std::vector<ClickElement>> read_ndjson<ClickElement>(const fs::path&);
template Result<std::vector<CaptureGeometry>> read_ndjson<CaptureGeometry>(const fs::path&);
template Result<std::vector<OrientationChange>> read_ndjson<OrientationChange>(const fs::path&);

Result<std::vector<InputEvent>> read_input_events(const fs::path& folder) {
  return read_ndjson<InputEvent>(folder / kEventsFile);
}

Result<std::vector<ClickElement>> read_click_elements(const fs::path& folder) {
  const fs::path path = folder / kElementsFile;
  struct stat st {};
  // Any failure of stat counts as no elements, whatever its cause; an error met later while
  // reading the file is still passed on.
  if (::stat(path.c_str(), &st) != 0) return std::vector<ClickElement>{};
  return read_ndjson<ClickElement>(path);
}

namespace {
template <class T>
void sort_by_process_ms(std::vector<T>& list) {
  // The stable sort keeps file order among equal times. For floating-point times strong_order also
  // gives NaN a place, whereas a plain < would break the ordering that the sort requires.
  std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) {
    return std::strong_order(a.process_ms, b.process_ms) == std::strong_ordering::less;
  });
}
}  // namespace

Result<GeometryLog> read_capture_geometry(const fs::path& folder) {
  PV_TRY_ASSIGN(std::vector<CaptureGeometry> records, read_ndjson<CaptureGeometry>(folder / kGeometryFile));
  GeometryLog log;
  for (auto& g : records) {
    // Invalid records are dropped before the map is touched, so a session with no valid record
    // gets no entry. Reading g.session beside std::move(g) works because the move itself happens
    // inside push_back, after the key was used.
    if (g.is_valid()) log[g.session].push_back(std::move(g));
  }
  for (auto& [session, list] : log) sort_by_process_ms(list);
  return log;
}

Result<std::vector<OrientationChange>> read_orientation_changes(const fs::path& folder, const Metadata& metadata) {
  if (!metadata.external_device) return std::vector<OrientationChange>{};
  // The file name comes from the metadata, so a name leading outside is an error, while a good
  // name whose file is missing gives an empty list.
  PV_TRY_ASSIGN(fs::path path, recording_path(folder, metadata.external_device->orientation_file, "orientationFile"));
  PV_TRY_ASSIGN(std::vector<OrientationChange> changes, read_ndjson<OrientationChange>(path));
  sort_by_process_ms(changes);
  return changes;
}

Result<std::optional<CursorsInfo>> read_cursors_info(const fs::path& folder, const Metadata& metadata) {
  if (!metadata.cursors_info_file) return std::optional<CursorsInfo>{};
  PV_TRY_ASSIGN(fs::path path, recording_path(folder, *metadata.cursors_info_file, "cursorsInfoFile"));
  auto text = read_recording_text(path, kRecordingDocumentLimit);
  if (!text) {
    if (is_not_found(text.error())) return std::optional<CursorsInfo>{};
    return fail(std::move(text.error()));
  }
  // This is one document and not a log of lines, so text that does not parse fails the whole read
  // instead of being skipped.
  PV_TRY_ASSIGN(CursorsInfo info, with_context(json::from_text<CursorsInfo>(*text), "parsing " + path.string()));
  return std::optional<CursorsInfo>(std::move(info));
}

std::string save_error_message(const fs::path& path, const Error& error) {
  // A path ending in a slash has no filename, so the whole path is shown instead of an empty name.
  std::string name = path.has_filename() ? path.filename().string() : path.string();
  name = unicode::to_utf8_lossy(name);
  const std::error_code code = error.code();
  // Error numbers have meaning just within their category; the same number from another category
  // must not be taken for a busy file.
  const bool system = code.category() == std::generic_category() || code.category() == std::system_category();
  const bool held = code && system && fsutil::is_busy_error(code.value());
  if (held) return name + " is open in another app. Close it there, then try again.";
  return "Couldn\u2019t save " + name + ": " + error.to_string();
}

}  // namespace palvoro
