#include "transcribe/src/lib/transcription.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>

#include <fmt/format.h>
#include <ggml.h>
#include <ggml-backend.h>
#include <whisper.h>

#include "base/src/cores.h"
#include "base/src/file.h"
#include "base/src/fsutil.h"
#include "base/src/unicode.h"
#include "platform/src/process.h"
#include "transcribe/src/lib/heard_sound.h"
#include "transcribe/src/lib/model_file.h"
#include "transcribe/src/lib/words.h"

namespace palvoro::transcribe {
namespace {

void discard_log(enum ggml_log_level, const char*, void*) {}

struct ContextFree {
  void operator()(whisper_context* c) const { whisper_free(c); }
};
struct StateFree {
  void operator()(whisper_state* s) const { whisper_free_state(s); }
};

struct PassCallbacks {
  const FractionCallback* progress = nullptr;
  const CancelFlag* cancel = nullptr;
  double sound_end_ms = 0;  // in the sound the model hears
};

void on_progress(whisper_context*, whisper_state*, int percent, void* user) {
  const auto* cb = static_cast<PassCallbacks*>(user);
  if (cb->progress && *cb->progress) (*cb->progress)(static_cast<float>(percent) / 100.0f);
}

bool on_abort(void* user) { return static_cast<PassCallbacks*>(user)->cancel->is_cancelled(); }

// whisper.cpp moves each window to the last timestamp the model gave, and
// so after the last words it opens one more window over the silence that
// follows them: a whole window's encoding for nothing to hear. Once the
// words reach the end of the sound (within whisper.cpp's own least window,
// 100 ms), no window is begun; the pass ends with the words it has.
bool on_encoder_begin(whisper_context*, whisper_state* state, void* user) {
  const auto* cb = static_cast<PassCallbacks*>(user);
  const int n = whisper_full_n_segments_from_state(state);
  if (n == 0) return true;
  const double heard_to = static_cast<double>(whisper_full_get_segment_t1_from_state(state, n - 1)) * 10.0;
  return cb->sound_end_ms > heard_to + 100.0;
}

// Control and timestamp tokens ("<|en|>", "[_BEG_]") carry no confidence of
// a word.
bool is_control_token(std::string_view text) {
  return text.size() >= 2 && (text.starts_with("[_") || text.starts_with("<|"));
}

struct AlignmentHeads {
  whisper_alignment_heads_preset preset = WHISPER_AHEADS_N_TOP_MOST;
  int top_layers = 0;  // for every head of the top layers
  int count = 0;       // heads whose weights are read
};

// The cross-attention heads whose weights follow the speech, as published
// for each Whisper model, told apart by the decoder's size and vocabulary;
// for a model of another shape, every head of the upper half of the
// decoder's layers. Large v1 and v2 have one shape; v2's heads serve both.
AlignmentHeads alignment_heads(const ModelShape& shape) {
  struct Known {
    int width, layers;
    whisper_alignment_heads_preset multilingual, english;
    int multilingual_heads, english_heads;
  };
  static constexpr Known kKnown[] = {
      {384, 4, WHISPER_AHEADS_TINY, WHISPER_AHEADS_TINY_EN, 6, 8},
      {512, 6, WHISPER_AHEADS_BASE, WHISPER_AHEADS_BASE_EN, 8, 5},
      {768, 12, WHISPER_AHEADS_SMALL, WHISPER_AHEADS_SMALL_EN, 10, 19},
      {1024, 24, WHISPER_AHEADS_MEDIUM, WHISPER_AHEADS_MEDIUM_EN, 6, 18},
      {1280, 4, WHISPER_AHEADS_LARGE_V3_TURBO, WHISPER_AHEADS_LARGE_V3_TURBO, 6, 6},
  };
  for (const Known& k : kKnown) {
    if (k.width == shape.text_width && k.layers == shape.text_layers) {
      return shape.multilingual() ? AlignmentHeads{k.multilingual, 0, k.multilingual_heads}
                                  : AlignmentHeads{k.english, 0, k.english_heads};
    }
  }
  if (shape.text_width == 1280 && shape.text_layers == 32) {
    return shape.mels == 128 ? AlignmentHeads{WHISPER_AHEADS_LARGE_V3, 0, 10}
                             : AlignmentHeads{WHISPER_AHEADS_LARGE_V2, 0, 23};
  }
  const int top = std::max(1, shape.text_layers / 2);
  return {WHISPER_AHEADS_N_TOP_MOST, top, top * std::max(1, shape.text_heads)};
}

// The alignment's working memory: the heads' weights of one 30 s window
// (up to 448 tokens by 1500 sound steps) three times over (the weights, the
// normalised and the filtered copies), and the warping's own tables.
std::size_t alignment_memory(const AlignmentHeads& heads) {
  const std::size_t weights = std::size_t{448} * 1500 * sizeof(float) * static_cast<std::size_t>(heads.count);
  return std::max(std::size_t{128} << 20, 3 * weights + (std::size_t{16} << 20));
}

// whisper.cpp aligns a window's tokens over the sound up to the window's
// last timestamp and cannot align over less than 160 ms (it stops the
// process instead): once a window has text, timestamps before 0.16 s are
// not offered.
constexpr int kLeastAlignedSteps = 8;  // timestamp steps of 20 ms
void keep_windows_alignable(whisper_context* ctx, whisper_state*, const whisper_token_data* tokens, int n_tokens,
                            float* logits, void*) {
  const whisper_token eot = whisper_token_eot(ctx);
  if (!std::any_of(tokens, tokens + n_tokens, [&](const whisper_token_data& t) { return t.id < eot; })) return;
  const whisper_token beg = whisper_token_beg(ctx);
  for (int k = 0; k < kLeastAlignedSteps; ++k) logits[beg + k] = -INFINITY;
}

// Silence after the sound, so that a last window of a few milliseconds (too
// short to align) holds nothing to hear. Whisper goes on past its last
// timestamp for a window of its own only when what is left is longer than
// 100 ms, so a sound that ends quietly already has that window.
constexpr std::size_t kTailSilence = kSampleRate;

// The quiet kept on each side of a run of sound (a pause of up to twice it
// is heard whole): a pause between sentences still sounds like one, and a
// word's end that the alignment places a little after its sound keeps its
// place. Measured on two voices' sentences with pauses of 0.6 to 3 s, the
// words and their times come out as well as from the whole sound. The
// quiet before the first words counts as such a pause: cutting even 0.1 s
// of a short lead-in moves where every window lies in the speech, and the
// model then hears some sentences worse than from the whole sound.
constexpr std::size_t kQuietKept = 2 * kSampleRate / 5;

// The pass's parameters: the decoding asked for, the language and the
// prompt, the callbacks, and whisper.cpp's defaults that the results depend
// on.
whisper_full_params pass_params(const Decoding& decoding, const std::string& language,
                                const std::optional<std::string>& prompt, PassCallbacks& callbacks) {
  // Each window is decoded with the text before it as its context (within
  // one pass whisper.cpp carries it from window to window; `no_context`
  // below only forgets an earlier pass's), as its own command line does.
  const bool beam = decoding.beam > 1;
  whisper_full_params p = whisper_full_default_params(beam ? WHISPER_SAMPLING_BEAM_SEARCH : WHISPER_SAMPLING_GREEDY);
  // whisper.cpp keeps at most eight candidates.
  p.beam_search.beam_size = std::clamp(decoding.beam, 1, 8);
  p.greedy.best_of = std::clamp(decoding.best_of, 1, 8);
  p.language = language.c_str();
  p.detect_language = false;
  p.translate = false;
  p.initial_prompt = prompt ? prompt->c_str() : nullptr;
  p.print_special = false;
  p.print_progress = false;
  p.print_realtime = false;
  p.print_timestamps = false;
  p.token_timestamps = true;
  p.max_len = 1;
  p.split_on_word = true;
  p.progress_callback = &on_progress;
  p.progress_callback_user_data = &callbacks;
  p.abort_callback = &on_abort;
  p.abort_callback_user_data = &callbacks;
  p.logits_filter_callback = &keep_windows_alignable;
  p.encoder_begin_callback = &on_encoder_begin;
  p.encoder_begin_callback_user_data = &callbacks;
  // whisper.cpp's defaults that the results depend on, stated so that a new
  // release cannot change them underneath us.
  p.n_threads = whisper_threads();
  p.no_context = true;
  p.suppress_blank = true;
  p.temperature = 0.0f;
  p.temperature_inc = 0.2f;
  p.entropy_thold = 2.4f;
  p.logprob_thold = -1.0f;
  p.no_speech_thold = 0.6f;
  p.thold_pt = 0.01f;
  p.thold_ptsum = 0.01f;
  p.vad = false;
  return p;
}

}  // namespace

void silence_whisper_logs() {
  static std::once_flag once;
  std::call_once(once, [] {
    whisper_log_set(&discard_log, nullptr);
    ggml_log_set(&discard_log, nullptr);
  });
}

Status load_whisper_kernels() {
  static std::once_flag once;
  static Status loaded = ok();
  std::call_once(once, [] {
    // Only folders beside the program: the installed lib/palvoro next to
    // bin/, or the build tree's (programs one or two folders below it).
    // Never the working directory, whose modules anyone could have put there.
    const auto program = platform::current_program();
    std::vector<std::filesystem::path> looked;
    if (program) {
      const std::filesystem::path dir = program->parent_path();
      for (const auto& candidate : {dir.parent_path() / "lib" / "palvoro", dir.parent_path().parent_path() / "lib" / "palvoro"}) {
        std::error_code ec;
        looked.push_back(candidate);
        if (!std::filesystem::is_directory(candidate, ec)) continue;
        ggml_backend_load_all_from_path(candidate.c_str());
        if (ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU) != nullptr) return;
      }
    }
    std::string where;
    for (const auto& p : looked) where += (where.empty() ? "" : ", ") + p.string();
    loaded = fail(Error("the speech recognition's processor modules (libggml-cpu-*.so) are missing" +
                            (where.empty() ? std::string() : " from " + where) + "; reinstall Palvoro",
                        ErrorKind::NotFound)
                      .context("loading whisper"));
  });
  return loaded;
}

