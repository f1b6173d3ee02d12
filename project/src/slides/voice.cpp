/*
 * Puts the words of narration clips, voiceover takes and camera takes on the output timeline, cuts
 * out those over one slide, and searches them for the slide's points and cues. load_take_words
 * fills the word tables that heard_over_output then maps from file time to output time;
 * words_over_slide makes the times relative to the slide start. Both point_times and cue_times
 * rest on the fuzzy search in find_cue, but points are searched in order and the missing ones
 * spread, while elements are searched independently. Times stay in ms until cue_times converts its
 * results to seconds.
 */
#include "project/src/slides/voice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "base/src/unicode.h"
#include "project/src/camera_takes.h"
#include "project/src/document.h"
#include "project/src/slides/slide.h"
#include "project/src/slides/support_rules.h"
#include "project/src/speaker_notes/notes.h"
#include "project/src/voiceover.h"

namespace palvoro::slide_voice {

namespace fs = std::filesystem;

namespace {

// Lowest similarity at which two normalized words count as the same, so a slightly misheard word
// still matches.
constexpr double kSimilar = 0.8;

bool similar(std::string_view a, std::string_view b) { return speaker_notes::similarity(a, b) >= kSimilar; }

// Keeps one entry per word, even when a word normalizes to nothing, because find_cue uses the same
// index for the normalized text and the word's start time.
std::vector<std::string> normalize_all(std::span<const SpokenWord> words) {
  std::vector<std::string> out;
  out.reserve(words.size());
  for (const auto& w : words) out.push_back(speaker_notes::normalize_word(w.text));
  return out;
}

// Gives a pointer into the table, valid as long as that entry stays in place. Null means no words
// were loaded for the take, and callers then skip it.
const std::vector<SpokenWord>* find_words(const take_words::Table& table, std::string_view name) {
  auto it = table.find(name);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace

TakeWords load_take_words(const fs::path& project_folder, std::span<const CameraTake> camera_takes,
                          std::span<const VoiceoverTake> voiceovers) {
  TakeWords out;
  for (const auto& t : camera_takes) {
    auto path = take_words::path(project_folder, TakeRef{TakeRef::Kind::Camera, t.folder});
    if (!path) continue;
    // A take without readable words gets no entry. The key is the folder, which is what
    // heard_over_output looks up later.
    if (auto words = take_words::read(*path)) out.camera[t.folder] = std::move(*words);
  }
  for (const auto& v : voiceovers) {
    auto path = voiceover_words_path(project_folder, v.file);
    if (!path) continue;
    if (auto words = take_words::read(*path)) out.voiceover[v.file] = std::move(*words);
  }
  return out;
}

Result<fs::path> voiceover_words_path(const fs::path& project_folder, std::string_view file) {
  return narration::voiceover_words_path(project_folder, file);
}

namespace {

// One heard word on the output timeline; a camera take's word also carries
// the output span of its piece, which must reach into the slide.
struct HeardWord {
  SpokenWord word;
  // The infinite defaults make narration and voiceover words pass the piece test in
  // words_over_slide; camera words replace them with real bounds.
  double piece_start = -std::numeric_limits<double>::infinity();
  double piece_end = std::numeric_limits<double>::infinity();
};

// Every word heard over the output, laid out once for all slides: narration
// clips, then voiceover takes, then camera takes.
std::vector<HeardWord> heard_over_output(const timeline::Layout& layout, std::span<const NarrationClip> narration,
                                         std::span<const VoiceoverTake> voiceovers,
                                         std::span<const CameraTake> camera_takes, const TakeWords& words) {
  const auto slices = layout.slices();
  std::vector<HeardWord> out;
  for (const auto& clip : narration) {
    auto placed = NarrationClip::placed_words(clip, layout);
    if (!placed) continue;
    for (auto& w : *placed) out.push_back({std::move(w)});
  }

  for (const auto& take : voiceovers) {
    if (take.muted) continue;
    const auto* list = find_words(words.voiceover, take.file);
    if (!list) continue;
    for (const auto& piece : VoiceoverTake::output_pieces(take, slices)) {
      // The rate is a divisor below, so zero, negative and NaN rates are dropped here.
      if (!(piece.rate > 0)) continue;
      const double f = piece.file_ms, f_end = piece.file_end();
      for (const auto& w : *list) {
        // A word belongs to the piece in which it starts. The range is half open, so a word
        // starting exactly on a cut between two adjoining pieces is taken once, by the later one.
        if (!narration::is_heard(w.text) || !(w.start_ms >= f && w.start_ms < f_end)) continue;
        // Maps file time to output time. With file_ms 2000, out_start 10000 and rate 2, a word at
        // 3000 to 3400 lands at 10500 to 10700. The end is first cut to the end of the piece.
        out.push_back({{w.text, piece.out_start + (w.start_ms - f) / piece.rate,
                        piece.out_start + (std::min(w.end_ms, f_end) - f) / piece.rate}});
      }
    }
  }

  if (camera_takes.empty()) return out;
  const auto segments = camera_takes::map_to_output(camera_takes::source_spans(camera_takes), slices);
  for (const auto& seg : segments) {
    const CameraTake& take = camera_takes[seg.span.take];
    if (!take.voice) continue;
    const auto* list = find_words(words.camera, take.folder);
    if (!list) continue;
    const CameraPiece& p = seg.span.piece;
    // File position where this segment begins: the source offset into the piece, divided by its
    // speed. With file_ms 500, source_ms 1000, lo 3000 and speed 2 that is 500 + 2000 / 2 = 1500.
    const double f0 = std::max(0.0, p.file_ms + (seg.lo - p.source_ms) / p.speed);
    // Length of the segment in file time; with hi 7000 in the same example, 4000 / 2 = 2000. It
    // must be positive because the scale divides by it.
    const double d = (seg.hi - seg.lo) / p.speed;
    if (!(d > 0)) continue;
    // Output ms per file ms. If those 2000 ms of file fill 1000 ms of output, the scale is 0.5 and
    // a word at file time 1900 lands 200 ms after out_start.
    const double scale = (seg.out_end - seg.out_start) / d;
    for (const auto& w : *list) {
      if (!narration::is_heard(w.text) || !(w.start_ms >= f0 && w.start_ms < f0 + d)) continue;
      out.push_back({{w.text, seg.out_start + (w.start_ms - f0) * scale, seg.out_start + (w.end_ms - f0) * scale},
                     seg.out_start,
                     seg.out_end});
    }
  }
  return out;
}

// Returns nothing when the slide is not placed. The input keeps its output times, so the same
// heard list can serve many slides.
std::vector<SpokenWord> words_over_slide(std::uint64_t slide_id, const timeline::Layout& layout,
                                         std::span<const HeardWord> heard) {
  auto index = layout.find_slide(slide_id, false);
  if (!index) return {};
  const double s = layout.start_of(*index);
  const double e = s + layout.slices()[*index].slide->len_ms;
  std::vector<SpokenWord> kept;
  for (const HeardWord& h : heard) {
    // The piece must overlap the slide. Without this, a camera word from a piece ending right at
    // the slide start could slip in through the 1 ms tolerance of the next test.
    if (!(h.piece_end > s && h.piece_start < e)) continue;
    if (h.word.start_ms >= s - 1 && h.word.start_ms < e) kept.push_back(h.word);
  }
  for (auto& w : kept) {
    // A word let in up to 1 ms early would get a negative time, so it is raised to 0.
    w.start_ms = std::max(w.start_ms - s, 0.0);
    w.end_ms = std::max(w.end_ms - s, 0.0);
  }
  // The sources were appended one after another, so they must be merged by time before find_cue
  // can treat index order as spoken order. At equal starts the stable sort keeps narration first,
  // then voiceover, then camera.
  std::stable_sort(kept.begin(), kept.end(), [](const SpokenWord& a, const SpokenWord& b) {
    return timeline::total_less(a.start_ms, b.start_ms);
  });
  return kept;
}

}  // namespace

std::vector<SpokenWord> spoken_words(std::uint64_t slide_id, std::span<const Slice> slices,
                                     std::span<const NarrationClip> narration, std::span<const VoiceoverTake> voiceovers,
                                     std::span<const CameraTake> camera_takes, const TakeWords& words) {
  timeline::Layout layout(slices);
  // Checked first so that an unplaced slide costs no layout of the words.
  if (!layout.find_slide(slide_id, false)) return {};
  return words_over_slide(slide_id, layout, heard_over_output(layout, narration, voiceovers, camera_takes, words));
}

std::vector<std::string> key_words(std::span<const std::string> normalized) {
  std::vector<std::string> out;
  for (const auto& w : normalized) {
    if (slide_rules::is_keyword(w)) out.push_back(w);
  }
  return out;
}

// Expects normalized[i] to belong to words[i]. A first pass wants about half of the key words
// close together; a second accepts one longer key word. On failure `position` is left as it was.
std::optional<double> find_cue(std::string_view text, std::span<const std::string> normalized,
                               std::span<const SpokenWord> words, std::size_t& position) {
  std::vector<std::string> phrase = speaker_notes::normalized_words(text);
  std::vector<std::string> keys = key_words(phrase);
  // A phrase made up wholly of stop words would have nothing to search for, so its full word list
  // is used instead.
  if (keys.empty()) keys = std::move(phrase);
  if (keys.size() > 4) keys.resize(4);
  const std::size_t n = keys.size();
  if (n == 0) return std::nullopt;
  const std::size_t count = std::min(normalized.size(), words.size());
  // The window leaves room for filler between the key words, and the quorum is half of them
  // rounded up. Four keys give a window of 11 words and a quorum of 2; three give 9 and 2; one
  // gives 5 and 1.
  const std::size_t window = 2 * n + 3;
  const std::size_t quorum = n - n / 2;

  std::optional<std::size_t> at;
  for (std::size_t i = position; i < count && !at; ++i) {
    // A window opens only on a word that resembles one of the keys, so the time returned is that
    // of a phrase word and not of filler before it.
    const bool starts = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return similar(k, normalized[i]); });
    if (!starts) continue;
    const std::size_t last = std::min(count, i + window);
    std::size_t hits = 0;
    // A key counts once however often it is heard, and the order of the keys within the window
    // does not matter.
    for (const auto& k : keys) {
      for (std::size_t j = i; j < last; ++j) {
        if (similar(k, normalized[j])) {
          ++hits;
          break;
        }
      }
    }
    if (hits >= quorum) at = i;
  }
  // Runs only when no window reached the quorum, again from `position`. Keys of three characters
  // or fewer are left out, since alone they are weak evidence.
  for (std::size_t i = position; i < count && !at; ++i) {
    for (const auto& k : keys) {
      if (unicode::count_scalars(k) > 3 && similar(k, normalized[i])) {
        at = i;
        break;
      }
    }
  }
  if (!at) return std::nullopt;
  // Moves past the matched word, not the whole phrase: a match at index 5 lets the next search
  // begin at 6.
  position = *at + 1;
  return words[*at].start_ms;
}

std::vector<Match> match_points(std::span<const std::string> points, std::span<const SpokenWord> words) {
  const auto normalized = normalize_all(words);
  std::size_t position = 0;
  std::vector<Match> out;
  out.reserve(points.size());
  for (const auto& p : points) {
    auto t = find_cue(p, normalized, words, position);
    // A missed point still takes its place in the result, keeping matches and points index for
    // index, and the next point searches from the same position.
    out.push_back(t ? Match{true, *t} : Match{});
  }
  return out;
}

// With matches at index 0 (1000) and index 2 (3000), a count of 4 and a step of 1200, the result
// is 1000, 2000, 3000, 4200.
std::optional<std::vector<double>> spread_times(std::span<const Match> matches, std::size_t count, double step_ms) {
  std::vector<std::pair<std::size_t, double>> anchors;
  for (std::size_t i = 0; i < matches.size() && i < count; ++i) {
    if (matches[i].found) anchors.emplace_back(i, matches[i].start_ms);
  }
  if (anchors.empty()) return std::nullopt;
  std::vector<double> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::pair<std::size_t, double>* before = nullptr;  // last anchor at or before i
    const std::pair<std::size_t, double>* after = nullptr;   // first anchor at or after i
    for (const auto& a : anchors) {
      if (a.first <= i) before = &a;
      if (a.first >= i && !after) after = &a;
    }
    const auto fi = static_cast<double>(i);
    if (before && before->first == i) {
      out[i] = before->second;
    } else if (before && after) {
      out[i] = before->second + (fi - static_cast<double>(before->first)) * (after->second - before->second) /
                                    static_cast<double>(after->first - before->first);
    } else if (before) {
      out[i] = before->second + (fi - static_cast<double>(before->first)) * step_ms;
    } else {
      // `after` is set here, because there is at least one anchor and none lies at or before i. An
      // anchor of 2000 at index 1 puts point 0 at 800; an anchor of 500 would give 0 instead of a
      // negative time.
      out[i] = std::max(after->second - (static_cast<double>(after->first) - fi) * step_ms, 0.0);
    }
  }
  // Keeps the times from decreasing even when the given matches are out of order.
  for (std::size_t i = 1; i < count; ++i) out[i] = std::max(out[i], out[i - 1]);
  return out;
}

