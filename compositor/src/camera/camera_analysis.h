#pragma once
// What is known about one camera recording: faces, person mattes and light
// results per 30-second block of camera time, loaded from the cache files
// and grown as blocks are analysed. Shared by everything that draws or
// exports the camera; the lists only grow, each under its own reader-writer
// lock taken for writing only to append.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/condition.h"
#include "base/src/cancel.h"
#include "base/src/error.h"
#include "base/src/thread.h"
#include "compositor/src/camera/cache_files.h"
#include "compositor/src/camera/person_matte.h"
#include "platform/src/faces/face_detector.h"

namespace palvoro::webcam {

using analysis::LightSample;

class CameraAnalysis {
 public:
  // Loads whatever the cache holds; never fails (a missing or damaged file
  // leaves its block to be analysed).
  static std::shared_ptr<CameraAnalysis> open(const std::filesystem::path& camera_dir, double duration);
  // As `open`, with nothing read yet: `read_stored` reads the cache later,
  // on a thread where reading every block's file (a long camera's mattes
  // run to a hundred megabytes) keeps nobody waiting.
  static std::shared_ptr<CameraAnalysis> unread(const std::filesystem::path& camera_dir, double duration);
  // Reads what the cache holds into blocks and lights not had yet (the
  // generation moves on when anything was read).
  void read_stored();

  const std::filesystem::path& camera_dir() const { return camera_dir_; }
  double duration() const { return duration_; }
  std::uint32_t block_count() const { return block_count_; }
  // Block i covers [30 i, 30 i + 30) seconds; the last one runs on forever.
  double block_start(std::uint32_t i) const;
  double block_end(std::uint32_t i) const;

  std::shared_ptr<AnalysisBlock> block_at(double t) const;
  // The person matte for camera time t: the last one at or before t in the
  // block that holds t. None while that block is not analysed, when it has
  // no mattes, or when the matte cannot be read.
  std::shared_ptr<const Matte> matte_at(double t) const;
  // Whether the block that holds t has person mattes.
  bool has_mattes_at(double t) const;
  bool has_light(std::uint32_t i) const;
  std::shared_ptr<const LightFile> light_for_block(std::uint32_t i) const;
  // Raised each time a light result arrives, and when `read_stored` found
  // something.
  std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

  // Blocks without faces, or (with `want_light`) without a light result, or
  // whose mattes `network` has not made (when it is not empty): the network
  // there now (`available_matte_network`) in the short form.
  std::vector<std::uint32_t> missing_blocks(bool want_light) const;
  std::vector<std::uint32_t> missing_blocks(bool want_light, std::string_view network) const;
  // Whether block i is analysed but `network` (not empty) did not make its
  // mattes: the block analysed without a network, or with another one.
  bool lacks_mattes(std::uint32_t i, std::string_view network) const;
  // Whether block i is analysed without any matte network.
  bool analysed_without_network(std::uint32_t i) const;

  // Analyses every missing block in order on this thread; stops at the
  // first failure.
  Status analyze_missing(bool want_light);

  // Every face of every block, sorted by time.
  std::vector<Face> faces_by_time() const;
  // The light samples of blocks first..last within `window` seconds of t.
  std::vector<LightSample> light_near(std::uint32_t first, std::uint32_t last, double t, double window) const;

  // Publishing results (the block analysis does this). A block or light
  // result made again (mattes from a network that came later) takes the
  // place of the one before it.
  void append_block(std::shared_ptr<AnalysisBlock> block);
  void append_light(std::uint32_t i, std::shared_ptr<const LightFile> light);

  // One analyser a block at a time (the editor's background analysis and an
  // export may want the same block): held while a block is analysed.
  class BlockClaim {
   public:
    BlockClaim(BlockClaim&& o) noexcept : owner_(std::exchange(o.owner_, nullptr)), block_(o.block_) {}
    BlockClaim& operator=(BlockClaim&&) = delete;
    ~BlockClaim();

   private:
    friend class CameraAnalysis;
    BlockClaim(CameraAnalysis* owner, std::uint32_t block) : owner_(owner), block_(block) {}
    CameraAnalysis* owner_;
    std::uint32_t block_;
  };
  // Claims block i, waiting while another thread analyses it. Setting
  // `cancel` ends the wait ("cancelled", of kind Interrupted). While it
  // waits, `waiting` (may be empty) hears how far the other analyser of the
  // block has come, so that a bar waiting on it moves with it.
  Result<BlockClaim> claim(std::uint32_t i, const CancelFlag& cancel,
                           const std::function<void(double)>& waiting = {});
  // How far the holder of block i's claim has come (0 to 1), told by it.
  void note_block_share(std::uint32_t i, double share);

 private:
  CameraAnalysis() = default;
  // The cache's blocks and lights into those not had yet; whether any.
  bool read_cache();

  std::mutex claims_mutex_;
  Condition claims_changed_{"camera analysis: claims changed"};
  std::vector<std::uint32_t> claimed_;
  std::vector<std::pair<std::uint32_t, double>> claimed_shares_;  // of the blocks claimed

