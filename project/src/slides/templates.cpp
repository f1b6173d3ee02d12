#include "project/src/slides/templates.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/src/file.h"
#include "base/src/hash.h"
#include "base/src/json/record.h"
#include "base/src/unicode.h"
#include "base/src/fsutil.h"
#include "project/src/document.h"
#include "project/src/slides/operations.h"
#include "project/src/slides/support_rules.h"

namespace palvoro::slide_templates {

namespace fs = std::filesystem;

constexpr auto kDefinition = json::record<Definition>("Definition",                                //
                                                      json::req("version", &Definition::version),  //
                                                      json::req("id", &Definition::id),            //
                                                      json::req("name", &Definition::name),        //
                                                      json::req("item", &Definition::item),        //
                                                      json::def("fixed_ms", &Definition::fixed_ms),  //
                                                      json::def("transition", &Definition::transition),
                                                      json::req("options", &Definition::options))
                                 .refuse_unknown();
PV_JSON_IMPL(Definition, kDefinition)

namespace {

constexpr std::uint64_t kMaxManifest = 0x20000;
constexpr std::uint64_t kMaxAsset = 0x4000000;

constexpr std::string_view kBadId = "Invalid saved-template ID; use an ID from list_library slide_templates";
constexpr std::string_view kAssetTooLarge = "Template assets must be files no larger than 64 MB";

// Save, rename and remove of this process go one at a time.
std::mutex g_library_lock;
std::atomic<std::uint64_t> g_id_counter{0};

Error system_error(int err) { return Error::system(err); }

Error with_cause(int err, std::string message) { return Error::system(err).context(std::move(message)); }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Copies a regular file (never through a link) into a new file and forces
// the copy to stable storage.
Status copy_synced(const fs::path& from, const fs::path& to) {
  PV_TRY_ASSIGN(const File in, File::open(from, O_RDONLY | O_NOFOLLOW));
  PV_TRY_ASSIGN(File out, File::open(to, O_WRONLY | O_CREAT | O_EXCL, fsutil::kPrivateFileMode));
  std::vector<std::uint8_t> buf(65536);
  for (;;) {
    PV_TRY_ASSIGN(const std::size_t n, in.read_some(std::span(buf)));
    if (n == 0) break;
    PV_TRY(out.write_all(std::span(buf).first(n)));
  }
  PV_TRY(out.sync());
  return out.close();
}

std::string to_hex(std::uint64_t v, bool padded) {
  return padded ? fmt::format("{:016x}", v) : fmt::format("{:x}", v);
}

std::vector<std::string> editable_fields_of(SlideTemplate t) {
  using T = SlideTemplate;
  std::vector<std::string> f = {"logo", "logo_overrides", "theme", "seconds", "fixed_length", "words_in"};
  auto among = [t](std::initializer_list<T> list) { return std::find(list.begin(), list.end(), t) != list.end(); };
  if (among({T::Title, T::Points, T::BigNumber, T::TextImage, T::EndCard, T::BeforeAfter})) f.push_back("title");
  if (among({T::Title, T::BigNumber, T::Image, T::TextImage, T::EndCard, T::BeforeAfter})) f.push_back("body");
  if (t == T::Points) f.push_back("points");
  if (among({T::Image, T::TextImage, T::BeforeAfter})) {
    f.push_back("image");
    f.push_back("fit");
  }
  if (t == T::TextImage) f.push_back("step");
  if (t == T::BeforeAfter) {
    f.push_back("after_image");
    f.push_back("after_fit");
  }
  return f;
}

// Checks a loaded definition and works out its revision.
Result<std::string> check_and_hash(const fs::path& package, const Definition& def, std::string_view id,
                                   std::string_view manifest) {
  if (def.version != 1) return fail("Unsupported saved-template version " + std::to_string(def.version));
  auto clean = slide_rules::template_name(def.name);
  if (def.id != id || !clean || *clean != def.name) return fail("Invalid template identity or name");
  const SlideItem& item = def.item;
  if (item.template_ == SlideTemplate::Page || item.camera || item.deck) {
    return fail("Imported pages and recorded media cannot be saved as editable templates");
  }
  if (def.fixed_ms.has_value() != item.fixed_length ||
      (def.fixed_ms && !(std::isfinite(*def.fixed_ms) && *def.fixed_ms >= document::kSlideMinMs && *def.fixed_ms <= document::kSlideMaxMs))) {
    return fail("Invalid template duration policy");
  }
  std::uint64_t h = hash::fnv1a64(manifest);
  std::optional<fs::path> canonical_package;
  for (const auto& rel : SlideItem::pictures(item)) {
    if (!fsutil::is_plain_relative(rel)) return fail("Template asset paths must stay inside the package");
    std::error_code ec;
    const fs::path asset = package / rel;
    const fs::path resolved = fs::canonical(asset, ec);
    if (ec) return fail(Error::from_code(ec).context("Missing template asset " + rel.string()));
    if (!canonical_package) {
      canonical_package = fs::canonical(package, ec);
      if (ec) return fail(Error::from_code(ec));
    }
    if (!fsutil::is_within(resolved, *canonical_package)) return fail("Template asset escapes its package");
    struct stat st;
    if (::lstat(asset.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > kMaxAsset) {
      return fail(std::string(kAssetTooLarge));
    }
    if (st.st_mtim.tv_sec < 0) return fail("Template asset " + rel.string() + " has a last-write time before 1970");
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t mtime_ns =
        static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    h ^= (size << 13) | (size >> 51);
    h ^= mtime_ns;
  }
  return to_hex(h, true);
}

// Writes the package into the staging folder and moves it into place.
Status write_package(const fs::path& staging, const fs::path& package, SlideItem slide, const Definition& header) {
  PV_TRY(fsutil::create_dir(staging / "assets"));
  std::vector<fs::path> stored;
  const auto refs = SlideItem::pictures(slide);
  for (std::size_t n = 0; n < refs.size(); ++n) {
    const fs::path& r = refs[n];
    if (!r.is_absolute()) return fail("Template source assets must have absolute paths");
    struct stat st;
    if (::lstat(r.c_str(), &st) != 0) return fail(with_cause(errno, "Missing asset " + r.string()));
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxAsset) {
      return fail(std::string(kAssetTooLarge));
    }
    std::string ext = r.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    if (ext.empty() || !unicode::is_valid_utf8(ext)) {
      ext = "png";
    } else {
      ext = ascii_lower(ext);
      const bool plain = std::all_of(ext.begin(), ext.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      });
      if (ext.size() > 10 || !plain) return fail("Unsupported asset filename");
    }
    const std::string rel = "assets/picture-" + std::to_string(n) + "." + ext;
    PV_TRY(copy_synced(r, staging / rel));
    stored.emplace_back(rel);
  }
  Definition def = header;
  def.item = slides::replace_picture_refs(std::move(slide), stored);
  PV_TRY(fsutil::write_json(staging / "template.json", def));
  if (fsutil::exists_no_follow(package)) return fail("Template destination already exists");
  return fsutil::replace_dir(staging, package);
}

}  // namespace

