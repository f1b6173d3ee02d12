#include "compositor/src/audio/builtin_song_data.h"

#include <array>

// The songs are synthesised and encoded by compositor/tools/songs when the
// program is built; the assembler copies each file into read-only data.
#ifndef PALVORO_SONGS_DIR
#error "PALVORO_SONGS_DIR names the folder of the built-in song files"
#endif

#define PV_SONG(n, id)                                                   \
  asm(".pushsection .rodata\n"                                           \
      ".balign 16\n"                                                     \
      ".globl pv_song_" #n "_begin\n"                                    \
      ".hidden pv_song_" #n "_begin\n"                                   \
      "pv_song_" #n "_begin:\n"                                          \
      ".incbin \"" PALVORO_SONGS_DIR "/" id ".m4a\"\n"                   \
      ".globl pv_song_" #n "_end\n"                                      \
      ".hidden pv_song_" #n "_end\n"                                     \
      "pv_song_" #n "_end:\n"                                            \
      ".popsection\n");                                                  \
  extern "C" const std::uint8_t pv_song_##n##_begin[];                   \
  extern "C" const std::uint8_t pv_song_##n##_end[];

PV_SONG(0, "bright-start")
PV_SONG(1, "sunny-loop")
PV_SONG(2, "momentum")
PV_SONG(3, "good-news")
PV_SONG(4, "lofi-desk")
PV_SONG(5, "late-coffee")
PV_SONG(6, "soft-focus")
PV_SONG(7, "drift")
PV_SONG(8, "clean-lines")
PV_SONG(9, "blueprint")
PV_SONG(10, "workflow")
PV_SONG(11, "deep-work")
PV_SONG(12, "horizon")
PV_SONG(13, "first-light")
PV_SONG(14, "big-idea")
PV_SONG(15, "wonder")
PV_SONG(16, "still-air")
PV_SONG(17, "glass-garden")
PV_SONG(18, "night-drive")
PV_SONG(19, "open-space")

namespace palvoro::music {
namespace {

#define PV_SPAN(n) std::span<const std::uint8_t>(pv_song_##n##_begin, pv_song_##n##_end)

}  // namespace

std::span<const std::uint8_t> builtin_song_bytes(std::size_t index) {
  static const std::array<std::span<const std::uint8_t>, 20> files = {
      PV_SPAN(0),  PV_SPAN(1),  PV_SPAN(2),  PV_SPAN(3),  PV_SPAN(4),  PV_SPAN(5),  PV_SPAN(6),
      PV_SPAN(7),  PV_SPAN(8),  PV_SPAN(9),  PV_SPAN(10), PV_SPAN(11), PV_SPAN(12), PV_SPAN(13),
      PV_SPAN(14), PV_SPAN(15), PV_SPAN(16), PV_SPAN(17), PV_SPAN(18), PV_SPAN(19)};
  return index < files.size() ? files[index] : std::span<const std::uint8_t>{};
}

}  // namespace palvoro::music
