#include "project/src/transcript/word.h"

#include "base/src/json/record.h"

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

}  // namespace palvoro
