#pragma once
// Filler words of eight languages: hesitation sounds that are always fillers,
// verbal habits ("you know", "du coup") that are fillers only in context, and
// one extra phrase per language that counts only when asked for.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "project/src/transcript/word.h"

namespace palvoro {

enum class FillerLanguage : std::uint8_t { En, De, Fr, Es, Pt, It, Pl, Nl };

// The filler data of one language; the fallback profile (no language) has an
// empty code, a short list of sounds and nothing else.
struct FillerProfile {
  std::string code;
  std::vector<std::string> sounds;  // single words that are always fillers
  std::vector<std::vector<std::string>> phrases;  // tried in this order
  std::string extra;  // words separated by single spaces; may be empty
};

namespace fillers {

// The language of a name ("English", "deutsch") or code ("pt-BR", "en_gb");
// none for a name we have no list for. An empty name is English.
std::optional<FillerLanguage> parse_language(std::string_view name);

// The built-in profile of a language; none gives the fallback profile.
const FillerProfile& profile(std::optional<FillerLanguage> language);
// The profile of a language name or code, the fallback when unknown.
const FillerProfile& profile_for(std::string_view name);

// Indices of the words that are hesitation sounds of the profile, and with
// `with_extra` the words of its extra phrase; ascending.
std::vector<std::size_t> filler_indices(const FillerProfile& profile, std::span<const Word> words, bool with_extra);
std::vector<std::size_t> filler_indices(std::optional<FillerLanguage> language, std::span<const Word> words,
                                        bool with_extra);

// Indices of the words that form one of the profile's filler phrases
// (one-word phrases included); ascending.
std::vector<std::size_t> phrase_word_indices(const FillerProfile& profile, std::span<const Word> words);
std::vector<std::size_t> phrase_word_indices(std::optional<FillerLanguage> language, std::span<const Word> words);

}  // namespace fillers
}  // namespace palvoro
