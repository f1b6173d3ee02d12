/*
 * Turns the text of a script into tokens and phrases, supplies the word rules for comparing script
 * and speech, and reads and writes one text file per session. SpeakerNotes::parse walks the text
 * once and leans on normalize_word, word_weight and ends_phrase for each piece. key_terms parses
 * its text again and picks terms from the result, while similarity builds on edit_distance and
 * expects words that normalize_word has already reduced. save_session_notes and load_all share one
 * folder and one naming scheme, so a change to the file name in one has to be matched in the
 * other.
 */
#include "project/src/speaker_notes/notes.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <system_error>

#include "base/src/unicode.h"
#include "base/src/fsutil.h"

namespace palvoro {

namespace {

// ASCII capitals are tested directly, and the Unicode lookup runs only from 0xC0 upwards, so
// digits and ASCII punctuation never reach it.
bool is_upper_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= 0xC0 && unicode::is_uppercase(c)); }

bool is_closing(char32_t c) {
  return c == U'\u2019' || c == U'\u201D' || c == U'"' || c == U'\'' || c == U')' || c == U']' || c == U'\u00BB';
}

bool is_line_break(char32_t c) { return c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029'; }

// The last character of the text once closing characters are stripped; 0 when none is left.
char32_t last_unclosed(std::string_view text) {
  // Decoding first matters because several closing characters, such as the curly quotes, take more
  // than one byte in UTF-8 and could not be stripped bytewise.
  const std::u32string chars = unicode::code_points(text);
  std::size_t n = chars.size();
  while (n > 0 && is_closing(chars[n - 1])) --n;
  return n == 0 ? 0 : chars[n - 1];
}

// Entries are in the form normalize_word produces, so contractions stand without their apostrophe:
// "you're" is looked up as "youre". An entry with punctuation or a capital would never match.
constexpr std::array<std::string_view, 72> kStopWords{
    "a",    "an",   "the",  "and",  "or",    "but",   "so",   "to",   "of",    "in",    "on",     "at",
    "for",  "with", "by",   "from", "as",    "is",    "are",  "was",  "were",  "be",    "been",   "it",
    "its",  "this", "that", "these", "those", "you",  "your", "we",   "our",   "i",     "my",     "me",
    "us",   "they", "them", "their", "he",   "she",   "his",  "her",  "here",  "there", "then",   "now",
    "just", "can",  "will", "do",   "does",  "if",    "not",  "all",  "up",    "out",   "into",   "what",
    "which", "how", "when", "let",  "lets",  "im",    "youre", "thats", "have", "has",   "get",    "got"};

constexpr std::array<std::string_view, 16> kHesitations{"um",  "uh",  "er",  "ah",  "mm",  "eh",  "umm", "uhh",
                                                        "erm", "hmm", "mmm", "mhm", "äh", "euh", "ehm", "ähm"};

struct NumberWord {
  std::string_view word;
  std::string_view digits;
};
// normalize_word looks up the whole word here, so "twenty" becomes "20", but "twenty-one" loses
// its hyphen first and stays "twentyone".
constexpr std::array<NumberWord, 29> kNumberWords{{
    {"zero", "0"},      {"one", "1"},        {"two", "2"},       {"three", "3"},    {"four", "4"},
    {"five", "5"},      {"six", "6"},        {"seven", "7"},     {"eight", "8"},    {"nine", "9"},
    {"ten", "10"},      {"eleven", "11"},    {"twelve", "12"},   {"thirteen", "13"}, {"fourteen", "14"},
    {"fifteen", "15"},  {"sixteen", "16"},   {"seventeen", "17"}, {"eighteen", "18"}, {"nineteen", "19"},
    {"twenty", "20"},   {"thirty", "30"},    {"forty", "40"},    {"fifty", "50"},   {"sixty", "60"},
    {"seventy", "70"},  {"eighty", "80"},    {"ninety", "90"},   {"hundred", "100"},
}};

bool has_ascii_digit(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An unsigned decimal number as in a session file name: "+" allowed, leading
// zeros allowed, nothing else, fitting 64 bits.
std::optional<std::uint64_t> parse_session_number(std::string_view s) {
  // One plus sign is dropped because from_chars does not accept it. "+007" gives 7, while "++7"
  // still has a sign left and fails the digit test.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A run of digits too large for 64 bits passes the test above and is refused here through the
  // error code.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::filesystem::path notes_dir(const std::filesystem::path& project_dir) { return project_dir / "speaker-notes"; }

Error io_error(const std::error_code& ec) { return Error::from_code(ec); }

}  // namespace

// --- Word rules ---------------------------------------------------------------

namespace speaker_notes {

// Punctuation goes first, then case, and the number table is consulted last because its words are
// lower-case: "Don't" becomes "dont" and "Three," becomes "3". Text without letters or digits
// gives an empty string, which callers treat as no word.
std::string normalize_word(std::string_view text) {
  std::string kept;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = unicode::next_code_point(text, pos);
    if (unicode::is_alphanumeric(c)) unicode::append_utf8(kept, c);
  }
  std::string out = unicode::to_lower(kept);
  for (const auto& n : kNumberWords) {
    if (n.word == out) return std::string(n.digits);
  }
  return out;
}

std::vector<std::string> normalized_words(std::string_view text) {
  std::vector<std::string> out;
  // Pieces that normalise to nothing, such as a lone dash, are left out, so the result can hold
  // fewer entries than the text has pieces.
  for (std::string_view piece : unicode::split_white_space(text)) {
    std::string n = normalize_word(piece);
    if (!n.empty()) out.push_back(std::move(n));
  }
  return out;
}

// Only the ends are trimmed: "(don't)" gives "don't". The result is a view into the argument and
// is valid only as long as the text behind it.
std::string_view trim_to_alphanumeric(std::string_view text) {
  std::size_t first = text.size(), last_end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t c = unicode::next_code_point(text, pos);
    if (unicode::is_alphanumeric(c)) {
      // text.size() serves as the mark for "none found yet", since no character can start there.
      if (first == text.size()) first = at;
      last_end = pos;
    }
  }
  if (first == text.size()) return {};
  return text.substr(first, last_end - first);
}

bool is_stop_word(std::string_view norm) {
  return std::find(kStopWords.begin(), kStopWords.end(), norm) != kStopWords.end();
}

// Length is measured after normalising, so a number word can turn minor: "seven" is "7" and weighs
// 0.4, while "hundred" is "100" and weighs 1.0.
bool is_minor_word(std::string_view norm) { return unicode::count_scalars(norm) < 3 || is_stop_word(norm); }

double word_weight(std::string_view norm) { return is_minor_word(norm) ? 0.4 : 1.0; }

bool is_hesitation(std::string_view norm) {
  return std::find(kHesitations.begin(), kHesitations.end(), norm) != kHesitations.end();
}

// Closing quotes and brackets are looked through, so a piece ending in a full stop and a quote
// still ends a phrase. Empty text, or text of closing characters alone, yields 0 and falls to the
// default.
bool ends_phrase(std::string_view text) {
  switch (last_unclosed(text)) {
    case U'.':
    case U'?':
    case U'!':
    case U'\u2026':
    case U':':
    case U';':
      return true;
    default:
      return false;
  }
}

namespace {

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Levenshtein distance with two rows; the rows are reused between calls
// because alignment compares many short words.
template <class Str>
std::size_t levenshtein(const Str& x, const Str& y) {
  // Old contents do no harm: the first row is filled before use and each cell of the current row
  // is written before it is read. Being thread_local, the rows are not shared between threads.
  thread_local std::vector<std::size_t> prev, cur;
  prev.resize(y.size() + 1);
  cur.resize(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t sub = prev[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1);
      cur[j] = std::min({sub, prev[j] + 1, cur[j - 1] + 1});
    }
    std::swap(prev, cur);
  }
  // The swap has left the last finished row in prev. With an empty x the loop never runs and this
  // is the length of y.
  return prev[y.size()];
}

}  // namespace

