#pragma once
// Spelling of the speaker notes: which words of a text the desktop's
// spelling dictionary (Enchant, with Hunspell's dictionaries behind it) does
// not know. The dictionary is the one for the person's language (LANG),
// else English; without one nothing is ever flagged. Answers are kept per
// word, so checking the same lines again each frame costs only lookups.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace palvoro::prompter {

class Spelling {
 public:
  // Opens the dictionary for `language` ("en_US"; none: from LANG, else
  // English). A missing dictionary gives a checker that knows every word.
  explicit Spelling(std::optional<std::string> language = std::nullopt);
  ~Spelling();
  Spelling(const Spelling&) = delete;
  Spelling& operator=(const Spelling&) = delete;

  // Whether a dictionary was found, and its language tag.
  bool available() const;
  const std::string& language() const { return language_; }

  // The words of `text` the dictionary does not know, as byte ranges
  // [start, end). A word is a run of letters with inner apostrophes or
  // hyphens; words with digits and single letters are never flagged.
  std::vector<std::pair<std::size_t, std::size_t>> misspelt(std::string_view text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string language_;
};

// The language tag a LANG value names ("de_DE.UTF-8" gives "de_DE");
// English for none, "C" and "POSIX".
std::string spelling_language(const char* lang);

}  // namespace palvoro::prompter