bool is_valid_id(std::string_view id) {
  if (id.empty() || id.size() > 96) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::string new_id() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  const std::uint64_t n = g_id_counter.fetch_add(1);
  return "slide-" + to_hex(static_cast<std::uint64_t>(std::max<std::int64_t>(ns, 0)), false) + "-" +
         to_hex(static_cast<std::uint64_t>(::getpid()), false) + "-" + to_hex(n, false);
}

fs::path package_path(const fs::path& library, std::string_view id) {
  return library / (std::string(id) + "." + std::string(kPackageExtension));
}

Result<LoadedTemplate> load(const fs::path& library, std::string_view id) {
  if (!is_valid_id(id)) return fail(std::string(kBadId));
  const fs::path package = package_path(library, id);
  struct stat st;
  if (::lstat(package.c_str(), &st) != 0) return fail(with_cause(errno, "Saved template no longer exists; refresh Saved"));
  if (!S_ISDIR(st.st_mode)) return fail("A saved-template package must be a folder, not a link");
  const fs::path manifest_path = package / "template.json";
  if (::lstat(manifest_path.c_str(), &st) != 0) return fail(system_error(errno));
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxManifest) {
    return fail("Invalid template manifest");
  }
  auto manifest = fsutil::read_file(manifest_path, fsutil::own_file(kMaxManifest));
  if (!manifest) {
    // Grown past the limit or swapped for something else since the check.
    if (manifest.error().kind() == ErrorKind::InvalidData) return fail("Invalid template manifest");
    return fail(std::move(manifest.error()));
  }
  auto def = json::from_text<Definition>(*manifest);
  if (!def) return fail(std::move(def.error()).context("Couldn’t read template; it may require a newer Palvoro"));
  PV_TRY_ASSIGN(std::string revision, check_and_hash(package, *def, id, *manifest));
  return LoadedTemplate{std::move(*def), package, std::move(revision)};
}

