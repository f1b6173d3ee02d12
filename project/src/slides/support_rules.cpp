#include "project/src/slides/support_rules.h"

#include <algorithm>
#include <array>

#include "base/src/json/record.h"
#include "base/src/unicode.h"

namespace palvoro {

constexpr auto kSaveOptions = json::record<SaveOptions>("SaveOptions",                                        //
                                                        json::def("keep_text", &SaveOptions::keep_text),          //
                                                        json::def("keep_pictures", &SaveOptions::keep_pictures),  //
                                                        json::def("keep_custom_logo", &SaveOptions::keep_custom_logo))
                                  .refuse_unknown();
PV_JSON_IMPL(SaveOptions, kSaveOptions)

namespace slide_rules {
namespace {

constexpr std::array<std::string_view, 72> kStopWords = {
    "a",    "an",   "the",   "and",   "or",     "but",   "so",    "to",    "of",   "in",   "on",    "at",
    "for",  "with", "by",    "from",  "as",     "is",    "are",   "was",   "were", "be",   "been",  "it",
    "its",  "this", "that",  "these", "those",  "you",   "your",  "we",    "our",  "i",    "my",    "me",
    "us",   "they", "them",  "their", "he",     "she",   "his",   "her",   "here", "there", "then", "now",
    "just", "can",  "will",  "do",    "does",   "if",    "not",   "all",   "up",   "out",  "into",  "what",
    "which", "how", "when",  "let",   "lets",   "im",    "youre", "thats", "have", "has",  "get",   "got"};

bool has_ascii_digit(std::string_view w) {
  return std::any_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Result<std::string> template_name(std::string_view text) {
  std::string name;
  for (std::string_view piece : unicode::split_white_space(text)) {
    if (!name.empty()) name += ' ';
    name += piece;
  }
  bool control = false;
  for (std::size_t pos = 0; pos < name.size();) {
    const char32_t c = unicode::next_code_point(name, pos);
    if (c < 32 || (c >= 127 && c <= 159)) control = true;
  }
  if (name.empty() || unicode::count_scalars(name) > 80 || control) {
    return fail("Use a template name of 1\u201380 characters", ErrorKind::InvalidInput);
  }
  return name;
}

bool is_keyword(std::string_view word) {
  if (unicode::count_scalars(word) < 3) return has_ascii_digit(word);
  if (std::find(kStopWords.begin(), kStopWords.end(), word) != kStopWords.end()) return has_ascii_digit(word);
  return true;
}

}  // namespace slide_rules
}  // namespace palvoro
