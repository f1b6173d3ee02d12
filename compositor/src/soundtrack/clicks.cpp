/*
 * Finds the pointer moments of a scene that should sound, synthesises their sounds and mixes them
 * into interleaved stereo. Planning walks the whole scene once, leaves the moments sorted by time
 * and loads custom sounds; rendering then binary-searches that list for the window asked for.
 * Built-in sounds are made anew at render time from seeds derived from the moment's index, so a
 * sound cut by a window border continues unchanged in the next window. Cursor classes and custom
 * sounds sit in process-wide caches, each behind its own mutex.
 */
#include "compositor/src/soundtrack/clicks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <unordered_map>
#include <variant>

#include "compositor/src/scene/cursor_shape_classes.h"
#include "compositor/src/audio/song.h"
#include "compositor/src/scene/scene.h"
#include "compositor/src/style/audio.h"
#include "project/src/timeline.h"

namespace palvoro::clicks {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRate = 48000.0;

// Frequencies are in Hz and decays are time constants in milliseconds. The amplitudes set only the
// balance between partials, noise and thump, because finish rescales their sum to a given peak.
struct StyleRow {
  double p_freq[3], p_decay[3], p_amp[3];
  double noise_decay, noise_centre, noise_amp;
  double thump_freq, thump_decay, thump_amp;
  double scroll_freq, hover_freq;
};

// One row per sound style: soft, crisp, trackpad, studio, glass, mechanical, whisper.
constexpr std::array<StyleRow, 7> kStyles = {{
    {{2150, 3550, 5600}, {6, 3.2, 1.6}, {0.42, 0.25, 0.1}, 0.45, 4200, 0.55, 185, 9, 0.32, 3010, 1290},
    {{3100, 5200, 7600}, {4.2, 2.2, 1.2}, {0.45, 0.3, 0.14}, 0.3, 5600, 0.85, 240, 6, 0.18, 4340, 1860},
    {{1250, 2300, 3900}, {4.5, 2.5, 1.2}, {0.16, 0.06, 0.03}, 0.6, 2600, 0.18, 150, 9.5, 0.85, 1750, 750},
    {{1800, 2900, 4700}, {7, 3.5, 1.8}, {0.4, 0.2, 0.08}, 0.35, 3800, 0.4, 160, 10, 0.45, 2520, 1080},
    {{2600, 5250, 7900}, {9, 5, 3}, {0.5, 0.25, 0.12}, 0.2, 7000, 0.3, 300, 4, 0.08, 3640, 1560},
    {{1700, 2800, 4400}, {5, 3, 2}, {0.5, 0.4, 0.25}, 0.5, 3200, 1.0, 120, 10, 0.5, 2380, 1020},
    {{1600, 2600, 4000}, {3, 1.6, 1}, {0.12, 0.05, 0.02}, 0.8, 3000, 0.25, 140, 7, 0.2, 2240, 960},
}};

// A value beyond the table falls back to the first row instead of reading past the array.
const StyleRow& row(ClickSound s) {
  const auto i = static_cast<std::size_t>(s);
  return kStyles[i < kStyles.size() ? i : 0];
}

double samples_of(double ms) { return ms / 1000.0 * kRate; }

// The same seed gives the same sequence, so the order of draws is part of a sound: an extra draw
// in the middle changes everything drawn after it.
struct SplitMix {
  std::uint64_t state;
  std::uint64_t draw() {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Ranges from 0 to 1; the largest draws round up to exactly 1 when converted to double.
  double unit() { return static_cast<double>(draw()) * 0x1p-64; }
  double signed_unit() { return 2.0 * unit() - 1.0; }
};

// Band-pass with constant 0 dB peak gain, transposed direct form II.
struct BandPass {
  double b0, b2, a1, a2, z1 = 0, z2 = 0;
  // q_div is twice the filter's Q, so 2.8 means a Q of 1.4. A larger value gives a narrower band.
  BandPass(double centre, double q_div) {
    const double w0 = 2 * kPi * centre / kRate;
    const double alpha = std::sin(w0) / q_div;
    const double a0 = 1 + alpha;
    b0 = alpha / a0;
    b2 = -alpha / a0;
    a1 = -2 * std::cos(w0) / a0;
    a2 = (1 - alpha) / a0;
  }
  double run(double x) {
    const double y = b0 * x + z1;
    z1 = -a1 * y + z2;  // b1 is 0
    z2 = b2 * x - a2 * y;
    return y;
  }
};

// Process-wide caches: cursor picture classes and prepared custom sounds.
struct Caches {
  std::mutex class_lock;
  std::unordered_map<std::string, std::uint8_t> classes;
  std::mutex sound_lock;
  std::unordered_map<std::string, std::variant<SoundPtr, std::string>> sounds;
};

Caches& caches() {
  static Caches c;
  return c;
}

// The lock is released while the file is classified, so a slow file does not hold up other
// lookups. Two threads may then classify the same file, and the later one overwrites the entry.
std::uint8_t cursor_class(const std::filesystem::path& file, const CursorInfo& info) {
  auto& c = caches();
  const std::string key = file.string();
  {
    std::lock_guard lock(c.class_lock);
    if (auto it = c.classes.find(key); it != c.classes.end()) return it->second;
  }
  const std::string_view name = info.name ? std::string_view(*info.name) : std::string_view();
  const auto cls = cursor_shapes::classify_file(file, {info.width, info.hotspot_x, info.hotspot_y, name});
  std::lock_guard lock(c.class_lock);
  c.classes[key] = static_cast<std::uint8_t>(cls);
  return static_cast<std::uint8_t>(cls);
}

std::variant<SoundPtr, std::string> prepare_custom(const std::filesystem::path& path) {
  auto decoded = music::decode_song(path);
  if (!decoded) return path.string() + ": " + decoded.error().to_string();
  // Keeps at most 2 s at 48 kHz. The cut comes before the silence is trimmed, so a long file with
  // 0.5 s of leading silence ends up 1.5 s long.
  const std::size_t frames = std::min<std::size_t>(decoded->size() / 2, 96000);
  std::vector<double> mono(frames);
  for (std::size_t i = 0; i < frames; ++i) mono[i] = (static_cast<double>((*decoded)[2 * i]) + (*decoded)[2 * i + 1]) / 2;
  // Quiet samples at the start are dropped so that the audible attack falls on the moment itself.
  // The negated test counts NaN as quiet, and a file that stays below the threshold is left
  // untrimmed.
  std::size_t first = 0;
  while (first < mono.size() && !(std::fabs(mono[first]) > 0.01)) ++first;
  if (first < mono.size()) mono.erase(mono.begin(), mono.begin() + static_cast<std::ptrdiff_t>(first));
  return std::make_shared<const std::vector<float>>(finish(std::move(mono), 1.0));
}

// Failures are cached as their message too, so an unusable file is not decoded again for each new
// plan, yet each plan still gets its warning.
std::variant<SoundPtr, std::string> custom_sound(const std::filesystem::path& path) {
  auto& c = caches();
  const std::string key = path.string();
  {
    std::lock_guard lock(c.sound_lock);
    if (auto it = c.sounds.find(key); it != c.sounds.end()) return it->second;
  }
  auto prepared = prepare_custom(path);
  std::lock_guard lock(c.sound_lock);
  c.sounds[key] = prepared;
  return prepared;
}

// The list must be ascending. The search starts 1 ns early, so the first entry found is the only
// one that needs checking.
bool near_time(const std::vector<double>& sorted, double t) {
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), t - 1e-9);
  return it != sorted.end() && std::fabs(*it - t) <= 1e-9;
}

