/*
 * Turns the loosely written words agents send into fixed names, and merges JSON patches into
 * existing values. The audio source and camera layout parsers first bring a word to camelCase,
 * then look it up in a table of aliases, and hand back an unknown word in its camelCase form. The
 * timeline parser normalizes to lower case with underscores instead and reports an unknown word as
 * empty. merge_patch is independent of the parsers, and none of these functions keeps state
 * between calls.
 */
#include "agent/src/catalog/words.h"

#include <nlohmann/json.hpp>

#include "base/src/unicode.h"

namespace palvoro::catalog {
namespace {

// These four touch ASCII letters only and ignore the locale. Bytes of multi-byte UTF-8 characters
// pass through unchanged, so changing case byte by byte cannot break them.
bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
char ascii_lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return is_ascii_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

struct Alias {
  std::string_view word;
  std::string_view name;
};

// Compares exactly, case included, so callers normalize first. A word without an entry is returned
// as it came, which leaves it to the caller to reject it.
template <std::size_t N>
std::string lookup(const Alias (&table)[N], std::string word) {
  for (const auto& a : table) {
    if (a.word == word) return std::string(a.name);
  }
  return word;
}

}  // namespace

// Joins words split by white space, "-" or "_": "Picture in-picture" becomes "pictureInPicture".
// Empty or separator-only text gives an empty string.
std::string camel_case_word(std::string_view text) {
  std::string out;
  bool first_word = true;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // The next word runs to white space, "-" or "_".
    std::size_t start = pos;
    std::size_t end = pos;
    // next_code_point moves pos past the character it reads, so "at" remembers where a separator
    // began. The word ends there, while pos already stands on the text after it, even when the
    // separator takes several bytes.
    while (pos < text.size()) {
      std::size_t at = pos;
      char32_t c = unicode::next_code_point(text, pos);
      if (c == U'-' || c == U'_' || unicode::is_white_space(c)) {
        end = at;
        break;
      }
      end = pos;
    }
    std::string_view word = text.substr(start, end - start);
    // Leading or doubled separators give empty words. Skipping them keeps word[0] and out[at]
    // below within bounds and leaves first_word set for the first real word.
    if (word.empty()) continue;
    if (first_word) {
      // Already camelCase (sideBySide, fullScreen): kept as it is.
      bool camel = is_ascii_lower(word[0]) &&
                   std::any_of(word.begin() + 1, word.end(), [](char c) { return is_ascii_upper(c); });
      for (char c : word) out += camel ? c : ascii_lower(c);
      first_word = false;
    } else {
      std::size_t at = out.size();
      for (char c : word) out += ascii_lower(c);
      out[at] = ascii_upper(out[at]);
    }
  }
  return out;
}

// "Mic" becomes "mic" and then "microphone"; "system audio" becomes "systemAudio" and then
// "system".
std::string parse_audio_source_word(std::string_view word) {
  static constexpr Alias kAliases[] = {
      {"mic", "microphone"},  {"voice", "microphone"},      {"microphone", "microphone"},
      {"app", "system"},      {"apps", "system"},           {"system", "system"},
      {"computer", "system"}, {"systemAudio", "system"},    {"ipad", "externalDevice"},
      {"iphone", "externalDevice"}, {"device", "externalDevice"}, {"externalDevice", "externalDevice"},
  };
  return lookup(kAliases, camel_case_word(word));
}

std::string parse_camera_layout_word(std::string_view word) {
  static constexpr Alias kAliases[] = {
      {"pip", "bubble"},         {"corner", "bubble"},         {"bubble", "bubble"},
      {"pictureInPicture", "bubble"},
      {"off", "hidden"},         {"none", "hidden"},           {"hide", "hidden"},
      {"hidden", "hidden"},      {"screenOnly", "hidden"},
      {"full", "fullscreen"},    {"fullscreen", "fullscreen"}, {"fullScreen", "fullscreen"},
      {"cameraOnly", "fullscreen"},
      {"side", "sideBySide"},    {"split", "sideBySide"},      {"sideBySide", "sideBySide"},
      {"cutout", "cutout"},      {"cutOut", "cutout"},
  };
  return lookup(kAliases, camel_case_word(word));
}

// Table keys must be lower case with underscores to be found: "Camera-Take" turns into
// "camera_take" and gives "camera_takes". The returned view points at a string literal, so it
// stays valid after the call.
std::optional<std::string_view> parse_timeline_section(std::string_view word) {
  static constexpr Alias kSections[] = {
      {"clip", "clips"},
      {"clips", "clips"},
      {"slice", "clips"},
      {"slices", "clips"},
      {"zoom", "zooms"},
      {"zooms", "zooms"},
      {"hold", "holds"},
      {"holds", "holds"},
      {"mask", "masks"},
      {"masks", "masks"},
      {"take", "takes"},
      {"takes", "takes"},
      {"slide", "slides"},
      {"slides", "slides"},
      {"lens", "lenses"},
      {"lenses", "lenses"},
      {"loupe", "lenses"},
      {"loupes", "lenses"},
      {"magnifier", "lenses"},
      {"magnifiers", "lenses"},
      {"note", "callouts"},
      {"notes", "callouts"},
      {"callout", "callouts"},
      {"callouts", "callouts"},
      {"line", "narration"},
      {"lines", "narration"},
      {"script", "narration"},
      {"narration", "narration"},
      {"narration_line", "narration"},
      {"narration_lines", "narration"},
      {"marker", "markers"},
      {"markers", "markers"},
      {"voiceover", "voiceovers"},
      {"voiceovers", "voiceovers"},
      {"camera", "camera_layouts"},
      {"layout", "camera_layouts"},
      {"layouts", "camera_layouts"},
      {"camera_layout", "camera_layouts"},
      {"camera_layouts", "camera_layouts"},
      {"camera_take", "camera_takes"},
      {"camera_takes", "camera_takes"},
      {"volume", "volume_lines"},
      {"volume_line", "volume_lines"},
      {"volume_lines", "volume_lines"},
      {"audio", "audio_tracks"},
      {"tracks", "audio_tracks"},
      {"audio_track", "audio_tracks"},
      {"audio_tracks", "audio_tracks"},
  };
  // Runs of spaces are not collapsed: "camera  takes" names nothing.
  std::string normalized;
  // Trimming comes first, or outer spaces would turn into underscores and spoil the match.
  for (char c : unicode::trim(word)) normalized += (c == ' ' || c == '-') ? '_' : ascii_lower(c);
  for (const auto& s : kSections) {
    if (s.word == normalized) return s.name;
  }
  return std::nullopt;
}

// Follows JSON Merge Patch: objects merge key by key, null removes a key, and anything else,
// arrays included, replaces the old value whole. Patching {"a": 1, "b": {"c": 2}} with {"b": {"c":
// null, "d": 3}} leaves {"a": 1, "b": {"d": 3}}.
void merge_patch(json::Value& target, const json::Value& patch) {
  if (!patch.is_object()) {
    target = patch;
    return;
  }
  if (!target.is_object()) target = json::Value::object();
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    if (it->is_null()) {
      target.erase(it.key());
    } else {
      // Indexing a missing key creates a null entry, which the recursive call then fills. Going
      // through the recursion even for new objects keeps nulls nested in the patch from being
      // stored.
      merge_patch(target[it.key()], *it);
    }
  }
}

}  // namespace palvoro::catalog
