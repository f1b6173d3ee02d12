#include "gpu/src/program_store.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/src/condition.h"
#include "base/src/dirs.h"
#include "base/src/fsutil.h"
#include "base/src/log_print.h"
#include "base/src/waits.h"

namespace palvoro::gpu {

namespace {

// A kept program file: this header, then the driver's bytes.
constexpr char kMagic[8] = {'P', 'V', 'P', 'R', 'O', 'G', '1', '\0'};
struct FileHeader {
  char magic[8];
  std::uint64_t vertex;
  std::uint64_t fragment;
  std::uint32_t format;
  std::uint32_t length;
};
static_assert(sizeof(FileHeader) == 32);
// No program of ours comes near this; a longer file is not one of ours.
constexpr std::uint32_t kLargestBinary = 64u << 20;

struct Binary {
  GLenum format = 0;
  std::string bytes;
};

struct Store {
  std::mutex mutex;
  Condition linked{"program store: linked"};
  // The binaries of this run, by driver, then stages.
  std::map<std::pair<std::string, StageHashes>, std::shared_ptr<const Binary>> binaries;
  // Programs some device is linking now, with the nice value of the thread
  // that links each.
  std::map<std::pair<std::string, StageHashes>, int> linking;
  // The folder set for this run; unset: the per-user cache's, found again
  // at each use (it follows the environment).
  std::optional<std::filesystem::path> folder;
  // The folder last checked and the driver it was checked for.
  std::filesystem::path checked;
  std::string checked_driver;
};

Store& store() {
  static Store s;
  return s;
}

std::atomic<std::uint64_t> g_loaded{0};

// The calling thread's nice value (each thread has its own on Linux).
int own_nice() {
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
  return errno == 0 ? nice : 0;
}

// The processors the driver found when it started. A driver that shades on
// the processor builds its programs' code for them and refuses a binary
// made in a process that was allowed another number, so the kept files are
// named for the number too: a run under another taskset keeps its own and
// leaves these be, and a computer whose processors stay finds its own each
// run. The driver reads the process's first thread once, at its start; so
// does this, at the store's first use, after a device started the driver.
unsigned driver_processors() {
  static const unsigned n = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(::getpid(), sizeof set, &set) != 0) return 0u;
    return unsigned(CPU_COUNT(&set));
  }();
  return n;
}

std::string file_name(const StageHashes& k) {
  return fmt::format("{:016x}{:016x}.{}cpu.bin", k.vertex, k.fragment, driver_processors());
}

// A file of the form kept before files were named for the processors. Most
// were made on the processors this computer still gives, so each is taken
// as this run's: the driver refuses one made for another number, and that
// program is linked afresh and kept over it.
bool unnamed_for_processors(const std::filesystem::path& p) {
  return p.extension() == ".bin" && p.stem().string().size() == 32 && !p.stem().has_extension();
}

void name_for_processors(const std::filesystem::path& p) {
  std::error_code ec;
  const std::filesystem::path named =
      p.parent_path() / fmt::format("{}.{}cpu.bin", p.stem().string(), driver_processors());
  if (std::filesystem::exists(named, ec)) std::filesystem::remove(p, ec);
  else std::filesystem::rename(p, named, ec);
}

// The folder for `driver`, made ready: emptied of another driver's programs
// when its "driver" file names another. Empty when nothing is kept on disk.
// Called with the store's lock held.
std::filesystem::path folder_for(Store& s, const std::string& driver) {
  std::filesystem::path folder;
  if (s.folder) {
    folder = *s.folder;
  } else if (auto cache = open_cache_dir()) {
    folder = *cache / "programs";
  }
  if (folder.empty()) return {};
  if (s.checked == folder && s.checked_driver == driver) return folder;
  std::error_code ec;
  // The cache is the person's alone, as every folder of theirs we make.
  (void)fsutil::open_private_dir(folder);
  const std::filesystem::path stamp = folder / "driver";
  auto held = fsutil::read_file(stamp, fsutil::own_file(4096));
  if (held && *held == driver) {
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (unnamed_for_processors(entry.path())) name_for_processors(entry.path());
    }
  } else {
    // Another driver's binaries (or none): they would not load here.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (entry.path().extension() == ".bin") std::filesystem::remove(entry.path(), ec);
    }
    if (auto written = fsutil::write_atomic(stamp, driver); !written) {
      if (s.checked != folder) {
        palvoro::log::print("gpu: linked programs are not kept: %s\n", written.error().to_string().c_str());
      }
      s.checked = folder;
      s.checked_driver.clear();
      return {};
    }
  }
  s.checked = folder;
  s.checked_driver = driver;
  return folder;
}

std::shared_ptr<const Binary> read_kept(const std::filesystem::path& folder, const StageHashes& k) {
  if (folder.empty()) return nullptr;
  auto bytes = fsutil::read_file(folder / file_name(k), fsutil::own_file(kLargestBinary + sizeof(FileHeader)));
  if (!bytes || bytes->size() < sizeof(FileHeader)) return nullptr;
  FileHeader h;
  std::memcpy(&h, bytes->data(), sizeof h);
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.vertex != k.vertex || h.fragment != k.fragment ||
      h.length == 0 || h.length > kLargestBinary || bytes->size() != sizeof h + h.length) {
    return nullptr;
  }
  auto b = std::make_shared<Binary>();
  b->format = h.format;
  b->bytes = bytes->substr(sizeof h);
  return b;
}

