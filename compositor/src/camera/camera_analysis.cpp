/*
 * Keeps the per-block results of one camera recording in memory and runs the background loop that
 * fills the gaps. Blocks and lights come from the cache through read_cache or from a block
 * analysis through append_block and append_light, and the lookups hand out shared pointers so that
 * no lock outlives the search. missing_blocks turns what is held into work; camera_analysis_thread
 * picks from it by distance to the playhead and calls detect_faces, then looks again. Claims keep
 * two threads from holding the same block at once. AnalysisThread owns that loop's thread and
 * reaches it through shared progress, position and cancel state.
 */
#include "compositor/src/camera/camera_analysis.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <limits>
#include <mutex>

#include "base/src/log.h"
#include "project/src/timeline.h"

namespace palvoro::webcam {
namespace fs = std::filesystem;

// Rounds up, so 61 s gives ceil(2.03) = 3 blocks. The negated comparisons also catch NaN, and the
// upper bound is tested before the cast because converting a double that does not fit the integer
// is undefined. The final max covers a duration so tiny that the division underflows to zero.
std::uint32_t block_count(double duration) {
  if (!(duration > 0)) return 1;
  const double n = std::ceil(duration / kBlockSeconds);
  if (!(n < 4294967295.0)) return 4294967295u;
  return std::max<std::uint32_t>(static_cast<std::uint32_t>(n), 1);
}

double CameraAnalysis::block_start(std::uint32_t i) const { return double{kBlockSeconds} * i; }

// Ends where the next block starts, so there is neither gap nor overlap: with 3 blocks the ends
// are 30, 60 and infinity. The sum is made in 64 bits so that the largest index does not wrap to 0
// and miss the test for the last block.
double CameraAnalysis::block_end(std::uint32_t i) const {
  if (std::uint64_t{i} + 1 >= block_count_) return std::numeric_limits<double>::infinity();
  return double{kBlockSeconds} * i + kBlockSeconds;
}

// The generation stays at 0 here even when the cache held something, since nobody else can have
// seen the object yet.
std::shared_ptr<CameraAnalysis> CameraAnalysis::open(const fs::path& camera_dir, double duration) {
  auto a = unread(camera_dir, duration);
  (void)a->read_cache();
  return a;
}

std::shared_ptr<CameraAnalysis> CameraAnalysis::unread(const fs::path& camera_dir, double duration) {
  std::shared_ptr<CameraAnalysis> a(new CameraAnalysis());
  a->camera_dir_ = camera_dir;
  a->duration_ = duration;
  a->block_count_ = webcam::block_count(duration);
  return a;
}

void CameraAnalysis::read_stored() {
  // Read after others had the analysis: they look again.
  if (read_cache()) generation_.fetch_add(1, std::memory_order_acq_rel);
}

// Gathers everything from disk into local lists first and takes the writer locks only to merge, so
// lookups on other threads are not held up by file reading. True means that the cache held
// something, even if all of it was known already.
bool CameraAnalysis::read_cache() {
  std::vector<std::shared_ptr<AnalysisBlock>> blocks;
  // A readable whole-recording cache stands in for the block files, which are then not looked at.
  // The lights below are read in both cases.
  if (auto legacy = read_legacy_cache(camera_dir_)) {
    blocks.push_back(std::move(*legacy));
  } else {
    for (std::uint32_t i = 0; i < block_count_; ++i) {
      const fs::path path = analysis_block_path(camera_dir_, i);
      auto block = read_block_file(path, block_start(i), block_end(i));
      if (!block) continue;
      // A cache that does not name the network of its mattes: mattes of an
      // unknown network are kept, a block without any waits for one.
      auto named = read_matte_network(camera_dir_, i);
      (*block)->matte_network = named ? *named : (*block)->mattes.empty() ? "" : kMatteNetworkUnknown;
      blocks.push_back(std::move(*block));
    }
  }
  std::vector<std::pair<std::uint32_t, std::shared_ptr<const LightFile>>> lights;
  for (std::uint32_t i = 0; i < block_count_; ++i) {
    if (auto light = read_light_file(camera_dir_, i)) lights.push_back(std::move(*light));
  }
  if (blocks.empty() && lights.empty()) return false;
  {
    std::unique_lock lock(blocks_mutex_);
    for (auto& b : blocks) {
      // What is already held wins over the stored copy: a block analysed while the files were
      // being read must not be doubled or pushed out by an older one.
      const bool had = std::any_of(blocks_.begin(), blocks_.end(),
                                   [&](const auto& mine) { return mine->start == b->start; });
      if (!had) blocks_.push_back(std::move(b));
    }
  }
  {
    std::unique_lock lock(lights_mutex_);
    for (auto& l : lights) {
      const bool had = std::any_of(lights_.begin(), lights_.end(), [&](const auto& e) { return e.first == l.first; });
      if (!had) lights_.push_back(std::move(l));
    }
  }
  return true;
}

// Start is included and end is not, so t = 30 belongs to block 1. The returned pointer keeps the
// block alive after the lock is gone, even if append_block puts another in its place.
std::shared_ptr<AnalysisBlock> CameraAnalysis::block_at(double t) const {
  std::shared_lock lock(blocks_mutex_);
  for (const auto& b : blocks_) {
    if (b->start <= t && t < b->end) return b;
  }
  return nullptr;
}

// The lock is released inside block_at, so the disk read that may follow delays no writer.
std::shared_ptr<const Matte> CameraAnalysis::matte_at(double t) const {
  if (!std::isfinite(t)) return nullptr;
  auto block = block_at(t);
  return block ? block->matte_at(t) : nullptr;
}

bool CameraAnalysis::has_mattes_at(double t) const {
  auto block = std::isfinite(t) ? block_at(t) : nullptr;
  return block && !block->mattes.empty();
}

bool CameraAnalysis::has_light(std::uint32_t i) const { return light_for_block(i) != nullptr; }

std::shared_ptr<const LightFile> CameraAnalysis::light_for_block(std::uint32_t i) const {
  std::shared_lock lock(lights_mutex_);
  for (const auto& [index, light] : lights_) {
    if (index == i) return light;
  }
  return nullptr;
}

std::vector<std::uint32_t> CameraAnalysis::missing_blocks(bool want_light) const {
  return missing_blocks(want_light, available_matte_network());
}

// A block is listed once however many reasons apply, and in ascending order. A held block is
// recognised by its start time, which is why one block spanning the whole recording counts for
// every index.
std::vector<std::uint32_t> CameraAnalysis::missing_blocks(bool want_light, std::string_view network) const {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < block_count_; ++i) {
    if (!block_at(block_start(i)) || (want_light && !has_light(i)) || lacks_mattes(i, network)) out.push_back(i);
  }
  return out;
}