double level_of(const ClickSettings& s, Moment kind) {
  switch (kind) {
    case Moment::Click: return 1.0;
    case Moment::RightClick: return s.moments.right_click;
    case Moment::DoubleClick: return s.moments.double_click;
    case Moment::Drag: return s.moments.drag;
    case Moment::Scroll: return s.moments.scroll;
    case Moment::Hover: return s.moments.hover;
    case Moment::Whoosh: return s.moments.whoosh;
  }
  return 1.0;
}

const std::optional<std::filesystem::path>& custom_path(const ClickSettings& s, Moment kind) {
  switch (kind) {
    case Moment::Click: return s.custom.click;
    case Moment::RightClick: return s.custom.right_click;
    case Moment::DoubleClick: return s.custom.double_click;
    case Moment::Drag: return s.custom.drag;
    case Moment::Scroll: return s.custom.scroll;
    case Moment::Hover: return s.custom.hover;
    case Moment::Whoosh: return s.custom.whoosh;
  }
  return s.custom.click;
}

double distance(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

}  // namespace

std::string_view moment_label(Moment kind) {
  switch (kind) {
    case Moment::Click: return "Click";
    case Moment::RightClick: return "Right click";
    case Moment::DoubleClick: return "Double click";
    case Moment::Drag: return "Drag and drop";
    case Moment::Scroll: return "Scroll";
    case Moment::Hover: return "Hover a link";
    case Moment::Whoosh: return "Fast move";
  }
  return "Click";
}