std::size_t edit_distance(std::string_view a, std::string_view b) {
  // Most words are ASCII, where bytes are characters.
  if (is_ascii(a) && is_ascii(b)) return levenshtein(a, b);
  // Decoding makes "ä" against "a" one change; compared as bytes it would be two.
  return levenshtein(unicode::code_points(a), unicode::code_points(b));
}

// Expects normalised words. Equal words score 1; otherwise a word with a digit matches nothing, so
// "15" and "16" score 0 however close they look. The rest score by edit distance relative to the
// longer word, with a floor for shared beginnings.
double similarity(std::string_view a, std::string_view b) {
  if (a == b) return 1.0;
  if (a.empty() || b.empty() || has_ascii_digit(a) || has_ascii_digit(b)) return 0.0;
  const std::size_t na = unicode::count_scalars(a), nb = unicode::count_scalars(b);
  const bool a_shorter = na <= nb;
  const std::string_view s = a_shorter ? a : b, l = a_shorter ? b : a;
  const std::size_t ns = a_shorter ? na : nb;
  // A word of three or more characters that begins the other scores at least 0.7, which is the
  // match threshold in take_score. "record" and "recording" have a ratio of 1 - 3/9, about 0.67,
  // and are lifted to 0.7.
  const double bonus = ns >= 3 && l.substr(0, s.size()) == s ? 0.7 : 0.0;
  const std::size_t longer = std::max(na, nb);
  // The distance is at least the difference in length: when that alone puts
  // the ratio below one half, the ratio counts as nothing.
  if (2 * (longer - ns) > longer) return bonus;
  double ratio = 1.0 - static_cast<double>(edit_distance(a, b)) / static_cast<double>(longer);
  if (ratio < 0.5) ratio = 0.0;
  return std::max(ratio, bonus);
}

}  // namespace speaker_notes

