/*
 * Builds the one ggml file whisper.cpp loads, either from a folder of safetensors weights and JSON
 * files or from a ggml file whose matrices are still 16-bit floats. Both paths collect the
 * complete result in an `Out` buffer in memory and pass it to `write_atomic` as their last step,
 * so an error or a cancel before that leaves the target as it was. Both look over the tensor
 * shapes before writing, because the number format stands in the header ahead of the tensors and a
 * single unsuitable matrix decides it for the whole file. They share the rules that pick how a
 * tensor is stored.
 */
#include "transcribe/src/lib/model_conversion.h"

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

#include <fmt/format.h>
#include <ggml.h>
#include <nlohmann/json.hpp>

#include "base/src/file.h"
#include "base/src/fsutil.h"
#include "base/src/half.h"
#include "transcribe/src/lib/model_file.h"

namespace palvoro::transcribe {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Written as an integer in the machine's byte order, so on a little-endian machine the file starts
// with the bytes 6c 6d 67 67, the letters reversed.
constexpr std::uint32_t kGgmlFileMagic = 0x67676d6c;  // "ggml"
// A header larger than this is not a model's tensor table.
constexpr std::uint64_t kMaxHeader = 100ull << 20;
constexpr std::uint64_t kMaxJsonFile = 64ull << 20;
// A transform of 400 real samples has mirrored halves, so 400 / 2 + 1 = 201 bins hold all of it;
// bin 200 is 8 kHz, half the sample rate.
constexpr int kFftBins = 201;  // 400-point transform at 16 kHz

// Bytes per number, with 0 meaning a type the converter cannot read. `read_safetensors_header`
// refuses a tensor on that 0, which is why the conversion loop can divide by this size later.
std::uint64_t dtype_size(std::string_view dtype) {
  if (dtype == "F32") return 4;
  if (dtype == "F16" || dtype == "BF16") return 2;
  return 0;
}

Error bad_file(const fs::path& path, std::string_view why) {
  return Error(fmt::format("{} is not a usable safetensors file ({})", path.string(), why), ErrorKind::InvalidData);
}

// ---- the byte-level alphabet ------------------------------------------------

// Byte b is shown as the character of the same number when it is printable
// Latin-1 (33..126, 161..172, 174..255); every other byte, in order, as
// 256, 257, ...
const std::map<char32_t, std::uint8_t>& byte_decoder() {
  // Built once, on first use. The 68 bytes that are not printable take 256..323: bytes 0..32
  // become 256..288, so a space (32) is shown as U+0120, bytes 127..160 become 289..322 and byte
  // 173 becomes 323.
  static const std::map<char32_t, std::uint8_t> table = [] {
    std::map<char32_t, std::uint8_t> t;
    auto printable = [](int b) { return (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || (b >= 174 && b <= 255); };
    int next = 256;
    for (int b = 0; b < 256; ++b) {
      const char32_t c = printable(b) ? static_cast<char32_t>(b) : static_cast<char32_t>(next++);
      t.emplace(c, static_cast<std::uint8_t>(b));
    }
    return t;
  }();
  return table;
}

// One code point of UTF-8 text at `i` (advanced past it); none when the
// bytes there are not UTF-8.
std::optional<char32_t> next_code_point(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // The high bits of the first byte give the length, and 0 marks a byte that cannot start a
  // character. For C4 A0, 0xC4 >> 5 is 6, so the length is 2; the low five bits give 4, and (4 <<
  // 6) | 0x20 = 0x120, the sign for a space.
  int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) return std::nullopt;
  char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  // Advanced only on success: after a failure `i` still points at the bad character.
  i += static_cast<std::size_t>(len);
  return c;
}

// ---- reading the folder's JSON files ----------------------------------------

Result<json> read_json(const fs::path& path) {
  PV_TRY_ASSIGN(std::string text, fsutil::read_file(path, fsutil::own_file(kMaxJsonFile)));
  // The parser reports bad JSON by throwing; the exception is turned into an error value here so
  // that callers have one way of failing to handle.
  try {
    return json::parse(text);
  } catch (const json::exception& e) {
    return fail(Error(e.what(), ErrorKind::InvalidData).context("parsing " + path.string()));
  }
}

// The numbers of the ggml header. `convert_folder_to_ggml` writes them in this order, and the
// model's number format follows as the twelfth integer of the file.
struct Hparams {
  std::int32_t n_vocab = 0;
  std::int32_t n_audio_ctx = 0;
  std::int32_t n_audio_state = 0;
  std::int32_t n_audio_head = 0;
  std::int32_t n_audio_layer = 0;
  std::int32_t n_text_ctx = 0;
  std::int32_t n_text_state = 0;
  std::int32_t n_text_head = 0;
  std::int32_t n_text_layer = 0;
  std::int32_t n_mels = 0;
};

Result<Hparams> read_hparams(const fs::path& path) {
  PV_TRY_ASSIGN(json config, read_json(path));
  // Fetches one required integer and checks its range, both ends included. The value is compared
  // as 64 bits before it is narrowed, so an oversized number is reported and not wrapped into
  // range. A config that is not an object counts as lacking the field.
  auto field = [&](const char* key, std::int32_t lo, std::int32_t hi) -> Result<std::int32_t> {
    auto it = config.is_object() ? config.find(key) : config.end();
    if (it == config.end() || !it->is_number_integer()) {
      return fail(Error(fmt::format("missing field `{}`", key), ErrorKind::InvalidData).context("reading " + path.string()));
    }
    const auto v = it->get<std::int64_t>();
    if (v < lo || v > hi) {
      return fail(Error(fmt::format("`{}` is {}, outside {}..{}", key, v, lo, hi), ErrorKind::InvalidData)
                      .context("reading " + path.string()));
    }
    return static_cast<std::int32_t>(v);
  };
  Hparams h;
  PV_TRY_ASSIGN(h.n_vocab, field("vocab_size", 1, 1 << 20));
  PV_TRY_ASSIGN(h.n_audio_ctx, field("max_source_positions", 1, 1 << 16));
  PV_TRY_ASSIGN(h.n_audio_state, field("d_model", 1, 1 << 16));
  PV_TRY_ASSIGN(h.n_audio_head, field("encoder_attention_heads", 1, 1 << 10));
  PV_TRY_ASSIGN(h.n_audio_layer, field("encoder_layers", 1, 1 << 10));
  // The decoder's positions: `max_target_positions` is the size of its
  // position table; older files name only `max_length`.
  if (config.contains("max_target_positions")) {
    PV_TRY_ASSIGN(h.n_text_ctx, field("max_target_positions", 1, 1 << 16));
  } else {
    PV_TRY_ASSIGN(h.n_text_ctx, field("max_length", 1, 1 << 16));
  }
  // The config has one width, `d_model`, for both halves of the model, while the ggml header has a
  // place for each.
  h.n_text_state = h.n_audio_state;
  PV_TRY_ASSIGN(h.n_text_head, field("decoder_attention_heads", 1, 1 << 10));
  PV_TRY_ASSIGN(h.n_text_layer, field("decoder_layers", 1, 1 << 10));
  PV_TRY_ASSIGN(h.n_mels, field("num_mel_bins", 1, 512));
  if (h.n_mels != 80 && h.n_mels != 128) {
    return fail(Error(fmt::format("`num_mel_bins` is {}; whisper models have 80 or 128", h.n_mels),
                      ErrorKind::InvalidData)
                    .context("reading " + path.string()));
  }
  return h;
}

// The token texts in id order, from vocab.json or tokenizer.json's model.
Result<std::vector<std::string>> read_vocabulary(const fs::path& folder) {
  fs::path path = folder / kVocabFile;
  std::error_code ec;
  json vocab;
  // The fallback depends on the file being there, not on its contents: a vocab.json that is broken
  // or empty is an error even when tokenizer.json could have served.
  if (fs::exists(path, ec)) {
    PV_TRY_ASSIGN(vocab, read_json(path));
  } else {
    path = folder / kTokenizerFile;
    PV_TRY_ASSIGN(json tokenizer, read_json(path));
    // Each level is checked before it is indexed, since `[]` on a mutable json object would insert
    // the missing key. When a level is absent `vocab` stays null and the check below reports it.
    if (tokenizer.is_object() && tokenizer.contains("model") && tokenizer["model"].is_object() &&
        tokenizer["model"].contains("vocab")) {
      vocab = tokenizer["model"]["vocab"];
    }
  }
  if (!vocab.is_object() || vocab.empty()) {
    return fail(Error("no vocabulary in it", ErrorKind::InvalidData).context("reading " + path.string()));
  }
  if (vocab.size() > (1u << 20)) {
    return fail(Error("the vocabulary is too large", ErrorKind::InvalidData).context("reading " + path.string()));
  }
  // The ids must be exactly 0..size-1, as the ggml file stores no ids and a token's place in the
  // list is its id. Three tokens with the ids 0, 1 and 3 fail because 3 is outside 0..2; a
  // repeated id fails on the filled slot.
  std::vector<std::optional<std::string>> by_id(vocab.size());
  for (const auto& [text, id] : vocab.items()) {
    if (!id.is_number_integer() || id.get<std::int64_t>() < 0 ||
        id.get<std::int64_t>() >= static_cast<std::int64_t>(by_id.size())) {
      return fail(Error(fmt::format("token {} has an id outside 0..{}", json(text).dump(), by_id.size() - 1),
                        ErrorKind::InvalidData)
                      .context("reading " + path.string()));
    }
    auto& slot = by_id[static_cast<std::size_t>(id.get<std::int64_t>())];
    if (slot) {
      return fail(Error(fmt::format("two tokens have the id {}", id.get<std::int64_t>()), ErrorKind::InvalidData)
                      .context("reading " + path.string()));
    }
    auto bytes = byte_level_bytes(text);
    if (!bytes) return fail(std::move(bytes.error()).context("reading " + path.string()));
    slot = std::move(*bytes);
  }
  std::vector<std::string> out;
  out.reserve(by_id.size());
  for (auto& t : by_id) out.push_back(std::move(*t));  // ids are distinct and in range: every slot is set
  return out;
}

// ---- tensor names -----------------------------------------------------------

// whisper.cpp's name for a tensor of the toolkit's layout; empty for a tensor
// whisper.cpp has no use for (the output projection shares the token
// embedding's weights).
std::string ggml_name(std::string_view hf) {
  static const std::map<std::string, std::string, std::less<>> kWhole = {
      {"encoder.layer_norm.bias", "encoder.ln_post.bias"},
      {"encoder.layer_norm.weight", "encoder.ln_post.weight"},
      {"encoder.embed_positions.weight", "encoder.positional_embedding"},
      {"decoder.layer_norm.bias", "decoder.ln.bias"},
      {"decoder.layer_norm.weight", "decoder.ln.weight"},
      {"decoder.embed_positions.weight", "decoder.positional_embedding"},
      {"decoder.embed_tokens.weight", "decoder.token_embedding.weight"},
  };
  // The parts of one layer, without the layer number or the weight/bias ending. `std::less<>` lets
  // both tables be searched with a string_view without building a string.
  static const std::map<std::string, std::string, std::less<>> kLayer = {
      {"self_attn.k_proj", "attn.key"},
      {"self_attn.q_proj", "attn.query"},
      {"self_attn.v_proj", "attn.value"},
      {"self_attn.out_proj", "attn.out"},
      {"self_attn_layer_norm", "attn_ln"},
      {"encoder_attn.k_proj", "cross_attn.key"},
      {"encoder_attn.q_proj", "cross_attn.query"},
      {"encoder_attn.v_proj", "cross_attn.value"},
      {"encoder_attn.out_proj", "cross_attn.out"},
      {"encoder_attn_layer_norm", "cross_attn_ln"},
      {"fc1", "mlp.0"},
      {"fc2", "mlp.2"},
      {"final_layer_norm", "mlp_ln"},
  };
  if (hf == "proj_out.weight") return {};
  std::string_view n = hf;
  // The prefix is optional, so names with and without it come out the same.
  if (n.starts_with("model.")) n.remove_prefix(6);
  if (auto it = kWhole.find(n); it != kWhole.end()) return it->second;
  // "<side>.layers.<i>.<part>.<weight|bias>"
  for (std::string_view side : {"encoder", "decoder"}) {
    const std::string prefix = std::string(side) + ".layers.";
    if (!n.starts_with(prefix)) continue;
    std::string_view rest = n.substr(prefix.size());
    // The first dot ends the layer number and the last one starts the ending; the part between may
    // have dots of its own. From "encoder.layers.3.self_attn.k_proj.weight" come "3",
    // "self_attn.k_proj" and "weight", which give "encoder.blocks.3.attn.key.weight".
    const auto dot = rest.find('.');
    const auto last = rest.rfind('.');
    if (dot == std::string_view::npos || last <= dot) return std::string(n);
    const std::string_view index = rest.substr(0, dot);
    const std::string_view part = rest.substr(dot + 1, last - dot - 1);
    const std::string_view leaf = rest.substr(last + 1);
    auto it = kLayer.find(part);
    if (it == kLayer.end()) return std::string(n);
    return fmt::format("{}.blocks.{}.{}.{}", side, index, it->second, leaf);
  }
  // Names without a rule pass through, less the "model." prefix. The convolutions rely on this:
  // "encoder.conv1.weight" is called the same on both sides.
  return std::string(n);
}

// ---- writing ----------------------------------------------------------------

class Out {
 public:
  void i32(std::int32_t v) { raw(&v, 4); }
  void f32(float v) { raw(&v, 4); }
  void f16(float v) {
    const std::uint16_t h = half::from_f32(v);
    raw(&h, 2);
  }
  void bytes(std::string_view s) { buf_.append(s); }
  void reserve(std::size_t n) { buf_.reserve(n); }
  const std::string& data() const { return buf_; }

