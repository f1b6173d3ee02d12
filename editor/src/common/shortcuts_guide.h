#pragma once
// The shortcuts guide's sections and their search: what the guide lists and
// which entries a query keeps.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/src/host/keys.h"

namespace palvoro {

namespace shortcuts_guide {

struct Entry {
  std::string label;
  std::optional<std::string> shortcut_text;  // written out already
  ui_kit::Shortcut chord;                    // used when there is no text
  std::vector<std::string> extra_words;
};

struct Section {
  std::string title;
  std::vector<Entry> entries;
};

struct GuideView {
  bool open = false;
  std::string query;
};

// Appends to the section with that title, or to a new section at the end.
void add_entry(std::vector<Section>& sections, const std::string& title, Entry entry);
// Every lower-cased query word occurs in the entry's label, section title,
// shortcut or extra words; no words match everything.
bool matches(std::span<const std::string> words, std::string_view title, const Entry& entry);
// The query split at white space, each word lower-cased.
std::vector<std::string> query_words(std::string_view query);
// The sections of the entries the query keeps, grouped in order.
std::vector<Section> filtered(std::span<const Section> all, std::string_view query);
// "Nothing matches “" + trimmed query + "”".
std::string empty_message(std::string_view query);


}  // namespace shortcuts_guide

}  // namespace palvoro
