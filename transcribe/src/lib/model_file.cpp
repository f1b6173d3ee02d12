/*
 * Walks a Whisper model file from its first number to its last tensor and gives its header sizes
 * only when the whole walk succeeds. One Reader moves forward through header, filter bank,
 * vocabulary and tensors; the order is fixed, because where a part ends follows from the numbers
 * read before it. Counts and lengths are read, while filter values, words, tensor names and
 * weights are skipped over, so a changed weight goes unnoticed here. check_model_file is the same
 * walk with the sizes dropped.
 */
#include "transcribe/src/lib/model_file.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include <fmt/format.h>
#include <ggml.h>

namespace palvoro::transcribe {
namespace {

constexpr std::uint32_t kMagic = 0x67676d6c;  // "ggml"
constexpr std::int32_t kQuantVersionFactor = 1000;

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Borrows the open file and does not close it. pos_ grows only after a step that fitted in left(),
// so pos_ never exceeds size_ and the unsigned subtraction in left() cannot wrap.
class Reader {
 public:
  Reader(std::FILE* f, std::uint64_t size) : f_(f), size_(size) {}

  bool i32(std::int32_t& v) { return bytes(&v, 4); }
  bool bytes(void* out, std::size_t n) {
    if (n > left()) return false;
    if (std::fread(out, 1, n, f_) != n) return false;
    pos_ += n;
    return true;
  }
  bool skip(std::uint64_t n) {
    // Needed before the seek: fseek can move past the end of a file without failing, so a cut file
    // would otherwise pass.
    if (n > left()) return false;
    if (std::fseek(f_, static_cast<long>(n), SEEK_CUR) != 0) return false;
    pos_ += n;
    return true;
  }
  std::uint64_t left() const { return size_ - pos_; }

 private:
  std::FILE* f_;
  std::uint64_t size_;
  std::uint64_t pos_ = 0;
};

}  // namespace

Status check_model_file(const std::filesystem::path& path) {
  PV_TRY(read_model_shape(path));
  return ok();
}

Result<ModelShape> read_model_shape(const std::filesystem::path& path) {
  const std::string name = path.string();
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return fail(Error::from_code(ec, "reading " + name));
  std::unique_ptr<std::FILE, FileClose> f(std::fopen(path.c_str(), "rb"));
  if (!f) return fail(Error::system(errno, "reading " + name));
  Reader r(f.get(), size);
  auto not_model = [&](std::string_view why) {
    return fail(Error(fmt::format("{} is not a whisper model file ({})", name, why), ErrorKind::InvalidData));
  };
  auto damaged = [&](std::string_view why) {
    return fail(Error(fmt::format("{} is damaged ({})", name, why), ErrorKind::InvalidData));
  };

  std::int32_t magic = 0;
  if (!r.i32(magic) || static_cast<std::uint32_t>(magic) != kMagic) return not_model("it does not begin like one");
  std::int32_t hp[11];
  for (auto& v : hp) {
    if (!r.i32(v)) return damaged("it ends inside its header");
  }
  const std::int32_t n_vocab = hp[0], audio_state = hp[2], audio_layers = hp[4], text_state = hp[6],
                     text_layers = hp[8];
  // Stops before hp[10], the number format, for which 0 is valid.
  for (int i = 0; i < 10; ++i) {
    if (hp[i] <= 0 || hp[i] > 1 << 20) return not_model("its sizes are out of range");
  }
  if (audio_state != text_state || audio_layers > 64 || text_layers > 64) return not_model("its sizes do not fit");
  // The thousands carry a quantisation version: 2007 gives format 7.
  const std::int32_t ftype = hp[10] % kQuantVersionFactor;
  if (hp[10] < 0 || ftype > 64) return not_model("unknown number format");

  std::int32_t n_mel = 0, n_fft = 0;
  if (!r.i32(n_mel) || !r.i32(n_fft) || n_mel < 0 || n_fft < 0) return damaged("it ends inside its filter bank");
  // With both factors at most 2^31 - 1, the product with 4 stays just below 2^64, so it cannot
  // wrap to a small length.
  if (!r.skip(std::uint64_t{4} * static_cast<std::uint64_t>(n_mel) * static_cast<std::uint64_t>(n_fft))) {
    return damaged("it ends inside its filter bank");
  }

  std::int32_t tokens = 0;
  // Fewer words than the header's vocabulary are accepted; more are not.
  if (!r.i32(tokens) || tokens < 0 || tokens > n_vocab) return damaged("its vocabulary is cut or too long");
  for (std::int32_t i = 0; i < tokens; ++i) {
    std::int32_t len = 0;
    if (!r.i32(len) || len < 0 || !r.skip(static_cast<std::uint64_t>(len))) {
      return damaged("it ends inside its vocabulary");
    }
  }

  // Six audio and six text layers give 11 + 90 + 144 = 245 tensors.
  const std::int64_t expected = 11 + 15 * static_cast<std::int64_t>(audio_layers) + 24 * static_cast<std::int64_t>(text_layers);
  std::int64_t seen = 0;
  // Ends only when every byte is used up, so stray bytes after the last tensor are taken for
  // another header and normally fail.
  while (r.left() > 0) {
    std::int32_t dims = 0, name_len = 0, ttype = 0;
    if (!r.i32(dims) || !r.i32(name_len) || !r.i32(ttype)) return damaged("it ends inside a tensor's header");
    if (dims < 1 || dims > 4 || name_len <= 0 || name_len > 256 || ttype < 0 || ttype >= GGML_TYPE_COUNT) {
      return damaged("a tensor's header is out of range");
    }
    const auto type = static_cast<ggml_type>(ttype);
    const std::int64_t block = ggml_blck_size(type);
    const std::size_t type_size = ggml_type_size(type);
    // Some numbers below GGML_TYPE_COUNT may have no usable format; this also keeps the divisions
    // by block below from dividing by zero.
    if (block <= 0 || type_size == 0) return damaged("a tensor has an unknown number format");
    std::uint64_t elements = 1;
    for (std::int32_t d = 0; d < dims; ++d) {
      std::int32_t ne = 0;
      if (!r.i32(ne) || ne <= 0) return damaged("a tensor's shape is out of range");
      elements *= static_cast<std::uint64_t>(ne);
      // Tested after each factor, so an absurd shape stops before the remaining dimensions
      // multiply it further.
      if (elements > size) return damaged("a tensor is larger than the file");
    }
    if (!r.skip(static_cast<std::uint64_t>(name_len))) return damaged("it ends inside a tensor's name");
    if (elements % static_cast<std::uint64_t>(block) != 0) return damaged("a tensor's shape is out of range");
    // Quantised weights are stored in whole blocks: at 32 elements to a 34-byte block, 64 elements
    // take 68 bytes.
    if (!r.skip(elements / static_cast<std::uint64_t>(block) * type_size)) return damaged("it ends inside a tensor");
    ++seen;
  }
  if (seen != expected) return damaged(fmt::format("it holds {} of its {} tensors", seen, expected));
  ModelShape shape;
  shape.vocabulary = n_vocab;
  shape.mels = hp[9];
  shape.text_width = text_state;
  shape.text_heads = hp[7];
  shape.text_layers = text_layers;
  return shape;
}

}  // namespace palvoro::transcribe
