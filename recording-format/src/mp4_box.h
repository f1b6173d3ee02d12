#pragma once
// The one walk over MP4 boxes that every reader of MP4 files uses: boxes laid
// end to end in a byte range, each checked against what is left before it is
// handed out, and a big-endian cursor whose reads and entry counts are
// checked against the bytes of the box they come from. Nothing here trusts a
// size or a count from the file.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>

namespace palvoro::mp4box {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t fourcc(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// The four characters of a box type; bytes that are not printable text
// become replacement characters.
std::string type_text(std::uint32_t type);

// A box header: the type, the whole size (header included; a size of 0 has
// already been read as "to the end") and the header's own length (8, or 16
// with a 64-bit size).
struct Header {
  std::uint32_t type = 0;
  std::uint64_t size = 0;
  std::uint32_t length = 8;
};

// The header at the start of `head` (8 bytes, or 16 when a 64-bit size
// follows) of a box with `left` bytes from its start to the end of its
// container. None when the header is cut short, smaller than itself or runs
// past `left`.
std::optional<Header> read_header(Bytes head, std::uint64_t left);

struct Box {
  std::uint32_t type = 0;
  Bytes payload;           // the bytes after the header
  std::size_t offset = 0;  // of the box's first byte in its container
  std::uint32_t header = 8;

  bool is(const char (&t)[5]) const { return type == fourcc(t); }
  std::size_t size() const { return header + payload.size(); }
};

// The boxes of a container, in order. The walk ends at the container's end or
// at the first box that does not fit; `damaged` tells the second apart, for
// readers that refuse such a file rather than stop quietly.
class Boxes {
 public:
  explicit Boxes(Bytes container) : bytes_(container) {}

  std::optional<Box> next();
  bool damaged() const { return damaged_; }

  class iterator {
   public:
    const Box& operator*() const { return *box_; }
    const Box* operator->() const { return &*box_; }
    iterator& operator++() {
      box_ = walk_->next();
      return *this;
    }
    bool operator==(std::default_sentinel_t) const { return !box_; }

   private:
    friend class Boxes;
    Boxes* walk_ = nullptr;
    std::optional<Box> box_;
  };
  iterator begin() {
    iterator it;
    it.walk_ = this;
    it.box_ = next();
    return it;
  }
  std::default_sentinel_t end() const { return {}; }

 private:
  Bytes bytes_;
  std::size_t at_ = 0;
  bool damaged_ = false;
};

// The first child of `type` in `container`, or none.
std::optional<Box> find(Bytes container, const char (&type)[5]);

// A bounds-checked big-endian reader over one box's payload. Every read says
// whether the bytes were there; a failed read leaves the position where it
// was.
class Cursor {
 public:
  explicit Cursor(Bytes bytes) : bytes_(bytes) {}

  std::size_t left() const { return bytes_.size() - at_; }
  std::size_t position() const { return at_; }
  Bytes rest() const { return bytes_.subspan(at_); }
  bool skip(std::size_t n);
  bool u32(std::uint32_t& v);
  bool u64(std::uint64_t& v);
  // A full box's version and 24-bit flags.
  bool version_flags(std::uint8_t& version, std::uint32_t& flags);
  // Whether `count` entries of `entry_size` bytes each are there to be read.
  bool holds(std::uint64_t count, std::size_t entry_size) const;

 private:
  Bytes bytes_;
  std::size_t at_ = 0;
};

}  // namespace palvoro::mp4box