 private:
  // Copies the value's bytes as they lie in memory, so the numbers in the file have the byte order
  // of the machine that writes it.
  void raw(const void* p, std::size_t n) { buf_.append(static_cast<const char*>(p), n); }
  std::string buf_;
};

// Reads one number that may lie at any address, hence the memcpy instead of a pointer cast.
// Whatever is neither F32 nor F16 is taken as BF16, so `dtype` has to be one that `dtype_size`
// accepts.
float to_float(const std::uint8_t* p, std::string_view dtype) {
  if (dtype == "F32") {
    float v;
    std::memcpy(&v, p, 4);
    return v;
  }
  std::uint16_t h;
  std::memcpy(&h, p, 2);
  if (dtype == "F16") return half::to_f32(h);
  // The missing low half is filled with zeros: 0x3F80 becomes 0x3F800000, which is 1.0.
  const std::uint32_t bits = static_cast<std::uint32_t>(h) << 16;  // BF16: the high half of a float
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// How a tensor is stored. The big matrices are 8-bit where every row divides
// into whisper.cpp's blocks of 32 numbers with one scale each: the same
// words in about half the processor time of 16-bit floats. The
// convolutions stay 16-bit and the vectors and position tables 32-bit, as
// whisper.cpp loads them.
enum class Stored { F32, F16, Q8 };

constexpr std::int32_t kSixteenBitFile = 1;  // the file's number format: 16-bit matrices
// The version of ggml's quantised layout is packed above the format number: a reader divides by
// the factor for the version and takes the remainder for the format.
constexpr std::int32_t kEightBitFile = GGML_FTYPE_MOSTLY_Q8_0 + GGML_QNT_VERSION * GGML_QNT_VERSION_FACTOR;

ggml_type type_of(Stored k) {
  switch (k) {
    case Stored::F32: return GGML_TYPE_F32;
    case Stored::F16: return GGML_TYPE_F16;
    case Stored::Q8: return GGML_TYPE_Q8_0;
  }
  return GGML_TYPE_F32;
}

// Tensors whisper.cpp keeps in 32-bit floats whatever the file's format.
bool always_f32(std::string_view name, const std::vector<std::int64_t>& ne) {
  // The two convolution biases need naming because they are given a second dimension of one and
  // would no longer count as vectors; the position tables have two real dimensions and would
  // otherwise pass for weight matrices.
  return ne.size() < 2 || name == "encoder.conv1.bias" || name == "encoder.conv2.bias" ||
         name == "encoder.positional_embedding" || name == "decoder.positional_embedding";
}

// A weight matrix: stored in the file's number format (the convolutions,
// with three dimensions, stay 16-bit).
bool is_matrix(std::string_view name, const std::vector<std::int64_t>& ne) {
  return ne.size() == 2 && !always_f32(name, ne);
}

// `ne[0]` is the row length, the innermost dimension. A row of 384 numbers is 12 whole blocks of
// 32, while one of 400 leaves 16 over and does not fit. `ne` must not be empty, so callers ask
// `is_matrix` first.
bool fits_blocks(const std::vector<std::int64_t>& ne) { return ne[0] % ggml_blck_size(GGML_TYPE_Q8_0) == 0; }

// The tensors left at 16 bits in an 8-bit file are the ones with three or more dimensions.
// `eight_bit` must be true only if every matrix passes `fits_blocks`, as it is not checked again
// here.
Stored stored_as(std::string_view name, const std::vector<std::int64_t>& ne, bool eight_bit) {
  if (always_f32(name, ne)) return Stored::F32;
  return is_matrix(name, ne) && eight_bit ? Stored::Q8 : Stored::F16;
}

// A tensor's header: its dimensions, name and number format, `ne`
// innermost first.
void write_tensor_header(Out& o, const std::string& name, const std::vector<std::int64_t>& ne, ggml_type type) {
  // `make_eight_bit` reads the fields back in this order. The two counts come first because
  // neither the dimensions nor the name has an end mark.
  o.i32(static_cast<std::int32_t>(ne.size()));
  o.i32(static_cast<std::int32_t>(name.size()));
  o.i32(static_cast<std::int32_t>(type));
  for (auto d : ne) o.i32(static_cast<std::int32_t>(d));
  o.bytes(name);
}

// One tensor's header and numbers.
void write_tensor(Out& o, const std::string& name, const std::vector<std::int64_t>& ne, Stored kind,
                  const std::vector<float>& v) {
  write_tensor_header(o, name, ne, type_of(kind));
  switch (kind) {
    case Stored::F32:
      for (float x : v) o.f32(x);
      break;
    case Stored::F16:
      for (float x : v) o.f16(x);
      break;
    case Stored::Q8: {
      // Rows are quantised one by one, so no block spans two rows. A row of 384 numbers takes 12
      // blocks of 34 bytes, a 16-bit scale and 32 one-byte values, which makes 408 bytes in place
      // of 768 as 16-bit floats.
      const std::int64_t rows = static_cast<std::int64_t>(v.size()) / ne[0];
      std::string blocks(ggml_row_size(GGML_TYPE_Q8_0, ne[0]) * static_cast<std::size_t>(rows), '\0');
      ggml_quantize_chunk(GGML_TYPE_Q8_0, v.data(), blocks.data(), 0, rows, ne[0], nullptr);
      o.bytes(blocks);
      break;
    }
  }
}
}  // namespace

// The file is an 8-byte length, that many bytes of JSON, then the tensor data. Only the first two
// are read here; the caller gets absolute offsets for fetching the data itself.
Result<std::vector<SafetensorsTensor>> read_safetensors_header(const fs::path& path) {
  PV_TRY_ASSIGN(File file, File::open(path, O_RDONLY).map_error([&](Error e) {
    return std::move(e).context("reading " + path.string());
  }));
  PV_TRY_ASSIGN(struct stat st, file.stat());
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  if (file_size < 8) return fail(bad_file(path, "shorter than its header"));
  std::uint8_t len_bytes[8];
  if (auto r = fsutil::read_exact_at(file.fd(), len_bytes, 0); !r) {
    return fail(std::move(r.error()).context("reading " + path.string()));
  }
  std::uint64_t header_len = 0;
  // The length is little-endian, so it is put together from the last byte down, whatever the
  // machine's own order: 10 02 followed by six zeros is 0x210 = 528.
  for (int i = 7; i >= 0; --i) header_len = (header_len << 8) | len_bytes[i];
  // Checked before the header is allocated, so a false length cannot ask for huge memory. The
  // subtraction cannot wrap, since files under 8 bytes were turned away above.
  if (header_len > kMaxHeader || header_len > file_size - 8) {
    return fail(bad_file(path, fmt::format("its header claims {} bytes", header_len)));
  }
  std::string header(header_len, '\0');
  if (auto r = fsutil::read_exact_at(
          file.fd(), std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(header.data()), header.size()), 8);
      !r) {
    return fail(std::move(r.error()).context("reading " + path.string()));
  }
  json table;
  try {
    table = json::parse(header);
  } catch (const json::exception& e) {
    return fail(bad_file(path, fmt::format("its header is not JSON: {}", e.what())));
  }
  if (!table.is_object()) return fail(bad_file(path, "its header is not an object"));

