/*
 * Keeps the list of saved callout styles as one JSON file in a folder and edits that list in
 * memory. Reading goes through read_outcome, which tries the file as a whole and falls back to
 * collecting single entries. read_styles passes on just the list, while write_styles checks how
 * that reading went before it replaces the file. add_style touches no file, so its result lasts
 * only once the list is given to write_styles.
 */
#include "project/src/callout_styles.h"

#include <cmath>
#include <system_error>

#include "base/src/json/record.h"
#include "base/src/unicode.h"
#include "project/src/document.h"
#include "base/src/fsutil.h"

namespace palvoro {
namespace fs = std::filesystem;

// Only "look" is required, so an entry without it does not read and salvage leaves it out. The
// skip rules drop members at their default: a style of size 1.0 in the Auto colour, with no line,
// line end or motion, is stored as its name and look.
constexpr auto kCalloutStyle = json::record<CalloutStyle>(
    "CalloutStyle",                                                                         //
    json::def("name", &CalloutStyle::name).skip_if([](const std::string& s) { return s.empty(); }),  //
    json::req("look", &CalloutStyle::look),                                                 //
    json::def("size", &CalloutStyle::size).skip_if([](const double& s) { return std::fabs(s - 1.0) < 1e-9; }),
    json::def("color", &CalloutStyle::color).skip_if([](const CalloutColor& c) { return c.kind == CalloutColorKind::Auto; }),
    json::def("line", &CalloutStyle::line).skip_if_none(),          //
    json::def("lineEnd", &CalloutStyle::line_end).skip_if_none(),   //
    json::def("motion", &CalloutStyle::motion).skip_if_none());
PV_JSON_IMPL(CalloutStyle, kCalloutStyle)

constexpr auto kSavedStyles = json::record<SavedStyles>("SavedStyles", json::def("styles", &SavedStyles::styles));
PV_JSON_IMPL(SavedStyles, kSavedStyles)

namespace callouts {
namespace {

constexpr char kStylesFile[] = "callout-styles.json";

struct ReadOutcome {
  std::vector<CalloutStyle> styles;
  bool whole = true;  // every byte of the file was understood (or there is no file)
  // Set only when the text was read but did not parse as SavedStyles; write_styles copies exactly
  // these bytes aside.
  std::optional<std::string> bytes;
  std::optional<Error> unreadable;  // the file exists but its bytes could not be read
};

// What can be saved from a file that does not read as a whole: each entry of
// "styles" that reads on its own.
std::vector<CalloutStyle> salvage(std::string_view text) {
  std::vector<CalloutStyle> out;
  auto value = json::parse(text);
  if (!value) return out;
  const json::Value* list = nullptr;
  if (value->is_object()) {
    auto it = value->find("styles");
    if (it != value->end()) list = &*it;
  } else if (value->is_array() && !value->empty()) {
    // In a root array the first item is taken as the list, so [[a, b]] gives a and b.
    list = &(*value)[0];
  }
  if (!list || !list->is_array()) return out;
  for (const auto& entry : *list) {
    if (auto style = json::from_value<CalloutStyle>(entry)) out.push_back(std::move(*style));
  }
  return out;
}

ReadOutcome read_outcome(const fs::path& folder) {
  ReadOutcome r;
  auto text = fsutil::read_file(folder / kStylesFile, fsutil::own_file(fsutil::kSmallFileLimit));
  if (!text) {
    // A missing file leaves `whole` true and the list empty, so write_styles goes on to create it.
    // With any other error write_styles refuses to write.
    if (text.error().kind() != ErrorKind::NotFound) {
      r.whole = false;
      r.unreadable = std::move(text.error());
    }
    return r;
  }
  if (auto saved = json::from_text<SavedStyles>(*text)) {
    r.styles = std::move(saved->styles);
    return r;
  }
  r.whole = false;
  r.styles = salvage(*text);
  r.bytes = std::move(*text);
  return r;
}

}  // namespace

std::vector<CalloutStyle> read_styles(const fs::path& folder) { return read_outcome(folder).styles; }

Status write_styles(const fs::path& folder, const std::vector<CalloutStyle>& styles) {
  std::error_code ec;
  fsutil::create_private_dirs(folder, ec);
  if (ec) return fail(Error::from_code(ec).context("creating " + folder.string()));
  const fs::path path = folder / kStylesFile;
  ReadOutcome before = read_outcome(folder);
  if (before.unreadable) {
    // Its bytes cannot be kept aside, so it must not be replaced either.
    return fail(std::move(*before.unreadable).context("keeping " + path.string()));
  }
  if (!before.whole && before.bytes) {
    fs::path aside = path;
    aside += ".bak";
    // The copy comes before the new list, and a failure here returns early, so the damaged file
    // stays in place when it could not be kept.
    if (auto st = fsutil::write_atomic(aside, *before.bytes); !st) {
      return fail(std::move(st.error()).context("keeping " + path.string()));
    }
  }
  return fsutil::write_json(path, SavedStyles{styles});
}

std::optional<std::string> add_style(std::vector<CalloutStyle>& styles, CalloutStyle style, std::string_view name) {
  std::string joined;
  for (std::string_view piece : unicode::split_white_space(name)) {
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  std::string tidy;
  std::size_t count = 0;
  // Counts code points, not bytes, so the cut at 40 cannot split a UTF-8 sequence.
  for (std::size_t pos = 0; pos < joined.size() && count < 40; ++count) {
    unicode::append_utf8(tidy, unicode::next_code_point(joined, pos));
  }
  if (tidy.empty()) return std::nullopt;
  auto same_name = [&](const CalloutStyle& s) {
    // Lowering ASCII letters keeps the byte count, so names of different sizes cannot match. Other
    // letters compare as they are: "Blue" equals "BLUE", but "É" and "é" differ.
    if (s.name.size() != tidy.size()) return false;
    for (std::size_t i = 0; i < tidy.size(); ++i) {
      auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
      if (lower(s.name[i]) != lower(tidy[i])) return false;
    }
    return true;
  };
  std::erase_if(styles, same_name);
  style.name = tidy;
  styles.insert(styles.begin(), std::move(style));
  return tidy;
}

}  // namespace callouts
}  // namespace palvoro
