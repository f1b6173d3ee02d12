/*
 * Checks the FNV-1a and SipHash code against fixed vectors, then checks that the streaming hashers
 * agree with the one-shot functions. The vectors establish the value for a given byte sequence;
 * the streaming tests rely on that and compare only against one-shot results. Together they fix
 * the byte order of the numeric writes and make the result independent of how the input is cut up.
 */
#include "base/src/hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace palvoro::hash {
namespace {

TEST(Fnv1a64, PublishedVectors) {
  struct Case {
    std::string input;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"", 0xcbf29ce484222325ull},
      {"a", 0xaf63dc4c8601ec8cull},
      {"foobar", 0x85944171f73967e8ull},
      {"abc", 0xe71fa2190541574bull},
  };
  for (const auto& c : cases) EXPECT_EQ(fnv1a64(c.input), c.expected) << '"' << c.input << '"';
}

TEST(Fnv1a64, StreamingAndNumbersMatchTheirBytes) {
  Fnv1a64 pieces;
  pieces.write("foo");
  pieces.write("bar");
  // finish() has to depend on the concatenated bytes alone, so no length or separator may be mixed
  // in per write.
  EXPECT_EQ(pieces.finish(), fnv1a64("foobar"));

  // Numbers go in as little-endian bytes; a state can be continued.
  Fnv1a64 numbers;
  numbers.write_u8(0xff);
  numbers.write_u32(0x04030201u);
  numbers.write_u64(0x0c0b0a0908070605ull);
  numbers.write_f64(1.0);  // 0x3ff0000000000000
  // The writes add 1 + 4 + 8 + 8 = 21 bytes. The double's lowest byte comes first, giving six
  // zeros and then 0xf0, 0x3f.
  const std::vector<std::uint8_t> bytes = {0xff, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f};
  EXPECT_EQ(numbers.finish(), fnv1a64(bytes));

  // Resuming from a finished hash works because an FNV-1a result is the whole running state. A
  // final mixing step in finish() would break this.
  Fnv1a64 continued(fnv1a64("foo"));
  continued.write("bar");
  EXPECT_EQ(continued.finish(), fnv1a64("foobar"));
}

// Returns n bytes where byte i holds i modulo 256. Distinct neighbouring values make a swapped,
// skipped or repeated byte change the hash input.
std::vector<std::uint8_t> counting_bytes(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i);
  return v;
}

// The reference vectors of SipHash-2-4: key 00 01 .. 0f, messages 00 01 .. (n-1)
// for n = 0..63. Passing them checks the rounds, the word loading and the
// final block that SipHash-1-3 shares.
TEST(SipHash, ReferenceVectorsOf24) {
  // The index is the message length: expected[n] belongs to the first n counting bytes, so the
  // order of the entries matters.
  const std::uint64_t expected[64] = {
      0x726fdb47dd0e0e31, 0x74f839c593dc67fd, 0x0d6c8009d9a94f5a, 0x85676696d7fb7e2d, 0xcf2794e0277187b7,
      0x18765564cd99a68d, 0xcbc9466e58fee3ce, 0xab0200f58b01d137, 0x93f5f5799a932462, 0x9e0082df0ba9e4b0,
      0x7a5dbbc594ddb9f3, 0xf4b32f46226bada7, 0x751e8fbc860ee5fb, 0x14ea5627c0843d90, 0xf723ca908e7af2ee,
      0xa129ca6149be45e5, 0x3f2acc7f57c29bdb, 0x699ae9f52cbe4794, 0x4bc1b3f0968dd39c, 0xbb6dc91da77961bd,
      0xbed65cf21aa2ee98, 0xd0f2cbb02e3b67c7, 0x93536795e3a33e88, 0xa80c038ccd5ccec8, 0xb8ad50c6f649af94,
      0xbce192de8a85b8ea, 0x17d835b85bbb15f3, 0x2f2e6163076bcfad, 0xde4daaaca71dc9a5, 0xa6a2506687956571,
      0xad87a3535c49ef28, 0x32d892fad841c342, 0x7127512f72f27cce, 0xa7f32346f95978e3, 0x12e0b01abb051238,
      0x15e034d40fa197ae, 0x314dffbe0815a3b4, 0x027990f029623981, 0xcadcd4e59ef40c4d, 0x9abfd8766a33735c,
      0x0e3ea96b5304a7d0, 0xad0c42d6fc585992, 0x187306c89bc215a9, 0xd4a60abcf3792b95, 0xf935451de4f21df2,
      0xa9538f0419755787, 0xdb9acddff56ca510, 0xd06c98cd5c0975eb, 0xe612a3cb9ecba951, 0xc766e62cfcadaf96,
      0xee64435a9752fe72, 0xa192d576b245165a, 0x0a8787bf8ecb74b2, 0x81b3e73d20b49b6f, 0x7fa8220ba3b2ecea,
      0x245731c13ca42499, 0xb78dbfaf3a8d83bd, 0xea1ad565322a1a0b, 0x60e61c23a3795013, 0x6606d7e446282b93,
      0x6ca4ecb15c5f91e1, 0x9f626da15c9625f3, 0xe51b38608ef25f57, 0x958a324ceb064572,
  };
  // The key bytes 00 to 0f are read as two little-endian words, which puts byte 00 in the lowest
  // bits of k0 and byte 08 in the lowest bits of k1.
  const std::uint64_t k0 = 0x0706050403020100ull;
  const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ull;
  const auto msg = counting_bytes(64);
  for (std::size_t n = 0; n < 64; ++n) {
    // Each length needs a new hasher, since writes accumulate. Lengths 0 to 63 cover every tail
    // size from 0 to 7 bytes, after zero to seven full 8-byte words.
    SipHasher24 h(k0, k1);
    h.write(std::span<const std::uint8_t>(msg.data(), n));
    EXPECT_EQ(h.finish(), expected[n]) << "length " << n;
  }
}

