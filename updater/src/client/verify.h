#pragma once
// Checking a downloaded installer: its size and its Ed25519 signature
// against the update key of the build.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"
#include "updater/src/client/feed.h"

namespace palvoro::updater {

// Strict standard base64 (padding required); none when it is not.
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text);

// Whether 32 bytes are the encoding of a point on the Ed25519 curve.
bool is_valid_ed25519_key(const unsigned char* key32);

// `bytes` signed by the key whose base64 is `key_text` with the signature
// whose base64 is `signature_text`.
Status verify_signature(std::string_view bytes, std::string_view signature_text, std::string_view key_text);

// The file at `path` has the offer's size and carries its signature.
Status verify_download(const std::filesystem::path& path, const Offer& offer, std::string_view key_text);

}  // namespace palvoro::updater
