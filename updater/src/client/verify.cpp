/*
 * Checks a downloaded installer against the size in its offer and an Ed25519 signature.
 * verify_download reads the file, compares the size and hands the bytes to verify_signature, which
 * decodes and tests the key, decodes the signature and only then asks OpenSSL. A failed step
 * returns at once, so later steps can rely on the lengths checked before them. The OpenSSL objects
 * belong to unique_ptrs, which free them on every return.
 */
#include "updater/src/client/verify.h"

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <memory>

#include <fmt/format.h>

#include "base/src/fsutil.h"
#include "base/src/unicode.h"

namespace palvoro::updater {
namespace {

struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
Bn bn() { return Bn(BN_new()); }

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
  // Empty text gives an empty vector, not none, so it is verify_signature's length checks that
  // turn it away.
  if (text.empty()) return std::vector<unsigned char>{};
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t pad = 0;
  if (text.back() == '=') ++pad;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++pad;
  // A '=' outside the counted padding fails here, as do inner spaces: in "AA=A" pad is 1 and the
  // '=' at index 2 is refused.
  for (std::size_t i = 0; i < text.size() - pad; ++i) {
    const char c = text[i];
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (!ok) return std::nullopt;
  }
  std::vector<unsigned char> out(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes, which are cut off here: a 44-character key with
  // one '=' decodes to 33 bytes and leaves 32.
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

bool is_valid_ed25519_key(const unsigned char* key32) {
  // Decompress the point: y must be below p = 2^255 - 19, and
  // x^2 = (y^2 - 1) / (d y^2 + 1) must have a root (x = 0 only with the sign bit clear).
  unsigned char be[32];
  // The key is little-endian and BN_bin2bn reads big-endian, so the bytes are reversed. That puts
  // the sign bit of x at the top of be[0], where it must be cleared before y is read.
  for (int i = 0; i < 32; ++i) be[i] = key32[31 - i];
  const bool sign = (be[0] & 0x80) != 0;
  be[0] &= 0x7F;
  std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
  Bn p = bn(), y = bn(), d = bn(), t = bn(), u = bn(), v = bn(), e = bn(), one = bn();
  if (!ctx || !p || !y || !d || !t || !u || !v || !e || !one) return false;
  BN_one(one.get());
  BN_set_bit(p.get(), 255);
  BN_sub_word(p.get(), 19);
  BN_bin2bn(be, 32, y.get());
  if (BN_cmp(y.get(), p.get()) >= 0) return false;
  // d = -121665 / 121666 mod p
  Bn num = bn(), den = bn();
  BN_set_word(num.get(), 121665);
  BN_sub(num.get(), p.get(), num.get());
  BN_set_word(den.get(), 121666);
  if (!BN_mod_inverse(den.get(), den.get(), p.get(), ctx.get())) return false;
  BN_mod_mul(d.get(), num.get(), den.get(), p.get(), ctx.get());
  BN_mod_sqr(t.get(), y.get(), p.get(), ctx.get());             // y^2
  BN_mod_sub(u.get(), t.get(), one.get(), p.get(), ctx.get());  // y^2 - 1
  BN_mod_mul(v.get(), d.get(), t.get(), p.get(), ctx.get());
  BN_mod_add(v.get(), v.get(), one.get(), p.get(), ctx.get());  // d y^2 + 1
  // Zero must be settled before Euler's criterion, which yields 0 for it, not 1. It arises for y =
  // 1 and y = p - 1.
  if (BN_is_zero(u.get())) return !sign;                        // x = 0
  if (!BN_mod_inverse(v.get(), v.get(), p.get(), ctx.get())) return false;
  BN_mod_mul(t.get(), u.get(), v.get(), p.get(), ctx.get());  // x^2
  // Euler's criterion: x^2 is a square when (x^2)^((p-1)/2) = 1.
  BN_sub(e.get(), p.get(), one.get());
  BN_rshift1(e.get(), e.get());
  BN_mod_exp(t.get(), t.get(), e.get(), p.get(), ctx.get());
  return BN_is_one(t.get());
}

Status verify_signature(std::string_view bytes, std::string_view signature_text, std::string_view key_text) {
  auto key = base64_decode(unicode::trim(key_text));
  if (!key || key->size() != 32) return fail("the app's update key isn't a 32-byte EdDSA key");
  if (!is_valid_ed25519_key(key->data())) return fail("the app's update key isn't a valid key");
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), 32));
  if (!pkey) return fail("the app's update key isn't a valid key");
  auto sig = base64_decode(unicode::trim(signature_text));
  if (!sig || sig->size() != 64) return fail("the download's signature is malformed");
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> md(EVP_MD_CTX_new());
  // Ed25519 does its own hashing, so no digest is named and the message goes in whole through the
  // one-shot EVP_DigestVerify.
  if (!md || EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
    return fail("the download isn't signed by Palvoro");
  }
  const int r = EVP_DigestVerify(md.get(), sig->data(), sig->size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                 bytes.size());
  if (r != 1) return fail("the download isn't signed by Palvoro");
  return ok();
}

Status verify_download(const std::filesystem::path& path, const Offer& offer, std::string_view key_text) {
  fsutil::ReadOptions ro;
  ro.max_bytes = kMaxInstallerSize;
  auto bytes = fsutil::read_file(path, ro);
  if (!bytes) return fail(fmt::format("couldn't read the download: {}", bytes.error().to_string()));
  // Comparing sizes first lets a truncated file be reported as such, before the key or signature
  // is looked at.
  if (bytes->size() != offer.size) {
    return fail(fmt::format("the download is {} bytes, not the {} the feed said", bytes->size(), offer.size));
  }
  return verify_signature(*bytes, offer.signature, key_text);
}

}  // namespace palvoro::updater
