#pragma once
// Stable 64-bit hashes: FNV-1a and SipHash. Both are fed bytes in order and
// give the same value on every run and machine; multi-byte numbers are fed as
// their little-endian bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace palvoro::hash {

inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// 64-bit FNV-1a: for every byte, xor it in, then multiply by the prime.
class Fnv1a64 {
 public:
  Fnv1a64() = default;
  // Continues from an earlier state.
  explicit Fnv1a64(std::uint64_t state) : state_(state) {}

  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view bytes);
  void write_u8(std::uint8_t v);
  void write_u32(std::uint32_t v);
  void write_u64(std::uint64_t v);
  void write_f64(double v);

  std::uint64_t finish() const { return state_; }

 private:
  std::uint64_t state_ = kFnvOffsetBasis;
};

std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes);
std::uint64_t fnv1a64(std::string_view bytes);

// SipHash with `C` compression and `D` finalization rounds and a 128-bit key
// given as two little-endian halves. Writes are streamed: feeding bytes in
// several pieces gives the same value as feeding them at once.
template <int C, int D>
class SipHasher {
 public:
  SipHasher() : SipHasher(0, 0) {}
  SipHasher(std::uint64_t k0, std::uint64_t k1);

  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view bytes);
  void write_u8(std::uint8_t v);
  void write_u32(std::uint32_t v);
  void write_u64(std::uint64_t v);
  void write_i64(std::int64_t v) { write_u64(static_cast<std::uint64_t>(v)); }
  // The bit patterns of floats.
  void write_f32(float v);
  void write_f64(double v);

  // The hash of everything written so far; writing may go on afterwards.
  std::uint64_t finish() const;

 private:
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;      // bytes not yet forming a whole word, little-endian
  std::size_t tail_len_ = 0;    // 0..7
  std::uint64_t length_ = 0;    // total bytes written
};

extern template class SipHasher<1, 3>;
extern template class SipHasher<2, 4>;

// SipHash-1-3, keys zero unless given: the hash of cache keys and fingerprints.
using SipHasher13 = SipHasher<1, 3>;
using SipHasher24 = SipHasher<2, 4>;

std::uint64_t siphash13(std::span<const std::uint8_t> bytes);
std::uint64_t siphash13(std::string_view bytes);

}  // namespace palvoro::hash