  const std::uint64_t data_start = 8 + header_len;
  const std::uint64_t data_size = file_size - data_start;
  std::vector<SafetensorsTensor> out;
  for (const auto& item : table.items()) {
    // Named, not a structured binding: clang 14 cannot capture those.
    const std::string& name = item.key();
    const json& entry = item.value();
    // This key holds free-form notes and not a tensor, so it has no type or shape to check.
    if (name == "__metadata__") continue;
    auto bad = [&](std::string_view why) { return fail(bad_file(path, fmt::format("tensor {}: {}", name, why))); };
    if (!entry.is_object()) return bad("not an object");
    SafetensorsTensor t;
    t.name = name;
    if (!entry.contains("dtype") || !entry["dtype"].is_string()) return bad("no dtype");
    t.dtype = entry["dtype"].get<std::string>();
    const std::uint64_t elem = dtype_size(t.dtype);
    if (elem == 0) return bad(fmt::format("type {} cannot be read", t.dtype));
    if (!entry.contains("shape") || !entry["shape"].is_array() || entry["shape"].size() > 4) return bad("bad shape");
    // Starts at 1 so that an empty shape, a single number, counts one value. A dimension of 0
    // makes the count 0.
    std::uint64_t count = 1;
    for (const auto& d : entry["shape"]) {
      if (!d.is_number_integer() || d.get<std::int64_t>() < 0 || d.get<std::int64_t>() > (1ll << 32)) {
        return bad("bad shape");
      }
      const auto dim = static_cast<std::uint64_t>(d.get<std::int64_t>());
      // Keeps the count at or below a eighth of the 64-bit range, so multiplying it by an element
      // size of at most 4 further down cannot overflow. The test for 0 avoids dividing by it.
      if (dim != 0 && count > std::numeric_limits<std::uint64_t>::max() / 8 / dim) return bad("too many values");
      count *= dim;
      t.shape.push_back(static_cast<std::int64_t>(dim));
    }
    // Asked for with `contains` first because `[]` on a const json object requires the key to
    // exist. A missing entry becomes a null, which the next check refuses.
    const auto& offs = entry.contains("data_offsets") ? entry["data_offsets"] : json();
    if (!offs.is_array() || offs.size() != 2 || !offs[0].is_number_unsigned() || !offs[1].is_number_unsigned()) {
      return bad("bad data_offsets");
    }
    const auto b = offs[0].get<std::uint64_t>();
    const auto e = offs[1].get<std::uint64_t>();
    // The order matters: once `b <= e` is known, `e - b` below cannot wrap.
    if (b > e || e > data_size) return bad("its data lies outside the file");
    if (e - b != count * elem) return bad("its data does not match its shape");
    // The table counts from the start of the data area. With a 528-byte header that area starts at
    // 536, so a 2 x 2 F32 tensor at offsets 0 and 16 lies in bytes 536..552 of the file.
    t.begin = data_start + b;
    t.end = data_start + e;
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<float> mel_filters(int n_mels) {
  // The Slaney mel scale: linear below 1 kHz, logarithmic above.
  constexpr double f_sp = 200.0 / 3.0;
  constexpr double min_log_hz = 1000.0;
  constexpr double min_log_mel = min_log_hz / f_sp;
  // Above 1 kHz, which is mel 15, 27 mels cover a factor of 6.4 in frequency, so each mel is about
  // 7 % higher than the one before.
  const double logstep = std::log(6.4) / 27.0;
  auto hz_to_mel = [&](double hz) {
    return hz >= min_log_hz ? min_log_mel + std::log(hz / min_log_hz) / logstep : hz / f_sp;
  };
  auto mel_to_hz = [&](double mel) {
    return mel >= min_log_mel ? min_log_hz * std::exp(logstep * (mel - min_log_mel)) : f_sp * mel;
  };
  constexpr double sample_rate = 16000.0;
  const double max_mel = hz_to_mel(sample_rate / 2);
  // Neighbouring triangles share their edges: filter m rises from edge m to m + 1 and falls to m +
  // 2, so 80 filters need 82 edges. They are evenly spaced in mels, not in Hz.
  std::vector<double> edges(static_cast<std::size_t>(n_mels) + 2);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    edges[i] = mel_to_hz(max_mel * static_cast<double>(i) / static_cast<double>(edges.size() - 1));
  }
  std::vector<float> out(static_cast<std::size_t>(n_mels) * kFftBins);
  for (int m = 0; m < n_mels; ++m) {
    const double lo = edges[static_cast<std::size_t>(m)];
    const double mid = edges[static_cast<std::size_t>(m) + 1];
    const double hi = edges[static_cast<std::size_t>(m) + 2];
    // A triangle of height 1 has the area (hi - lo) / 2, so this factor brings each one to area 1
    // and the wide high filters do not outweigh the narrow low ones.
    const double norm = 2.0 / (hi - lo);
    for (int k = 0; k < kFftBins; ++k) {
      // Bins are 40 Hz apart. For 80 mels the first filter has its edges near 0, 37.2 and 74.5 Hz;
      // at bin 1 the rise is about 1.07 and the fall 0.93, so the lower one, 0.93, is kept and
      // scaled by 2 / 74.5 to about 0.025.
      const double f = sample_rate / 2 * k / (kFftBins - 1);
      const double rise = (f - lo) / (mid - lo);
      const double fall = (hi - f) / (hi - mid);
      const double w = std::max(0.0, std::min(rise, fall));
      out[static_cast<std::size_t>(m) * kFftBins + static_cast<std::size_t>(k)] = static_cast<float>(w * norm);
    }
  }
  return out;
}

Result<std::string> byte_level_bytes(std::string_view token) {
  const auto& table = byte_decoder();
  std::string out;
  out.reserve(token.size());
  // `next_code_point` moves `i`. The result is raw bytes that need not be UTF-8 by themselves, as
  // a token may hold only part of a character.
  for (std::size_t i = 0; i < token.size();) {
    auto c = next_code_point(token, i);
    if (!c) return fail(Error("a token is not UTF-8", ErrorKind::InvalidData));
    auto it = table.find(*c);
    // A plain space is refused, for instance: in this alphabet byte 32 is written U+0120, and
    // U+0020 stands for nothing.
    if (it == table.end()) {
      return fail(Error(fmt::format("token {} has the character U+{:04X}, which stands for no byte",
                                    json(std::string(token)).dump(), static_cast<std::uint32_t>(*c)),
                        ErrorKind::InvalidData));
    }
    out.push_back(static_cast<char>(it->second));
  }
  return out;
}

bool is_convertible_folder(const fs::path& folder) {
  // The overloads with an error code make a missing or unreadable path count as false instead of
  // throwing. Only the presence of the files is tested, not their contents.
  std::error_code ec;
  return fs::is_regular_file(folder / kSafetensorsFile, ec) && fs::is_regular_file(folder / kConfigFile, ec) &&
         (fs::is_regular_file(folder / kVocabFile, ec) || fs::is_regular_file(folder / kTokenizerFile, ec));
}

Status convert_folder_to_ggml(const fs::path& folder, const fs::path& out_path, const CancelFlag& cancel,
                              MatrixBits bits) {
  const fs::path weights = folder / kSafetensorsFile;
  PV_TRY_ASSIGN(const Hparams h, read_hparams(folder / kConfigFile));
  PV_TRY_ASSIGN(const std::vector<std::string> vocab, read_vocabulary(folder));
  // Fewer tokens than `vocab_size` are accepted, and the file then states both numbers: the
  // model's in the header and the real count before the token texts.
  if (static_cast<std::int64_t>(vocab.size()) > h.n_vocab) {
    return fail(Error(fmt::format("the vocabulary has {} tokens, more than the model's {}", vocab.size(), h.n_vocab),
                      ErrorKind::InvalidData)
                    .context("reading " + folder.string()));
  }
  PV_TRY_ASSIGN(std::vector<SafetensorsTensor> tensors, read_safetensors_header(weights));
  PV_TRY_ASSIGN(File file, File::open(weights, O_RDONLY).map_error([&](Error e) {
    return std::move(e).context("reading " + weights.string());
  }));

  // The shapes whisper.cpp reads (innermost first): dimensions of one are
  // dropped; a convolution's bias keeps a second dimension of one, as
  // whisper.cpp adds it to a [time, channel] picture.
  std::vector<std::string> names(tensors.size());
  std::vector<std::vector<std::int64_t>> shapes(tensors.size());
  // Starts as the caller's wish and is withdrawn by the first matrix whose rows do not fit. It has
  // to be final before the header is written, hence this pass over all tensors ahead of the one
  // that reads their data.
  bool eight_bit = bits == MatrixBits::Eight;
  for (std::size_t i = 0; i < tensors.size(); ++i) {
    names[i] = ggml_name(tensors[i].name);
    if (names[i].empty()) continue;
    // Reversing the list only renames the axes; the numbers keep their order in memory. A shape of
    // [384, 80, 3] becomes {3, 80, 384}, and a convolution bias of [384] becomes {384} and then
    // {1, 384}.
    for (auto it = tensors[i].shape.rbegin(); it != tensors[i].shape.rend(); ++it) {
      if (*it != 1) shapes[i].push_back(*it);
    }
    const bool conv_bias = names[i] == "encoder.conv1.bias" || names[i] == "encoder.conv2.bias";
    if (conv_bias && shapes[i].size() == 1) shapes[i].insert(shapes[i].begin(), 1);
    if (is_matrix(names[i], shapes[i]) && !fits_blocks(shapes[i])) eight_bit = false;
  }

  std::uint64_t total = 0;
  for (const auto& t : tensors) total += t.end - t.begin;
  Out o;
  // Only an estimate to spare the buffer from growing repeatedly; a larger result still fits, as
  // the string grows when needed.
  o.reserve(static_cast<std::size_t>(total / 2 + (8u << 20)));
  o.i32(static_cast<std::int32_t>(kGgmlFileMagic));
  for (std::int32_t v : {h.n_vocab, h.n_audio_ctx, h.n_audio_state, h.n_audio_head, h.n_audio_layer, h.n_text_ctx,
                         h.n_text_state, h.n_text_head, h.n_text_layer, h.n_mels}) {
    o.i32(v);
  }
  o.i32(eight_bit ? kEightBitFile : kSixteenBitFile);
  o.i32(h.n_mels);
  o.i32(kFftBins);
  for (float v : mel_filters(h.n_mels)) o.f32(v);
  o.i32(static_cast<std::int32_t>(vocab.size()));
  for (const std::string& t : vocab) {
    o.i32(static_cast<std::int32_t>(t.size()));
    o.bytes(t);
  }

  std::vector<std::uint8_t> buffer;
  std::vector<float> values;
  for (std::size_t i = 0; i < tensors.size(); ++i) {
    // Looked at once per tensor, so a cancel takes effect after the tensor in hand is done.
    if (cancel.is_cancelled()) return fail("cancelled");
    const SafetensorsTensor& t = tensors[i];
    if (names[i].empty()) continue;
    buffer.resize(static_cast<std::size_t>(t.end - t.begin));
    if (auto r = fsutil::read_exact_at(file.fd(), buffer, t.begin); !r) {
      return fail(std::move(r.error()).context("reading " + weights.string()));
    }
    const std::uint64_t elem = dtype_size(t.dtype);
    values.clear();
    values.reserve(buffer.size() / elem);
    // Every source type goes through 32-bit floats, so any of the three can be stored in any of
    // the output formats.
    for (std::size_t k = 0; k + elem <= buffer.size(); k += elem) values.push_back(to_float(buffer.data() + k, t.dtype));
    write_tensor(o, names[i], shapes[i], stored_as(names[i], shapes[i], eight_bit), values);
  }
  if (cancel.is_cancelled()) return fail("cancelled");
  return fsutil::write_atomic(out_path, o.data());
}

Result<bool> make_eight_bit(const fs::path& model, const CancelFlag& cancel) {
  // Not a whole model file: whisper.cpp says so when it is loaded.
  if (!check_model_file(model)) return false;
  PV_TRY_ASSIGN(File file, File::open(model, O_RDONLY).map_error([&](Error e) {
    return std::move(e).context("reading " + model.string());
  }));
  std::uint64_t at = 0;
  // All reading goes through the cursor `at`: a read moves it on, a skip adds to it, and the
  // second pass sets it to a remembered offset.
  auto read = [&](void* out, std::size_t n) -> Status {
    PV_TRY(fsutil::read_exact_at(file.fd(), std::span(static_cast<std::uint8_t*>(out), n), at).map_error([&](Error e) {
      return std::move(e).context("reading " + model.string());
    }));
    at += n;
    return ok();
  };
  auto i32 = [&]() -> Result<std::int32_t> {
    std::int32_t v = 0;
    PV_TRY(read(&v, 4));
    return v;
  };
  // The header up to the number format, then the filter bank and the
  // vocabulary, copied as they are.
  std::int32_t head[12];
  PV_TRY(read(head, sizeof(head)));
  // A file this function has already rewritten carries the 8-bit format here, so a second call
  // returns false and changes nothing.
  if (head[11] != kSixteenBitFile) return false;
  PV_TRY_ASSIGN(const std::int32_t n_mel, i32());
  PV_TRY_ASSIGN(const std::int32_t n_fft, i32());
  // Skips the filter weights, 4 bytes each: 80 rows of 201 are 64,320 bytes. The factors are
  // widened first so that the product is formed in 64 bits.
  at += std::uint64_t{4} * static_cast<std::uint64_t>(n_mel) * static_cast<std::uint64_t>(n_fft);
  PV_TRY_ASSIGN(const std::int32_t tokens, i32());
  for (std::int32_t i = 0; i < tokens; ++i) {
    PV_TRY_ASSIGN(const std::int32_t len, i32());
    at += static_cast<std::uint64_t>(len);
  }
  const std::uint64_t prefix_end = at;

  // What the first pass notes about a tensor, with its data's offset and length in the file, so
  // the second pass can fetch the numbers without parsing the headers again.
  struct Entry {
    std::string name;
    std::vector<std::int64_t> ne;
    ggml_type type = GGML_TYPE_F32;
    std::uint64_t data = 0, bytes = 0;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  const std::uint64_t size = fs::file_size(model, ec);
  if (ec) return fail(Error::from_code(ec, "reading " + model.string()));
  bool eight_bit = true;
  // The format stores no tensor count; the tensors simply run to the end of the file.
  while (at < size) {
    Entry e;
    PV_TRY_ASSIGN(const std::int32_t dims, i32());
    PV_TRY_ASSIGN(const std::int32_t name_len, i32());
    PV_TRY_ASSIGN(const std::int32_t type, i32());
    for (std::int32_t d = 0; d < dims; ++d) {
      PV_TRY_ASSIGN(const std::int32_t n, i32());
      e.ne.push_back(n);
    }
    e.name.resize(static_cast<std::size_t>(name_len));
    PV_TRY(read(e.name.data(), e.name.size()));
    e.type = static_cast<ggml_type>(type);
    std::uint64_t elements = 1;
    for (auto n : e.ne) elements *= static_cast<std::uint64_t>(n);
    e.data = at;
    // Types are sized by block: a 16-bit float is a block of one number in 2 bytes, so a 384 x 384
    // matrix has 147,456 numbers in 294,912 bytes.
    e.bytes = elements / static_cast<std::uint64_t>(ggml_blck_size(e.type)) * ggml_type_size(e.type);
    at += e.bytes;
    // One matrix in another type, or with rows that do not fit, keeps the whole file as it is,
    // because the header has a single format for all of them.
    if (is_matrix(e.name, e.ne) && (e.type != GGML_TYPE_F16 || !fits_blocks(e.ne))) eight_bit = false;
    entries.push_back(std::move(e));
  }
  if (!eight_bit) return false;

  std::string prefix(static_cast<std::size_t>(prefix_end), '\0');
  at = 0;
  PV_TRY(read(prefix.data(), prefix.size()));
  const std::int32_t format = kEightBitFile;
  // The format is the twelfth integer, at byte 44. It is the only part of the prefix that changes;
  // the filters and the vocabulary are carried over unaltered.
  std::memcpy(prefix.data() + 11 * 4, &format, 4);
  Out o;
  o.reserve(static_cast<std::size_t>(size / 2 + (8u << 20)));
  o.bytes(prefix);
  std::vector<std::uint8_t> raw;
  std::vector<float> values;
  for (const Entry& e : entries) {
    if (cancel.is_cancelled()) return fail("cancelled");
    raw.resize(static_cast<std::size_t>(e.bytes));
    at = e.data;
    PV_TRY(read(raw.data(), raw.size()));
    if (!is_matrix(e.name, e.ne)) {
      // Kept in its own format, byte for byte.
      write_tensor_header(o, e.name, e.ne, e.type);
      o.bytes(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
      continue;
    }
    // Two bytes per number holds for every matrix here, since the first pass gave up on a file
    // with a matrix that is not F16.
    values.resize(raw.size() / 2);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = to_float(raw.data() + 2 * k, "F16");
    write_tensor(o, e.name, e.ne, Stored::Q8, values);
  }
  // The last chance to stop: up to here the model file has only been read.
  if (cancel.is_cancelled()) return fail("cancelled");
  PV_TRY(fsutil::write_atomic(model, o.data()));
  return true;
}

}  // namespace palvoro::transcribe