// --- Parsing ------------------------------------------------------------------

SpeakerNotes SpeakerNotes::parse(std::string_view text) {
  // Offsets are gathered in the same pass as the tokens: bytes for slicing the text, UTF-16 units
  // for callers that count that way. White space is counted too, so both refer to the unmodified
  // text.
  SpeakerNotes notes;
  std::size_t phrase_start = 0;
  auto close_phrase = [&] {
    const std::size_t end = notes.tokens.size();
    // With no new token there is nothing to close, so calling this twice in a row, as a full stop
    // followed by a line break does, leaves no empty phrase.
    if (end == phrase_start) return;
    NotePhrase p;
    p.token_start = phrase_start;
    p.token_end = end;
    for (std::size_t i = phrase_start; i < end; ++i) {
      // The phrase is not in the list yet, so the current size is the index it is about to get.
      // This has to run before the push_back.
      notes.tokens[i].phrase = notes.phrases.size();
      if (i > phrase_start) p.text += ' ';
      p.text += notes.tokens[i].raw;
    }
    notes.phrases.push_back(std::move(p));
    phrase_start = end;
  };

  std::size_t pos = 0, utf16 = 0;
  // A line break is only remembered here and closes the phrase when the next piece begins; breaks
  // at the end of the text are covered by the final close_phrase.
  bool break_in_space = false;
  while (pos < text.size()) {
    std::size_t at = pos;
    char32_t c = unicode::next_code_point(text, pos);
    if (unicode::is_white_space(c)) {
      if (is_line_break(c)) break_in_space = true;
      utf16 += c > 0xFFFF ? 2 : 1;
      continue;
    }
    if (break_in_space) close_phrase();
    break_in_space = false;
    // One piece: up to the next white space.
    const std::size_t byte_start = at, char_start = utf16;
    utf16 += c > 0xFFFF ? 2 : 1;
    while (pos < text.size()) {
      at = pos;
      c = unicode::next_code_point(text, pos);
      if (unicode::is_white_space(c)) {
        // Step back before the white space so that the outer loop reads it, counts its units and
        // notices a line break.
        pos = at;
        break;
      }
      utf16 += c > 0xFFFF ? 2 : 1;
    }
    const std::string_view piece = text.substr(byte_start, pos - byte_start);
    std::string norm = speaker_notes::normalize_word(piece);
    const bool ends = speaker_notes::ends_phrase(piece);
    // A piece of pure punctuation makes no token and is missing from the phrase text, but a
    // separate "..." still ends the phrase before it.
    if (norm.empty()) {
      if (ends) close_phrase();
      continue;
    }
    NoteToken t;
    t.raw = std::string(piece);
    // The weight is taken before norm is moved into the token; after the move the string no longer
    // holds the word.
    t.weight = speaker_notes::word_weight(norm);
    t.norm = std::move(norm);
    t.byte_start = byte_start;
    t.byte_end = pos;
    t.char_start = char_start;
    t.char_end = utf16;
    notes.tokens.push_back(std::move(t));
    const std::size_t k = notes.tokens.size() - phrase_start;
    // Long passages are split even without a full stop: from 12 tokens on at a comma, and at 24 in
    // any case. A phrase therefore never holds more than 24 tokens.
    if (ends || k >= 24 || (k >= 12 && piece.back() == ',')) close_phrase();
  }
  close_phrase();
  return notes;
}

// A position in the space between two tokens gives the later one, and so does a position equal to
// the earlier token's byte_end.
std::size_t SpeakerNotes::token_at_byte(std::size_t position) const {
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].byte_end > position) return i;
  }
  return tokens.size();
}

