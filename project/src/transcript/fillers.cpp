/*
 * Finds filler words in a transcript from built-in word lists, one profile per language plus a
 * fallback. A language name or code is first resolved to an enum value, which serves as the index
 * into a table of profiles built once and shared by later calls. The two searches then turn the
 * words into comparison keys, so that case and outer punctuation play no part, and walk them from
 * left to right. A matched phrase is stepped over as a whole, which keeps the returned indices
 * ascending and free of duplicates.
 */
#include "project/src/transcript/fillers.h"

#include <algorithm>
#include <array>

#include "base/src/unicode.h"
#include "project/src/transcript/edit.h"

namespace palvoro::fillers {

namespace {

using Phrases = std::vector<std::vector<std::string>>;

// The profiles stand in the order of the FillerLanguage enumerators, because profile() uses the
// enum value as the index; a new language needs the same place in both. Entries are compared with
// match_key output, so they have to be lower-case and without outer punctuation, or they would not
// match.
std::vector<FillerProfile> make_profiles() {
  std::vector<FillerProfile> p;
  p.push_back({"en",
               {"um", "umm", "uh", "uhh", "uh-huh", "er", "erm", "ah", "hmm", "mhmm", "mm", "mmm", "huh"},
               Phrases{{"you", "know"}, {"i", "mean"}, {"kind", "of"}, {"sort", "of"}, {"like"}, {"so"},
                       {"actually"}, {"basically"}, {"literally"}},
               "like"});
  p.push_back({"de",
               {"äh", "ähm", "äähm", "öh", "öhm", "hm", "hmm", "mhm", "ehm", "eh", "ähh"},
               Phrases{{"weißt", "du"}, {"sozusagen"}, {"quasi"}, {"halt"}, {"eben"}, {"irgendwie"}, {"also"},
                       {"genau"}, {"naja"}, {"eigentlich"}},
               "halt"});
  p.push_back({"fr",
               {"euh", "euhm", "heu", "hum", "hmm", "bah", "mmh", "eh"},
               Phrases{{"du", "coup"}, {"en", "fait"}, {"tu", "vois"}, {"genre"}, {"bref"}, {"voilà"}, {"quoi"},
                       {"bon"}, {"enfin"}, {"ben"}},
               "genre"});
  p.push_back({"es",
               {"eh", "ehm", "em", "mmm", "hmm", "mm", "ah"},
               Phrases{{"o", "sea"}, {"en", "plan"}, {"es", "decir"}, {"sabes"}, {"este"}, {"pues"}, {"bueno"},
                       {"tipo"}, {"digamos"}, {"vale"}},
               "tipo"});
  p.push_back({"pt",
               {"hã", "ãh", "ahn", "hum", "hmm", "uhm", "éh", "eh", "ã"},
               Phrases{{"quer", "dizer"}, {"tipo", "assim"}, {"tipo"}, {"né"}, {"então"}, {"assim"}, {"sabe"},
                       {"enfim"}, {"bom"}, {"pois"}},
               "tipo"});
  p.push_back({"it",
               {"ehm", "eh", "ehh", "uhm", "mmm", "hmm", "mh", "ah"},
               Phrases{{"diciamo"}, {"cioè"}, {"tipo"}, {"allora"}, {"praticamente"}, {"insomma"}, {"quindi"},
                       {"comunque"}, {"niente"}, {"sai"}},
               "tipo"});
  p.push_back({"pl",
               {"yyy", "yy", "eee", "ee", "eh", "em", "hmm", "mhm", "yhm"},
               Phrases{{"po", "prostu"}, {"w", "sumie"}, {"tak", "naprawdę"}, {"jakby"}, {"wiesz"}, {"znaczy"},
                       {"generalnie"}, {"dobra"}, {"jakoś"}, {"no"}},
               "jakby"});
  p.push_back({"nl",
               {"eh", "ehm", "uh", "uhm", "euh", "hmm", "hm", "mm"},
               Phrases{{"zeg", "maar"}, {"weet", "je"}, {"soort", "van"}, {"eigenlijk"}, {"gewoon"}, {"dus"}, {"nou"},
                       {"echt"}, {"ja"}},
               "zeg maar"});
  // The fallback: sounds that are fillers in most languages.
  p.push_back({"", {"hmm", "hm", "mm", "mmm", "mhm", "uhm", "ehm"}, {}, ""});
  // The fallback has to stay the last entry, since profile() reaches it with back().
  return p;
}

// Built on the first call and kept until the program ends, so references into it, such as the
// sound list the restart detector holds, stay valid.
const std::vector<FillerProfile>& profiles() {
  static const std::vector<FillerProfile> all = make_profiles();
  return all;
}

// Words of other kinds get a key too, so that keys[i] belongs to words[i]; dropping some here
// would shift the indices the searches return.
std::vector<std::string> keys_of(std::span<const Word> words) {
  std::vector<std::string> keys;
  keys.reserve(words.size());
  for (const auto& w : words) keys.push_back(edit::match_key(w.text));
  return keys;
}

// The words h..h+n-1 are speech and their keys are the phrase's words.
bool phrase_at(std::span<const Word> words, const std::vector<std::string>& keys, std::size_t h,
               const std::vector<std::string>& phrase) {
  // An empty phrase would match everywhere and is refused. The length test keeps the loop in
  // range: among five words a two-word phrase can start at 3 but not at 4.
  const std::size_t n = phrase.size();
  if (n == 0 || h + n > words.size()) return false;
  for (std::size_t k = 0; k < n; ++k) {
    if (words[h + k].kind != WordKind::Speech || keys[h + k] != phrase[k]) return false;
  }
  return true;
}

// "zeg maar" gives {"zeg", "maar"}. An empty text gives one empty string rather than an empty
// list, and doubled spaces give an empty item in the middle.
std::vector<std::string> split_spaces(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t sp = text.find(' ', start);
    out.push_back(text.substr(start, sp == std::string::npos ? std::string::npos : sp - start));
    if (sp == std::string::npos) break;
    start = sp + 1;
  }
  return out;
}

}  // namespace