void write_kept(const std::filesystem::path& folder, const StageHashes& k, const Binary& b) {
  if (folder.empty()) return;
  FileHeader h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.vertex = k.vertex;
  h.fragment = k.fragment;
  h.format = b.format;
  h.length = static_cast<std::uint32_t>(b.bytes.size());
  std::string out(reinterpret_cast<const char*>(&h), sizeof h);
  out += b.bytes;
  if (auto written = fsutil::write_atomic(folder / file_name(k), out); !written)
    palvoro::log::print("gpu: keeping a linked program: %s\n", written.error().to_string().c_str());
}

// The program made from a binary; 0 when the driver refuses it (another
// build of the driver, damaged bytes).
GLuint load(const Binary& b) {
  GLuint program = glCreateProgram();
  glProgramBinary(program, b.format, b.bytes.data(), static_cast<GLsizei>(b.bytes.size()));
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // A refused binary leaves an error behind on some drivers.
  while (glGetError() != GL_NO_ERROR) {
  }
  if (linked) return program;
  glDeleteProgram(program);
  return 0;
}

std::shared_ptr<const Binary> binary_of(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  if (length <= 0 || std::uint32_t(length) > kLargestBinary) return nullptr;
  auto b = std::make_shared<Binary>();
  b->bytes.resize(static_cast<std::size_t>(length));
  GLsizei written = 0;
  glGetProgramBinary(program, length, &written, &b->format, b->bytes.data());
  if (glGetError() != GL_NO_ERROR || written <= 0) return nullptr;
  b->bytes.resize(static_cast<std::size_t>(written));
  return b;
}

}  // namespace

std::string driver_identity(const std::string& vendor, const std::string& renderer, const std::string& version) {
  return vendor + "\n" + renderer + "\n" + version + "\n";
}

bool program_known(const StageHashes& stages, const std::string& driver, int binary_formats) {
  if (binary_formats <= 0) return false;
  Store& s = store();
  const auto key = std::make_pair(driver, stages);
  std::lock_guard lock(s.mutex);
  if (s.binaries.contains(key) || s.linking.contains(key)) return true;
  auto kept = read_kept(folder_for(s, driver), stages);
  if (!kept) return false;
  s.binaries[key] = std::move(kept);
  return true;
}

bool program_held(const StageHashes& stages, const std::string& driver, int binary_formats) {
  if (binary_formats <= 0) return false;
  Store& s = store();
  const auto key = std::make_pair(driver, stages);
  std::lock_guard lock(s.mutex);
  if (s.binaries.contains(key)) return true;
  auto kept = read_kept(folder_for(s, driver), stages);
  if (!kept) return false;
  s.binaries[key] = std::move(kept);
  return true;
}

Result<GLuint> obtain_program(const StageHashes& stages, const std::string& driver, int binary_formats,
                              const std::function<Result<GLuint>()>& link) {
  if (binary_formats <= 0) return link();
  Store& s = store();
  const auto key = std::make_pair(driver, stages);
  std::filesystem::path folder;
  {
    std::unique_lock lock(s.mutex);
    for (;;) {
      // One device links a program at a time; the others wait for its binary.
      // The window's own device never waits for another's compile, and no
      // thread waits for a link made behind it in priority (work done ahead
      // of a play, while the play's own frame needs the same program): on a
      // busy machine that link may get a sliver of the processors. Those
      // link the program themselves, as they would without the store.
      if (auto other = s.linking.find(key);
          other != s.linking.end() && (waits::forbidden() || other->second > own_nice())) {
        lock.unlock();
        return link();
      }
      s.linked.wait(lock, [&] { return !s.linking.contains(key); });
      auto held = s.binaries.find(key);
      if (held == s.binaries.end()) break;
      std::shared_ptr<const Binary> b = held->second;
      lock.unlock();
      if (GLuint program = load(*b)) {
        g_loaded.fetch_add(1, std::memory_order_relaxed);
        return program;
      }
      lock.lock();
      // Refused here: linked afresh below, and the new binary replaces it.
      if (auto again = s.binaries.find(key); again != s.binaries.end() && again->second == b) s.binaries.erase(again);
    }
    s.linking.emplace(key, own_nice());
    folder = folder_for(s, driver);
  }
  // Whatever happens below, the others waiting for this program go on.
  auto done = [&](std::shared_ptr<const Binary> b) {
    std::lock_guard lock(s.mutex);
    if (b) s.binaries[key] = std::move(b);
    s.linking.erase(key);
    s.linked.notify_all();
  };
  if (auto kept = read_kept(folder, stages)) {
    if (GLuint program = load(*kept)) {
      g_loaded.fetch_add(1, std::memory_order_relaxed);
      done(std::move(kept));
      return program;
    }
  }
  Result<GLuint> made;
  try {
    made = link();
  } catch (...) {
    done(nullptr);
    throw;
  }
  if (!made) {
    done(nullptr);
    return made;
  }
  std::shared_ptr<const Binary> b = binary_of(*made);
  if (b) write_kept(folder, stages, *b);
  done(std::move(b));
  return made;
}

std::uint64_t programs_loaded() { return g_loaded.load(std::memory_order_relaxed); }

void set_program_folder(std::filesystem::path folder) {
  Store& s = store();
  std::unique_lock lock(s.mutex);
  s.linked.wait(lock, [&] { return s.linking.empty(); });
  s.binaries.clear();
  s.folder = std::move(folder);
  s.checked.clear();
  s.checked_driver.clear();
}

}  // namespace palvoro::gpu
