#include "platform/src/matte/onnx_inputs.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <system_error>

namespace palvoro::platform::matte {
namespace {

// Field numbers of the ONNX messages read here.
constexpr std::uint32_t kModelGraph = 7, kModelMetadata = 14;
constexpr std::uint32_t kGraphInitializer = 5, kGraphInput = 11, kGraphOutput = 12;
constexpr std::uint32_t kTensorName = 8;
constexpr std::uint32_t kValueName = 1, kValueType = 2;
constexpr std::uint32_t kTypeTensor = 1, kTensorShape = 2, kShapeDim = 1;
constexpr std::uint32_t kDimValue = 1, kDimParam = 2;
constexpr std::uint32_t kEntryKey = 1, kEntryValue = 2;
// A value description or metadata entry is a few bytes; more than this is
// not a field of a network we can use.
constexpr std::uint64_t kSmallMessage = 1 << 20;

Error not_onnx(const std::filesystem::path& model) {
  return Error(model.string() + " is not an ONNX network", ErrorKind::InvalidData);
}

// A bounded cursor over bytes held in memory.
struct Bytes {
  const std::string* data;
  std::size_t pos = 0;
  std::size_t end = 0;
};

struct Field {
  std::uint32_t number = 0;
  std::uint32_t wire = 0;
  std::uint64_t value = 0;   // a varint's value, or a length
  std::size_t start = 0;     // where a length-delimited field's bytes start
};

bool varint(Bytes& b, std::uint64_t& out) {
  out = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (b.pos >= b.end) return false;
    const auto c = static_cast<unsigned char>((*b.data)[b.pos++]);
    out |= std::uint64_t{c & 0x7fu} << shift;
    if (!(c & 0x80)) return true;
  }
  return false;
}

// The next field of `b`, its bytes skipped (a length-delimited one is left
// to the caller through `start` and `value`). False at the end or on damage
// (`damaged` then set).
bool next_field(Bytes& b, Field& f, bool& damaged) {
  if (b.pos >= b.end) return false;
  std::uint64_t key = 0;
  if (!varint(b, key) || key >> 3 == 0 || key >> 3 > 0x1fffffff) return damaged = true, false;
  f.number = static_cast<std::uint32_t>(key >> 3);
  f.wire = static_cast<std::uint32_t>(key & 7);
  switch (f.wire) {
    case 0:
      if (!varint(b, f.value)) return damaged = true, false;
      return true;
    case 1:
      if (b.end - b.pos < 8) return damaged = true, false;
      b.pos += 8;
      return true;
    case 5:
      if (b.end - b.pos < 4) return damaged = true, false;
      b.pos += 4;
      return true;
    case 2:
      if (!varint(b, f.value) || f.value > b.end - b.pos) return damaged = true, false;
      f.start = b.pos;
      b.pos += static_cast<std::size_t>(f.value);
      return true;
    default:
      return damaged = true, false;
  }
}

Bytes inner(const Bytes& b, const Field& f) { return Bytes{b.data, f.start, f.start + static_cast<std::size_t>(f.value)}; }
std::string text(const Bytes& b, const Field& f) { return b.data->substr(f.start, static_cast<std::size_t>(f.value)); }

bool read_value(Bytes b, OnnxValue& v) {
  Field f;
  bool damaged = false;
  while (next_field(b, f, damaged)) {
    if (f.wire != 2) continue;
    if (f.number == kValueName) v.name = text(b, f);
    if (f.number != kValueType) continue;
    Bytes type = inner(b, f);
    Field t;
    while (next_field(type, t, damaged)) {
      if (t.number != kTypeTensor || t.wire != 2) continue;
      Bytes tensor = inner(type, t);
      Field s;
      while (next_field(tensor, s, damaged)) {
        if (s.number != kTensorShape || s.wire != 2) continue;
        v.has_shape = true;
        Bytes shape = inner(tensor, s);
        Field d;
        while (next_field(shape, d, damaged)) {
          if (d.number != kShapeDim || d.wire != 2) continue;
          std::optional<std::int64_t> dim;
          Bytes dimension = inner(shape, d);
          Field x;
          while (next_field(dimension, x, damaged)) {
            if (x.number == kDimValue && x.wire == 0) dim = static_cast<std::int64_t>(x.value);
            if (x.number == kDimParam) dim.reset();
          }
          if (dim && *dim <= 0) dim.reset();
          v.dims.push_back(dim);
        }
      }
    }
  }
  return !damaged;
}

// Reads the file's fields one level at a time: the weights (most of the
// file) are skipped by seeking, the small messages read whole.
class FileFields {
 public:
  FileFields(std::ifstream& in, std::uint64_t end) : in_(in), end_(end) {}