// SipHash-1-3 with zero keys, as our cache keys use it. Values checked against
// an independent implementation of the same function.
TEST(SipHash, OneThreeWithZeroKeys) {
  struct Case {
    std::string input;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {"", 0xd1fba762150c532cull},
      {"a", 0x407448d2b89b1813ull},
      {"abc", 0xc03bc3a0042630f2ull},
      {"hello world", 0xb1b1f2e707e4ac8aull},
      {"0123456789abcdef0123", 0x560ed5360a9a319aull},
      {"The quick brown fox jumps over the lazy dog", 0x8df676d3d00c451eull},
  };
  // No key is passed here, so these values also fix the default key of siphash13. Changing that
  // default would change every hash in the table.
  for (const auto& c : cases) EXPECT_EQ(siphash13(c.input), c.expected) << '"' << c.input << '"';
  const auto seq = counting_bytes(16);
  EXPECT_EQ(siphash13(seq), 0x8972188433a5c5b7ull);
}

TEST(SipHash, StreamedWritesEqualOneWrite) {
  const auto msg = counting_bytes(40);
  const std::uint64_t whole = siphash13(msg);
  // Every split into three pieces, so partial words carry across writes.
  for (std::size_t a = 0; a <= msg.size(); ++a) {
    // The middle piece is 0, 3, 6, ... bytes long. As 3 and 8 share no factor, its length takes
    // every remainder modulo 8 while a is at most 19, so a write can begin and end at any offset
    // within a word.
    for (std::size_t b = a; b <= msg.size(); b += 3) {
      SipHasher13 h;
      h.write(std::span<const std::uint8_t>(msg.data(), a));
      h.write(std::span<const std::uint8_t>(msg.data() + a, b - a));
      // When b reaches 40 the pointer is one past the end and the length is 0, which is a valid
      // empty span. Empty pieces must leave the state unchanged.
      h.write(std::span<const std::uint8_t>(msg.data() + b, msg.size() - b));
      ASSERT_EQ(h.finish(), whole) << a << ", " << b;
    }
  }

  // Numbers are their little-endian bytes; finish() does not end the stream.
  SipHasher13 numbers;
  numbers.write_u8(0x01);
  numbers.write_u8(0x02);
  numbers.write_u8(0x03);
  numbers.write_u32(0x07060504u);
  // Seven bytes are pending at this point, one short of a full word. finish() must pad and mix a
  // copy, because the writes below continue from the unfinished state.
  const std::uint64_t partial = numbers.finish();
  EXPECT_EQ(partial, siphash13(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7}));
  // This write straddles a word boundary: its lowest byte, 0x08, completes the pending word and
  // the other seven bytes wait for the next one.
  numbers.write_u64(0x0f0e0d0c0b0a0908ull);
  numbers.write_f32(1.0f);   // 0x3f800000
  // In two's complement -1 is eight 0xff bytes, bringing the stream to 7 + 8 + 4 + 8 = 27 bytes.
  numbers.write_i64(-1);
  EXPECT_EQ(numbers.finish(),
            siphash13(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 0, 0x80, 0x3f,
                                                0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));
}

}  // namespace
}  // namespace palvoro::hash