double speed_at(const Scene& scene, double t) {
  const auto i = scene.layout().slice_index_at(t * 1000.0);
  if (!i) return 1.0;
  return 1.0 / scene.slices()[*i].time_scale;
}

// The slack keeps a moment whose speed exceeds the limit merely by rounding, and the negated test
// drops a NaN speed. Indices are not renumbered, so the remaining moments keep their seeds and
// sound the same under another speed limit.
void keep_at_speed(std::vector<ClickMoment>& moments, const Scene& scene, const ClickSettings& settings) {
  std::erase_if(moments, [&](const ClickMoment& m) { return !(speed_at(scene, m.time) <= settings.max_speed + 1e-9); });
}

ClickPlan plan(const Scene& scene, const ClickSettings& settings) {
  ClickPlan out;
  const auto& ptr = scene.pointer;
  const double w = std::max(scene.input_size.x, 1.0);
  auto& moments = out.moments;

  // Presses.
  std::vector<Moment> press_kind(ptr.presses.size(), Moment::Click);
  for (std::size_t i = 0; i < ptr.presses.size(); ++i) {
    const auto& p = ptr.presses[i];
    Moment kind = Moment::Click;
    // A press found in both lists counts as a right click, because that list is asked first.
    if (near_time(ptr.secondary_presses, p.t)) {
      kind = Moment::RightClick;
    } else if (near_time(ptr.multi_presses, p.t)) {
      kind = Moment::DoubleClick;
    }
    press_kind[i] = kind;
    moments.push_back({p.t, p.x / w, i, 1.0, kind, MomentPhase::Press});
  }

  // Releases, and drags made of a press and its release.
  std::uint64_t drags = 0;
  const auto& path = ptr.samples;
  for (std::size_t r = 0; r < ptr.releases.size(); ++r) {
    const double u = ptr.releases[r];
    std::optional<std::size_t> owner;
    // Walks back to the last listed press at or before the release. A press is not used up, so two
    // releases in a row can share one.
    for (std::size_t k = ptr.presses.size(); k-- > 0;) {
      if (ptr.presses[k].t <= u) {
        owner = k;
        break;
      }
    }
    if (!owner) {
      // Without a press there is no known position, so the release sounds in the centre.
      moments.push_back({u, 0.5, r, 1.0, Moment::Click, MomentPhase::Release});
      continue;
    }
    const auto& p = ptr.presses[*owner];
    // Looks at samples strictly between press and release. For a press at (100, 100), a sample at
    // (108, 100) is too near, while (113, 100) is 13 away and starts the drag at that sample's
    // time.
    const auto begin = std::upper_bound(path.begin(), path.end(), p.t, [](double t, const TimedPoint& s) { return t < s.t; });
    const TimedPoint* first_far = nullptr;
    const TimedPoint* last_before = nullptr;
    for (auto it = begin; it != path.end() && it->t < u; ++it) {
      if (!first_far && distance(it->x, it->y, p.x, p.y) > 12.0) first_far = &*it;
      last_before = &*it;
    }
    // A drag adds a pick-up and a drop and replaces the plain release, while the press keeps its
    // click. last_before is set whenever first_far is, since both come from the same loop.
    if (first_far && press_kind[*owner] != Moment::RightClick) {
      moments.push_back({first_far->t, first_far->x / w, drags, 1.0, Moment::Drag, MomentPhase::Press});
      moments.push_back({u, last_before->x / w, drags, 1.0, Moment::Drag, MomentPhase::Release});
      ++drags;
      continue;
    }
    moments.push_back({u, p.x / w, r, 1.0, press_kind[*owner], MomentPhase::Release});
  }

  // Scroll ticks, at least 55 ms apart.
  double last_tick = -std::numeric_limits<double>::infinity();
  std::uint64_t ticks = 0;
  for (const auto& s : ptr.scrolls) {
    // The gap is measured from the last tick that sounded, not from the last event. Events at 0,
    // 0.03 and 0.06 s give ticks at 0 and 0.06.
    if (s.t - last_tick >= 0.055) {
      moments.push_back({s.t, s.x / w, ticks++, 1.0, Moment::Scroll, MomentPhase::Tick});
      last_tick = s.t;
    }
  }

  // Hovers: the pointer turning into the pointing hand.
  if (settings.moments.hover > 0) {
    std::map<std::string, bool, std::less<>> is_link;
    bool was_link = false;
    std::optional<double> last_hover;
    std::uint64_t hovers = 0;
    for (const auto& change : ptr.shapes) {
      auto it = is_link.find(change.cursor_id);
      if (it == is_link.end()) {
        bool link = false;
        if (auto info = scene.cursor_images.find(change.cursor_id); info != scene.cursor_images.end()) {
          link = cursor_class(scene.cursor_folder / info->second.file, info->second) ==
                 static_cast<std::uint8_t>(cursor_shapes::CursorShapeClass::Hand);
        }
        it = is_link.emplace(change.cursor_id, link).first;
      }
      const bool link = it->second;
      // Sounds on the change into the hand, not while it stays. A change that comes too soon
      // leaves last_hover alone, so the 0.3 s run from the last hover kept.
      if (link && !was_link && (!last_hover || change.t - *last_hover >= 0.3)) {
        last_hover = change.t;
        double pan = 0.5;
        if (!path.empty()) {
          auto at = std::upper_bound(path.begin(), path.end(), change.t, [](double t, const TimedPoint& s) { return t < s.t; });
          pan = (at == path.begin() ? path.front().x : std::prev(at)->x) / w;
        }
        moments.push_back({change.t, pan, hovers++, 1.0, Moment::Hover, MomentPhase::Tick});
      }
      was_link = link;
    }
  }

  // Fast moves.
  if (settings.moments.whoosh > 0) {
    std::size_t j = 0;
    std::optional<double> last_whoosh;
    std::uint64_t whooshes = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
      // j only moves forward, so the pass stays linear in the number of samples. It stops at the
      // first sample at least 60 ms after i, or at the last one.
      j = std::max(j, i);
      while (j + 1 < path.size() && path[j].t < path[i].t + 0.06) ++j;
      const double dt = path[j].t - path[i].t;
      // Drops spans too short to measure, as at the end of the path, and gaps in the samples that
      // would hide the real movement.
      if (dt < 0.03 || dt > 0.12) continue;
      const double speed = distance(path[j].x, path[j].y, path[i].x, path[i].y) / dt / w;
      if (!(speed > 1.6)) continue;
      if (last_whoosh && path[i].t - *last_whoosh < 0.7) continue;
      last_whoosh = path[i].t;
      // Speed is in picture widths per second. At a width of 1920, 300 units in 0.06 s make about
      // 2.6 and a strength of about 0.70; full strength is reached at 3.8.
      const double strength = std::clamp(0.45 + 0.25 * (speed - 1.6), 0.45, 1.0);
      moments.push_back({path[i].t, path[i].x / w, whooshes++, strength, Moment::Whoosh, MomentPhase::Tick});
    }
  }

  keep_at_speed(moments, scene, settings);
  // render's binary search and its early break depend on this order. strong_order is total even
  // with NaN, and the stable sort leaves moments of equal time as gathered, presses before
  // releases.
  std::stable_sort(moments.begin(), moments.end(), [](const ClickMoment& a, const ClickMoment& b) {
    return std::strong_order(a.time, b.time) < 0;
  });

  // Relies on Whoosh being the last enumerator. A sound that fails to load gets no entry in
  // custom, so render falls back to the synthesised one.
  for (int k = 0; k <= static_cast<int>(Moment::Whoosh); ++k) {
    const auto kind = static_cast<Moment>(k);
    const auto& p = custom_path(settings, kind);
    if (!p) continue;
    auto sound = custom_sound(*p);
    if (auto* ok = std::get_if<SoundPtr>(&sound)) {
      out.custom[kind] = *ok;
    } else {
      out.warnings.push_back("custom " + std::string(moment_label(kind)) + " sound skipped: " + std::get<std::string>(sound));
    }
  }
  return out;
}