namespace speaker_notes {

std::vector<std::string> key_terms(std::string_view text, std::size_t max) {
  const SpeakerNotes notes = SpeakerNotes::parse(text);
  const auto& tokens = notes.tokens;
  std::vector<std::string> terms;
  auto ends_term = [](const NoteToken& t) {
    switch (last_unclosed(t.raw)) {
      case U':':
      case U';':
      case U'!':
      case U'.':
      case U'?':
      case U'\u2026':
        return true;
      default:
        return t.raw.back() == ',';
    }
  };
  auto has_digit_and_letter = [](const std::u32string& w) {
    bool digit = false, letter = false;
    for (char32_t c : w) {
      if (c >= U'0' && c <= U'9') digit = true;
      if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0xAA && unicode::is_alphabetic(c))) letter = true;
    }
    return digit && letter;
  };

  std::size_t i = 0;
  while (i < tokens.size()) {
    const NoteToken& t = tokens[i];
    const std::u32string w = unicode::code_points(trim_to_alphanumeric(t.raw));
    const bool first = notes.phrases[t.phrase].token_start == i;
    // The length test also protects the code below, which reads w[0] and starts at w.begin() + 1.
    if (w.size() < 2 || unicode::count_scalars(t.norm) < 3 || is_stop_word(t.norm)) {
      ++i;
      continue;
    }
    const bool inner_capital = std::any_of(w.begin() + 1, w.end(), is_upper_letter);
    // Four things start a term: a capital past the first letter ("eBook"), digits mixed with
    // letters ("1080p"), a leading capital, or 11 or more characters ("calibration"). A leading
    // capital does not count on the first word of a phrase, where it may be mere sentence case.
    const bool starts = inner_capital || has_digit_and_letter(w) || (is_upper_letter(w[0]) && !first) || w.size() >= 11;
    if (!starts) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    // Extends the term over following capitalised words of the same phrase. j - i is 3 at the last
    // permitted step, so a term has at most four words.
    while (j < tokens.size() && tokens[j].phrase == t.phrase && j - i <= 3) {
      const std::string_view trimmed = trim_to_alphanumeric(tokens[j].raw);
      if (trimmed.empty() || !is_upper_letter(unicode::code_points(trimmed)[0])) break;
      if (unicode::count_scalars(tokens[j].norm) < 3 || is_stop_word(tokens[j].norm)) break;
      // Punctuation after the previous word separates terms, so "in Paris, London" yields two
      // terms and not one.
      if (ends_term(tokens[j - 1])) break;
      ++j;
    }
    std::string term;
    for (std::size_t k = i; k < j; ++k) {
      if (k > i) term += ' ';
      term += trim_to_alphanumeric(tokens[k].raw);
    }
    auto ascii_lower = [](std::string s) {
      for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      return s;
    };
    // Duplicates are found without regard to ASCII case, and the spelling met first is the one
    // kept.
    const std::string folded = ascii_lower(term);
    const bool known =
        std::any_of(terms.begin(), terms.end(), [&](const std::string& x) { return ascii_lower(x) == folded; });
    if (!term.empty() && !known && terms.size() < max) terms.push_back(std::move(term));
    // Continue after the whole term, so that its later words do not start terms of their own.
    i = j;
  }
  return terms;
}

// --- Files ------------------------------------------------------------------

std::filesystem::path notes_file_path(const std::filesystem::path& project_dir, std::uint64_t session) {
  return notes_dir(project_dir) / ("session-" + std::to_string(session) + ".txt");
}

Status save_session_notes(const std::filesystem::path& project_dir, std::uint64_t session, std::string_view text) {
  // Blank notes count as success and touch nothing on disk; notes saved earlier for the session
  // stay as they are.
  if (unicode::trim(text).empty()) return ok();
  std::error_code ec;
  fsutil::create_private_dirs(notes_dir(project_dir), ec);
  if (ec) return fail(io_error(ec));
  const std::filesystem::path target = notes_file_path(project_dir, session);
  // The process id keeps two programs writing the same notes apart.
  const std::filesystem::path temp =
      notes_dir(project_dir) / ("session-" + std::to_string(session) + ".txt.tmp-" + std::to_string(::getpid()));
  // The temporary file lies beside the target, and its name does not end in ".txt", so load_all
  // passes over one that is left behind.
  fsutil::AtomicOptions options;
  options.temp = temp;
  return fsutil::write_atomic(target, text, options);
}

std::map<std::uint64_t, std::string> load_all(const std::filesystem::path& project_dir) {
  std::map<std::uint64_t, std::string> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(notes_dir(project_dir), ec);
  // A project without a notes folder ends up here and simply has no notes.
  if (ec) return out;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = unicode::to_utf8_lossy(it->path().filename().string());
    constexpr std::string_view kPrefix = "session-", kSuffix = ".txt";
    // The length test comes first so that the subtraction below cannot wrap around. "session-.txt"
    // passes it with nothing in between and is then refused by parse_session_number.
    if (name.size() < kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix)) continue;
    const auto n = parse_session_number(
        std::string_view(name).substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size()));
    if (!n) continue;
    auto content = fsutil::read_file(it->path(), fsutil::own_file(fsutil::kDocumentFileLimit));
    // A file that cannot be read, is not valid UTF-8 or is blank is skipped alone; the other
    // sessions still load.
    if (!content || !unicode::is_valid_utf8(*content) || unicode::trim(*content).empty()) continue;
    // "session-7.txt" and "session-007.txt" both mean 7, and the one the directory lists later
    // stays.
    out.insert_or_assign(*n, std::move(*content));
  }
  return out;
}

}  // namespace speaker_notes
}  // namespace palvoro
