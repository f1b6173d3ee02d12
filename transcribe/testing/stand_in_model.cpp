/*
 * Builds tiny untrained whisper models for tests, in two layouts: a single ggml file, and a
 * toolkit folder with safetensors weights, a config and a vocabulary. The ggml model's decoder is
 * steered by its position embeddings to say a fixed run of made-up words and stop, while the
 * toolkit model has plain random weights. Both draw from seeded generators, so the same arguments
 * give the same weights on one standard library. The ggml file is built up in memory field by
 * field, and the order of those writes is the format itself. One such file can be shared by a
 * whole test process and is deleted at its exit.
 */
#include "transcribe/testing/stand_in_model.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/src/fsutil.h"
#include "base/src/half.h"

namespace palvoro::transcribe::testing {
namespace {

constexpr std::uint32_t kMagic = 0x67676d6c;  // "ggml"
constexpr std::int32_t kVocabInFile = 50257;   // text tokens; whisper adds the special ones
constexpr std::int32_t kVocab = 51865;         // multilingual: language detection works
constexpr std::int32_t kAudioCtx = 1500;
constexpr std::int32_t kTextCtx = 448;  // the real models' text context
constexpr std::int32_t kState = 64;
constexpr std::int32_t kHeads = 2;
constexpr std::int32_t kLayers = 4;  // the smallest architecture's depth
constexpr std::int32_t kMels = 80;
constexpr std::int32_t kFft = 201;

// Collects the file in one buffer, in call order and in the machine's own byte order. A single
// generator serves all random values, so adding or moving a random tensor changes every random one
// after it.
class Writer {
 public:
  explicit Writer(std::uint32_t seed) : rng_(seed) {}

  void i32(std::int32_t v) { raw(&v, 4); }
  void u32(std::uint32_t v) { raw(&v, 4); }
  void f32(float v) { raw(&v, 4); }
  void bytes(std::string_view s) { out_.append(s); }
  std::string& out() { return out_; }

  // One tensor: dimensions in ggml order (fastest first), `f16` for the big
  // matrices. `fill` picks the values: random around zero, or a constant.
  void tensor(const std::string& name, std::vector<std::int32_t> ne, bool f16, float scale, float constant = 0) {
    // The header runs: number of dimensions, name length, type, dimensions, name; the values
    // follow at once. No byte count is stored, so a reader must derive it: {64, 64} in 16 bits is
    // 8,192 bytes.
    i32(static_cast<std::int32_t>(ne.size()));
    i32(static_cast<std::int32_t>(name.size()));
    i32(f16 ? 1 : 0);
    std::int64_t n = 1;
    for (auto d : ne) {
      i32(d);
      n *= d;
    }
    bytes(name);
    std::uniform_real_distribution<float> dist(-scale, scale);
    for (std::int64_t i = 0; i < n; ++i) {
      // A scale of 0 selects the constant and draws nothing from the generator.
      const float v = scale > 0 ? dist(rng_) : constant;
      if (f16) {
        const std::uint16_t h = half::from_f32(v);
        raw(&h, 2);
      } else {
        f32(v);
      }
    }
  }

  // One tensor with the given values.
  void tensor_values(const std::string& name, std::vector<std::int32_t> ne, bool f16, const std::vector<float>& v) {
    // Same header as tensor(). The values must number exactly the product of the dimensions; one
    // too many or too few would shift everything behind them in the file.
    i32(static_cast<std::int32_t>(ne.size()));
    i32(static_cast<std::int32_t>(name.size()));
    i32(f16 ? 1 : 0);
    for (auto d : ne) i32(d);
    bytes(name);
    for (float x : v) {
      if (f16) {
        const std::uint16_t h = half::from_f32(x);
        raw(&h, 2);
      } else {
        f32(x);
      }
    }
  }

  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }

