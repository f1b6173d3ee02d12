#include "transcribe/src/lib/model_conversion.h"

#include <gtest/gtest.h>

#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/testing/testing.h"
#include "transcribe/src/lib/model_file.h"
#include "transcribe/src/lib/transcription.h"
#include "transcribe/testing/stand_in_model.h"

namespace palvoro::transcribe {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string safetensors_bytes(const json& header, const std::string& data) {
  const std::string h = header.dump();
  std::string out(8, '\0');
  std::uint64_t n = h.size();
  for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return out + h + data;
}

using testing::write_toolkit_model;

TEST(ModelConversion, AToolkitFolderBecomesAModelWhisperRuns) {
  test::TempDir dir;
  write_toolkit_model(dir.path() / "whisper");
  ASSERT_TRUE(is_convertible_folder(dir.path() / "whisper"));
  // The weight matrices as 8-bit blocks (whisper.cpp's q8_0, quantisation
  // version 2) or as 16-bit floats: the header says which, and the 8-bit
  // file is the smaller.
  std::uintmax_t sizes[2] = {};
  for (const auto& [bits, format] : {std::pair{MatrixBits::Eight, 2007}, std::pair{MatrixBits::Sixteen, 1}}) {
    SCOPED_TRACE(format);
    const fs::path out = dir.path() / fmt::format("ggml-test-{}.bin", format);
    PV_ASSERT_OK(convert_folder_to_ggml(dir.path() / "whisper", out, CancelFlag(), bits));
    PV_EXPECT_OK(check_model_file(out));
    const std::string bytes = test::read_text(out);
    std::int32_t got = 0;
    std::memcpy(&got, bytes.data() + 44, 4);
    EXPECT_EQ(got, format);
    sizes[bits == MatrixBits::Eight ? 0 : 1] = bytes.size();
    // whisper.cpp loads it: every tensor has the name, shape and type it
    // expects; what the random weights "hear" does not matter.
    TranscribeOptions options;
    options.language = "en";
    std::vector<float> silence(16000, 0.0f);
    PV_EXPECT_OK(run_whisper(out, silence, options));
  }
  EXPECT_LT(sizes[0], sizes[1] * 3 / 4);
}

TEST(ModelConversion, ByteLevelTokensBecomeTheirBytes) {
  struct Case {
    std::string token, bytes;
  };
  const Case cases[] = {
      {"hello", "hello"},
      {"\xc4\xa0the", " the"},          // U+0120 stands for the space
      {"\xc4\x8a", "\n"},               // U+010A for the line feed
      {"\xc3\x83\xc2\xa9", "\xc3\xa9"},  // "é" as the two bytes of its UTF-8
      {"\xc5\x83", "\xad"},             // U+0143 for the soft hyphen byte, the last one not shown as itself
  };
  for (const Case& c : cases) {
    auto r = byte_level_bytes(c.token);
    PV_ASSERT_OK(r);
    EXPECT_EQ(*r, c.bytes) << c.token;
  }
  EXPECT_FALSE(byte_level_bytes("\xe4\xb8\x80"));  // U+4E00 stands for no byte
  EXPECT_FALSE(byte_level_bytes("\xc4"));          // cut UTF-8
}

TEST(ModelConversion, MelFiltersAreWhispersSlaneyTriangles) {
  const auto f80 = mel_filters(80);
  ASSERT_EQ(f80.size(), 80u * 201u);
  // The first triangle spans 0 to 74.5 Hz; the 40 Hz bin lies on its
  // falling side (the value whisper's own filter bank has there).
  EXPECT_NEAR(f80[1], 0.0248626, 1e-6);
  EXPECT_EQ(f80[0], 0.0f);
  const auto f128 = mel_filters(128);
  ASSERT_EQ(f128.size(), 128u * 201u);
  // Every triangle has weight somewhere, none is negative, and the top
  // filter reaches close to 8 kHz.
  for (int m = 0; m < 128; ++m) {
    float most = 0;
    for (int k = 0; k < 201; ++k) {
      EXPECT_GE(f128[static_cast<std::size_t>(m * 201 + k)], 0.0f);
      most = std::max(most, f128[static_cast<std::size_t>(m * 201 + k)]);
    }
    EXPECT_GT(most, 0.0f) << "row " << m;
  }
  EXPECT_GT(f128[127 * 201 + 199], 0.0f);
}

TEST(ModelConversion, DamagedSafetensorsAreRefusedWithTheirFault) {
  test::TempDir dir;
  const std::string four_floats(16, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  std::string huge_len(8, '\xff');
  const Case cases[] = {
      {"short", "abc", "shorter than its header"},
      {"huge header", huge_len + "{}", "its header claims"},
      {"not json", safetensors_bytes(json(), "").replace(8, 4, "nope"), "not JSON"},
      {"outside", safetensors_bytes({{"a", {{"dtype", "F32"}, {"shape", {4}}, {"data_offsets", {0, 32}}}}}, four_floats),
       "outside the file"},
      {"shape", safetensors_bytes({{"a", {{"dtype", "F32"}, {"shape", {3}}, {"data_offsets", {0, 16}}}}}, four_floats),
       "does not match its shape"},
      {"type", safetensors_bytes({{"a", {{"dtype", "I64"}, {"shape", {2}}, {"data_offsets", {0, 16}}}}}, four_floats),
       "cannot be read"},
      {"backwards", safetensors_bytes({{"a", {{"dtype", "F32"}, {"shape", {0}}, {"data_offsets", {8, 4}}}}}, four_floats),
       "outside the file"},
  };
  for (const Case& c : cases) {
    const fs::path p = dir.path() / (std::string(c.name) + ".safetensors");
    test::write_text(p, c.bytes);
    auto r = read_safetensors_header(p);
    ASSERT_FALSE(r) << c.name;
    EXPECT_NE(r.error().to_string().find(c.says), std::string::npos) << c.name << ": " << r.error().to_string();
  }
}

TEST(ModelConversion, AFolderWithoutWhatItNeedsFailsAndWritesNothing) {
  test::TempDir dir;
  write_toolkit_model(dir.path() / "m");
  const fs::path out = dir.path() / "ggml-x.bin";
  // A configuration of another kind of model.
  test::write_text(dir.path() / "m" / "config.json", R"({"d_model": 64})");
  auto r = convert_folder_to_ggml(dir.path() / "m", out, CancelFlag());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().to_string().find("missing field `vocab_size`"), std::string::npos) << r.error().to_string();
  EXPECT_FALSE(fs::exists(out));
  fs::remove(dir.path() / "m" / "vocab.json");
  EXPECT_FALSE(is_convertible_folder(dir.path() / "m"));
}

}  // namespace
}  // namespace palvoro::transcribe
