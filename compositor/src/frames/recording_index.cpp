#include "compositor/src/frames/recording_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/src/condition.h"
#include "base/src/waits.h"
#include "base/src/file.h"
#include <fmt/format.h>

#include "base/src/fsutil.h"
#include "recording-format/src/folder.h"
#include "recording-format/src/mp4_box.h"

namespace palvoro::mp4 {
namespace fs = std::filesystem;
namespace {

constexpr const char* kTruncated = "truncated box";
constexpr std::uint64_t kMaxFragmentHeader = 16u << 20;

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint64_t be64(const std::uint8_t* p) { return (std::uint64_t{be32(p)} << 32) | be32(p + 4); }
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

struct Box {
  char type[4];
  Bytes payload;
  std::size_t start = 0;  // offset of the box's first byte in its container
};

// Calls `fn` for every acceptable box of `container` in order; the first box
// that is not acceptable ends the walk. `fn` returns false to stop.
template <class Fn>
void walk_boxes(Bytes container, Fn&& fn) {
  for (const mp4box::Box& b : mp4box::Boxes(container)) {
    Box box;
    for (int i = 0; i < 4; ++i) box.type[i] = static_cast<char>(b.type >> (24 - 8 * i));
    box.payload = b.payload;
    box.start = b.offset;
    if (!fn(box)) return;
  }
}

bool is(const char (&a)[4], const char* b) { return std::memcmp(a, b, 4) == 0; }

Result<std::uint64_t> read_u64_at(Bytes payload, std::size_t offset) {
  if (payload.size() < offset || payload.size() - offset < 8) return fail(kTruncated);
  return be64(payload.data() + offset);
}

std::string type_text(const char (&t)[4]) {
  std::uint32_t v = 0;
  for (char c : t) v = (v << 8) | static_cast<unsigned char>(c);
  return mp4box::type_text(v);
}

struct Defaults {
  std::uint32_t duration = 0, size = 0, flags = 0;
};

struct SegmentState {
  std::int64_t decode_time = 0;
};

// The samples of one "moof" (payload `moof`, box starting at `moof_start`
// in segment `segment`).
Status parse_moof(Bytes moof, std::uint64_t moof_start, std::uint32_t segment, std::uint64_t segment_length,
                  const RecordingIndex& index, SegmentState& state, std::vector<IndexedSample>& out) {
  Status status;
  walk_boxes(moof, [&](const Box& traf) {
    if (!is(traf.type, "traf")) return true;
    auto tfhd = find_child_box(traf.payload, "tfhd");
    if (!tfhd) {
      status = fail("traf without tfhd");
      return false;
    }
    auto head = read_u32_at(*tfhd, 0);
    if (!head) {
      status = fail(head.error());
      return false;
    }
    const std::uint32_t tf_flags = *head & 0xffffff;
    std::uint64_t base = moof_start;
    std::size_t at = 8;
    if (tf_flags & 0x1) {
      auto b = read_u64_at(*tfhd, 8);
      if (!b) {
        status = fail(b.error());
        return false;
      }
      base = *b;
      at = 16;
    }
    Defaults d{index.default_duration, index.default_size, index.default_flags};
    if (tf_flags & 0x2) at += 4;
    for (auto [flag, field] : {std::pair{0x8u, &d.duration}, std::pair{0x10u, &d.size}, std::pair{0x20u, &d.flags}}) {
      if (!(tf_flags & flag)) continue;
      auto v = read_u32_at(*tfhd, at);
      if (!v) {
        status = fail(v.error());
        return false;
      }
      *field = *v;
      at += 4;
    }
    if (auto tfdt = find_child_box(traf.payload, "tfdt")) {
      if (tfdt->empty()) {
        status = fail(kTruncated);
        return false;
      }
      if ((*tfdt)[0] == 1) {
        auto v = read_u64_at(*tfdt, 4);
        if (!v) {
          status = fail(v.error());
          return false;
        }
        state.decode_time = static_cast<std::int64_t>(*v);
      } else {
        auto v = read_u32_at(*tfdt, 4);
        if (!v) {
          status = fail(v.error());
          return false;
        }
        state.decode_time = *v;
      }
    }
    std::uint64_t data = base;
    walk_boxes(traf.payload, [&](const Box& trun) {
      if (!is(trun.type, "trun")) return true;
      const Bytes p = trun.payload;
      auto word = [&](std::size_t off) { return read_u32_at(p, off); };
      auto h = word(0);
      auto count = word(4);
      if (!h || !count) {
        status = fail(kTruncated);
        return false;
      }
      const bool signed_offsets = p[0] != 0;
      const std::uint32_t flags = *h & 0xffffff;
      std::size_t off = 8;
      if (flags & 0x1) {
        auto v = word(off);
        if (!v) {
          status = fail(v.error());
          return false;
        }
        data = base + *v;
        off += 4;
      }
      std::optional<std::uint32_t> first_flags;
      if (flags & 0x4) {
        auto v = word(off);
        if (!v) {
          status = fail(v.error());
          return false;
        }
        first_flags = *v;
        off += 4;
      }
      // The count comes from the file. With fields per sample, reading them
      // stops at the end of the box; without, the samples' bytes must fit in
      // the segment (an empty sample counts as one byte).
      const std::size_t per_sample = 4 * std::size_t(((flags & 0x100) != 0) + ((flags & 0x200) != 0) +
                                                     ((flags & 0x400) != 0) + ((flags & 0x800) != 0));
      if (per_sample == 0 && *count > segment_length / std::max<std::uint32_t>(d.size, 1)) {
        status = fail(fmt::format("a track run claims {} samples, more than its segment holds", *count));
        return false;
      }
      const std::size_t fields = p.size() > off ? p.size() - off : 0;
      // Room for this run's samples, growing geometrically: a recording is
      // thousands of runs, and room for exactly one more run each time
      // would copy the whole index once per run.
      const std::size_t wanted = out.size() + (per_sample == 0 ? *count : std::min<std::size_t>(*count, fields / per_sample));
      if (wanted > out.capacity()) out.reserve(std::max(wanted, 2 * out.capacity()));
      for (std::uint32_t s = 0; s < *count; ++s) {
        std::uint32_t duration = d.duration, size = d.size;
        std::optional<std::uint32_t> sample_flags;
        std::int64_t cto = 0;
        for (std::uint32_t bit : {0x100u, 0x200u, 0x400u, 0x800u}) {
          if (!(flags & bit)) continue;
          auto v = word(off);
          if (!v) {
            status = fail(v.error());
            return false;
          }
          off += 4;
          if (bit == 0x100) duration = *v;
          if (bit == 0x200) size = *v;
          if (bit == 0x400) sample_flags = *v;
          if (bit == 0x800) cto = signed_offsets ? std::int64_t{static_cast<std::int32_t>(*v)} : std::int64_t{*v};
        }
        std::uint32_t f = d.flags;
        if (sample_flags) {
          f = *sample_flags;
        } else if (s == 0 && first_flags) {
          f = *first_flags;
        }
        out.push_back(IndexedSample{state.decode_time, state.decode_time + cto, duration, segment,
                                    static_cast<std::uint32_t>(data), size, (f & 0x10000) == 0});
        state.decode_time += duration;
        data += size;
      }
      return true;
    });
    return static_cast<bool>(status);
  });
  return status;
}

// Indexes one segment file; a box cut short ends it quietly.
Status index_segment(const fs::path& path, std::uint32_t n, const RecordingIndex& index, SegmentState& state,
                     std::vector<IndexedSample>& out) {
  PV_TRY_ASSIGN(const File fd, File::open(path, O_RDONLY | O_NONBLOCK));
  PV_TRY_ASSIGN(const struct stat st, fd.stat());
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  const std::uint64_t length = static_cast<std::uint64_t>(st.st_size);
  if (length < 8) return ok();
  std::uint64_t w = 0;
  while (w + 8 <= length) {
    std::uint8_t head[16];
    const std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(16, length - w));
    PV_TRY(fd.read_exact_at(std::span(head, have), w));
    const auto h = mp4box::read_header(std::span<const std::uint8_t>(head, have), length - w);
    if (!h) break;
    const std::uint64_t size = h->size;
    if (h->type == mp4box::fourcc("moof")) {
      // A fragment header lists a second or so of samples; one that claims
      // more than this is damaged, and is not read into memory.
      if (size - h->length > kMaxFragmentHeader) {
        return fail(fmt::format("a fragment header of {} bytes is larger than a recording writes", size));
      }
      std::vector<std::uint8_t> moof(static_cast<std::size_t>(size - h->length), 0);
      PV_TRY(fd.read_exact_at(moof, w + h->length));
      PV_TRY(parse_moof(moof, w, n, length, index, state, out));
    }
    w += size;
  }
  return ok();
}

}  // namespace

