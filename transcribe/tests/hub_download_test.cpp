// The model download's road through a model hub on loopback: the ggml file
// when the hub has it, else the toolkit files of the same model, checked
// against what the hub says of them and converted.

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/sha.h>

#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "base/testing/testing.h"
#include "transcribe/src/lib/engine.h"
#include "transcribe/src/lib/model_download.h"
#include "transcribe/src/lib/model_file.h"
#include "transcribe/testing/stand_in_model.h"

namespace palvoro::transcribe {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string hex(const unsigned char* d, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += fmt::format("{:02x}", d[i]);
  return out;
}
std::string sha256_of(const std::string& bytes) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
  return hex(d, sizeof d);
}
std::string git_object_of(const std::string& bytes) {
  const std::string blob = fmt::format("blob {}", bytes.size()) + '\0' + bytes;
  unsigned char d[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(blob.data()), blob.size(), d);
  return hex(d, sizeof d);
}

// A hub with no ggml file (it answers 403, as for a repository it does not
// give) and the toolkit files of one model, each with the ETag a hub gives:
// the SHA-256 of a large file, the Git object name of a small one.
class HubTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    testing::write_toolkit_model(dir() / "toolkit");
    for (const char* name : {"model.safetensors", "config.json", "vocab.json"}) {
      files_[name] = test::read_text(dir() / "toolkit" / name);
    }
    server_.Get("/ggerganov/whisper.cpp/resolve/main/ggml-base.bin", [this](const httplib::Request&,
                                                                            httplib::Response& res) {
      count("ggml");
      res.status = 403;
    });
    server_.Get(R"(/openai/whisper-base/resolve/main/([^/]+))", [this](const httplib::Request& req,
                                                                      httplib::Response& res) {
      const std::string name = req.matches[1];
      count(name);
      auto it = files_.find(name);
      if (it == files_.end()) {
        res.status = 404;
        return;
      }
      const bool large = name == "model.safetensors";
      const std::string tag = large ? (wrong_digest_ ? std::string(64, 'a') : sha256_of(it->second))
                                    : git_object_of(it->second);
      res.set_header("ETag", "\"" + tag + "\"");
      res.set_content(it->second, "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
    forget_verified_models();
    const std::string hub = fmt::format("http://127.0.0.1:{}", port_);
    source_.name = "base";
    source_.file_name = "ggml-base.bin";
    source_.size = 147951465;
    source_.sha256 = std::string(Engine(Engine::WhisperBase).model()->sha256);
    source_.url = hub + "/ggerganov/whisper.cpp/resolve/main/ggml-base.bin";
    source_.converted_from = hub + "/openai/whisper-base/resolve/main/";
    limits_.connect = 5s;
    limits_.response_head = 5s;
    limits_.poll = 20ms;
    limits_.stall = 5s;
  }
  void TearDown() override {
    server_.stop();
    thread_.join();
  }
  void count(const std::string& what) {
    std::lock_guard lock(mutex_);
    ++requests_[what];
  }
  int requests(const std::string& what) {
    std::lock_guard lock(mutex_);
    return requests_[what];
  }
  Result<fs::path> ensure(const FractionCallback& progress = {}) {
    return ensure_model_file(source_, dir() / "models", true, CancelFlag(), progress, limits_);
  }

  std::map<std::string, std::string> files_;
  bool wrong_digest_ = false;
  ModelSource source_;
  DownloadLimits limits_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, int> requests_;
};

TEST_F(HubTest, WithoutTheModelFileTheToolkitFilesAreFetchedAndConverted) {
  std::vector<float> fractions;
  auto model = ensure([&](float f) { fractions.push_back(f); });
  PV_ASSERT_OK(model);
  EXPECT_EQ(*model, dir() / "models" / "ggml-base.bin");
  PV_EXPECT_OK(check_model_file(*model));
  EXPECT_EQ(requests("ggml"), 1);
  EXPECT_GE(requests("model.safetensors"), 1);
  EXPECT_EQ(requests("tokenizer.json"), 0);  // the vocabulary was there
  ASSERT_FALSE(fractions.empty());
  EXPECT_FLOAT_EQ(fractions.back(), 1.0f);
  // What was fetched for the conversion is gone; what it made is recorded.
  EXPECT_FALSE(fs::exists(dir() / "models" / "ggml-base.bin.source"));
  auto digest = sha256_file(*model);
  PV_ASSERT_OK(digest);
  EXPECT_NE(test::read_text(converted_record_path(*model)).find(*digest), std::string::npos);

  // The next start of the program accepts the converted file as it is,
  // without asking the hub again.
  forget_verified_models();
  auto again = ensure();
  PV_ASSERT_OK(again);
  EXPECT_EQ(requests("ggml"), 1);

  // A converted file changed afterwards is not the one recorded: it is
  // replaced.
  test::write_text(*model, "damaged");
  forget_verified_models();
  auto replaced = ensure();
  PV_ASSERT_OK(replaced);
  EXPECT_EQ(requests("ggml"), 2);
  PV_EXPECT_OK(check_model_file(*replaced));
}

TEST_F(HubTest, AToolkitFileThatIsNotWhatTheHubSaysIsRefused) {
  wrong_digest_ = true;
  auto model = ensure();
  ASSERT_FALSE(model);
  EXPECT_NE(model.error().to_string().find("model.safetensors failed verification"), std::string::npos)
      << model.error().to_string();
  EXPECT_FALSE(fs::exists(dir() / "models" / "ggml-base.bin"));
  EXPECT_FALSE(fs::exists(converted_record_path(dir() / "models" / "ggml-base.bin")));
}

TEST_F(HubTest, AModelTheHubHasInNeitherFormIsNotFound) {
  source_.converted_from = fmt::format("http://127.0.0.1:{}/openai/whisper-none/resolve/main/", port_);
  auto model = ensure();
  ASSERT_FALSE(model);
  EXPECT_EQ(model.error().to_string().rfind("downloading ", 0), 0u) << model.error().to_string();
}

TEST(HubAddress, TheHubEndpointSettingIsFollowed) {
  {
    test::ScopedEnv env("HF_ENDPOINT", "http://127.0.0.1:9/mirror/ ");
    EXPECT_EQ(hub_endpoint(), "http://127.0.0.1:9/mirror");
  }
  {
    test::ScopedEnv env("HF_ENDPOINT", std::nullopt);
    EXPECT_EQ(hub_endpoint(), "https://huggingface.co");
  }
  const std::string before = model_base_url();
  struct Case {
    std::string base, converted;
  };
  const Case cases[] = {
      {"https://huggingface.co/ggerganov/whisper.cpp/resolve/main/",
       "https://huggingface.co/openai/whisper-small/resolve/main/"},
      {"http://127.0.0.1:9/mirror/ggerganov/whisper.cpp/resolve/main/",
       "http://127.0.0.1:9/mirror/openai/whisper-small/resolve/main/"},
      {"http://host/resolve/main/", ""},  // not a repository of a hub
      {"http://host/models/", ""},
  };
  for (const Case& c : cases) {
    set_model_base_url(c.base);
    EXPECT_EQ(converted_model_url(Engine::WhisperSmall), c.converted) << c.base;
  }
  set_model_base_url(before);
}

}  // namespace
}  // namespace palvoro::transcribe