int whisper_threads() {
  // More threads than the cores this process may use only take turns.
  return static_cast<int>(std::min(4u, usable_cores()));
}

std::vector<std::string> split_terms(std::string_view terms) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= terms.size() && out.size() < 100; ++i) {
    if (i == terms.size() || terms[i] == ',' || terms[i] == ';' || terms[i] == '\n') {
      const std::string_view piece = unicode::trim(terms.substr(start, i - start));
      if (!piece.empty()) out.emplace_back(piece);
      start = i + 1;
    }
  }
  return out;
}

std::optional<std::string> glossary_prompt(const TranscribeOptions& options) {
  const std::string_view trimmed = unicode::trim(options.terms);
  if (trimmed.empty()) return std::nullopt;
  const std::vector<std::string> pieces = split_terms(trimmed);
  const bool long_piece = std::any_of(pieces.begin(), pieces.end(), [](const std::string& p) {
    return unicode::split_white_space(p).size() >= 5;
  });
  // Separators alone are no terms at all.
  if (pieces.empty()) return std::nullopt;
  if (pieces.size() <= 1 || long_piece) return std::string(trimmed);
  std::string prompt = "Glossary: ";
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i) prompt += ", ";
    prompt += pieces[i];
  }
  prompt += '.';
  return prompt;
}