 private:
  void raw(const void* p, std::size_t n) { out_.append(static_cast<const char*>(p), n); }
  std::string out_;
  std::mt19937 rng_;
};

// Token texts: short syllables, half of them starting a word with a space, so
// that word-sized segments come out of a pass.
std::string token_text(std::int32_t id) {
  // The first 256 ids are the single bytes. Above them, id 262 has k = 6: even, so a leading
  // space, then onset 3 and vowel 0, giving " ga".
  if (id < 256) return std::string(1, static_cast<char>(id));
  static const char* const kOnsets[] = {"b", "d", "f", "g", "k", "l", "m", "n", "p", "r", "s", "t", "v", "z"};
  static const char* const kVowels[] = {"a", "e", "i", "o", "u"};
  const std::int32_t k = id - 256;
  std::string s = (k % 2 == 0) ? " " : "";
  s += kOnsets[(k / 2) % 14];
  s += kVowels[(k / 28) % 5];
  // Closes some syllables with a consonant: k = 140 gives " bab".
  if ((k / 140) % 3 == 1) s += kOnsets[(k / 420) % 14];
  return s;
}

// Special tokens of a multilingual vocabulary.
constexpr std::int32_t kTokenEot = 50257;
constexpr std::int32_t kTokenEnglish = 50259;
constexpr std::int32_t kTokenBeg = 50364;  // the timestamp <|0.00|>; one step is 20 ms

// The token the decoder is steered to predict after the token at position p.
// Random weights alone make a decoder that never stops talking; this one
// says two-token words between timestamp pairs two seconds apart, with
// confident probabilities, and then ends, so a pass is quick.
std::int32_t steered_token(std::int32_t p) {
  if (p == 0) return kTokenEnglish;  // what language detection sees
  if (p < 2) return kTokenBeg;
  if (p == 2) return kTokenBeg;
  const std::int32_t k = p - 3;
  // Each group takes four positions. Group 0, at positions 3 to 6, says 262 and 279 (" ga" +
  // "ta"), then 50464 twice: the 2.00 s mark that closes one segment and opens the next.
  const std::int32_t group = k / 4;
  // Six words have been said by position 26; from 27 on the answer is the end token.
  if (group >= 6) return kTokenEot;
  switch (k % 4) {
    case 0:
      return 256 + 2 * (7 * group + 3);  // starts a word (" ka", ...)
    case 1:
      return 256 + 2 * (5 * group + 11) + 1;  // goes on with it
    default:
      return kTokenBeg + 100 * (group + 1);
  }
}

void layer_norm(Writer& w, const std::string& prefix) {
  // Weight 1 and bias 0 leave the normalised values as they are.
  w.tensor(prefix + ".weight", {kState}, false, 0, 1.0f);
  w.tensor(prefix + ".bias", {kState}, false, 0, 0.0f);
}

void attention(Writer& w, const std::string& prefix, float s) {
  w.tensor(prefix + ".query.weight", {kState, kState}, true, s);
  w.tensor(prefix + ".query.bias", {kState}, false, s);
  // The key projection has no bias in Whisper's layout, unlike the other three.
  w.tensor(prefix + ".key.weight", {kState, kState}, true, s);
  w.tensor(prefix + ".value.weight", {kState, kState}, true, s);
  w.tensor(prefix + ".value.bias", {kState}, false, s);
  w.tensor(prefix + ".out.weight", {kState, kState}, true, s);
  w.tensor(prefix + ".out.bias", {kState}, false, s);
}

// The two linear layers are numbered 0 and 2 because the activation between them takes number 1
// and has no weights.
void mlp(Writer& w, const std::string& prefix, float s) {
  w.tensor(prefix + ".mlp.0.weight", {kState, 4 * kState}, true, s);
  w.tensor(prefix + ".mlp.0.bias", {4 * kState}, false, s);
  w.tensor(prefix + ".mlp.2.weight", {4 * kState, kState}, true, s);
  w.tensor(prefix + ".mlp.2.bias", {kState}, false, s);
}

}  // namespace