std::optional<std::size_t> RecordingIndex::key_at_or_before(std::size_t i) const {
  for (std::size_t j = i + 1; j-- > 0;) {
    if (samples[j].key) return j;
  }
  return std::nullopt;
}

std::optional<Bytes> find_child_box(Bytes container, const char (&type)[5]) {
  std::optional<Bytes> found;
  walk_boxes(container, [&](const Box& b) {
    if (std::memcmp(b.type, type, 4) != 0) return true;
    found = b.payload;
    return false;
  });
  return found;
}

Result<std::uint32_t> read_u32_at(Bytes payload, std::size_t offset) {
  if (payload.size() < offset || payload.size() - offset < 4) return fail(kTruncated);
  return be32(payload.data() + offset);
}

Result<std::uint32_t> sample_entry_height(Bytes entry) {
  if (entry.size() < 28) return fail(kTruncated);
  return be16(entry.data() + 26);
}

std::optional<NclxColour> parse_nclx(Bytes colr) {
  if (colr.size() < 11 || std::memcmp(colr.data(), "nclx", 4) != 0) return std::nullopt;
  return NclxColour{be16(colr.data() + 4), be16(colr.data() + 6), be16(colr.data() + 8), (colr[10] & 0x80) != 0};
}

Result<RecordingIndex> parse_init_segment(Bytes bytes) {
  RecordingIndex index;
  auto moov = find_child_box(bytes, "moov");
  if (!moov) return fail("init segment has no moov");
  std::optional<Bytes> trex;
  if (auto mvex = find_child_box(*moov, "mvex")) trex = find_child_box(*mvex, "trex");

  std::optional<Bytes> mdia;
  walk_boxes(*moov, [&](const Box& trak) {
    if (!is(trak.type, "trak")) return true;
    auto m = find_child_box(trak.payload, "mdia");
    if (!m) return true;
    auto hdlr = find_child_box(*m, "hdlr");
    if (!hdlr || hdlr->size() < 12 || std::memcmp(hdlr->data() + 8, "vide", 4) != 0) return true;
    mdia = m;
    return false;
  });
  if (!mdia) return fail("init segment has no video track");

  auto mdhd = find_child_box(*mdia, "mdhd");
  if (!mdhd) return fail("no mdhd");
  if (mdhd->empty()) return fail(kTruncated);
  PV_TRY_ASSIGN(index.timescale, read_u32_at(*mdhd, (*mdhd)[0] == 1 ? 20 : 12));

  std::optional<Bytes> stsd;
  if (auto minf = find_child_box(*mdia, "minf")) {
    if (auto stbl = find_child_box(*minf, "stbl")) stsd = find_child_box(*stbl, "stsd");
  }
  if (!stsd) return fail("no stsd");
  if (stsd->size() < 8) return fail("short stsd");
  std::optional<Box> entry;
  walk_boxes(stsd->subspan(8), [&](const Box& b) {
    entry = b;
    return false;
  });
  if (!entry) return fail("empty stsd");
  if (is(entry->type, "avc1") || is(entry->type, "avc3")) {
    index.codec = VideoCodec::H264;
  } else if (is(entry->type, "hev1") || is(entry->type, "hvc1")) {
    index.codec = VideoCodec::Hevc;
  } else {
    return fail("unsupported codec " + type_text(entry->type));
  }
  const Bytes e = entry->payload;
  if (e.size() < 26) return fail(kTruncated);
  index.width = be16(e.data() + 24);
  PV_TRY_ASSIGN(index.height, sample_entry_height(e));
  if (e.size() < 78) return fail("short sample entry");
  const Bytes children = e.subspan(78);
  auto config = index.codec == VideoCodec::H264 ? find_child_box(children, "avcC") : find_child_box(children, "hvcC");
  if (!config) return fail("no codec configuration box");
  index.codec_config.assign(config->begin(), config->end());
  if (auto colr = find_child_box(children, "colr")) index.colour = parse_nclx(*colr);

  if (trex) {
    PV_TRY_ASSIGN(index.default_duration, read_u32_at(*trex, 12));
    PV_TRY_ASSIGN(index.default_size, read_u32_at(*trex, 16));
    PV_TRY_ASSIGN(index.default_flags, read_u32_at(*trex, 20));
  }
  return index;
}