TemplateSummary summary(const LoadedTemplate& loaded) {
  const Definition& d = loaded.definition;
  TemplateSummary s;
  s.id = d.id;
  s.name = d.name;
  s.template_ = d.item.template_;
  s.numbered_step = d.item.step.has_value() && d.item.template_ == SlideTemplate::TextImage;
  s.fixed_ms = d.fixed_ms;
  s.options = d.options;
  s.revision = loaded.revision;
  s.editable_fields = editable_fields_of(d.item.template_);
  return s;
}

Result<TemplateList> list(const fs::path& library) {
  TemplateList out;
  std::error_code ec;
  fs::directory_iterator it(library, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return out;
    return fail(Error::from_code(ec).context("Couldn’t read saved slide templates"));
  }
  std::vector<std::string> ids;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path name = it->path().filename();
    if (name.extension().string() != "." + std::string(kPackageExtension)) continue;
    std::string stem = name.stem().string();
    if (!unicode::is_valid_utf8(stem)) stem.clear();
    ids.push_back(std::move(stem));
  }
  if (ec) return fail(Error::from_code(ec));
  for (const auto& id : ids) {
    auto loaded = load(library, id);
    if (loaded) {
      out.templates.push_back(summary(*loaded));
    } else {
      out.problems.push_back(id + ": " + loaded.error().to_string());
    }
  }
  std::sort(out.templates.begin(), out.templates.end(), [](const TemplateSummary& a, const TemplateSummary& b) {
    const std::string la = unicode::to_lower(a.name), lb = unicode::to_lower(b.name);
    if (la != lb) return la < lb;
    return a.id < b.id;
  });
  std::sort(out.problems.begin(), out.problems.end());
  return out;
}

Result<std::string> unique_name(const fs::path& library, std::string_view wanted,
                                std::optional<std::string_view> ignore_id) {
  PV_TRY_ASSIGN(std::string name, slide_rules::template_name(wanted));
  PV_TRY_ASSIGN(TemplateList listed, list(library));
  std::vector<std::string> taken;
  for (const auto& t : listed.templates) {
    if (ignore_id && t.id == *ignore_id) continue;
    taken.push_back(unicode::to_lower(t.name));
  }
  auto is_free = [&](const std::string& candidate) {
    return std::find(taken.begin(), taken.end(), unicode::to_lower(candidate)) == taken.end();
  };
  if (is_free(name)) return name;
  for (int n = 2; n <= 9999; ++n) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    const std::size_t keep = 80 - unicode::count_scalars(suffix);
    std::string candidate = std::string(unicode::trim_end(unicode::first_chars(name, keep))) + suffix;
    if (is_free(candidate)) return candidate;
  }
  return fail("Choose a different template name");
}