  bool varint(std::uint64_t& out) {
    out = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (pos_ >= end_) return false;
      const int c = in_.get();
      if (c == std::char_traits<char>::eof()) return false;
      ++pos_;
      out |= std::uint64_t(c & 0x7f) << shift;
      if (!(c & 0x80)) return true;
    }
    return false;
  }

  // The next field below `limit`; a length-delimited one is not consumed
  // (the caller skips or reads it).
  bool next(std::uint64_t limit, Field& f, bool& damaged) {
    if (pos_ >= limit) return false;
    std::uint64_t key = 0;
    if (!varint(key) || key >> 3 == 0) return damaged = true, false;
    f.number = static_cast<std::uint32_t>(key >> 3);
    f.wire = static_cast<std::uint32_t>(key & 7);
    switch (f.wire) {
      case 0:
        if (!varint(f.value)) return damaged = true, false;
        return pos_ <= limit || (damaged = true, false);
      case 1: return skip(8, limit) || (damaged = true, false);
      case 5: return skip(4, limit) || (damaged = true, false);
      case 2:
        if (!varint(f.value) || f.value > limit - std::min(limit, pos_)) return damaged = true, false;
        return true;
      default: return damaged = true, false;
    }
  }

  bool skip(std::uint64_t n, std::uint64_t limit) {
    if (n > limit - std::min(limit, pos_)) return false;
    pos_ += n;
    in_.seekg(static_cast<std::streamoff>(pos_));
    return static_cast<bool>(in_);
  }

  bool read(std::uint64_t n, std::string& out) {
    if (n > kSmallMessage) return false;
    out.resize(static_cast<std::size_t>(n));
    in_.read(out.data(), static_cast<std::streamsize>(n));
    if (!in_) return false;
    pos_ += n;
    return true;
  }

  std::uint64_t pos() const { return pos_; }

 private:
  std::ifstream& in_;
  std::uint64_t end_;
  std::uint64_t pos_ = 0;
};

}  // namespace

Result<OnnxSummary> read_onnx_summary(const std::filesystem::path& model) {
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(model, ec);
  if (ec) return fail(Error::from_code(ec).context("reading " + model.string()));
  std::ifstream in(model, std::ios::binary);
  if (!in) return fail(Error(model.string() + " can't be opened", ErrorKind::NotFound));

  OnnxSummary out;
  std::vector<OnnxValue> inputs;
  std::set<std::string> weights;
  FileFields file(in, size);
  Field f;
  bool damaged = false;
  bool graph_seen = false;
  while (file.next(size, f, damaged)) {
    if (f.wire != 2) continue;
    if (f.number == kModelMetadata) {
      std::string bytes;
      if (!file.read(f.value, bytes)) return fail(not_onnx(model));
      Bytes b{&bytes, 0, bytes.size()};
      std::string key, value;
      Field e;
      while (next_field(b, e, damaged)) {
        if (e.wire != 2) continue;
        if (e.number == kEntryKey) key = text(b, e);
        if (e.number == kEntryValue) value = text(b, e);
      }
      out.metadata.emplace_back(std::move(key), std::move(value));
    } else if (f.number == kModelGraph) {
      graph_seen = true;
      const std::uint64_t graph_end = file.pos() + f.value;
      Field g;
      while (file.next(graph_end, g, damaged)) {
        if (g.wire != 2) continue;
        if (g.number == kGraphInput || g.number == kGraphOutput) {
          std::string bytes;
          if (!file.read(g.value, bytes)) return fail(not_onnx(model));
          OnnxValue v;
          if (!read_value(Bytes{&bytes, 0, bytes.size()}, v)) return fail(not_onnx(model));
          (g.number == kGraphInput ? inputs : out.outputs).push_back(std::move(v));
        } else if (g.number == kGraphInitializer) {
          // Only the weight's name: older files list weights among the inputs.
          const std::uint64_t tensor_end = file.pos() + g.value;
          Field t;
          while (file.next(tensor_end, t, damaged)) {
            if (t.wire != 2) continue;
            if (t.number == kTensorName) {
              std::string name;
              if (!file.read(t.value, name)) return fail(not_onnx(model));
              weights.insert(std::move(name));
            } else if (!file.skip(t.value, tensor_end)) {
              return fail(not_onnx(model));
            }
          }
          if (damaged || file.pos() != tensor_end) return fail(not_onnx(model));
        } else if (!file.skip(g.value, graph_end)) {
          return fail(not_onnx(model));
        }
      }
      if (damaged || file.pos() != graph_end) return fail(not_onnx(model));
    } else if (!file.skip(f.value, size)) {
      return fail(not_onnx(model));
    }
  }
  if (damaged || !graph_seen) return fail(not_onnx(model));
  for (OnnxValue& v : inputs) {
    if (!weights.count(v.name)) out.inputs.push_back(std::move(v));
  }
  return out;
}

}  // namespace palvoro::platform::matte