// A block not analysed at all gives false; missing_blocks catches that case with its own test. For
// network "a", a block made by "b" or by none lacks its mattes, while one marked unknown does not.
bool CameraAnalysis::lacks_mattes(std::uint32_t i, std::string_view network) const {
  if (network.empty()) return false;
  auto block = block_at(block_start(i));
  return block && block->matte_network != kMatteNetworkUnknown && block->matte_network != network;
}

// The list is taken once at the start, so blocks that become missing during the run are not picked
// up.
Status CameraAnalysis::analyze_missing(bool want_light) {
  for (std::uint32_t i : missing_blocks(want_light)) PV_TRY(detect_faces(*this, i));
  return ok();
}

// Blocks lie in order of arrival, not of time, hence the sort. Faces are copied under the lock and
// sorted after it is released.
std::vector<Face> CameraAnalysis::faces_by_time() const {
  std::vector<Face> out;
  {
    std::shared_lock lock(blocks_mutex_);
    for (const auto& b : blocks_) out.insert(out.end(), b->faces.begin(), b->faces.end());
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Face& a, const Face& b) { return timeline::total_less(a.time, b.time); });
  return out;
}

// The counter is 64 bits wide because a 32-bit one could never pass a `last` of 4294967295 and the
// loop would not end. Both edges of the window count: t = 10 with a window of 2 takes samples from
// 8 to 12. They come out block by block, not sorted.
std::vector<LightSample> CameraAnalysis::light_near(std::uint32_t first, std::uint32_t last, double t,
                                                    double window) const {
  std::vector<LightSample> out;
  for (std::uint64_t i = first; i <= last; ++i) {
    auto light = light_for_block(static_cast<std::uint32_t>(i));
    if (!light) continue;
    for (const LightSample& s : light->light) {
      if (std::abs(s.time - t) <= window) out.push_back(s);
    }
  }
  return out;
}

bool CameraAnalysis::analysed_without_network(std::uint32_t i) const {
  auto block = block_at(block_start(i));
  return block && block->matte_network.empty();
}