Result<SlideItem> prepare_item(SlideItem slide, const SaveOptions& options) {
  if (slide.template_ == SlideTemplate::Page) return fail("Imported pages cannot be templates; duplicate the page instead");
  slide.id = 1;
  slide.camera.reset();
  slide.deck.reset();
  slide.legacy_logo_reading = false;
  if (slide.step) slide.step->sequence = "template";
  if (!options.keep_text) {
    slide.title.clear();
    slide.body.clear();
    slide.points.clear();
    for (auto& e : slide.elements) {
      if (auto* t = std::get_if<ElementText>(&e.kind)) t->text.clear();
      if (auto* n = std::get_if<ElementNote>(&e.kind)) n->text.clear();
    }
  }
  if (!options.keep_pictures) {
    slide.image.reset();
    slide.after_image.reset();
    for (auto& e : slide.elements) {
      if (auto* p = std::get_if<ElementPicture>(&e.kind)) p->path.clear();
    }
  }
  if (!options.keep_custom_logo) {
    slide.logo = SlideLogo{};
    slide.logo_overrides = LogoOverrides{};
    slide.moved.offsets.erase(SlidePart::Logo);
  } else if (slide.logo.mode != SlideLogoMode::Custom) {
    return fail("Keep custom logo requires a Custom logo on this slide");
  }
  return SlideItem::normalized(std::move(slide));
}

Result<TemplateSummary> save(const fs::path& library, std::string_view wanted_name, SlideItem slide, bool fixed_length,
                             double fixed_ms, std::optional<TransitionChoice> transition, const SaveOptions& options) {
  std::lock_guard lock(g_library_lock);
  PV_TRY_ASSIGN(std::string name, unique_name(library, wanted_name, std::nullopt));
  PV_TRY_ASSIGN(SlideItem prepared, prepare_item(std::move(slide), options));
  if (fixed_length && !std::isfinite(fixed_ms)) return fail("Template duration must be finite");
  if (transition && !std::isfinite(transition->ms)) return fail("Template transition duration must be finite");

  Definition header;
  header.name = std::move(name);
  header.options = options;
  if (fixed_length) header.fixed_ms = std::clamp(fixed_ms, document::kSlideMinMs, document::kSlideMaxMs);
  if (transition) header.transition = Transition{transition->move, std::clamp(transition->ms, 200.0, 2000.0)};
  prepared.fixed_length = fixed_length;
  prepared = SlideItem::normalized(std::move(prepared));
  header.id = new_id();

  const fs::path package = package_path(library, header.id);
  std::error_code ec;
  fsutil::create_private_dirs(library, ec);
  if (ec) return fail(Error::from_code(ec));
  const fs::path staging = fsutil::temp_path(package);
  PV_TRY(fsutil::create_dir(staging));
  if (auto st = write_package(staging, package, std::move(prepared), header); !st) {
    fs::remove_all(staging, ec);
    return fail(std::move(st.error()));
  }
  PV_TRY_ASSIGN(LoadedTemplate loaded, load(library, header.id));
  return summary(loaded);
}

Result<TemplateSummary> rename(const fs::path& library, std::string_view id, std::string_view wanted_name) {
  std::lock_guard lock(g_library_lock);
  PV_TRY_ASSIGN(LoadedTemplate loaded, load(library, id));
  PV_TRY_ASSIGN(std::string name, unique_name(library, wanted_name, id));
  loaded.definition.name = std::move(name);
  PV_TRY(fsutil::write_json(loaded.folder / "template.json", loaded.definition));
  PV_TRY_ASSIGN(LoadedTemplate again, load(library, id));
  return summary(again);
}

Status remove(const fs::path& library, std::string_view id) {
  std::lock_guard lock(g_library_lock);
  if (!is_valid_id(id)) return fail(std::string(kBadId));
  const fs::path package = package_path(library, id);
  struct stat st;
  if (::lstat(package.c_str(), &st) != 0) return fail(system_error(errno));
  if (!S_ISDIR(st.st_mode)) return fail("Invalid template package");
  const fs::path removed = library / std::string(kRemovedFolder);
  std::error_code ec;
  fsutil::create_private_dirs(removed, ec);
  if (ec) return fail(Error::from_code(ec));
  const fs::path target = removed / package.filename();
  if (fsutil::exists_no_follow(target)) return fail("Template has already been removed");
  return fsutil::replace_dir(package, target);
}

SlideItem instantiate(const LoadedTemplate& loaded) {
  return slides::join_picture_refs(loaded.definition.item, loaded.folder);
}

}  // namespace palvoro::slide_templates