Result<RecordingIndex> index_recording(const fs::path& folder) {
  const fs::path init_path = folder / "init.mp4";
  auto init = fsutil::read_file(init_path);
  if (!init) return fail(init.error());  // already "reading <path>: ..."
  const Bytes init_bytes(reinterpret_cast<const std::uint8_t*>(init->data()), init->size());
  PV_TRY_ASSIGN(RecordingIndex index, with_context(parse_init_segment(init_bytes), "parsing " + init_path.string()));
  index.folder = folder;

  SegmentState state;
  for (std::uint32_t n = 0;; ++n) {
    const fs::path path = folder / video_segment_file_name(n);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) break;  // a missing number ends the list
    PV_TRY(with_context(index_segment(path, n, index, state, index.samples), "indexing " + path.string()));
  }
  if (index.samples.empty()) return fail(folder.string() + " has no video samples");
  for (std::size_t i = 0; i + 1 < index.samples.size(); ++i) {
    if (index.samples[i + 1].presentation_time <= index.samples[i].presentation_time) {
      return fail(folder.string() + " reorders frames (B-frames), which is not supported");
    }
  }
  return index;
}

namespace {

struct SharedIndexes {
  struct Entry {
    std::weak_ptr<const RecordingIndex> index;
    fs::file_time_type changed{};
    bool indexing = false;
  };
  std::mutex mutex;
  Condition done{"recording index: done"};
  std::map<fs::path, Entry> entries;
};

SharedIndexes& shared_indexes() {
  static SharedIndexes s;
  return s;
}

}  // namespace