// The order matters: the mean is removed before the fade, so the tail shrinks towards zero and not
// towards an offset, and the peak is measured last, so the result meets it after both steps.
std::vector<float> finish(std::vector<double> x, double peak) {
  const std::size_t n = x.size();
  if (n == 0) return {};
  double mean = 0;
  for (double v : x) mean += v;
  mean /= static_cast<double>(n);
  for (double& v : x) v -= mean;
  const std::size_t t = std::min<std::size_t>(n, 192);
  // The factors run from 191/192 down to 1/192 for sounds of at least 192 samples; shorter ones
  // fade over their whole length.
  for (std::size_t i = n - t + 1; i < n; ++i) x[i] *= static_cast<double>(n - i) / static_cast<double>(t);
  double m = 0;
  for (double v : x) {
    if (!std::isnan(v)) m = std::max(m, std::fabs(v));
  }
  std::vector<float> out(n);
  // The floor keeps a silent input from dividing by zero; it comes out as zeros.
  const double scale = peak / std::max(m, 1e-9);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(x[i] * scale);
  return out;
}

// Sums three layers: a filtered noise burst, three decaying partials and a low thump. A release is
// 16 % higher in pitch, and its lower level comes from the peak given to finish, which cancels the
// common factor l inside the layers.
std::vector<float> voice(ClickSound style, bool press, std::uint64_t seed, double pitch) {
  const StyleRow& s = row(style);
  constexpr std::size_t kLen = 2160;
  std::vector<double> buf(kLen, 0.0);
  const double h = press ? pitch : pitch * 1.16;
  const double l = press ? 1.0 : 0.55;
  SplitMix rng{seed ^ (press ? 20973u : 2577u)};

  const double centre = h * s.noise_centre * (1 + 0.05 * rng.signed_unit());
  BandPass bp(centre, 2.8);
  const double tn = samples_of(s.noise_decay);
  // Stops after eight time constants, where the noise has fallen to about 0.0003. A decay of 0.45
  // ms is 21.6 samples, so 172 are made.
  const std::size_t n_noise = std::min<std::size_t>(static_cast<std::size_t>(std::floor(8 * tn)), kLen);
  for (std::size_t i = 0; i < n_noise; ++i) {
    const double y = bp.run(rng.signed_unit());
    buf[i] += 2.2 * l * s.noise_amp * y * std::exp(-static_cast<double>(i) / tn);
  }
  for (int k = 0; k < 3; ++k) {
    const double r1 = rng.signed_unit(), r2 = rng.signed_unit(), u3 = rng.unit();
    const double f = h * s.p_freq[k] * (1 + 0.03 * r1);
    const double a = l * s.p_amp[k] * (1 + 0.12 * r2);
    const double phi = 0.6 * u3;
    const double tau = samples_of(s.p_decay[k]);
    for (std::size_t i = 0; i < kLen; ++i) {
      const double di = static_cast<double>(i);
      // The attack factor is zero at the first sample, so the random start phase causes no jump.
      buf[i] += a * (1 - std::exp(-di / 19.2)) * std::exp(-di / tau) * std::sin(phi + 2 * kPi * f * di / kRate);
    }
  }
  const double f = h * s.thump_freq * (1 + 0.04 * rng.signed_unit());
  const double tt = samples_of(s.thump_decay);
  double phase = 0;
  for (std::size_t i = 0; i < kLen; ++i) {
    const double di = static_cast<double>(i);
    // The pitch glides from about 1.6 f down to f, so the phase has to be summed sample by sample;
    // multiplying the current frequency by the time would bend the pitch wrongly.
    phase += f * (1 + 0.6 * std::exp(-di / 192)) * 2 * kPi / kRate;
    buf[i] += l * s.thump_amp * (1 - std::exp(-di / 28.8)) * std::exp(-di / tt) * std::sin(phase);
  }
  return finish(std::move(buf), l);
}

