#include "recording-format/src/mp4_box.h"

#include <algorithm>

namespace palvoro::mp4box {
namespace {

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

std::string type_text(std::uint32_t type) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>(type >> shift);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      out += "\xEF\xBF\xBD";
    }
  }
  return out;
}

std::optional<Header> read_header(Bytes head, std::uint64_t left) {
  if (head.size() < 8 || left < 8) return std::nullopt;
  Header h;
  h.type = be32(head.data() + 4);
  h.size = be32(head.data());
  if (h.size == 1) {
    if (head.size() < 16 || left < 16) return std::nullopt;
    h.size = (std::uint64_t{be32(head.data() + 8)} << 32) | be32(head.data() + 12);
    h.length = 16;
  } else if (h.size == 0) {
    h.size = left;
  }
  if (h.size < h.length || h.size > left) return std::nullopt;
  return h;
}

std::optional<Box> Boxes::next() {
  if (at_ >= bytes_.size() || damaged_) return std::nullopt;
  const Bytes rest = bytes_.subspan(at_);
  auto h = read_header(rest.first(std::min<std::size_t>(rest.size(), 16)), rest.size());
  if (!h) {
    damaged_ = true;
    return std::nullopt;
  }
  Box b;
  b.type = h->type;
  b.header = h->length;
  b.offset = at_;
  b.payload = rest.subspan(h->length, static_cast<std::size_t>(h->size) - h->length);
  at_ += static_cast<std::size_t>(h->size);
  return b;
}

std::optional<Box> find(Bytes container, const char (&type)[5]) {
  for (const Box& b : Boxes(container)) {
    if (b.is(type)) return b;
  }
  return std::nullopt;
}

bool Cursor::skip(std::size_t n) {
  if (n > left()) return false;
  at_ += n;
  return true;
}

bool Cursor::u32(std::uint32_t& v) {
  if (left() < 4) return false;
  v = be32(bytes_.data() + at_);
  at_ += 4;
  return true;
}

bool Cursor::u64(std::uint64_t& v) {
  if (left() < 8) return false;
  v = (std::uint64_t{be32(bytes_.data() + at_)} << 32) | be32(bytes_.data() + at_ + 4);
  at_ += 8;
  return true;
}

bool Cursor::version_flags(std::uint8_t& version, std::uint32_t& flags) {
  std::uint32_t vf = 0;
  if (!u32(vf)) return false;
  version = static_cast<std::uint8_t>(vf >> 24);
  flags = vf & 0xFFFFFF;
  return true;
}

bool Cursor::holds(std::uint64_t count, std::size_t entry_size) const {
  if (entry_size == 0) return true;
  return count <= left() / entry_size;
}

}  // namespace palvoro::mp4box
