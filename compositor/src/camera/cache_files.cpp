/*
 * Stores a block's faces and person mattes in a little-endian binary file, with its light samples
 * and matte network name in separate JSON files, and reads them back. Writers build the whole
 * content in memory and hand it to an atomic write under a temp name of its own. Reading a block
 * loads the faces but only indexes the mattes: AnalysisBlock keeps each matte's offset, and
 * matte_at fetches the pixels when a time is asked for. Matte sizes are therefore checked against
 * the file's length twice, on indexing and again on fetching.
 */
#include "compositor/src/camera/cache_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "base/src/file.h"
#include "base/src/fsutil.h"
#include "base/src/json/json.h"

namespace palvoro::webcam {
namespace fs = std::filesystem;
namespace {

// Five doubles and a float: 5 * 8 + 4. It must match what write_block_file stores for a face.
constexpr std::size_t kFaceRecordBytes = 44;
// A double time, then width and height as 32-bit numbers: 8 + 4 + 4.
constexpr std::size_t kMatteHeaderBytes = 16;
constexpr std::size_t kBufferBytes = 8 * 1024;
// What a sound cache can hold. A block is analysed about ten frames a
// second, one face and at most one matte each; the bounds leave ten times
// that. The older whole-recording cache covers a day at that rate. A matte
// is never empty and never larger than a camera picture.
constexpr std::uint32_t kMaxBlockRecords = kBlockSeconds * 100;
constexpr std::size_t kMaxLegacyMattes = 24 * 3600 * 10;
constexpr std::uint32_t kMaxMatteSide = 16384;

// Counters for temp names, so that two writes in this process never share one; light_writes also
// serves the matte network files.
std::atomic<std::uint64_t> block_writes{0};
std::atomic<std::uint64_t> light_writes{0};

// Little-endian numbers in and out, whatever the machine's order.
template <class T>
T load(const std::uint8_t* p) {
  using U = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
  U u = 0;
  // The byte is widened to U before the shift; as a plain int it could not be shifted by 32 or
  // more. Bytes 02 01 00 00 give 0x0102, or 258.
  for (std::size_t i = 0; i < sizeof(U); ++i) u |= static_cast<U>(p[i]) << (8 * i);
  return std::bit_cast<T>(u);
}

// The reverse of load. Only types of 4 or 8 bytes compile, because bit_cast needs equal sizes.
template <class T>
void store(std::string& out, T v) {
  using U = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
  const U u = std::bit_cast<U>(v);
  for (std::size_t i = 0; i < sizeof(U); ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
}

// A read-only file with its length as it was when opened, read through a
// small buffer. Only regular files are read; a FIFO does not block the open.
class CacheFile {
 public:
  static Result<std::unique_ptr<CacheFile>> open(const fs::path& path) {
    PV_TRY_ASSIGN(File opened, File::open(path, O_RDONLY | O_NONBLOCK));
    PV_TRY_ASSIGN(const struct stat st, opened.stat());
    // The type is checked on the opened descriptor, not the path, so the file checked is the file
    // read.
    if (!S_ISREG(st.st_mode)) return fail("not a regular file", ErrorKind::InvalidData);
    auto file = std::unique_ptr<CacheFile>(new CacheFile(std::move(opened)));
    file->length_ = static_cast<std::uint64_t>(st.st_size);
    return file;
  }

  const File& file() const { return file_; }
  std::uint64_t length() const { return length_; }
  std::uint64_t position() const { return pos_; }

  // Fills all of `out` or fails. With an empty buffer and enough file left, a 10000-byte read
  // copies 8192 bytes, refills, then copies the other 1808. After a failure the position stays
  // behind the bytes already copied.
  Status read(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
      if (pos_ < buf_start_ || pos_ >= buf_start_ + buf_len_) {
        // Bytes added to the file after opening are not seen, because refills stop at the recorded
        // length.
        const std::uint64_t left = length_ > pos_ ? length_ - pos_ : 0;
        if (left == 0) return fail("unexpected end of file", ErrorKind::UnexpectedEof);
        buf_start_ = pos_;
        buf_len_ = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBufferBytes));
        auto filled = file_.read_exact_at(std::span(buffer_.data(), buf_len_), buf_start_);
        if (!filled) {
          // Marks the buffer as empty, so a later read fills it again instead of using bytes from
          // the failed one.
          buf_len_ = 0;
          return filled;
        }
      }
      const std::size_t at = static_cast<std::size_t>(pos_ - buf_start_);
      const std::size_t n = std::min(out.size() - done, buf_len_ - at);
      std::memcpy(out.data() + done, buffer_.data() + at, n);
      done += n;
      pos_ += n;
    }
    return ok();
  }