Status write_stand_in_model(const std::filesystem::path& path, std::uint32_t seed, std::int32_t text_context) {
  // The floor of 32 keeps position 27, the first to ask for the end token, inside the context.
  const std::int32_t text_ctx = std::clamp(text_context, 32, kTextCtx);
  Writer w(seed);
  w.u32(kMagic);
  // Only their order tells these fields apart: width, heads and layers come twice, first for the
  // encoder, then for the decoder.
  for (std::int32_t v : {kVocab, kAudioCtx, kState, kHeads, kLayers, text_ctx, kState, kHeads, kLayers, kMels}) {
    w.i32(v);
  }
  w.i32(1);  // ftype: 16-bit floats for the big matrices

  // Mel filter bank: a plain triangle per band over the FFT bins.
  w.i32(kMels);
  w.i32(kFft);
  for (std::int32_t m = 0; m < kMels; ++m) {
    // Centres lie 199 / 80, about 2.49 bins, apart, from bin 1 to about 197.5. Each triangle
    // reaches 2.5 bins to either side, so neighbours overlap and no bin between two centres is
    // left out.
    const float centre = 1.0f + static_cast<float>(m) * (kFft - 2) / kMels;
    for (std::int32_t f = 0; f < kFft; ++f) {
      w.f32(std::max(0.0f, 1.0f - std::fabs(static_cast<float>(f) - centre) / 2.5f) * 0.02f);
    }
  }

  w.i32(kVocabInFile);
  for (std::int32_t i = 0; i < kVocabInFile; ++i) {
    const std::string t = token_text(i);
    // The length goes first because a text may be any byte, a zero byte included.
    w.u32(static_cast<std::uint32_t>(t.size()));
    w.bytes(t);
  }

  const float s = 0.08f;
  w.tensor("encoder.positional_embedding", {kState, kAudioCtx}, false, s);
  w.tensor("encoder.conv1.weight", {3, kMels, kState}, true, s);
  // Two dimensions, so that one value per channel spreads over all time steps.
  w.tensor("encoder.conv1.bias", {1, kState}, false, s);
  w.tensor("encoder.conv2.weight", {3, kState, kState}, true, s);
  w.tensor("encoder.conv2.bias", {1, kState}, false, s);
  layer_norm(w, "encoder.ln_post");
  for (int i = 0; i < kLayers; ++i) {
    const std::string p = fmt::format("encoder.blocks.{}", i);
    layer_norm(w, p + ".mlp_ln");
    mlp(w, p, s);
    layer_norm(w, p + ".attn_ln");
    attention(w, p + ".attn", s);
  }
  // Token embeddings at random; each position's embedding points strongly
  // along the embedding of the token to say next (the output layer is the
  // token embedding again), which outweighs the small random layers.
  std::vector<float> te(static_cast<std::size_t>(kState) * kVocab);
  // Must be filled before the position embeddings, which copy rows from it, though it is written
  // to the file after them.
  for (float& v : te) v = w.uniform(-0.5f, 0.5f);
  std::vector<float> pe(static_cast<std::size_t>(kState) * text_ctx);
  for (std::int32_t p = 0; p < text_ctx; ++p) {
    const float* row = &te[static_cast<std::size_t>(steered_token(p)) * kState];
    double norm = 0;
    for (std::int32_t i = 0; i < kState; ++i) norm += static_cast<double>(row[i]) * row[i];
    // Brings the row to length 30. A random row of 64 values within 0.5 of zero is about 2.3 long,
    // so the position far outweighs the current token's own embedding added to it.
    const float scale = static_cast<float>(30.0 / std::sqrt(norm));
    for (std::int32_t i = 0; i < kState; ++i) pe[static_cast<std::size_t>(p) * kState + i] = row[i] * scale;
  }
  w.tensor_values("decoder.positional_embedding", {kState, text_ctx}, false, pe);
  w.tensor_values("decoder.token_embedding.weight", {kState, kVocab}, true, te);
  layer_norm(w, "decoder.ln");
  for (int i = 0; i < kLayers; ++i) {
    const std::string p = fmt::format("decoder.blocks.{}", i);
    layer_norm(w, p + ".mlp_ln");
    mlp(w, p, s);
    layer_norm(w, p + ".attn_ln");
    attention(w, p + ".attn", s);
    // Decoder blocks alone have this second attention, which looks at the encoder's output.
    layer_norm(w, p + ".cross_attn_ln");
    attention(w, p + ".cross_attn", s);
  }
  return fsutil::write_atomic(path, w.out());
}

const std::filesystem::path& shared_stand_in_model() {
  static std::once_flag once;
  static std::filesystem::path path;
  std::call_once(once, [] {
    std::error_code ec;
    // The process id in the name keeps test programs running side by side from deleting each
    // other's model.
    const auto dir = std::filesystem::temp_directory_path(ec) /
                     fmt::format("palvoro-stand-in-model-{}", static_cast<long>(::getpid()));
    std::filesystem::create_directories(dir, ec);
    path = dir / "ggml-stand-in.bin";
    // Ends the test program at once, as the returned reference leaves no way to report a failure.
    if (auto st = write_stand_in_model(path); !st) std::abort();
    // Removed when the test program ends.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(path.parent_path(), ignored);
    });
  });
  return path;
}


namespace {
std::string safetensors_file(const nlohmann::json& header, const std::string& data) {
  const std::string h = header.dump();
  std::string out(8, '\0');
  const std::uint64_t n = h.size();
  // The header's length as eight bytes, lowest first, whatever the machine's order: 300 becomes 2C
  // 01 and six zeros.
  for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return out + h + data;
}
void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  if (auto st = fsutil::write_atomic(path, bytes); !st) std::abort();
}
}  // namespace