// Makes 576 samples (12 ms): a noise burst that dies quickly over a weaker tone that lasts longer.
std::vector<float> scroll_tick(ClickSound style, std::uint64_t seed) {
  const StyleRow& s = row(style);
  SplitMix rng{seed ^ 1820u};
  BandPass bp(s.noise_centre * (1.25 + 0.06 * rng.signed_unit()), 4.0);
  const double tone = s.scroll_freq * (1 + 0.03 * rng.signed_unit());
  std::vector<double> buf(576);
  for (std::size_t i = 0; i < buf.size(); ++i) {
    const double di = static_cast<double>(i);
    const double y = bp.run(rng.signed_unit());
    buf[i] = 2 * y * std::exp(-di / 43.2) + 0.35 * std::exp(-di / 120) * std::sin(2 * kPi * tone * di / kRate);
  }
  return finish(std::move(buf), 0.6);
}

std::vector<float> hover_tone(ClickSound style, std::uint64_t seed) {
  SplitMix rng{seed ^ 2833u};
  // The clamp comes before the random detuning, so a table value of 750 becomes 900 and may then
  // vary by 1 %.
  const double f = std::clamp(row(style).hover_freq, 900.0, 1600.0) * (1 + 0.01 * rng.signed_unit());
  std::vector<double> buf(2880);
  for (std::size_t i = 0; i < buf.size(); ++i) {
    const double di = static_cast<double>(i);
    const double w = 2 * kPi * f * di / kRate;
    buf[i] = (1 - std::exp(-di / 144)) * std::exp(-di / 768) * (std::sin(w) + 0.45 * std::sin(1.5 * w));
  }
  return finish(std::move(buf), 0.5);
}

