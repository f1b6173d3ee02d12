/*
 * Works out where narration clips sit on the output timeline, which audio they play and when their
 * words are spoken. A hash of voice, model and text ties a clip to its speech: stored audio counts
 * as current while its key equals the hash of the clip's present fields, and the same key names
 * the cached files on disk. Placement goes through timeline::Layout, from an anchor that is either
 * recording time or an offset into a slide. Without current audio, a clip's length and word times
 * are estimated from its text. The last functions report which recorded takes fall on slides and
 * which of those lack a words file.
 */
#include "project/src/narration.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "base/src/fsutil.h"
#include "base/src/hash.h"
#include "base/src/json/record.h"
#include "base/src/unicode.h"
#include "project/src/voiceover.h"

namespace palvoro {

constexpr auto kSpokenWord = json::record<SpokenWord>("SpokenWord",  //
                                                      json::req("text", &SpokenWord::text),
                                                      json::req("startMs", &SpokenWord::start_ms),
                                                      json::req("endMs", &SpokenWord::end_ms));
PV_JSON_IMPL(SpokenWord, kSpokenWord)

constexpr auto kNarrationAudio = json::record<NarrationAudio>("NarrationAudio",  //
                                                              json::req("key", &NarrationAudio::key),
                                                              json::req("durationMs", &NarrationAudio::duration_ms),
                                                              json::def("words", &NarrationAudio::words));
PV_JSON_IMPL(NarrationAudio, kNarrationAudio)

constexpr auto kNarrationClip = json::record<NarrationClip>(
    "NarrationClip",                                                 //
    json::req("id", &NarrationClip::id),                             //
    json::req("text", &NarrationClip::text),                         //
    json::req("anchorSourceMs", &NarrationClip::anchor_source_ms),   //
    json::def("slide", &NarrationClip::slide).skip_if_none(),        //
    json::req("voiceId", &NarrationClip::voice_id),                  //
    json::req("modelId", &NarrationClip::model_id),                  //
    json::def("audio", &NarrationClip::audio));
PV_JSON_IMPL(NarrationClip, kNarrationClip)

namespace text {
bool is_placeholder(std::string_view text) {
  // The empty test comes first because front() and back() on an empty view are undefined.
  auto t = unicode::trim(text);
  return t.empty() || (t.front() == '<' && t.back() == '>');
}
}  // namespace text

namespace narration {

// A zero byte closes each field, so voice "ab" with model "c" hashes differently from voice "a"
// with model "bc". The text is trimmed, so blanks added at its ends keep the key. Cached files are
// named by this value and stored audio is compared with it: a change to the order, the separators
// or the trimming makes existing audio count as stale.
std::string audio_key(std::string_view voice_id, std::string_view model_id, std::string_view text) {
  hash::Fnv1a64 h;
  h.write(voice_id);
  h.write_u8(0);
  h.write(model_id);
  h.write_u8(0);
  h.write(unicode::trim(text));
  h.write_u8(0);
  return fmt::format("{:016x}", h.finish());
}

// 30 characters give 2000 ms; 9 or fewer give the 600 ms floor. Characters are Unicode scalars,
// not bytes, so accented text is not counted as longer.
double estimate_ms(std::string_view text) {
  double n = static_cast<double>(unicode::count_scalars(unicode::trim(text)));
  return std::max(600.0, n / 15 * 1000);
}

// The latest end among the slide's non-blank clips, in ms from the start of the slide, or none
// when no clip qualifies. The slide's own length is not applied, so the result may exceed it.
// Clips at 500 lasting 1500 and at 1000 lasting 600 end at 2000 and 1600, which gives 2000.
std::optional<double> slide_narration_end_ms(std::uint64_t slide_id, std::span<const NarrationClip> clips) {
  std::optional<double> best;
  for (const auto& c : clips) {
    if (c.slide != slide_id || unicode::trim(c.text).empty()) continue;
    double anchor = std::isnan(c.anchor_source_ms) ? 0.0 : std::max(c.anchor_source_ms, 0.0);
    double end = anchor + c.duration_ms();
    // A NaN end taken as the first best would stay there, since no later `end > *best` could be
    // true.
    if (std::isnan(end)) continue;
    if (!best || end > *best) best = end;
  }
  return best;
}

std::filesystem::path audio_path(const std::filesystem::path& project_folder, std::string_view key) {
  return project_folder / "narration" / std::filesystem::path(std::string(key) + ".wav");
}

std::filesystem::path audio_sidecar_path(const std::filesystem::path& project_folder, std::string_view key) {
  auto p = audio_path(project_folder, key);
  p.replace_extension("json");
  return p;
}

Result<std::filesystem::path> camera_words_path(const std::filesystem::path& project_folder, std::string_view take_folder) {
  PV_TRY_ASSIGN(auto dir, camera_takes::take_folder_path(project_folder, take_folder));
  return dir / "words.json";
}

Result<std::filesystem::path> voiceover_words_path(const std::filesystem::path& project_folder, std::string_view file) {
  PV_TRY_ASSIGN(auto p, voiceover_path(project_folder, file));
  // "take.wav" -> "take.words.json"; a name without an extension gains ".words.json".
  p.replace_extension("words.json");
  return p;
}

namespace {
bool is_marker_word(std::string_view t) { return t.size() >= 2 && t.front() == '<' && t.back() == '>'; }
// Trims before the tag test, so a tag with blanks around it still counts as unspoken.
bool is_spoken(std::string_view text) {
  auto t = unicode::trim(text);
  return !t.empty() && !is_marker_word(t);
}
}  // namespace

bool is_heard(std::string_view word) { return is_spoken(word); }

// A cache hit needs both files: the WAV has to exist, though it is not opened here, and the JSON
// sidecar has to parse as a pair of duration and words. Whatever goes wrong gives none, so callers
// see a damaged entry as a missing one. Tags and blank words are dropped while the list is copied.
std::optional<NarrationAudio> load_cached_audio(const std::filesystem::path& project_folder, std::string_view key) {
  std::error_code ec;
  auto st = std::filesystem::status(audio_path(project_folder, key), ec);
  if (ec || !std::filesystem::exists(st)) return std::nullopt;
  auto text = fsutil::read_file(audio_sidecar_path(project_folder, key), fsutil::own_file(fsutil::kDocumentFileLimit));
  if (!text) return std::nullopt;
  auto parsed = json::from_text<std::pair<double, std::vector<SpokenWord>>>(*text);
  if (!parsed) return std::nullopt;
  NarrationAudio audio;
  audio.key = std::string(key);
  audio.duration_ms = parsed->first;
  for (auto& w : parsed->second) {
    if (is_spoken(w.text)) audio.words.push_back(std::move(w));
  }
  return audio;
}

// Clips without a voice are passed over. Stale audio is replaced only when the cache holds the
// present key; otherwise it stays on the clip and current_audio() keeps ignoring it. A clip filled
// here has current audio at once, because the loaded key is the clip's own.
bool attach_cached_audio(std::vector<NarrationClip>& clips, const std::filesystem::path& project_folder) {
  bool changed = false;
  for (auto& c : clips) {
    if (c.current_audio() || c.voice_id.empty()) continue;
    if (auto audio = load_cached_audio(project_folder, c.audio_key())) {
      c.audio = std::move(*audio);
      changed = true;
    }
  }
  return changed;
}

// Joins timed characters into words, splitting at blank ones and turning seconds into ms. "H",
// "i", " ", "y", each 0.1 s long from 0, become "Hi" at 0 to 200 and "y" at 300 to 400. A word
// starts with its first character and ends with its last, so the blank's time belongs to neither
// neighbour.
std::vector<SpokenWord> words_from_characters(std::span<const std::string> chars, std::span<const double> starts_s,
                                              std::span<const double> ends_s) {
  std::vector<SpokenWord> out;
  std::optional<SpokenWord> open;
  // The shortest of the three lists sets the count, so lists of unequal length are not read past
  // their end.
  const std::size_t n = std::min({chars.size(), starts_s.size(), ends_s.size()});
  for (std::size_t i = 0; i < n; ++i) {
    if (unicode::trim(chars[i]).empty()) {
      if (open) out.push_back(std::move(*open));
      // Moving the word out leaves the optional engaged; without the reset the next character
      // would be appended to a moved-from word.
      open.reset();
      continue;
    }
    if (!open) {
      open = SpokenWord{chars[i], starts_s[i] * 1000, ends_s[i] * 1000};
    } else {
      open->text += chars[i];
      open->end_ms = ends_s[i] * 1000;
    }
  }
  // The last word usually has no blank after it to close it.
  if (open) out.push_back(std::move(*open));
  return out;
}

namespace {
// Output time at which the clip starts, or none when its slide or recording moment has no place in
// the layout. A slide anchor is held within the slide: with a slide at 4000 lasting 3000, an
// anchor of 5000 gives 7000 and a negative one gives 4000.
std::optional<double> clip_start(const NarrationClip& clip, const timeline::Layout& layout) {
  if (clip.slide) {
    auto i = layout.find_slide(*clip.slide, true);
    if (!i) return std::nullopt;
    // A broken (negative or NaN) length counts as 0.
    double len = layout.slices()[*i].slide->len_ms;
    if (!(len >= 0)) len = 0;
    // NaN has to be replaced before std::max and std::min, which would otherwise let it through.
    double a = std::isnan(clip.anchor_source_ms) ? 0.0 : clip.anchor_source_ms;
    return layout.start_of(*i) + std::min(std::max(a, 0.0), len);
  }
  return layout.try_source_to_output_ms(clip.anchor_source_ms);
}

// Only current audio yields a clip, so a line whose text or voice has changed is silent until its
// speech is made again. The WAV plays whole, from its start and at normal speed.
std::optional<AudioClip> clip_audio(const NarrationClip& clip, const timeline::Layout& layout,
                                    const std::filesystem::path& project_folder) {
  const NarrationAudio* audio = clip.current_audio();
  if (!audio) return std::nullopt;
  auto start = clip_start(clip, layout);
  if (!start) return std::nullopt;
  AudioClip c;
  c.file = audio_path(project_folder, clip.audio_key());
  c.output_start_ms = *start;
  c.length_ms = audio->duration_ms;
  c.rate = 1.0;
  c.file_start_ms = 0;
  c.gain = 1.0f;
  c.track = VolumeTrack::Narration;
  return c;
}
}  // namespace

std::vector<AudioClip> audio_clips(std::span<const NarrationClip> clips, std::span<const Slice> slices,
                                   const std::filesystem::path& project_folder) {
  timeline::Layout layout(slices);
  std::vector<AudioClip> out;
  for (const auto& c : clips) {
    if (auto a = clip_audio(c, layout, project_folder)) out.push_back(std::move(*a));
  }
  // Stable, so clips that start together keep their order in the project.
  std::stable_sort(out.begin(), out.end(), [](const AudioClip& a, const AudioClip& b) {
    return timeline::total_less(a.output_start_ms, b.output_start_ms);
  });
  return out;
}

}  // namespace narration

std::string NarrationClip::audio_key() const { return narration::audio_key(voice_id, model_id, text); }

// The pointer refers into the clip's own `audio` and is lost when that field is reassigned or the
// clip goes away. The hash is computed anew on each call that finds audio stored.
const NarrationAudio* NarrationClip::current_audio() const {
  if (audio && audio->key == audio_key()) return &*audio;
  return nullptr;
}

double NarrationClip::duration_ms() const {
  if (const auto* a = current_audio()) return a->duration_ms;
  return narration::estimate_ms(text);
}

// Builds a layout for this one call; when many clips are placed on the same slices, build it once
// and use the other overload.
std::optional<double> NarrationClip::output_start_ms(std::span<const Slice> slices) const {
  return narration::clip_start(*this, timeline::Layout(slices));
}

std::optional<double> NarrationClip::output_start_ms(const timeline::Layout& layout) const {
  return narration::clip_start(*this, layout);
}

std::optional<std::vector<SpokenWord>> NarrationClip::placed_words(const NarrationClip& clip,
                                                                 std::span<const Slice> slices) {
  return placed_words(clip, timeline::Layout(slices));
}

// Shifts the recorded word times by the clip's start when the current audio has heard words.
// Otherwise it divides the duration over the words of the text.
std::optional<std::vector<SpokenWord>> NarrationClip::placed_words(const NarrationClip& clip,
                                                                 const timeline::Layout& layout) {
  const auto slices = layout.slices();
  double t;
  if (clip.slide) {
    auto i = layout.find_slide(*clip.slide, false);
    if (!i) return std::nullopt;
    double len = slices[*i].slide->len_ms;
    // Written as a negation so that NaN is caught too; std::clamp below needs an upper bound that
    // is not under 0.
    if (!(len >= 0)) len = 0;
    const double a = std::isnan(clip.anchor_source_ms) ? 0.0 : clip.anchor_source_ms;
    t = layout.start_of(*i) + std::clamp(a, 0.0, len);
  } else {
    auto start = layout.try_source_to_output_ms(clip.anchor_source_ms);
    if (!start) return std::nullopt;
    t = *start;
  }
  std::vector<SpokenWord> out;
  const NarrationAudio* audio = clip.current_audio();
  if (audio) {
    for (const auto& w : audio->words) {
      if (narration::is_heard(w.text)) out.push_back({w.text, w.start_ms + t, w.end_ms + t});
    }
    // Audio with no heard words falls through to the text, but its real duration is still used
    // below.
    if (!out.empty()) return out;
  }
  const auto words = unicode::split_white_space(clip.text);
  double total_weight = 0;
  // A word weighs its characters plus one, which leaves room for the gap after it and keeps the
  // divisor above 0 when there is a word. "Hi there" is estimated at 600 ms and weighs 3 and 6, so
  // from 1000 the words run 1000 to 1200 and 1200 to 1600. A blank text gives an empty list, not
  // none.
  for (auto w : words) total_weight += static_cast<double>(unicode::count_scalars(w) + 1);
  const double duration = audio ? audio->duration_ms : narration::estimate_ms(clip.text);
  double at = t;
  for (auto w : words) {
    const double len = duration * static_cast<double>(unicode::count_scalars(w) + 1) / total_weight;
    out.push_back({std::string(w), at, at + len});
    at += len;
  }
  return out;
}

void NarrationClip::move_to(std::span<const Slice> slices, double out_ms) {
  auto anchor = timeline::anchor_at(slices, out_ms);
  // Both fields change together, because `slide` decides whether the anchor is read as recording
  // time or as an offset into a slide.
  slide = anchor.slide;
  anchor_source_ms = anchor.ms;
}

namespace timeline {

// A camera take counts when one of its pieces names the slide. An unmuted voiceover counts by time
// and has to reach more than 1 ms into the slide, so takes that merely touch its edge are left
// out: for a slide at 2000 to 5000, one ending at 2001 does not count and one ending at 2002 does.
bool slide_has_takes(std::uint64_t slide_id, std::span<const Slice> slices, std::span<const VoiceoverTake> voiceovers,
                     std::span<const CameraTake> camera_takes) {
  Layout layout(slices);
  auto i = layout.find_slide(slide_id, false);
  if (!i) return false;
  for (const auto& t : camera_takes) {
    for (const auto& p : t.pieces) {
      if (p.slide == slide_id) return true;
    }
  }
  const double start = layout.start_of(*i), len = slices[*i].slide->len_ms;
  for (const auto& v : voiceovers) {
    if (v.muted) continue;
    auto span = v.output_span(slices);
    if (span && span->start < start + len - 1 && span->end > start + 1) return true;
  }
  return false;
}

}  // namespace timeline

namespace slide_voice {

std::vector<TakeRef> takes_without_words(const std::filesystem::path& project_folder, std::span<const Slice> slices,
                                         std::span<const CameraTake> camera_takes,
                                         std::span<const VoiceoverTake> voiceovers) {
  timeline::Layout layout(slices);
  std::vector<HoldSpan> slides;  // (id, start, end) of every slide slice
  for (std::size_t i = 0; i < slices.size(); ++i) {
    if (slices[i].is_slide()) {
      slides.push_back({slices[i].slide->id, layout.start_of(i), layout.start_of(i) + slices[i].slide->len_ms});
    }
  }
  auto missing = [](const Result<std::filesystem::path>& p) {
    if (!p) return false;  // a take that cannot be named cannot be transcribed either
    std::error_code ec;
    auto st = std::filesystem::status(*p, ec);
    // A status that cannot be read counts as missing, so the take is listed.
    return ec || !std::filesystem::exists(st);
  };
  std::vector<TakeRef> out;
  auto add = [&](TakeRef ref) {
    // Keeps one entry per take, in order of first appearance, even when several takes share a
    // folder or file name.
    if (std::find(out.begin(), out.end(), ref) == out.end()) out.push_back(std::move(ref));
  };
  for (const auto& t : camera_takes) {
    if (!t.voice) continue;
    bool on_slide = std::any_of(t.pieces.begin(), t.pieces.end(), [&](const CameraPiece& p) {
      return p.slide && std::any_of(slides.begin(), slides.end(), [&](const HoldSpan& s) { return s.id == *p.slide; });
    });
    if (on_slide && missing(narration::camera_words_path(project_folder, t.folder))) add({TakeRef::Kind::Camera, t.folder});
  }
  for (const auto& v : voiceovers) {
    if (v.muted) continue;
    auto span = v.output_span(slices);
    if (!span) continue;
    // Strict comparisons: a voiceover that ends exactly where a slide starts is not over it.
    // Unlike slide_has_takes, there is no 1 ms margin.
    bool over = std::any_of(slides.begin(), slides.end(),
                            [&](const HoldSpan& s) { return span->start < s.end && span->end > s.start; });
    if (over && missing(narration::voiceover_words_path(project_folder, v.file))) add({TakeRef::Kind::Voiceover, v.file});
  }
  return out;
}

}  // namespace slide_voice
}  // namespace palvoro
