/*
 * Feeds bytes into two streaming hashes, FNV-1a and SipHash. Numbers, floats and text are first
 * turned into byte spans, so each hash has a single mixing path, its span `write`. FNV-1a keeps
 * one word of state, while SipHash also carries an unfinished word and a length between writes,
 * which `finish` folds in.
 */
#include "base/src/hash.h"

#include <bit>
#include <cstring>

namespace palvoro::hash {
namespace {

// Shifts take the low byte first whatever the host's byte order: the 32-bit value 0x01020304 is
// fed as 04 03 02 01.
template <class T>
void fnv_write_le(Fnv1a64& h, T v) {
  std::uint8_t bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
  h.write(std::span<const std::uint8_t>(bytes, sizeof(T)));
}

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

void Fnv1a64::write(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = state_;
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= kFnvPrime;
  }
  state_ = h;
}

// No length or separator is added, so writing "ab" then "c" gives the same hash as "abc".
void Fnv1a64::write(std::string_view bytes) { write(as_bytes(bytes)); }
void Fnv1a64::write_u8(std::uint8_t v) { write(std::span<const std::uint8_t>(&v, 1)); }
void Fnv1a64::write_u32(std::uint32_t v) { fnv_write_le(*this, v); }
void Fnv1a64::write_u64(std::uint64_t v) { fnv_write_le(*this, v); }
void Fnv1a64::write_f64(double v) { fnv_write_le(*this, std::bit_cast<std::uint64_t>(v)); }

std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes) {
  Fnv1a64 h;
  h.write(bytes);
  return h.finish();
}

std::uint64_t fnv1a64(std::string_view bytes) { return fnv1a64(as_bytes(bytes)); }

namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  template <int C>
  void compress(std::uint64_t m) {
    v3 ^= m;
    for (int i = 0; i < C; ++i) round();
    v0 ^= m;
  }
};

// Needs eight readable bytes but no alignment. Going from p[7] down leaves p[0] in the lowest
// byte.
std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

template <int C, int D>
SipHasher<C, D>::SipHasher(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ull),
      v1_(k1 ^ 0x646f72616e646f6dull),
      v2_(k0 ^ 0x6c7967656e657261ull),
      v3_(k1 ^ 0x7465646279746573ull) {}

// After a 3-byte write, a 10-byte write uses five bytes to complete the pending word, compresses
// it, and leaves the other five in `tail_`.
template <int C, int D>
void SipHasher<C, D>::write(std::span<const std::uint8_t> bytes) {
  SipState s{v0_, v1_, v2_, v3_};
  std::size_t i = 0;
  length_ += bytes.size();
  // Top up a partial word left by the previous write.
  while (tail_len_ > 0 && i < bytes.size()) {
    // Bytes are ORed in, so `tail_` must be zero above its first `tail_len_` bytes; hence the
    // reset after each full word.
    tail_ |= static_cast<std::uint64_t>(bytes[i++]) << (8 * tail_len_);
    if (++tail_len_ == 8) {
      s.compress<C>(tail_);
      tail_ = 0;
      tail_len_ = 0;
    }
  }
  // Here either the tail is empty or the input is used up, so whole words never skip ahead of
  // pending bytes.
  for (; i + 8 <= bytes.size(); i += 8) s.compress<C>(load_le64(bytes.data() + i));
  for (; i < bytes.size(); ++i) tail_ |= static_cast<std::uint64_t>(bytes[i]) << (8 * tail_len_++);
  v0_ = s.v0;
  v1_ = s.v1;
  v2_ = s.v2;
  v3_ = s.v3;
}

template <int C, int D>
void SipHasher<C, D>::write(std::string_view bytes) {
  write(as_bytes(bytes));
}

template <int C, int D>
void SipHasher<C, D>::write_u8(std::uint8_t v) {
  write(std::span<const std::uint8_t>(&v, 1));
}

template <int C, int D>
void SipHasher<C, D>::write_u32(std::uint32_t v) {
  std::uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
  write(std::span<const std::uint8_t>(b, 4));
}

template <int C, int D>
void SipHasher<C, D>::write_u64(std::uint64_t v) {
  std::uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
  write(std::span<const std::uint8_t>(b, 8));
}

template <int C, int D>
void SipHasher<C, D>::write_f32(float v) {
  write_u32(std::bit_cast<std::uint32_t>(v));
}

// Hashes the bit pattern, so 0.0 and -0.0 differ although they compare equal.
template <int C, int D>
void SipHasher<C, D>::write_f64(double v) {
  write_u64(std::bit_cast<std::uint64_t>(v));
}

template <int C, int D>
std::uint64_t SipHasher<C, D>::finish() const {
  SipState s{v0_, v1_, v2_, v3_};
  // The tail fills at most 56 bits, leaving the top byte for the length modulo 256. After 10 bytes
  // that byte is 0x0a and two tail bytes sit at the bottom.
  const std::uint64_t b = (length_ << 56) | tail_;
  s.compress<C>(b);
  s.v2 ^= 0xff;
  for (int i = 0; i < D; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// The member templates are defined in this file, so another pair of round counts needs its own
// instantiation here to link elsewhere.
template class SipHasher<1, 3>;
template class SipHasher<2, 4>;

std::uint64_t siphash13(std::span<const std::uint8_t> bytes) {
  SipHasher13 h;
  h.write(bytes);
  return h.finish();
}

std::uint64_t siphash13(std::string_view bytes) { return siphash13(as_bytes(bytes)); }

}  // namespace palvoro::hash