// A toolkit-layout Whisper model folder with random weights: width 64, one
// layer each way, the real contexts and vocabulary size, weights stored as
// 16-bit floats.
void write_toolkit_model(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  constexpr int d = 64, mels = 80, vocab = 51865;
  // Shapes here list the slowest dimension first, the reverse of the ggml file: conv1 is {64, 80,
  // 3} here and {3, 80, 64} there.
  std::vector<std::pair<std::string, std::vector<std::int64_t>>> tensors = {
      {"model.encoder.conv1.weight", {d, mels, 3}},   {"model.encoder.conv1.bias", {d}},
      {"model.encoder.conv2.weight", {d, d, 3}},      {"model.encoder.conv2.bias", {d}},
      {"model.encoder.embed_positions.weight", {1500, d}}, {"model.encoder.layer_norm.weight", {d}},
      {"model.encoder.layer_norm.bias", {d}},         {"model.decoder.embed_tokens.weight", {vocab, d}},
      {"model.decoder.embed_positions.weight", {448, d}}, {"model.decoder.layer_norm.weight", {d}},
      {"model.decoder.layer_norm.bias", {d}},
  };
  // Adds one attention and the norm belonging to it. The norm's name continues the attention's
  // with an underscore, not a dot: "self_attn_layer_norm".
  auto block = [&](const std::string& p, const std::string& attn) {
    for (const char* x : {"q_proj", "v_proj", "out_proj"}) {
      tensors.push_back({p + attn + "." + x + ".weight", {d, d}});
      tensors.push_back({p + attn + "." + x + ".bias", {d}});
    }
    // Weight only: the key projection has no bias in this layout either.
    tensors.push_back({p + attn + ".k_proj.weight", {d, d}});
    tensors.push_back({p + attn + "_layer_norm.weight", {d}});
    tensors.push_back({p + attn + "_layer_norm.bias", {d}});
  };
  block("model.encoder.layers.0.", "self_attn");
  block("model.decoder.layers.0.", "self_attn");
  block("model.decoder.layers.0.", "encoder_attn");
  for (const char* side : {"encoder", "decoder"}) {
    const std::string p = std::string("model.") + side + ".layers.0.";
    tensors.push_back({p + "fc1.weight", {4 * d, d}});
    tensors.push_back({p + "fc1.bias", {4 * d}});
    tensors.push_back({p + "fc2.weight", {d, 4 * d}});
    tensors.push_back({p + "fc2.bias", {d}});
    tensors.push_back({p + "final_layer_norm.weight", {d}});
    tensors.push_back({p + "final_layer_norm.bias", {d}});
  }
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> dist(-0.05f, 0.05f);
  nlohmann::json header;
  header["__metadata__"] = {{"format", "pt"}};
  std::string data;
  for (const auto& [name, shape] : tensors) {
    std::int64_t n = 1;
    for (auto s : shape) n *= s;
    const std::size_t begin = data.size();
    // Matches the attention and final norms too, since their names end the same way. Those weights
    // become 1; norm biases are random like the rest.
    const bool norm = name.find("layer_norm.weight") != std::string::npos;
    for (std::int64_t i = 0; i < n; ++i) {
      const std::uint16_t h = half::from_f32(norm ? 1.0f : dist(rng));
      data.append(reinterpret_cast<const char*>(&h), 2);
    }
    // Offsets count from the start of the data, behind the header, and the end is exclusive. The
    // first tensor, 64 * 80 * 3 values of two bytes, gets 0 to 30,720; the next, with 64 values,
    // ends at 30,848.
    header[name] = {{"dtype", "F16"}, {"shape", shape}, {"data_offsets", {begin, data.size()}}};
  }
  write_bytes(folder / "model.safetensors", safetensors_file(header, data));
  // These numbers must agree with the tensor shapes and the single layer per side written above.
  nlohmann::json config = {{"vocab_size", vocab},        {"max_source_positions", 1500}, {"d_model", d},
                 {"encoder_attention_heads", 2}, {"encoder_layers", 1},          {"max_target_positions", 448},
                 {"decoder_attention_heads", 2}, {"decoder_layers", 1},          {"num_mel_bins", mels}};
  write_bytes(folder / "config.json", config.dump());
  // The byte-level alphabet's 256 single characters, then a few words.
  nlohmann::json vocab_json = nlohmann::json::object();
  int id = 0;
  int next = 256;
  for (int b = 0; b < 256; ++b) {
    const bool printable = (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || (b >= 174 && b <= 255);
    // Printable bytes stand for themselves; the others take code points from 256 upward in turn.
    // The space, byte 32, is the 33rd of these and becomes 288, which is C4 A0 in UTF-8.
    const int cp = printable ? b : next++;
    std::string utf8;
    if (cp < 0x80) {
      utf8 = std::string(1, static_cast<char>(cp));
    } else {
      // Two bytes are enough, as the highest code point handed out is 323.
      utf8.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    vocab_json[utf8] = id++;
  }
  for (const char* w : {"\xc4\xa0the", "\xc4\xa0" "green", "\xc4\xa0" "button"}) vocab_json[w] = id++;
  write_bytes(folder / "vocab.json", vocab_json.dump());
}


}  // namespace palvoro::transcribe::testing