std::map<std::uint64_t, std::vector<double>> point_times(std::span<const SlideItem> slides,
                                                         std::span<const Slice> slices,
                                                         std::span<const NarrationClip> narration,
                                                         std::span<const VoiceoverTake> voiceovers,
                                                         std::span<const CameraTake> camera_takes,
                                                         const TakeWords& words) {
  std::map<std::uint64_t, std::vector<double>> out;
  // Laid out once, at the first slide that needs the words.
  std::optional<timeline::Layout> layout;
  std::vector<HeardWord> heard_all;
  // Each slide by its id (the first of that id), found once rather than
  // searched for at every slide card: an edit can hold thousands.
  std::unordered_map<std::uint64_t, const SlideItem*> by_id;
  by_id.reserve(slides.size());
  // emplace leaves an existing key alone, which is what keeps the first slide of a repeated id.
  for (const SlideItem& s : slides) by_id.emplace(s.id, &s);
  for (const auto& slice : slices) {
    if (!slice.is_slide()) continue;
    const std::uint64_t id = slice.slide->id;
    auto found = by_id.find(id);
    if (found == by_id.end()) continue;
    const SlideItem* slide = found->second;
    if (slide->template_ != SlideTemplate::Points || !slide->build) continue;
    std::vector<std::string> points;
    for (const auto& p : slide->points) {
      // Blank points are dropped before matching, so an index in the resulting times counts
      // non-blank points, not positions in slide->points.
      if (!unicode::trim(p).empty()) points.push_back(p);
    }
    if (points.empty()) continue;
    if (!layout) {
      layout.emplace(slices);
      heard_all = heard_over_output(*layout, narration, voiceovers, camera_takes, words);
    }
    const auto heard = words_over_slide(id, *layout, heard_all);
    if (heard.empty()) continue;
    auto times = spread_times(match_points(points, heard), points.size(), 1200);
    if (!times) continue;
    // The lead is taken off after spreading, so estimated points get it too: 1000 becomes 850, and
    // 100 becomes 0.
    for (auto& t : *times) t = std::max(t - 150, 0.0);
    out[id] = std::move(*times);
  }
  return out;
}