std::string whisper_language_code(std::string_view language) {
  if (language.empty()) return "auto";
  return std::string(language.substr(0, language.find_first_of("-_")));
}

Result<Transcription> run(Engine engine, std::span<const float> samples, const TranscribeOptions& options,
                          const FractionCallback& progress, const FractionCallback& download_progress) {
  PV_TRY_ASSIGN(const auto model, ensure_model(engine, options.download, options.cancel, download_progress));
  return run_whisper(model, samples, options, progress);
}

Result<Transcription> run_whisper(const std::filesystem::path& model_path, std::span<const float> samples,
                                  const TranscribeOptions& options, const FractionCallback& progress,
                                  const Decoding& decoding) {
  silence_whisper_logs();
  PV_TRY(load_whisper_kernels());
  if (samples.size() > static_cast<std::size_t>(INT_MAX) - kTailSilence) {
    return fail(fmt::format("running whisper: the sound is too long for one pass ({} samples)", samples.size()));
  }

  auto shape = read_model_shape(model_path);
  if (!shape) return fail(std::move(shape.error()).context("loading whisper model"));
  whisper_context_params cparams = whisper_context_default_params();
  cparams.use_gpu = true;
  cparams.gpu_device = 0;
  // Word times come from the model's own alignment of its tokens to the
  // sound (dynamic time warping over the cross-attention of the heads that
  // follow the speech), read in a pass of their own over the chosen tokens
  // (transcribe/cmake/whisper.cmake). The search itself uses the fused
  // attention kernel, as whisper.cpp's command line does: the plain one
  // rounds differently, and a beam search then picks other words.
  const AlignmentHeads heads = alignment_heads(*shape);
  cparams.flash_attn = true;
  cparams.dtw_token_timestamps = true;
  cparams.dtw_aheads_preset = heads.preset;
  cparams.dtw_n_top = heads.top_layers;
  cparams.dtw_mem_size = alignment_memory(heads);
  std::unique_ptr<whisper_context, ContextFree> ctx;
  try {
    ctx.reset(whisper_init_from_file_with_params_no_state(model_path.c_str(), cparams));
  } catch (const std::exception&) {
    ctx.reset();
  }
  if (!ctx) {
    return fail(Error(model_path.string() + " is not a whisper model file, or it is damaged", ErrorKind::InvalidData)
                    .context("loading whisper model"));
  }
  std::unique_ptr<whisper_state, StateFree> state;
  try {
    state.reset(whisper_init_state(ctx.get()));
  } catch (const std::exception&) {
    state.reset();
  }
  if (!state) return fail(Error("whisper.cpp could not allocate its working memory").context("creating whisper state"));

  const std::string language = whisper_language_code(options.language);
  // whisper.cpp refuses an empty buffer; there is nothing to hear in it.
  if (samples.empty()) return Transcription{{}, language};
  std::optional<std::string> prompt = glossary_prompt(options);
  if (prompt) std::erase(*prompt, '\0');
  PassCallbacks callbacks{&progress, &options.cancel, 0.0};

  const whisper_full_params p = pass_params(decoding, language, prompt, callbacks);

  // The model hears the runs of sound with a little of the quiet around
  // them (the rest of a long pause is left out, and each time is mapped
  // back), followed by silence. A sample that is not a finite number would
  // poison every value of the pass (and keep the decoder talking until its
  // limit): it counts as silence.
  const std::vector<SoundRun> runs = sound_runs(samples);
  const HeardSound heard(samples, runs, kQuietKept, kTailSilence);
  const std::span<const float> whole = heard.samples();
  callbacks.sound_end_ms = heard.sound_end_ms();

  int rc = -1;
  try {
    rc = whisper_full_with_state(ctx.get(), state.get(), p, whole.data(), static_cast<int>(whole.size()));
  } catch (const std::exception& e) {
    return fail(Error(e.what()).context("running whisper"));
  }
  if (rc != 0) {
    const std::string cause = options.cancel.is_cancelled() ? "cancelled" : fmt::format("whisper.cpp failed ({})", rc);
    return fail(Error(cause).context("running whisper"));
  }
  if (options.cancel.is_cancelled()) return fail("cancelled");

  Transcription out;
  out.language = language;
  if (language == "auto") {
    const char* detected = whisper_lang_str(whisper_full_lang_id_from_state(state.get()));
    out.language = detected ? detected : "auto";
  }

  std::vector<WhisperSegment> segments;
  const whisper_token eot = whisper_token_eot(ctx.get());
  const int n = whisper_full_n_segments_from_state(state.get());
  for (int i = 0; i < n; ++i) {
    const char* raw = whisper_full_get_segment_text_from_state(state.get(), i);
    if (!raw) return fail(fmt::format("running whisper: segment {} has no text", i));
    WhisperSegment seg;
    seg.text = std::string(unicode::trim(unicode::to_utf8_lossy(raw)));
    seg.start_ms = heard.original_ms(static_cast<double>(whisper_full_get_segment_t0_from_state(state.get(), i)) * 10.0);
    seg.end_ms = heard.original_ms(static_cast<double>(whisper_full_get_segment_t1_from_state(state.get(), i)) * 10.0);
    double sum = 0;
    int counted = 0;
    // The alignment gives each text token the moment the model moves on to
    // the next token: where the token's sound ends. A word ends with its
    // last spoken token; a full stop after it lasts through the pause, up to
    // where the next word begins.
    std::optional<double> aligned, aligned_spoken;
    const int tokens = whisper_full_n_tokens_from_state(state.get(), i);
    for (int j = 0; j < tokens; ++j) {
      const whisper_token_data data = whisper_full_get_token_data_from_state(state.get(), i, j);
      const char* t = whisper_full_get_token_text_from_state(ctx.get(), state.get(), i, j);
      if (data.id < eot && data.t_dtw >= 0) {
        aligned = heard.original_ms(static_cast<double>(data.t_dtw) * 10.0);
        if (t && std::any_of(t, t + std::strlen(t), [](char c) {
              const auto u = static_cast<unsigned char>(c);
              return u >= 0x80 || std::isalnum(u);
            })) {
          aligned_spoken = aligned;
        }
      }
      if (!t || is_control_token(unicode::to_utf8_lossy(t))) continue;
      sum += whisper_full_get_token_p_from_state(state.get(), i, j);
      ++counted;
    }
    seg.confidence = counted ? static_cast<float>(sum / counted) : 0.0f;
    seg.aligned_end_ms = aligned_spoken ? aligned_spoken : aligned;
    seg.aligned_next_ms = aligned;
    segments.push_back(std::move(seg));
  }
  align_segments(segments);
  out.words = segments_to_words(segments);
  place_words_on_sound(out.words, samples);
  // Nothing is heard in the silence added after the sound.
  const double length_ms = static_cast<double>(samples.size()) * 1000.0 / kSampleRate;
  for (Word& w : out.words) {
    w.start_ms = std::min(w.start_ms, length_ms);
    w.end_ms = std::min(w.end_ms, length_ms);
  }
  return out;
}

}  // namespace palvoro::transcribe
