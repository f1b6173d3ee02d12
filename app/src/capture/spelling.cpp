/*
 * Cuts a text into words and asks an Enchant dictionary about each. The constructor settles on the
 * first language tag whose dictionary opens; misspelt then walks the text by code point and passes
 * each candidate word to Impl::check, which remembers the answers. Ranges are reported in bytes of
 * the caller's text.
 */
#include "app/src/capture/spelling.h"

#include <enchant.h>

#include <cstdlib>
#include <unordered_map>

#include "base/src/unicode.h"

namespace palvoro::prompter {

// Owns the Enchant handles and the remembered answers. Defined here, it keeps Enchant's types out
// of the header.
struct Spelling::Impl {
  EnchantBroker* broker = nullptr;
  EnchantDict* dict = nullptr;
  std::unordered_map<std::string, bool> known;  // word → in the dictionary

  ~Impl() {
    // The dictionary came from the broker, so it must be given back before the broker is freed.
    if (broker && dict) enchant_broker_free_dict(broker, dict);
    if (broker) enchant_broker_free(broker);
  }
  bool check(const std::string& word) {
    if (!dict) return true;
    auto it = known.find(word);
    if (it != known.end()) return it->second;
    // Enchant answers 0 for a known word, above 0 for an unknown one and
    // below 0 on an error, which counts as known.
    const bool ok = enchant_dict_check(dict, word.data(), static_cast<ssize_t>(word.size())) <= 0;
    // Emptying the whole map bounds its memory; words still in use are simply looked up again.
    if (known.size() > 20000) known.clear();
    known.emplace(word, ok);
    return ok;
  }
};

std::string spelling_language(const char* lang) {
  std::string tag = lang ? lang : "";
  // Drops the encoding and the modifier: "sr_RS@latin" gives "sr_RS". Without either mark the
  // whole value is kept.
  tag = tag.substr(0, tag.find_first_of(".@"));
  if (tag.empty() || tag == "C" || tag == "POSIX") return "en_US";
  return tag;
}

Spelling::Spelling(std::optional<std::string> language)
    : impl_(std::make_unique<Impl>()), language_(language ? *language : spelling_language(std::getenv("LANG"))) {
  impl_->broker = enchant_broker_init();
  if (!impl_->broker) return;
  // The person's language, else its base ("de" for "de_AT"), else English.
  std::vector<std::string> tries = {language_};
  if (const auto cut = language_.find('_'); cut != std::string::npos) tries.push_back(language_.substr(0, cut));
  tries.push_back("en_US");
  for (const std::string& t : tries) {
    if (enchant_broker_dict_exists(impl_->broker, t.c_str()) == 1) {
      impl_->dict = enchant_broker_request_dict(impl_->broker, t.c_str());
      if (impl_->dict) {
        // Records the tag that really opened, which may be a fallback; if none opens, the
        // requested one stays.
        language_ = t;
        break;
      }
    }
  }
}

// Defaulted here because destroying the unique_ptr needs the complete Impl.
Spelling::~Spelling() = default;

bool Spelling::available() const { return impl_->dict != nullptr; }

std::vector<std::pair<std::size_t, std::size_t>> Spelling::misspelt(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (!impl_->dict) return out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Skip to the next letter.
    std::size_t at = pos;
    char32_t c = unicode::next_code_point(text, pos);
    if (!unicode::is_alphabetic(c)) continue;
    // end follows the last letter or digit accepted, while scan may already stand past a joining
    // mark.
    std::size_t end = pos, scan = pos;
    bool digits = false;
    std::size_t letters = 1;
    while (scan < text.size()) {
      std::size_t next = scan;
      const char32_t d = unicode::next_code_point(text, next);
      if (unicode::is_alphabetic(d)) {
        ++letters;
        end = scan = next;
      } else if (unicode::is_numeric(d)) {
        digits = true;
        end = scan = next;
      } else if (d == U'\'' || d == U'\u2019' || d == U'-') {
        // Inside a word only: a letter must follow.
        std::size_t after = next;
        // Peeks through a copy, so the letter itself is read by the next turn. "don't" stays one
        // word, while the hyphen of "well- " is left out.
        if (after < text.size() && unicode::is_alphabetic(unicode::next_code_point(text, after))) {
          scan = next;
        } else {
          break;
        }
      } else {
        break;
      }
    }
    pos = end;
    // "mp3" is dropped for its digit, and "a" for its length.
    if (digits || letters < 2) continue;
    std::string word(text.substr(at, end - at));
    // Dictionaries spell the apostrophe straight.
    for (std::size_t q; (q = word.find("\u2019")) != std::string::npos;) word.replace(q, 3, "'");
    // The range is that of the original text, so shortening the apostrophes in the copy does not
    // shift it.
    if (!impl_->check(word)) out.emplace_back(at, end);
  }
  return out;
}

}  // namespace palvoro::prompter
