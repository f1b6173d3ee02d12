/*
 * Groups shortcut entries under section titles and searches them. filtered splits the query into
 * lower-case words once, tests every entry with matches and rebuilds the sections through
 * add_entry, so a section without a hit does not appear.
 */
#include "editor/src/common/shortcuts_guide.h"

#include "base/src/unicode.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro {


namespace {
using unicode::trim;
}  // namespace

namespace shortcuts_guide {

// Titles are compared exactly, case included. Since filtered adds through here, input sections
// with equal titles come out as one, at the place of the first hit.
void add_entry(std::vector<Section>& sections, const std::string& title, Entry entry) {
  for (auto& s : sections) {
    if (s.title == title) {
      s.entries.push_back(std::move(entry));
      return;
    }
  }
  sections.push_back(Section{title, {std::move(entry)}});
}

bool matches(std::span<const std::string> words, std::string_view title, const Entry& entry) {
  if (words.empty()) return true;
  const std::string shortcut = entry.shortcut_text ? std::string(ui_kit::words::in_desktop_words(*entry.shortcut_text))
                                                   : ui_kit::shortcut_text(entry.chord);
  // The spaces between the fields stop a word from matching across two of them: label "Cut" in
  // section "Edit" gives "cut edit ", which "tedit" does not match. The extra words are added as
  // they stand, so they need to be in lower case to be found.
  std::string text = unicode::to_lower(entry.label) + " " + unicode::to_lower(title) + " " + unicode::to_lower(shortcut) + " ";
  for (std::size_t i = 0; i < entry.extra_words.size(); ++i) {
    if (i) text += ' ';
    text += entry.extra_words[i];
  }
  // Each word may match anywhere, even inside a longer word, and in any order: "cl sp" finds
  // "Split clip".
  for (const auto& w : words) {
    if (text.find(w) == std::string::npos) return false;
  }
  return true;
}

std::vector<std::string> query_words(std::string_view query) {
  std::vector<std::string> out;
  for (auto word : unicode::split_white_space(query)) out.push_back(unicode::to_lower(word));
  return out;
}

std::vector<Section> filtered(std::span<const Section> all, std::string_view query) {
  // A query of nothing but white space yields no words, and matches then keeps every entry.
  const auto words = query_words(query);
  std::vector<Section> out;
  for (const auto& s : all) {
    for (const auto& e : s.entries) {
      if (matches(words, s.title, e)) add_entry(out, s.title, e);
    }
  }
  return out;
}

std::string empty_message(std::string_view query) { return "Nothing matches “" + std::string(trim(query)) + "”"; }

}  // namespace shortcuts_guide

}  // namespace palvoro