std::optional<FillerLanguage> parse_language(std::string_view name) {
  const std::string n = unicode::to_lower(unicode::trim(name));
  // A name of white space alone also ends up here, as it was trimmed first.
  if (n.empty()) return FillerLanguage::En;
  struct Named {
    std::string_view name;
    FillerLanguage language;
  };
  static constexpr std::array<Named, 15> kNames{{
      {"english", FillerLanguage::En},
      {"german", FillerLanguage::De},
      {"deutsch", FillerLanguage::De},
      {"french", FillerLanguage::Fr},
      {"français", FillerLanguage::Fr},
      {"spanish", FillerLanguage::Es},
      {"español", FillerLanguage::Es},
      {"portuguese", FillerLanguage::Pt},
      {"português", FillerLanguage::Pt},
      {"italian", FillerLanguage::It},
      {"italiano", FillerLanguage::It},
      {"polish", FillerLanguage::Pl},
      {"polski", FillerLanguage::Pl},
      {"dutch", FillerLanguage::Nl},
      {"nederlands", FillerLanguage::Nl},
  }};
  // Full names go first because the code test below accepts just two letters, which would turn
  // "deutsch" away.
  for (const auto& e : kNames) {
    if (e.name == n) return e.language;
  }
  // The region part is dropped: "pt-BR" has become "pt-br" and is cut to "pt". Without a separator
  // the find gives npos and the whole name is taken, so "eng" fails the length test. The view
  // points into n and must not outlive it.
  const std::string_view code = std::string_view(n).substr(0, n.find_first_of("-_"));
  if (code.size() != 2) return std::nullopt;
  static constexpr std::array<std::string_view, 8> kCodes{"en", "de", "fr", "es", "pt", "it", "pl", "nl"};
  for (std::size_t i = 0; i < kCodes.size(); ++i) {
    // The position in kCodes becomes the enum value, so the codes have to follow the enumerators'
    // order.
    if (kCodes[i] == code) return static_cast<FillerLanguage>(i);
  }
  return std::nullopt;
}

const FillerProfile& profile(std::optional<FillerLanguage> language) {
  const auto& all = profiles();
  return language ? all[static_cast<std::size_t>(*language)] : all.back();
}

const FillerProfile& profile_for(std::string_view name) { return profile(parse_language(name)); }

std::vector<std::size_t> filler_indices(const FillerProfile& profile, std::span<const Word> words, bool with_extra) {
  const std::vector<std::string> keys = keys_of(words);
  std::vector<std::string> extra;
  // An empty extra phrase must not be split: the single empty string it gives would match speech
  // whose key is empty, such as bare punctuation.
  if (with_extra && !profile.extra.empty()) extra = split_spaces(profile.extra);
  std::vector<std::size_t> out;
  std::size_t h = 0;
  while (h < words.size()) {
    // A sound label is passed over before its text is compared, even if that text reads like a
    // hesitation sound.
    if (words[h].kind == WordKind::SoundLabel) {
      ++h;
      continue;
    }
    if (std::find(profile.sounds.begin(), profile.sounds.end(), keys[h]) != profile.sounds.end()) {
      out.push_back(h);
      ++h;
      continue;
    }
    // With "zeg maar" found at 4, the indices 4 and 5 are added and the walk goes on at 6.
    if (!extra.empty() && phrase_at(words, keys, h, extra)) {
      for (std::size_t k = 0; k < extra.size(); ++k) out.push_back(h + k);
      h += extra.size();
      continue;
    }
    ++h;
  }
  return out;
}

std::vector<std::size_t> filler_indices(std::optional<FillerLanguage> language, std::span<const Word> words,
                                        bool with_extra) {
  return filler_indices(profile(language), words, with_extra);
}

std::vector<std::size_t> phrase_word_indices(const FillerProfile& profile, std::span<const Word> words) {
  std::vector<std::size_t> out;
  if (words.empty() || profile.phrases.empty()) return out;
  const std::vector<std::string> keys = keys_of(words);
  std::size_t h = 0;
  while (h < words.size()) {
    bool matched = false;
    // The first phrase in list order that fits at h wins, and the rest are not tried there. "You
    // know, like" gives 0 and 1 from the pair, then 2 from the single word.
    for (const auto& phrase : profile.phrases) {
      if (phrase_at(words, keys, h, phrase)) {
        for (std::size_t k = 0; k < phrase.size(); ++k) out.push_back(h + k);
        h += phrase.size();
        matched = true;
        break;
      }
    }
    // After a match h already stands behind the phrase; one more step would skip a word that could
    // start the next one.
    if (!matched) ++h;
  }
  return out;
}

std::vector<std::size_t> phrase_word_indices(std::optional<FillerLanguage> language, std::span<const Word> words) {
  return phrase_word_indices(profile(language), words);
}

}  // namespace palvoro::fillers