 private:
  explicit CacheFile(File file) : file_(std::move(file)) {}
  File file_;
  std::uint64_t length_ = 0;
  std::uint64_t pos_ = 0;
  std::uint64_t buf_start_ = 0;
  std::size_t buf_len_ = 0;
  std::array<std::uint8_t, kBufferBytes> buffer_{};
};

// Moves the file's position past the four magic bytes. `magic` must hold at least four, as that
// many are compared.
Status check_magic(CacheFile& file, std::string_view magic, std::string_view fault) {
  std::array<std::uint8_t, 4> got{};
  PV_TRY(file.read(got));
  if (std::memcmp(got.data(), magic.data(), 4) != 0) return fail(std::string(fault), ErrorKind::InvalidData);
  return ok();
}

// Pads the number to four digits: block 7 gives "block-0007.bin". Larger numbers keep all their
// digits.
std::string block_name(std::string_view stem, std::uint32_t block, std::string_view ext) {
  return fmt::format("{}-{:04}{}", stem, block, ext);
}

}  // namespace

fs::path analysis_block_path(const fs::path& camera_dir, std::uint32_t block) {
  return camera_dir / "analysis-v2" / block_name("block", block, ".bin");
}

fs::path light_file_path(const fs::path& camera_dir, std::uint32_t block) {
  return camera_dir / "analysis-v2" / analysis::light_file_name(block);
}

fs::path matte_network_path(const fs::path& camera_dir, std::uint32_t block) {
  return camera_dir / "analysis-v2" / block_name("mattes", block, ".json");
}

// Only the extension changes, so the temp file sits in the target's folder: "block-0007.bin"
// becomes "block-0007.<pid>-<counter>.tmp". The process id keeps apart processes that write the
// same block.
fs::path cache_temp_path(const fs::path& target, std::uint64_t counter) {
  fs::path out = target;
  out.replace_extension(fmt::format("{}-{}.tmp", ::getpid(), counter));
  return out;
}

// Layout: magic, face count, face records, then mattes up to the end of the file with no count of
// their own. With two faces the mattes start at 4 + 4 + 2 * 44 = 96. The field order must stay in
// step with read_block_file and read_matte_index, and the mattes must come sorted by time for
// matte_at to search them.
Status write_block_file(const fs::path& path, std::span<const Face> faces, std::span<const Matte> mattes) {
  std::string bytes = "BLK1";
  store(bytes, static_cast<std::uint32_t>(faces.size()));
  for (const Face& f : faces) {
    store(bytes, f.time);
    store(bytes, f.center[0]);
    store(bytes, f.center[1]);
    store(bytes, f.size[0]);
    store(bytes, f.size[1]);
    store(bytes, f.confidence);
  }
  for (const Matte& m : mattes) {
    store(bytes, m.time);
    store(bytes, m.width);
    store(bytes, m.height);
    // Always the full picture: a short pixel list is padded with zeros so
    // the record stays as long as its header says.
    const std::size_t n = std::size_t{m.width} * m.height;
    // A pixel list longer than the picture is cut to it, since extra bytes would be taken for the
    // next matte's header.
    bytes.append(reinterpret_cast<const char*>(m.pixels.data()), std::min(n, m.pixels.size()));
    if (m.pixels.size() < n) bytes.append(n - m.pixels.size(), '\0');
  }
  fsutil::AtomicOptions options;
  options.temp = cache_temp_path(path, block_writes.fetch_add(1));
  return fsutil::write_atomic(path, bytes, options);
}

Status write_light_file(const fs::path& path, const LightFile& light) {
  fsutil::AtomicOptions options;
  options.temp = cache_temp_path(path, light_writes.fetch_add(1));
  return fsutil::write_atomic(path, json::to_compact(light), options);
}