// Only a block with the same start and end is replaced. The pointer is swapped, not the block
// behind it, so a reader that holds the old one can go on using it.
void CameraAnalysis::append_block(std::shared_ptr<AnalysisBlock> block) {
  std::unique_lock lock(blocks_mutex_);
  for (auto& b : blocks_) {
    if (b->start == block->start && b->end == block->end) {
      b = std::move(block);
      return;
    }
  }
  blocks_.push_back(std::move(block));
}

// The generation is raised after the light is in the list, so whoever sees the new number also
// finds the new result.
void CameraAnalysis::append_light(std::uint32_t i, std::shared_ptr<const LightFile> light) {
  {
    std::unique_lock lock(lights_mutex_);
    auto it = std::find_if(lights_.begin(), lights_.end(), [i](const auto& e) { return e.first == i; });
    if (it != lights_.end()) it->second = std::move(light);
    else lights_.emplace_back(i, std::move(light));
  }
  generation_.fetch_add(1, std::memory_order_acq_rel);
}

// The search and the entry into claimed_ happen under one lock, so only one caller can get a
// block. The claim keeps a plain pointer to this analysis, which must outlive it.
Result<CameraAnalysis::BlockClaim> CameraAnalysis::claim(std::uint32_t i, const CancelFlag& cancel,
                                                         const std::function<void(double)>& waiting) {
  std::unique_lock lock(claims_mutex_);
  while (std::find(claimed_.begin(), claimed_.end(), i) != claimed_.end()) {
    if (cancel.is_cancelled()) return fail("cancelled", ErrorKind::Interrupted);
    // The cancel flag has no way to wake us: it is looked at every 50 ms.
    claims_changed_.wait_for(lock, std::chrono::milliseconds(50));
    if (waiting) {
      double share = 0;
      for (const auto& [block, s] : claimed_shares_)
        if (block == i) share = s;
      // The callback runs unlocked, so a slow one does not hold up other claims or the holder's
      // release. A release during the call is not lost, because the loop looks at claimed_ again
      // after locking.
      lock.unlock();
      waiting(share);
      lock.lock();
    }
  }
  // Also reached without any wait: a cancelled caller gets no claim even when the block is free.
  if (cancel.is_cancelled()) return fail("cancelled", ErrorKind::Interrupted);
  claimed_.push_back(i);
  return BlockClaim(this, i);
}

void CameraAnalysis::note_block_share(std::uint32_t i, double share) {
  std::lock_guard lock(claims_mutex_);
  for (auto& [block, s] : claimed_shares_) {
    if (block == i) {
      s = share;
      return;
    }
  }
  claimed_shares_.emplace_back(i, share);
}

// A moved-from claim has no owner and releases nothing. The share goes together with the claim, or
// those waiting on the next holder would first hear the old holder's figure.
CameraAnalysis::BlockClaim::~BlockClaim() {
  if (!owner_) return;
  {
    std::lock_guard lock(owner_->claims_mutex_);
    auto& c = owner_->claimed_;
    c.erase(std::remove(c.begin(), c.end(), block_), c.end());
    auto& shares = owner_->claimed_shares_;
    shares.erase(std::remove_if(shares.begin(), shares.end(), [&](const auto& e) { return e.first == block_; }),
                 shares.end());
  }
  owner_->claims_changed_.notify_all();
}

