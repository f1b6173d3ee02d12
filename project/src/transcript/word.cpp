#include "project/src/transcript/word.h"

#include <algorithm>

#include "base/src/json/record.h"
#include "project/src/transcript/edit.h"

namespace palvoro {

constexpr auto kWordKind = json::enumeration<WordKind>("WordKind", {"speech", "soundLabel"});
PV_JSON_IMPL(WordKind, kWordKind)

namespace {
bool is_speech(const WordKind& k) { return k == WordKind::Speech; }
}  // namespace

constexpr auto kWord = json::record<Word>("Word",                                   //
                                          json::req("text", &Word::text),           //
                                          json::req("startMs", &Word::start_ms),    //
                                          json::req("endMs", &Word::end_ms),        //
                                          json::def("confidence", &Word::confidence),  //
                                          json::def("kind", &Word::kind).skip_if(is_speech),
                                          json::def("hidden", &Word::hidden).skip_if(json::is_false),
                                          json::def("paragraph", &Word::paragraph).skip_if_none());
PV_JSON_IMPL(Word, kWord)

namespace transcript {

std::vector<Word> words_with_texts(std::span<const Word> words, std::span<const std::string> texts) {
  std::vector<Word> out;
  const std::size_t n = std::min(words.size(), texts.size());
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(edit::word_with_text(words[i], texts[i]));
  return out;
}

}  // namespace transcript
}  // namespace palvoro