Status write_matte_network(const fs::path& path, std::string_view network) {
  json::OValue v = json::OValue::object();
  // No network is written as null, which read_matte_network tells apart from a missing file.
  v["network"] = network.empty() ? json::OValue() : json::OValue(std::string(network));
  fsutil::AtomicOptions options;
  options.temp = cache_temp_path(path, light_writes.fetch_add(1));
  return fsutil::write_atomic(path, json::dump_compact(v), options);
}

// Nothing when the file is missing or malformed, an empty string when null was recorded, otherwise
// the network's name.
std::optional<std::string> read_matte_network(const fs::path& camera_dir, std::uint32_t block) {
  auto text = fsutil::read_file(matte_network_path(camera_dir, block), fsutil::own_file(64 * 1024));
  if (!text) return std::nullopt;
  auto v = json::parse(*text);
  if (!v || !v->is_object()) return std::nullopt;
  auto it = v->find("network");
  if (it == v->end()) return std::nullopt;
  if (it->is_null()) return std::string();
  if (!it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

// Walks from header to header, skipping the pixels, so only 16 bytes are read per matte. From
// position 96 in a 128-byte file, a 4 by 4 matte gets offset 112 and the walk ends at 128. Fewer
// than 16 bytes left at the end are ignored.
Result<std::vector<MatteRef>> read_matte_index(const File& file, std::uint64_t position, std::uint64_t file_length,
                                               std::size_t max_mattes) {
  std::vector<MatteRef> out;
  std::uint64_t p = position;
  // The first test keeps the unsigned subtraction from wrapping when the position lies beyond the
  // end.
  while (p <= file_length && file_length - p >= kMatteHeaderBytes) {
    if (out.size() >= max_mattes) return fail("too many mattes in the cache", ErrorKind::InvalidData);
    std::array<std::uint8_t, kMatteHeaderBytes> header{};
    PV_TRY(file.read_exact_at(header, p));
    MatteRef ref;
    ref.time = load<double>(header.data());
    ref.width = load<std::uint32_t>(header.data() + 8);
    ref.height = load<std::uint32_t>(header.data() + 12);
    // Widened to 64 bits first, so that damaged sizes can't overflow the product and pass the
    // length check.
    const std::uint64_t pixels = std::uint64_t{ref.width} * ref.height;
    const std::uint64_t left = file_length - p - kMatteHeaderBytes;
    if (pixels > left) return fail("truncated matte cache", ErrorKind::InvalidData);
    // A run of zeros (a sparse or zero-filled file) reads as empty mattes.
    if (ref.width == 0 || ref.height == 0 || ref.width > kMaxMatteSide || ref.height > kMaxMatteSide) {
      return fail("damaged matte in the cache", ErrorKind::InvalidData);
    }
    ref.offset = p + kMatteHeaderBytes;
    out.push_back(ref);
    p = ref.offset + pixels;
  }
  return out;
}

// The file holds neither its time span nor its network: the span comes from the caller, and
// matte_network is left for the caller to set.
Result<std::shared_ptr<AnalysisBlock>> read_block_file(const fs::path& path, double start, double end) {
  auto read = [&]() -> Result<std::shared_ptr<AnalysisBlock>> {
    PV_TRY_ASSIGN(auto file, CacheFile::open(path));
    PV_TRY(check_magic(*file, "BLK1", "bad analysis block"));
    std::array<std::uint8_t, 4> count_bytes{};
    PV_TRY(file->read(count_bytes));
    const std::uint32_t count = load<std::uint32_t>(count_bytes.data());
    if (count > kMaxBlockRecords) return fail("too many faces in the analysis block", ErrorKind::InvalidData);

    auto block = std::make_shared<AnalysisBlock>();
    // Records are read one by one; the count is never trusted for an
    // allocation, so a damaged count ends at the end of the file.
    std::array<std::uint8_t, kFaceRecordBytes> rec{};
    for (std::uint32_t i = 0; i < count; ++i) {
      PV_TRY(file->read(rec));
      Face f;
      f.time = load<double>(rec.data());
      f.center = {load<double>(rec.data() + 8), load<double>(rec.data() + 16)};
      f.size = {load<double>(rec.data() + 24), load<double>(rec.data() + 32)};
      f.confidence = load<float>(rec.data() + 40);
      block->faces.push_back(f);
    }
    // The position is now just past the last face record, which is where the mattes begin.
    PV_TRY_ASSIGN(block->mattes, read_matte_index(file->file(), file->position(), file->length(), kMaxBlockRecords));
    block->matte_path = path;
    block->start = start;
    block->end = end;
    return block;
  };
  return with_context(read(), "reading " + path.string());
}

// Presents the whole recording as a single block from 0 to infinity. Both files are needed: if
// either can't be read, the call fails.
Result<std::shared_ptr<AnalysisBlock>> read_legacy_cache(const fs::path& camera_dir) {
  const fs::path folder = camera_dir / "analysis-v1";
  const fs::path faces_path = folder / "faces.json";
  PV_TRY_ASSIGN(std::string text, fsutil::read_file(faces_path, fsutil::own_file(fsutil::kDocumentFileLimit)));
  PV_TRY_ASSIGN(std::vector<Face> faces,
                with_context(analysis::faces_from_text(text), "parsing " + faces_path.string()));

  const fs::path mattes_path = folder / "mattes.bin";
  auto index = [&]() -> Result<std::vector<MatteRef>> {
    PV_TRY_ASSIGN(auto file, CacheFile::open(mattes_path));
    PV_TRY(check_magic(*file, "MAT1", "bad matte cache"));
    // Offset 4 is just past the magic; this file has no face section.
    return read_matte_index(file->file(), 4, file->length(), kMaxLegacyMattes);
  }();
  if (!index) return fail(std::move(index.error().context("reading " + mattes_path.string())));

  auto block = std::make_shared<AnalysisBlock>();
  block->faces = std::move(faces);
  block->matte_path = mattes_path;
  block->mattes = std::move(*index);
  block->start = 0;
  block->end = std::numeric_limits<double>::infinity();
  block->matte_network = kMatteNetworkUnknown;
  return block;
}

std::optional<std::pair<std::uint32_t, std::shared_ptr<const LightFile>>> read_light_file(const fs::path& camera_dir,
                                                                                         std::uint32_t block) {
  auto text = fsutil::read_file(light_file_path(camera_dir, block), fsutil::own_file(fsutil::kSmallFileLimit));
  if (!text) return std::nullopt;
  auto light = json::from_text<LightFile>(*text);
  // A file of another version counts as missing, so the light is measured again rather than
  // misread.
  if (!light || light->version != LightFile::kVersion) return std::nullopt;
  return std::pair{block, std::make_shared<const LightFile>(std::move(*light))};
}

// Returns the last matte at or before `t`, however old. With mattes at 0.0, 0.3 and 0.6, a time of
// 0.5 gets the one at 0.3. The added microsecond lets a time that rounding left just under a
// matte's own still find it. Null before the first matte or when the pixels can't be read.
std::shared_ptr<const Matte> AnalysisBlock::matte_at(double t) const {
  auto after = std::upper_bound(mattes.begin(), mattes.end(), t + 0.000001,
                                [](double x, const MatteRef& m) { return x < m.time; });
  if (after == mattes.begin()) return nullptr;
  const std::size_t index = static_cast<std::size_t>(after - mattes.begin()) - 1;
  const MatteRef& ref = mattes[index];

  // Held through the file read as well, so callers that want the same matte at once read it only
  // once.
  std::lock_guard lock(cache_mutex_);
  if (cache_ && cache_->first == index) return cache_->second;
  auto file = CacheFile::open(matte_path);
  if (!file) return nullptr;
  // The file may have been replaced since it was indexed: check before
  // allocating.
  const std::uint64_t bytes = std::uint64_t{ref.width} * ref.height;
  // The offset is compared first, because the subtraction would wrap if the file were now shorter
  // than that.
  if (ref.offset > (*file)->length() || (*file)->length() - ref.offset < bytes) return nullptr;
  auto matte = std::make_shared<Matte>();
  matte->pixels.assign(static_cast<std::size_t>(bytes), 0);
  if (!(*file)->file().read_exact_at(matte->pixels, ref.offset)) return nullptr;
  matte->time = ref.time;
  matte->width = ref.width;
  matte->height = ref.height;
  // Only the latest matte is kept, which suits playing forward. Callers holding an earlier one
  // keep it alive through their own pointer. Failed reads are not remembered, so the next call
  // tries again.
  cache_ = std::pair{index, std::shared_ptr<const Matte>(matte)};
  return cache_->second;
}

}  // namespace palvoro::webcam