Result<SharedIndex> shared_index(const fs::path& folder) {
  std::error_code ec;
  fs::path key = fs::absolute(folder, ec).lexically_normal();
  if (!key.has_filename()) key = key.parent_path();  // "dir/." and "dir/" are "dir"
  const fs::file_time_type changed = fs::last_write_time(folder, ec);
  SharedIndexes& s = shared_indexes();
  std::unique_lock lock(s.mutex);
  for (;;) {
    auto& entry = s.entries[key];
    if (auto kept = entry.index.lock(); kept && !ec && entry.changed == changed && !entry.indexing) return kept;
    if (entry.indexing && waits::forbidden()) {
      // The window never waits for another thread's reading of the same
      // recording: it reads the index itself, as it would with nobody
      // else reading, and leaves the shared entry to that other reader.
      lock.unlock();
      auto own = index_recording(folder);
      if (!own) return fail(std::move(own.error()));
      return std::make_shared<const RecordingIndex>(std::move(*own));
    }
    if (entry.indexing) {
      s.done.wait(lock);
      continue;
    }
    entry.indexing = true;
    break;
  }
  lock.unlock();
  auto made = index_recording(folder);
  SharedIndex shared = made ? std::make_shared<const RecordingIndex>(std::move(*made)) : nullptr;
  lock.lock();
  // Entries of folders nobody reads any more go as new ones come.
  for (auto it = s.entries.begin(); it != s.entries.end();) {
    if (it->first != key && !it->second.indexing && it->second.index.expired()) it = s.entries.erase(it);
    else ++it;
  }
  auto& entry = s.entries[key];
  entry.indexing = false;
  entry.index = shared;
  entry.changed = changed;
  s.done.notify_all();
  if (!made) return fail(std::move(made.error()));
  return shared;
}

}  // namespace palvoro::mp4