  std::filesystem::path camera_dir_;
  double duration_ = 0;
  std::uint32_t block_count_ = 1;
  mutable std::shared_mutex blocks_mutex_;
  std::vector<std::shared_ptr<AnalysisBlock>> blocks_;
  mutable std::shared_mutex lights_mutex_;
  std::vector<std::pair<std::uint32_t, std::shared_ptr<const LightFile>>> lights_;
  std::atomic<std::uint64_t> generation_{0};
};

// The number of 30-second blocks of a recording `duration` seconds long: at
// least 1 (also for a duration that is zero, negative or not a number).
std::uint32_t block_count(double duration);

// Makes the face detector a block analysis uses.
using DetectorFactory = std::function<Result<std::unique_ptr<platform::faces::FaceDetector>>()>;

// Hears how far a block's analysis has come: the share (0..1) of the
// block's camera time analysed so far.
using BlockProgress = std::function<void(double share)>;

// Analyses block i of the recording: faces about ten times a second, the
// light of each analysed frame and the person's matte about three times a
// second, written to the cache and published in the analysis. When the
// block's faces are known already only the light is measured. Without a
// matte network (`matters` empty, or failing) the block gets no mattes.
// Blocking; runs on the caller's thread. The short forms use the system's
// face detector and `default_matter`. Setting `cancel` gives the block up
// between two frames (an error of kind Interrupted, "cancelled"; the block
// stays missing).
Status detect_faces(CameraAnalysis& analysis, std::uint32_t block);
Status detect_faces(CameraAnalysis& analysis, std::uint32_t block, const CancelFlag& cancel,
                    const BlockProgress& progress);
Status detect_faces(CameraAnalysis& analysis, std::uint32_t block, const DetectorFactory& detectors,
                    const MatterFactory& matters = {}, const CancelFlag& cancel = {},
                    const BlockProgress& progress = {});

// The grey picture the detector sees: the first plane reduced by
// f = ceil(width / 640) in both directions by integer box means.
struct GreyPicture {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
GreyPicture grey_picture(std::span<const std::uint8_t> first_plane, std::uint32_t width, std::uint32_t height,
                         std::size_t stride);

// The face of the block's stored faces used for a frame at t, when it lies
// within 0.15 s.
std::optional<Face> stored_face_near(std::span<const Face> faces, double t);

// One camera recording to analyse in the background, with the time (on the
// playhead's time base) at which its time 0 lies.
struct AnalysisEntry {
  double offset = 0;
  std::shared_ptr<CameraAnalysis> analysis;
  // Made `unread`: the thread reads its cache before it looks for work.
  bool read_stored = false;
};

// How far the background analysis is, for the person: whether it works,
// whether the block in hand gets mattes (the camera is being cut out), and
// the share of the work it found that is done. Written by the thread, read
// by the window.
struct AnalysisProgress {
  std::atomic<bool> working{false};
  std::atomic<bool> cutting{false};
  std::atomic<double> share{0};
};

// What the thread tells the window: its progress, and `wake` (when given)
// after each block and, while a block is analysed, every quarter second.
struct AnalysisReports {
  std::shared_ptr<AnalysisProgress> progress;
  std::function<void()> wake;
};

// The body of the "camera analysis" thread: analyses the missing block
// nearest the playhead `position` (seconds) first, until everything is
// analysed, a block fails (logged) or `cancel` is set. When blocks were
// analysed without a matte network and none is here, the default network
// is asked for once, and their mattes are made when it comes. Without `detectors`
// the system's detector and `default_matter` (whose download `cancel` ends)
// are used.
void camera_analysis_thread(std::vector<AnalysisEntry> entries, CancelFlag cancel,
                            std::shared_ptr<std::atomic<double>> position,
                            const DetectorFactory& detectors = {}, const MatterFactory& matters = {},
                            const AnalysisReports& reports = {});

// Owns a running "camera analysis" thread; dropping it cancels the thread
// and waits for the block in progress (for the frame in progress when the
// block makes mattes).
class AnalysisThread {
 public:
  static AnalysisThread start(std::vector<AnalysisEntry> entries, DetectorFactory detectors = {},
                              MatterFactory matters = {}, std::function<void()> wake = {});
  AnalysisThread() = default;
  AnalysisThread(AnalysisThread&&) noexcept = default;
  AnalysisThread& operator=(AnalysisThread&&) = delete;
  ~AnalysisThread();

  void set_position(double seconds);
  // Waits for the thread to end on its own.
  void join() { thread_.join(); }
  bool running() const { return thread_.joinable(); }
  const AnalysisProgress& progress() const { return *progress_; }

 private:
  CancelFlag cancel_;
  std::shared_ptr<AnalysisProgress> progress_ = std::make_shared<AnalysisProgress>();
  std::shared_ptr<std::atomic<double>> position_ = std::make_shared<std::atomic<double>>(0.0);
  Thread thread_;
};

}  // namespace palvoro::webcam