std::map<std::pair<std::uint64_t, std::uint64_t>, double> cue_times(const Project& project,
                                                                    std::span<const SlideElement> shared,
                                                                    const TakeWords& words) {
  std::map<std::pair<std::uint64_t, std::uint64_t>, double> out;
  const timeline::Layout layout(project.slices);
  const auto heard_all = heard_over_output(layout, project.narration, project.voiceovers, project.camera_takes, words);
  for (const auto& slide : project.slides) {
    const auto heard = words_over_slide(slide.id, layout, heard_all);
    if (heard.empty()) continue;
    const auto normalized = normalize_all(heard);
    auto try_element = [&](const SlideElement& e, std::uint64_t key) {
      if (e.comes_in.when != ElementWhen::WhenISayIt) return;
      std::string_view cue = unicode::trim(e.comes_in.cue);
      // A blank cue falls back on the element's own text or note; other kinds keep the empty cue.
      if (cue.empty()) {
        if (const auto* t = std::get_if<ElementText>(&e.kind)) cue = t->text;
        if (const auto* n = std::get_if<ElementNote>(&e.kind)) cue = n->text;
      }
      // Starts from the first word for each element, so elements need not be in spoken order and
      // two of them may come in on the same word.
      std::size_t position = 0;
      if (auto t = find_cue(cue, normalized, heard, position)) {
        // Converts to seconds, unlike point_times: a word at 2650 ms gives 2.5.
        out[{slide.id, key}] = std::max(*t - 150, 0.0) / 1000;
      }
    };
    for (const auto& e : slide.elements) try_element(e, e.id);
    // A shared element is tried on each slide and gets an entry for those where its cue is heard.
    // The added bit keeps its key apart from a slide's own element with the same id.
    for (const auto& e : shared) try_element(e, e.id | kSharedElementBit);
  }
  return out;
}

}  // namespace palvoro::slide_voice
