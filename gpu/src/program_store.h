#pragma once
// Linked programs shared by every device of the process and kept between
// runs. Private to gpu/.
//
// A program is linked once per run: the first device that asks for it
// compiles and links it and hands the driver's binary of it to the store;
// every other device (another context, another display of the same driver)
// loads that binary, and a device that asks while another is linking it
// waits for that link instead of making its own, unless the thread linking
// it runs behind the asking one in priority: then it links its own. Where the driver gives
// program binaries, the store also writes them into a folder (the per-user
// cache's "programs" folder), so that the next run of the program links
// nothing it linked before. The folder belongs to one driver: its "driver"
// file names the vendor, renderer and version it was filled by, and a
// folder found with another driver's name is emptied first. A driver that
// shades on the processor makes binaries for the number of processors the
// process may use, so each program's file is named for that number as well.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/src/error.h"
#include "gpu/src/gl_objects.h"

namespace palvoro::gpu {

// Both linked stages, as hashes of their whole text (defines included).
struct StageHashes {
  std::uint64_t vertex = 0;
  std::uint64_t fragment = 0;
  auto operator<=>(const StageHashes&) const = default;
};

// A program for `stages` made current in the calling thread's context:
// loaded from a binary the store holds (in memory or in its folder), or
// made by `link` (which returns a linked program, or an error with nothing
// left behind). `binary_formats` is what the device's driver reports: 0
// keeps nothing and shares nothing.
Result<GLuint> obtain_program(const StageHashes& stages, const std::string& driver, int binary_formats,
                              const std::function<Result<GLuint>()>& link);

// Whether `obtain_program` would find a binary for `stages` (in memory, or
// a kept file of the right form, which is then held in memory) or another
// device is linking it now: the program can be made when first drawn
// without being linked there. A binary the driver refuses all the same is
// linked when it is made.
bool program_known(const StageHashes& stages, const std::string& driver, int binary_formats);

// Whether the process holds a binary for `stages` (in memory, or a kept
// file of the right form, which is then held in memory): the program can
// be made without a link and without waiting for one in progress.
bool program_held(const StageHashes& stages, const std::string& driver, int binary_formats);

// The driver's identity as the folder's "driver" file holds it.
std::string driver_identity(const std::string& vendor, const std::string& renderer, const std::string& version);

}  // namespace palvoro::gpu