std::vector<float> whoosh(std::uint64_t seed, double strength) {
  SplitMix rng{seed ^ 12293u};
  constexpr std::size_t kLen = 10560;
  std::vector<double> buf(kLen);
  double low = 0, band = 0;
  for (std::size_t i = 0; i < kLen; ++i) {
    const double c = static_cast<double>(i) / static_cast<double>(kLen);
    const double centre = 500 + 1900 * std::sin(kPi * std::pow(c, 0.8));
    const double f = 2 * std::sin(kPi * centre / kRate);
    const double r = rng.signed_unit();
    // A state-variable filter whose centre rises from 500 Hz to 2400 Hz and falls back. band must
    // be updated first, from the previous low, because low then uses the new band.
    band = band + f * (r - low - 1.1 * band);
    low = low + f * band;
    const double env = std::sin(kPi * std::pow(c, 0.6));
    buf[i] = env * env * band;
  }
  return finish(std::move(buf), std::clamp(strength, 0.2, 1.0) * 0.45);
}

bool render(const ClickPlan& plan, const ClickSettings& settings, float* out, std::size_t length,
            std::uint64_t start, const DuckGain* duck) {
  if (!settings.enabled || !(settings.volume > 0)) return false;
  // An empty function counts as no ducking, since calling it would throw.
  const DuckGain* gain_of = settings.duck && duck && *duck ? duck : nullptr;
  // Starts at the length of whoosh, the longest built-in sound. A longer built-in one would need a
  // larger value here, or its tail would be missing from later windows.
  std::uint64_t longest = 10560;
  for (const auto& [kind, sound] : plan.custom) longest = std::max<std::uint64_t>(longest, sound->size());
  const std::uint64_t end = start + length / 2;
  // Steps back by the longest sound to catch those still ringing at start, and by one more frame
  // because moment times are rounded to frames below.
  const double from = static_cast<double>(start > longest ? start - longest : 0) / kRate - 1.0 / kRate;
  auto it = std::lower_bound(plan.moments.begin(), plan.moments.end(), from,
                             [](const ClickMoment& m, double t) { return m.time < t; });
  const double volume = std::min(settings.volume, 2.0) * 0.5;
  bool reached = false;
  for (; it != plan.moments.end(); ++it) {
    const ClickMoment& m = *it;
    const double first = std::round(m.time * kRate);
    const std::uint64_t h = first > 0 ? static_cast<std::uint64_t>(first) : 0;
    if (h >= end) break;
    if (h + longest <= start) continue;
    const double g = std::clamp(level_of(settings, m.kind), 0.0, 2.0);
    if (!(g > 0)) continue;

    std::vector<float> made;
    const std::vector<float>* sound = nullptr;
    if (auto c = plan.custom.find(m.kind); c != plan.custom.end()) {
      // A custom sound replaces the press or tick and silences the release, so a custom drag sound
      // plays at the pick-up and not at the drop.
      if (m.phase == MomentPhase::Release) continue;
      sound = c->second.get();
    } else {
      const std::uint64_t u = m.index * 7919 + (m.phase == MomentPhase::Press ? 1 : 0);
      const bool press = m.phase != MomentPhase::Release;
      switch (m.kind) {
        case Moment::Click: made = voice(settings.sound, press, u, 1.0); break;
        case Moment::RightClick: made = voice(settings.sound, press, u, 0.88); break;
        case Moment::DoubleClick: made = voice(settings.sound, press, u, 1.05); break;
        case Moment::Drag:
          // The pick-up uses the lighter release voice and the drop a low press voice, so the
          // phase is deliberately not passed on as it is.
          made = m.phase == MomentPhase::Press ? voice(settings.sound, false, u ^ 55209u, 0.95)
                                               : voice(settings.sound, true, u ^ 55049u, 0.78);
          break;
        case Moment::Scroll: made = scroll_tick(settings.sound, u); break;
        case Moment::Hover: made = hover_tone(settings.sound, u); break;
        case Moment::Whoosh: made = whoosh(u, m.strength); break;
      }
      sound = &made;
    }
    if (h + sound->size() <= start) continue;
    // Equal-power panning: the squares of both gains sum to the same value at every position. With
    // pan 1 and a pan setting of 0.5, p is 0.5 and the factors are about 0.38 left and 0.92 right.
    const double p = std::clamp((m.pan - 0.5) * 2 * settings.pan, -1.0, 1.0);
    const double angle = (p + 1) * kPi / 4;
    const float gl = static_cast<float>(std::cos(angle) * g * volume);
    const float gr = static_cast<float>(std::sin(angle) * g * volume);
    reached = true;
    // Adds just the part inside the window to what out already holds. The duck gain is asked by
    // absolute output frame, so it does not depend on where the window starts.
    for (std::size_t j = 0; j < sound->size(); ++j) {
      const std::uint64_t f = h + j;
      if (f < start) continue;
      if (f >= end) break;
      const float s = gain_of ? (*sound)[j] * (*gain_of)(f) : (*sound)[j];
      out[2 * (f - start)] += s * gl;
      out[2 * (f - start) + 1] += s * gr;
    }
  }
  return reached;
}

}  // namespace palvoro::clicks
