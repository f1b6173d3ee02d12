#pragma once
// Whisper models as the model hub keeps them for Python toolkits (a folder
// with model.safetensors, config.json and the tokenizer's vocab.json or
// tokenizer.json) turned into the single ggml file that whisper.cpp loads:
// the hyper-parameters from config.json, the mel filter bank computed, the
// byte-level vocabulary turned back into bytes, the tensors renamed and
// the weight matrices written as 8-bit blocks (16-bit where their rows do
// not divide into blocks; 32-bit where whisper.cpp wants them so).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/error.h"

namespace palvoro::transcribe {

// The files a converted model is made of; the last two are alternatives
// (vocab.json is read when present, else the vocabulary of tokenizer.json).
inline constexpr std::string_view kSafetensorsFile = "model.safetensors";
inline constexpr std::string_view kConfigFile = "config.json";
inline constexpr std::string_view kVocabFile = "vocab.json";
inline constexpr std::string_view kTokenizerFile = "tokenizer.json";

struct SafetensorsTensor {
  std::string name;
  std::string dtype;                // "F32", "F16", "BF16"
  std::vector<std::int64_t> shape;  // outermost first, as the file gives it
  std::uint64_t begin = 0;          // byte offsets from the start of the file
  std::uint64_t end = 0;
};

// The tensor table of a safetensors file. Every offset, shape and type is
// checked against the file's length before anything trusts it.
Result<std::vector<SafetensorsTensor>> read_safetensors_header(const std::filesystem::path& path);

// Whisper's mel filter bank for 16 kHz sound and a 400-point transform:
// `n_mels` rows of 201 weights, triangles on the Slaney mel scale with
// Slaney area normalisation.
std::vector<float> mel_filters(int n_mels);

// The bytes of a token written in the byte-level alphabet (each byte shown
// as one printable character); an error for a character outside it.
Result<std::string> byte_level_bytes(std::string_view token);

// True when the folder holds what `convert_folder_to_ggml` needs.
bool is_convertible_folder(const std::filesystem::path& folder);

// How a model file keeps its weight matrices: 8-bit blocks transcribe the
// same words as 16-bit floats in about half the processor time with the
// models the program offers; the smallest model loses words at 8 bits.
enum class MatrixBits : std::uint8_t { Sixteen, Eight };

// Writes the ggml model file made from the folder's files to `out`
// (atomically: `out` is whole or as it was), its matrices in `bits` where
// their rows divide into blocks (else 16-bit).
Status convert_folder_to_ggml(const std::filesystem::path& folder, const std::filesystem::path& out,
                              const CancelFlag& cancel, MatrixBits bits = MatrixBits::Eight);

// Rewrites a model file whose weight matrices are 16-bit floats (as the
// model hub publishes them) with 8-bit ones, in place and atomically: true
// when it did, false when the file is in another format or its rows do not
// divide into blocks (it is left as it was).
Result<bool> make_eight_bit(const std::filesystem::path& model, const CancelFlag& cancel);

}  // namespace palvoro::transcribe