void camera_analysis_thread(std::vector<AnalysisEntry> entries, CancelFlag cancel,
                            std::shared_ptr<std::atomic<double>> position, const DetectorFactory& detectors,
                            const MatterFactory& matters, const AnalysisReports& reports) {
  const MatterFactory system_matter = detectors ? MatterFactory() : default_matter(cancel);
  bool asked_for_network = false;
  AnalysisProgress* progress = reports.progress.get();
  using Clock = std::chrono::steady_clock;
  Clock::time_point last_wake = Clock::now();
  // Tells the window that the work ended, whichever way.
  struct Ended {
    AnalysisProgress* progress;
    const std::function<void()>& wake;
    ~Ended() {
      if (progress) {
        progress->working = false;
        progress->cutting = false;
      }
      if (wake) wake();
    }
  } ended{progress, reports.wake};
  // Stored results are read before the first search for work, so blocks already in the cache are
  // not counted as missing and analysed again.
  for (const AnalysisEntry& e : entries) {
    if (cancel.is_cancelled()) return;
    if (e.read_stored && e.analysis) e.analysis->read_stored();
  }
  std::size_t done_blocks = 0;
  for (;;) {
    if (cancel.is_cancelled()) return;
    // Position and network are read afresh each round, and the search starts over, since the
    // playhead moves, a network may arrive and another thread may finish blocks in the meantime.
    const double at = position->load();
    const std::string network = available_matte_network();
    // The missing block whose middle lies nearest the playhead; the earlier
    // entry and block win a tie.
    CameraAnalysis* best = nullptr;
    std::uint32_t best_block = 0;
    double best_score = std::numeric_limits<double>::infinity();
    std::size_t missing = 0;
    for (const AnalysisEntry& e : entries) {
      if (!e.analysis) continue;
      for (std::uint32_t i : e.analysis->missing_blocks(true, network)) {
        ++missing;
        // Block 2 of a recording at offset 10 has its middle at 2.5 * 30 + 10 = 85, so a playhead
        // at 80 scores it 5. The `!best` test below takes the first candidate even if its score is
        // infinite or NaN.
        const double score = std::abs((i + 0.5) * kBlockSeconds + e.offset - at);
        if (!best || score < best_score) {
          best = e.analysis.get();
          best_block = i;
          best_score = score;
        }
      }
    }
    if (!best) {
      // Blocks analysed offline get their mattes once the default network
      // can be had (its download is remembered when it fails).
      if (asked_for_network || !system_matter || !network.empty()) return;
      // Set before asking, so a second round without work ends the thread instead of asking again.
      // Once the network is there, `continue` lets the search find the blocks that lack its
      // mattes.
      asked_for_network = true;
      bool without = false;
      for (const AnalysisEntry& e : entries) {
        for (std::uint32_t i = 0; e.analysis && !without && i < e.analysis->block_count(); ++i)
          without = e.analysis->analysed_without_network(i);
      }
      if (!without || !system_matter() || available_matte_network().empty()) return;
      continue;
    }
    if (progress) {
      progress->working = true;
      // Mattes come when a network is here (or given).
      progress->cutting = detectors ? static_cast<bool>(matters) : !network.empty();
      progress->share = static_cast<double>(done_blocks) / static_cast<double>(done_blocks + missing);
    }
    BlockProgress heard;
    if (progress || reports.wake) {
      // With 2 blocks done and 6 missing, half of the current block gives (2 + 0.5) / 8 = 0.3125.
      // The total is captured by value and stays fixed for the block; the next round counts anew.
      heard = [&, total = static_cast<double>(done_blocks + missing)](double share) {
        if (progress) progress->share = (static_cast<double>(done_blocks) + share) / total;
        const auto now = Clock::now();
        if (reports.wake && now - last_wake >= std::chrono::milliseconds(250)) {
          last_wake = now;
          reports.wake();
        }
      };
    }
    auto done = detectors ? detect_faces(*best, best_block, detectors, matters, cancel, heard)
                          : detect_faces(*best, best_block,
                                         [] { return platform::faces::create_face_detector(); }, system_matter, cancel,
                                         heard);
    ++done_blocks;
    if (reports.wake) reports.wake();
    if (!done && cancel.is_cancelled()) return;
    // A failed block would still be missing and could be chosen again without end, so the thread
    // stops here. Cancelling is no failure and is not logged.
    if (!done) {
      log::line("camera analysis", done.error().to_string());
      return;
    }
  }
}

// The thread gets its own shared pointers to progress and position, not a pointer to this handle,
// so the handle can be moved while the thread runs.
AnalysisThread AnalysisThread::start(std::vector<AnalysisEntry> entries, DetectorFactory detectors,
                                     MatterFactory matters, std::function<void()> wake) {
  AnalysisThread t;
  // Working from the start, so that the window shows it at once.
  t.progress_->working = true;
  auto thread = Thread::spawn("camera analysis", [entries = std::move(entries), cancel = t.cancel_,
                                                  position = t.position_, detectors = std::move(detectors),
                                                  matters = std::move(matters),
                                                  reports = AnalysisReports{t.progress_, std::move(wake)}]() mutable {
    camera_analysis_thread(std::move(entries), cancel, position, detectors, matters, reports);
  });
  if (!thread) t.progress_->working = false;
  // Without a thread nothing is analysed; the handle still works.
  if (thread) t.thread_ = std::move(*thread);
  return t;
}

// Cancelling comes first; a bare join would wait until all remaining blocks are done. A handle
// that was never started has nothing to join.
AnalysisThread::~AnalysisThread() {
  if (thread_.joinable()) {
    cancel_.cancel();
    thread_.join();
  }
}

// A moved-from handle has no position any more, hence the test. The new value counts when the next
// block is chosen and does not interrupt the one in hand.
void AnalysisThread::set_position(double seconds) {
  if (position_) position_->store(seconds);
}

}  // namespace palvoro::webcam
