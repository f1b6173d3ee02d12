/*
 * Checks where the spoken words of a take are stored, how they are written and read back, and how
 * they are gathered for a list of takes. A TakeRef is turned into a file path, which writing uses
 * to find its target, while reading is given the path itself. Loading goes through camera and
 * voiceover takes and returns two maps keyed by take name, leaving out takes whose words cannot be
 * read. The tests run on real files in a temporary folder that is set up anew for each of them.
 */
#include "project/src/take_words.h"

#include "project/src/slides/voice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace palvoro {
namespace {

namespace fs = std::filesystem;

class TakeWordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests apart, even when they run at the same
    // time.
    dir_ = fs::temp_directory_path() /
           ("palvoro-words-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    // The take folders are made here because writing words does not create them. take-3 and
    // take-9, used below, have none.
    fs::create_directories(dir_ / "camera-takes" / "take-1");
    fs::create_directories(dir_ / "camera-takes" / "take-2");
    fs::create_directories(dir_ / "voiceover");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The stream is a temporary and closes at the end of the statement, so the text is on disk
  // before the next call reads it.
  void put(const fs::path& rel, const std::string& text) { std::ofstream(dir_ / rel, std::ios::binary) << text; }
  std::string slurp(const fs::path& rel) {
    std::ifstream in(dir_ / rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir_;
};

TEST_F(TakeWordsTest, WordsFilesLieBesideTheirTakes) {
  // Only the last extension is replaced, so "a.b.wav" keeps its inner dot. A camera take is a
  // folder and holds its words inside, under a fixed name.
  EXPECT_EQ(*take_words::path(dir_, {TakeRef::Kind::Voiceover, "a.b.wav"}), dir_ / "voiceover" / "a.b.words.json");
  EXPECT_EQ(*take_words::path(dir_, {TakeRef::Kind::Voiceover, "take"}), dir_ / "voiceover" / "take.words.json");
  EXPECT_EQ(*take_words::path(dir_, {TakeRef::Kind::Camera, "take-1"}), dir_ / "camera-takes" / "take-1" / "words.json");
  // Names from the project file are never joined into paths outside it.
  for (const char* bad : {"../x", "", "..", "a/b"}) {
    EXPECT_FALSE(take_words::path(dir_, {TakeRef::Kind::Camera, bad})) << bad;
    EXPECT_FALSE(take_words::write(dir_, {TakeRef::Kind::Voiceover, bad}, {})) << bad;
  }
}

TEST_F(TakeWordsTest, WritesCompactlyAndReadsBack) {
  const std::vector<SpokenWord> words = {{"Hello", 0, 400.5}, {"there", 450, 800}};
  ASSERT_TRUE(take_words::write(dir_, {TakeRef::Kind::Voiceover, "take 3.wav"}, words));
  // Compares the exact text: no spaces, a fixed key order, and whole times written with a decimal
  // part, so 0 becomes 0.0.
  EXPECT_EQ(slurp("voiceover/take 3.words.json"),
            R"([{"text":"Hello","startMs":0.0,"endMs":400.5},{"text":"there","startMs":450.0,"endMs":800.0}])");
  // The temporary name carries the process id; after a successful write it must be gone.
  EXPECT_FALSE(fs::exists(dir_ / "voiceover" / ("take 3.tmp-" + std::to_string(::getpid()))));
  EXPECT_EQ(take_words::read(dir_ / "voiceover" / "take 3.words.json"), words);

  // The take's folder must exist: nothing is created for it.
  auto st = take_words::write(dir_, {TakeRef::Kind::Camera, "take-9"}, words);
  ASSERT_FALSE(st);
  // The front of the chain is the outermost context, which names the file that was to be written.
  EXPECT_EQ(st.error().chain().front(), "writing " + (dir_ / "camera-takes" / "take-9" / "words.json").string());
}

TEST_F(TakeWordsTest, LoadingSkipsTakesWithoutReadableWords) {
  fs::create_directories(dir_ / "camera-takes" / "v.wav");
  // An empty list is a valid result: take-1 gets an entry without words, while take-2 gets no
  // entry.
  put("camera-takes/take-1/words.json", "[]");
  put("camera-takes/take-2/words.json", R"({"text": "x"})");
  put("camera-takes/v.wav/words.json", R"([{"text": "Early", "startMs": 1, "endMs": 2}])");
  put("voiceover/v.words.json", R"([{"text": "Hi", "startMs": 1, "endMs": 2}])");
  std::vector<CameraTake> cams(5);
  cams[0].folder = "take-1";
  cams[1].folder = "take-2";  // an object, not a list
  cams[2].folder = "take-3";  // no file
  cams[3].folder = "v.wav";
  cams[4].folder = "../../etc";
  std::vector<VoiceoverTake> voices(1);
  voices[0].file = "v.wav";  // kept apart from the camera take of the same name

  const auto words = slide_voice::load_take_words(dir_, cams, voices);
  // Of five camera takes only take-1 and v.wav are left. The folder name that climbs out of the
  // project is passed over like a missing file and does not stop the rest from loading.
  ASSERT_EQ(words.camera.size(), 2u);
  EXPECT_TRUE(words.camera.at("take-1").empty());
  EXPECT_EQ(words.camera.at("v.wav"), (std::vector<SpokenWord>{{"Early", 1, 2}}));
  ASSERT_EQ(words.voiceover.size(), 1u);
  EXPECT_EQ(words.voiceover.at("v.wav"), (std::vector<SpokenWord>{{"Hi", 1, 2}}));
}

}  // namespace
}  // namespace palvoro
