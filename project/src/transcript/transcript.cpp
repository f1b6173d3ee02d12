#include "project/src/transcript/transcript.h"

#include <algorithm>

#include "base/src/json/record.h"
#include "project/src/takes.h"
#include "project/src/timeline.h"

namespace palvoro {

namespace {
bool no_sessions(const std::vector<SessionInfo>& s) { return s.empty(); }
bool no_text(const std::string& s) { return s.empty(); }
double midpoint(const Word& w) { return (w.start_ms + w.end_ms) * 0.5; }
}  // namespace

constexpr auto kSessionInfo = json::record<SessionInfo>(
    "SessionInfo",                                                   //
    json::def("index", &SessionInfo::index),                         //
    json::def("sourceStartMs", &SessionInfo::source_start_ms),       //
    json::def("sourceEndMs", &SessionInfo::source_end_ms),           //
    json::def("engine", &SessionInfo::engine),                       //
    json::def("language", &SessionInfo::language),                   //
    json::def("generatedAtMs", &SessionInfo::generated_at_ms));
PV_JSON_IMPL(SessionInfo, kSessionInfo)

constexpr auto kTranscript = json::record<Transcript>(
    "Transcript",                                                  //
    json::req("version", &Transcript::version),                    //
    json::req("language", &Transcript::language),                  //
    json::req("model", &Transcript::model),                        //
    json::req("words", &Transcript::words),                        //
    json::def("sessions", &Transcript::sessions).skip_if(no_sessions),
    json::def("keyTerms", &Transcript::key_terms).skip_if(no_text));
PV_JSON_IMPL(Transcript, kTranscript)

constexpr auto kSessionLocation = json::record<SessionFile::Location>(
    "Location",                                          //
    json::req("type", &SessionFile::Location::type),     //
    json::req("sessionIndex", &SessionFile::Location::session_index));
PV_JSON_IMPL(SessionFile::Location, kSessionLocation)

constexpr auto kSessionFile = json::record<SessionFile>(
    "SessionFile",                                              //
    json::req("version", &SessionFile::version),                //
    json::req("location", &SessionFile::location),              //
    json::req("sourceStartMs", &SessionFile::source_start_ms),  //
    json::req("sourceEndMs", &SessionFile::source_end_ms),      //
    json::def("engine", &SessionFile::engine),                  //
    json::def("language", &SessionFile::language),              //
    json::def("generatedAtMs", &SessionFile::generated_at_ms),  //
    json::req("words", &SessionFile::words));
PV_JSON_IMPL(SessionFile, kSessionFile)

SessionInfo SessionInfo::from_file(const SessionFile& file) {
  SessionInfo s;
  s.index = file.location.session_index;
  s.source_start_ms = file.source_start_ms;
  s.source_end_ms = file.source_end_ms;
  s.engine = file.engine;
  s.language = file.language;
  s.generated_at_ms = file.generated_at_ms;
  return s;
}

namespace {

// The session a word's midpoint belongs to: the first whose span holds it,
// else the only one, else the nearest (the earlier on a tie).
std::size_t session_of(const std::vector<SessionInfo>& sessions, double m) {
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    if (sessions[i].source_start_ms <= m && m < sessions[i].source_end_ms) return i;
  }
  std::size_t best = 0;
  double best_d = 0;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const double d = std::max(sessions[i].source_start_ms - m, m - sessions[i].source_end_ms);
    if (i == 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

}  // namespace

SessionFile SessionFile::from_session(const Transcript& transcript, const SessionInfo& session) {
  SessionFile f;
  f.version = Transcript::kVersion;
  f.location = Location{"session", session.index};
  f.source_start_ms = session.source_start_ms;
  f.source_end_ms = session.source_end_ms;
  f.engine = session.engine;
  f.language = session.language;
  f.generated_at_ms = session.generated_at_ms;
  // The session is found by its index; a record that is not in the list
  // takes the words inside its own span.
  std::optional<std::size_t> self;
  for (std::size_t i = 0; i < transcript.sessions.size(); ++i) {
    if (transcript.sessions[i].index == session.index) {
      self = i;
      break;
    }
  }
  for (const auto& w : transcript.words) {
    const double m = midpoint(w);
    if (!self) {
      if (!(session.source_start_ms <= m && m < session.source_end_ms)) continue;
    } else if (transcript.sessions.size() > 1 && session_of(transcript.sessions, m) != *self) {
      continue;
    }
    Word rel = w;
    rel.start_ms -= session.source_start_ms;
    rel.end_ms -= session.source_start_ms;
    f.words.push_back(std::move(rel));
  }
  return f;
}

void Transcript::merge_session(SessionInfo session, std::vector<Word> new_words) {
  const double a = session.source_start_ms, b = session.source_end_ms;
  auto inside = [&](const Word& w) {
    const double m = midpoint(w);
    return a <= m && m < b;
  };
  std::erase_if(words, inside);
  for (auto& w : new_words) {
    if (inside(w)) words.push_back(std::move(w));
  }
  std::stable_sort(words.begin(), words.end(),
                   [](const Word& x, const Word& y) { return timeline::total_less(x.start_ms, y.start_ms); });
  std::erase_if(sessions, [&](const SessionInfo& s) { return s.index == session.index; });
  if (language.empty() || sessions.empty()) language = session.language;
  if (model.empty() || sessions.empty()) model = session.engine;
  sessions.push_back(std::move(session));
  std::stable_sort(sessions.begin(), sessions.end(),
                   [](const SessionInfo& x, const SessionInfo& y) { return x.index < y.index; });
  version = kVersion;
}

void Transcript::fill_missing_sessions(std::span<const TakeSpan> takes) {
  if (!sessions.empty()) return;
  const double t = words.empty() ? 0.0 : words.back().end_ms;
  for (const auto& take : takes) {
    if (take.source_start_ms < t || takes.size() == 1) {
      SessionInfo s;
      s.index = take.id;
      s.source_start_ms = take.source_start_ms;
      s.source_end_ms = take.source_end_ms;
      s.engine = model;
      s.language = language;
      s.generated_at_ms = 0;
      sessions.push_back(std::move(s));
    }
  }
}

bool Transcript::has_session(std::uint64_t index) const {
  return std::any_of(sessions.begin(), sessions.end(), [&](const SessionInfo& s) { return s.index == index; });
}

const FillerProfile& Transcript::filler_language() const { return fillers::profile_for(language); }

namespace transcript {

bool word_in_slices(std::span<const Slice> slices, const Word& word) {
  const double m = midpoint(word);
  return std::any_of(slices.begin(), slices.end(),
                     [&](const Slice& s) { return s.source_start_ms <= m && m < s.source_end_ms; });
}

std::vector<TranscriptRow> layout_rows(std::span<const Word> words) {
  std::vector<TranscriptRow> rows;
  if (words.empty()) return rows;
  rows.push_back({TranscriptRow::Kind::Word, 0, 0, 0});
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i].start_ms - words[i - 1].end_ms >= 1000) {
      rows.push_back({TranscriptRow::Kind::Gap, 0, words[i - 1].end_ms, words[i].start_ms});
    }
    rows.push_back({TranscriptRow::Kind::Word, i, 0, 0});
  }
  return rows;
}

std::vector<std::size_t> filler_indices(std::string_view language, std::span<const Word> words, bool with_extra) {
  return fillers::filler_indices(fillers::profile_for(language), words, with_extra);
}

}  // namespace transcript
}  // namespace palvoro
