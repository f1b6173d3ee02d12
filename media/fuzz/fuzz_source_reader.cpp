// Any bytes as a video file, in particular fragmented MP4 as recordings are
// written: probing, the track-header rotation, pictures and sound are read
// as far as they go, and nothing crashes, hangs or reads out of bounds.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "media/src/runtime.h"
#include "media/src/source_reader.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace palvoro;

namespace {

// The input as a file without touching the disk.
struct MemoryFile {
  int fd = -1;
  std::string path;
  MemoryFile(const uint8_t* data, size_t size) {
    fd = memfd_create("fuzz.mp4", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < size) {
      const ssize_t n = write(fd, data + done, size - done);
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  ~MemoryFile() { close(fd); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Start the media runtime first: it sets FFmpeg's log level of its own.
  (void)media_runtime::ensure_started();
  av_log_set_level(AV_LOG_QUIET);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFile file(data, size);
  (void)reader::mp4_rotation(file.path);
  auto info = reader::probe(file.path);
  if (auto video = VideoReader::open(file.path)) {
    for (int i = 0; i < 8; ++i) {
      auto p = video->next_frame();
      if (!p || !*p) break;
      if ((*p)->bgra.size() != size_t{(*p)->width} * (*p)->height * 4) std::abort();
    }
  }
  if (info) {
    for (size_t s = 0; s < info->audio_streams.size() && s < 2; ++s) {
      if (auto a = AudioReader::open(file.path, info->audio_streams[s], 48000, 2)) {
        for (int i = 0; i < 8; ++i) {
          auto c = a->next_chunk();
          if (!c || !*c) break;
          if ((*c)->samples.size() % a->channels() != 0) std::abort();
        }
      }
    }
  }
  return 0;
}
