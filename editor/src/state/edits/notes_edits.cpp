#include "editor/src/state/edits/notes_edits.h"

#include <algorithm>

#include "base/src/unicode.h"
#include "editor/src/state/editor_state.h"
#include "project/src/speaker_notes/align.h"
#include "project/src/speaker_notes/notes.h"
#include "project/src/takes.h"
#include "project/src/transcript/transcript.h"

namespace palvoro::edits {
namespace {

constexpr std::size_t kMostNames = 60;

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

double midpoint(const Word& w) { return (w.start_ms + w.end_ms) / 2; }

const TakeSpan* take_of(std::span<const TakeSpan> takes, std::uint64_t session) {
  for (const TakeSpan& t : takes)
    if (t.id == session) return &t;
  return nullptr;
}

std::vector<Word> words_of(std::span<const Word> words, std::span<const std::size_t> run) {
  std::vector<Word> out;
  out.reserve(run.size());
  for (std::size_t i : run) out.push_back(words[i]);
  return out;
}

}  // namespace

std::vector<std::size_t> note_word_run(std::span<const TakeSpan> takes, std::span<const Word> words,
                                       std::uint64_t session, std::size_t first) {
  std::vector<std::size_t> run;
  const TakeSpan* take = take_of(takes, session);
  if (!take) return run;
  for (std::size_t i = first; i < words.size(); ++i) {
    const double m = midpoint(words[i]);
    if (take->source_start_ms <= m && m < take->source_end_ms) run.push_back(i);
  }
  return run;
}

std::vector<std::string> notes_names(const EditorState& s) {
  std::vector<std::string> out;
  for (const auto& [session, text] : s.speaker_notes) {
    for (std::string& name : speaker_notes::key_terms(text, kMostNames)) {
      if (out.size() >= kMostNames) return out;
      if (std::none_of(out.begin(), out.end(), [&](const std::string& n) { return same_name(n, name); }))
        out.push_back(std::move(name));
    }
  }
  return out;
}

std::size_t apply_notes_spellings(const EditorState& s, std::vector<Word>& words,
                                  std::optional<std::span<const std::uint64_t>> sessions) {
  const std::vector<TakeSpan> takes = s.take_spans();
  std::vector<WordFix> fixes;
  for (const TakeSpan& take : takes) {
    const auto notes = s.speaker_notes.find(take.id);
    if (notes == s.speaker_notes.end()) continue;
    if (sessions && std::find(sessions->begin(), sessions->end(), take.id) == sessions->end()) continue;
    const std::vector<std::size_t> run = note_word_run(takes, words, take.id);
    if (run.empty()) continue;
    const std::vector<Word> heard = words_of(words, run);
    const auto lined = align::align_notes(SpeakerNotes::parse(notes->second), heard, [](std::size_t) { return true; });
    for (const WordFix& f : lined.fixes) {
      if (f.first_word > f.last_word || f.last_word >= run.size()) continue;
      fixes.push_back({f.text, run[f.first_word], run[f.last_word]});
    }
  }
  // By first word; a respelling that overlaps one kept before it goes.
  std::stable_sort(fixes.begin(), fixes.end(),
                   [](const WordFix& a, const WordFix& b) { return a.first_word < b.first_word; });
  std::vector<WordFix> kept;
  for (WordFix& f : fixes) {
    if (!kept.empty() && f.first_word <= kept.back().last_word) continue;
    kept.push_back(std::move(f));
  }
  if (kept.empty()) return 0;
  words = align::apply_fixes(words, kept);
  return kept.size();
}

std::shared_ptr<const NotesAlignment> notes_alignment(EditorState& s) {
  if (s.speaker_notes.empty() || !s.transcript) return nullptr;
  EditorState::NotesCache& cache = s.notes_cache;
  if (cache.alignment && cache.edit_revision == s.edit_revision &&
      cache.transcript_revision == s.transcript_revision && cache.notes_revision == s.notes_revision)
    return cache.alignment;

  const auto& words = s.transcript->words;
  const auto slices = s.live_slices();
  std::vector<char> in_edit(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) in_edit[i] = transcript::word_in_slices(slices, words[i]) ? 1 : 0;

  auto out = std::make_shared<NotesAlignment>();
  const std::vector<TakeSpan> takes = s.take_spans();
  for (const TakeSpan& take : takes) {
    const auto notes = s.speaker_notes.find(take.id);
    if (notes == s.speaker_notes.end()) continue;
    const std::vector<std::size_t> run = note_word_run(takes, words, take.id);
    if (run.empty()) continue;
    ++out->compared_takes;
    const std::vector<Word> heard = words_of(words, run);
    const auto lined = align::align_notes(SpeakerNotes::parse(notes->second), heard,
                                          [&](std::size_t k) { return in_edit[run[k]] != 0; });
    for (const SkippedPhrase& p : lined.skipped) {
      SkippedNote note;
      note.text = p.text;
      if (p.after_word && *p.after_word < run.size()) {
        note.after = true;
        note.anchor = run[*p.after_word];
        note.source_ms = std::clamp(words[note.anchor].end_ms, take.source_start_ms, take.source_end_ms);
      } else {
        note.anchor = run.front();
        note.source_ms = take.source_start_ms;
      }
      out->skipped.push_back(std::move(note));
    }
    for (std::size_t k : lined.unscripted)
      if (k < run.size()) out->not_in_notes.insert(run[k]);
  }
  cache.alignment = std::move(out);
  cache.edit_revision = s.edit_revision;
  cache.transcript_revision = s.transcript_revision;
  cache.notes_revision = s.notes_revision;
  return cache.alignment;
}

std::string glossary(std::string_view key_terms, std::span<const std::string> names) {
  std::vector<std::string_view> pieces;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= key_terms.size(); ++i) {
    if (i == key_terms.size() || key_terms[i] == ',' || key_terms[i] == ';' || key_terms[i] == '\n' ||
        key_terms[i] == '\r') {
      pieces.push_back(unicode::trim(key_terms.substr(from, i - from)));
      from = i + 1;
    }
  }
  std::vector<std::string_view> kept;
  for (const std::string& name : names)
    if (std::find(pieces.begin(), pieces.end(), std::string_view(name)) == pieces.end()) kept.push_back(name);
  if (kept.empty()) return std::string(key_terms);
  std::string out;
  if (!unicode::trim(key_terms).empty()) {
    std::string_view terms = key_terms;
    while (!terms.empty() && (terms.back() == ',' || terms.back() == ' ')) terms.remove_suffix(1);
    out = std::string(terms) + ", ";
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += ", ";
    out += kept[i];
  }
  return out;
}

}  // namespace palvoro::edits
