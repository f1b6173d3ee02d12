// Playing a 1080p30 recording in the editor, judged from outside on a private
// X display: the program's processor time over 10 seconds of playing and its
// largest resident memory meanwhile, beside two anchors on the same
// recording in the same run, in three pairs A B A B A B (the medians are the
// figures): ffplay showing it in a window of the stage's size (a player of
// the same job), and the ffmpeg command line decoding it in real time and
// scaling it to the stage's size.
//
// The recording (argument 0) is a desktop at rest with a window dragged
// across it for four seconds, then four seconds still, four seconds of a
// line being typed and four still again: what a product demo holds. With
// argument 1 the whole screen changes every frame (a page scrolled the
// whole time). Argument 2 is the product demo in a project zoomed 2× over
// its whole length, following the pointer, which sweeps over the screen the
// whole time: a mostly still recording whose view pans every frame.
//
// Measured on 4 pinned cores of the shared 15-core machine (load average
// 11 to 29), the program before and after the preview drew a screen that
// changes all over at the stage's size, ffplay beside each pair:
//   argument 1: before 15.6, 14.3, 14.1 s (median 14.3), after 8.5, 7.9,
//   8.0 s (median 8.0), ffplay 2.7, 2.5, 2.6 s (median 2.6): 3.1 times
//   ffplay's processor time (5.5 before); resident memory 667–676 MB
//   against ffplay's 192 MB, of which the recording's decode cache holds
//   its budget of 320 MiB (336 MB) by then: the rest, about 331 MB, is
//   1.7 times ffplay's whole.
//   argument 0: before 3.3, 2.4, 2.7 s (median 2.7), after 3.3, 2.8,
//   2.8 s (median 2.8), ffplay 2.5, 2.3, 2.0 s (median 2.3).
//
// Then (the same sitting, the build before beside the build after through
// PALVORO_BENCH_BEFORE, ffplay beside each pair, load average 8 to 11):
// the reduced picture drawn at the frame's own pixels and the interior
// copied from it, only the screen's box drawn again while the blocks hold,
// and one frame a picture (asked ahead of its time) while nothing but the
// recorded pictures moves:
//   argument 1: before 8.71, 7.67, 6.72 s (median 7.67), after 6.00, 4.33,
//   6.26 s (median 6.00), ffplay 2.30, 2.07, 2.37 s (median 2.30): 2.6
//   times ffplay's (3.3 before); an earlier run of the same pairs: before
//   7.64, 7.60, 7.81 s, after 5.77, 5.19, 6.01 s (median 5.77, without the
//   green channel's shortcut), ffplay 3.48, 2.58, 2.76 s (median 2.76):
//   2.1 times; a third: before 6.48, 5.92, 6.75 s (median 6.48), after
//   4.64, 4.60, 5.51 s (median 4.64), ffplay 2.15, 2.18, 2.56 s (median
//   2.18): 2.1 times (3.0 before). Resident memory 668–681 MB (before
//   665–677), ffplay's 192.
//   argument 0: before 2.94, 2.81, 3.03 s (median 2.94), after 2.28, 2.14,
//   2.37 s (median 2.28), ffplay 2.38, 2.33, 2.51 s (median 2.38).
// A later sitting, once the window no longer uploads a picture it puts from
// its own pixels and the stage no longer waits for a draw to hand the player
// an edit, beside the build before all of the above (load average 4 to 24):
//   argument 1: before 10.53, 11.53, 11.37 s (median 11.37: 3.2 times), after
//   7.48, 7.18, 6.17 s, ffplay 4.15, 3.56, 3.57 s: 1.80, 2.02 and 1.73 times
//   (median 1.80). Resident memory 671–683 MB, ffplay's 192–202.
// Argument 2 (the demo zoomed 2× following the pointer), the build before
// beside the build after a new picture of a still screen was converted and
// its levels halved only where it differs from the one before (rather than
// all the view had read, once a pan had read all of it), ffplay beside each
// pair, 5 pinned cores, load average 19 to 26: before 14.31, 17.01, 15.22 s
// (median 15.22), after 11.70, 14.07, 13.73 s (median 13.73), ffplay 2.34,
// 2.78, 2.67 s (median 2.67): 5.1 times ffplay's (5.7 before). Resident
// memory 841–853 MB, ffplay's 200; arguments 0 and 1 as before (2.16–2.22
// and 5.38–5.45 s against 1.99–2.20 and 5.17–5.40 s).
// Then (5 pinned cores, load average 10 to 15) the build before beside the
// build after the minified rows pass of a zoomed-in view drew only the rows
// its interior reads: argument 2 before 14.04, 13.86, 14.74 s (median
// 14.04), after 13.00, 13.27, 13.04 s (median 13.04), ffplay 2.96, 2.69,
// 3.09 s (median 2.96): 4.4 times ffplay's (4.7 before); argument 0 after
// 2.25, 2.12, 2.32 s (before 2.20, 2.19, 2.26) against ffplay's 2.61, 2.83,
// 3.07; argument 1 after 4.84, 4.97, 5.22 s (before 5.23, 5.11, 5.10)
// against 2.87, 2.75, 2.84: 1.78 times. BM_PlayingZoomedDraws (below) put
// the rows pass at 4.33 ms a drawn frame before and 2.61 after (about 25
// and 15 ms on each frame that draws it), of 20.1 and 18.8 ms a frame;
// the 59 to 60 frames a second the preview draws are each a frame of the
// 60 fps output (none drawn twice, none the same as the one before).
// Then (5 pinned cores, load average 19 to 27) the build before beside the
// build after the linear motion level was patched where a new picture
// changed (the screen's history kept through levels made in part) and the
// pointer guard and shadow map stopped clearing targets they draw whole:
// argument 2 before 12.44, 12.98, 12.22 s (median 12.44), after 12.11,
// 12.86, 11.66 s (median 12.11), ffplay 2.73, 3.10, 2.52 s (median 2.73):
// 4.4 times ffplay's (4.6 before). BM_PlayingZoomedDraws in one sitting:
// 16.9 ms a drawn frame before, 16.3 after (the blurred interior 4.66 +
// 1.30 ms before, 3.94 + 1.08 after, with 0.21 ms of patching the level).
// Then (5 pinned cores, load average 5 to 15) two cuts, each beside the
// build before it. The rounded corners drawn with the whole program only
// where the zoomed screen's own corners lie (four 27-pixel squares at the
// frame's corners a frame before): argument 2 before 12.17, 12.07, 10.95 s
// (median 12.07), after 11.42, 9.69, 10.36 s (median 10.36), ffplay 2.94,
// 2.85, 2.96 s; BM_PlayingZoomedDraws 18.9 ms a drawn frame before, 15.5
// after (the whole program's draws 1.82 ms before, 0.42 after). Frames read
// straight into the window's kept buffer (no frame-sized vector made,
// zeroed and copied every frame): before 11.57, 11.18, 11.32 s (median
// 11.32), after 10.83, 11.23, 11.01 s (median 11.01), ffplay 2.78, 3.11,
// 2.98 s; the "preview-frames" thread 1.38 s before, 0.89 to 0.95 after.
// Both beside main's build: before 12.08, 11.53, 11.85 s (median 11.85),
// after 10.71, 11.36, 11.35 s (median 11.35), ffplay 2.55, 2.88, 2.88 s
// (median 2.88): 3.94 times ffplay's (4.11 before); argument 0 after 2.23,
// 2.18, 2.07 s against ffplay's 2.74, 2.44, 2.72; argument 1 after 4.87,
// 5.14, 5.02 s against 2.68, 2.72, 2.76 (1.85 times). A profile of the
// playing program (perf, 999 Hz): llvmpipe's threads spend about 95 % of
// their samples in shader code and about 5 % in the kernel (wake-ups) and
// the driver's own rasterising, so what is left is shading.
// Then a kept one-ring shadow map put its ring ahead of the shutter's start
// the way the pointer turns (BM_PlayingZoomedDraws: 0.65 maps a frame to
// 0.38, 1.93 ms a frame to 1.10): beside the build before, 9.71, 10.48,
// 10.58 s (median 10.48) against 10.03, 10.74, 10.27 s (median 10.27),
// ffplay 2.75, 2.86, 2.93: within the noise. The three beside main's build
// (load average 6 to 18): main 11.39, 11.77, 11.16 s (median 11.39), after
// 9.44, 10.41, 10.58 s (median 10.41), ffplay 2.70, 2.70, 2.62 s (median
// 2.70): 3.86 times ffplay's (4.22 before); argument 0 after 2.09, 2.15,
// 2.11 s (main 2.08, 2.29, 2.12) against ffplay's 2.64, 2.78, 2.64;
// argument 1 after 4.70, 5.15, 4.90 s (main 4.99, 5.32, 5.22) against
// 2.66, 2.78, 2.73 (1.79 times).
// Apart from those (5 pinned cores, load average 3.5 to 6), main's build
// beside the build after the playing preview compiled a pan's count of samples in (1
// or 2): argument 2 before 12.21, 11.40, 11.85 s (median 11.85), after
// 11.71, 11.30, 11.46 s (median 11.46), ffplay 2.42, 2.81, 3.04 s (median
// 2.81): 4.1 times ffplay's (4.2 before). BM_PlayingZoomedDraws in one
// sitting: 17.57 ms a drawn frame before, 17.40 after; the counted blurred
// interior 1.13 ms (32.7 ns a pixel) before, after 0.53 ms counted (the
// screen changing its size, and pans on a step) and 0.33 ms compiled with
// one sample (20.1 ns a pixel), the rest with two.
// The terminal take with its pointer moving (arguments 3 and 4), before
// and after a frame whose blocks differ from the one before only by the
// pointer's place was drawn only about the pointer's two boxes (and where
// the picture changed), one pair each in one sitting, not pinned (load
// average 3 to 19): argument 3 before 6.37 s against ffplay's 2.16 (2.95
// times; "preview-frames" 0.83, the window's thread 0.76, "video decode"
// 0.61, llvmpipe's threads about 4.0), after 4.21 s against 2.48 (1.70
// times; llvmpipe's about 1.9). BM_PlayingZoomedDraws/3: 9.36 ms of
// processor time a drawn frame before (the background and edges drawn
// whole every frame: 10.3 and 9.8 ms measured alone), 4.08 after.
// Three pairs in one sitting through PALVORO_BENCH_BEFORE (main before the
// change beside the build after it, ffplay beside each pair, not pinned,
// load average 34 to 84): argument 3 before 6.30, 4.92, 5.36 s (median
// 5.36), after 2.73, 2.65, 2.50 s (median 2.65), ffplay 1.75, 1.81, 1.62 s
// (median 1.75): 1.51 times ffplay's (3.06 before); the after's threads
// (the second pair): "preview-frames" 0.51 s, the 16 threads named after
// the program (the window's among them) 0.70, "video decode" 0.46,
// llvmpipe's about 0.9. Argument 4 before 7.59, 7.91, 10.03 s, after 7.22,
// 9.14, 10.28 s, ffplay 1.58, 1.94, 2.19 s: 4.7 times (4.1 before, within
// the noise at that load): the zoom placing itself after a pointer that
// never rests pans the view nearly every frame, and a frame whose screen
// moved is drawn whole. BM_PlayingZoomedDraws/4: 15.5 ms a drawn frame (the
// rows pass 4.3, the sharp interior 3.5, the blurred interior 1.6 + 0.5,
// the edges and beyond 2.9), against 4.3 for argument 3.
// Argument 4 after a playing preview holds a pan that has moved the screen
// by less than a quarter of a pixel since the frame it showed (the frame
// then differs from that one by its pointer alone), and moves a sharp pan
// by whole pixels (within half a pixel of its place), the kept screen
// picture moved by as much and drawn only where it lacks, not pinned. Main's
// build first (load average about 1): 12.34 and 12.07 s against ffplay's
// 2.80 and 2.62 (4.4 and 4.6 times). The hold alone (load average 5 to 7):
// 8.23, 7.68, 8.01 s against 2.28, 2.05, 2.21 s (3.6 times). Both (load
// average 5 to 8): 6.81, 6.44, 6.28 s against 2.41, 2.36, 2.07 s (median
// 6.44 against 2.36: 2.7 times); "preview-frames" 0.81-0.86 s, the threads
// named after the program 0.77-0.83, "video decode" 0.60-0.68, llvmpipe's
// the rest. Argument 3 beside it: 3.67, 3.75, 4.18 s against 2.43, 2.24,
// 2.16 s (1.7 times). Again with the final build (load average 24 to 32):
// argument 4 5.35, 5.75, 6.15 s against 1.96, 2.08, 2.11 s (2.8 times),
// argument 3 3.29, 3.07, 2.92 s against 1.99, 2.19, 2.01 s (1.5 times). BM_PlayingZoomedDraws/4: 19.8 ms of processor time a
// drawn frame before (load average about 1), 12.9 with the hold, 9.0 with
// both: the blurred interior 2.5 ms, the screen's border and the background
// beyond it 2.7, the pointer's shadow map, guard and pieces 1.9, converting
// what the view newly reads 0.7, 1.5 outside the commands. By how far the
// view moved since the frame before, main's build against both: 146 frames
// still, 5.0 ms against 3.6; 132 moving under a quarter pixel, 26.7 against
// 7.5; 91 sharp frames moving a quarter pixel to 1.5 pixels, 26.8 against
// 8.7; 230 blurred frames (1.5 pixels and more), 15.0 against 10.6 (load
// average about 1 before, 16 after). What is
// left is the blurred pan: its two samples sit at a per-pixel jitter, so its
// picture is not the one before moved.
// Argument 4 after a playing zoom whose level creeps (its arrival) is held
// at the size shown while no point that shows moves by a quarter pixel,
// each build in turn, not pinned (load average 2 to 4): before 7.00, 7.51,
// 7.57, 6.77 s against ffplay's 2.49, 2.82, 2.70, 2.72 s; after 7.19, 7.32,
// 8.10, 7.40 s against 2.42, 2.32, 2.62, 3.10 s (2.7 times both, within
// the noise); "preview-frames" 0.71-0.89 s, the threads named after the
// program 0.64-0.91, "video decode" 0.69-0.75. Per second of the 10 s
// (perf, thread names), the preview's llvmpipe threads take about 4.1 s,
// the window's 0.76. BM_PlayingZoomedDraws/4 in the same sitting, six runs
// of each build in turn (load average 3 to 5): 9.38, 9.29, 9.22, 10.39,
// 9.68, 9.52 ms of processor time a drawn frame before (median 9.45), 8.76,
// 8.83, 9.35, 9.17, 8.93, 9.46 after (median 9.05). Left out on purpose
// for a measurement (not kept): every pan drawn sharp (one sample) costs
// more than the blurred pan, 12.0-13.4 against 10.3-10.8 ms a frame, so
// blurred pans drawn as sharp pictures moved would not pay; the screen's
// border and the background beyond it left undrawn save 1.0-1.3 ms a frame
// (8.9 to 7.6, 9.4 to 8.4).
// Argument 4 after the preview drew on a light screen of four rasteriser
// threads (the window's and the exports' screens keep one a core), pairs
// 1-3 run twice, the build before being this one started with
// LP_NUM_THREADS=15 (a count set by the user: no light screen, every screen
// one thread a core, as before), load average 2 to 10: before 6.32, 6.68,
// 6.19, 5.87, 6.20, 6.62 s (median 6.26), after 5.14, 5.30, 5.36, 5.13,
// 5.23, 5.56 s (median 5.27), ffplay 2.15, 2.04, 2.22, 2.18, 2.32, 2.37 s
// (median 2.20): 2.40 times (2.85 before). Threads after: the light
// screen's four 2.75 s (5,500 switches each, about three passes a frame),
// the window's screen 0.84 s (15 threads, 1,800 switches each), the
// threads named after the program 0.73, "video decode" 0.65,
// "preview-frames" 0.60. Every screen at four threads (LP_NUM_THREADS=4
// for the program: the window's too) gave 5.21, 5.63, 5.41 s against 6.93,
// 6.79 in the same run, no less than the preview's screen alone.
// BM_PlayingZoomedDraws/4 with LP_NUM_THREADS at 15, 4, 3 and 2, two runs
// in turn: 9.39, 7.08, 6.63, 6.12 and 8.78, 6.49, 6.33, 6.10 ms of
// processor time a drawn frame; the wall time of a drawn frame at the 95th
// percentile 5.6, 6.6, 7.0, 9.3 and 5.1, 4.9, 6.9, 9.2 ms, at the 99th 9.2,
// 9.5, 10.5, 13.9 and 9.1, 8.7, 11.2, 12.8 ms: four threads keep the
// frame's time of fifteen. Left out on purpose for a measurement (not
// kept): the pointer guard's pass, a pass every frame, 0.03-0.58 ms a
// frame at four threads.
// Argument 4 after a pointer whose fill and rim lie far apart in luma (the
// default black and white) went without the contrast guard's pass, which
// can change nothing for it, pairs 1-3 run twice beside the build before
// (the light screen, with the guard's pass), load average 1 to 8: before
// 5.47, 5.55, 5.46, 5.13, 5.17, 5.55 s (median 5.47), after 5.02, 5.37,
// 5.00, 5.04, 4.97, 5.36 s (median 5.03), ffplay 2.28, 2.57, 2.05, 2.44,
// 2.39, 2.78 s (median 2.42): 2.08 times (1.93-2.44 pair by pair). The
// same build beside main's (24f83502), load average 2 to 4: argument 4
// main 6.36, 6.21, 6.02 s, after 5.17, 5.09, 4.95 s, ffplay 2.26, 2.05,
// 2.07 s (2.4 times; 2.9 before); argument 3 main 4.12, 3.92, 4.13 s, after
// 2.98, 2.89, 2.92 s, ffplay 2.13, 2.40, 2.21 s (1.3 times; 1.8 before).
// Over the nine pairs of argument 4 after both changes, 2.2 times (pair by
// pair 1.93-2.48): ffplay itself spread over 2.05-2.78 s.
// Argument 4 after the playing preview's kept one-ring pointer shadow map
// served a tilt moved on by up to 0.01 radians (a pointer following the
// pan tilts about 0.004 a frame, so nearly every frame drew a map):
// BM_PlayingZoomedDraws/4 0.38 maps a drawn frame before, 0.08 after (0.87
// ms a frame measured alone before, 0.16-0.17 after), 8.29 ms of processor
// time a drawn frame before, 6.70 and 7.03 after. Beside the build before
// (PALVORO_BENCH_BEFORE, main's 4f0c5be8), pairs 1-3 run twice: load
// average 33 to 73, before 5.14, 4.34, 5.60 s, after 4.04, 3.96, 4.81 s,
// ffplay 1.89, 2.13, 2.13 s (1.90 times); load average 4 to 6, before 4.63,
// 4.67, 4.57 s, after 4.14, 4.24, 4.24 s, ffplay 2.02, 1.99, 1.98 s (2.13
// times). Over the six pairs: before median 4.65 s, after 4.19, ffplay
// 2.01: 2.09 times (2.3 before).
// Then a playing blurred pan made the screen's levels only up to the one
// its samples read (level 1 of 5 for this take at 2.0×): BM_PlayingZoomedDraws/4
// 0.47 mip passes a drawn frame to 0.10 (0.39 ms a frame measured alone to
// 0.15), 6.31 ms of processor time a drawn frame. Both changes beside main's
// build (4f0c5be8), pairs 1-3, load average 4 to 46: before 4.66, 4.48,
// 4.34 s (median 4.48), after 4.20, 4.15, 3.88 s (median 4.15), ffplay
// 1.99, 1.79, 1.93 s (median 1.93): 2.15 times (2.32 before; pair by pair
// 2.11, 2.32, 2.01). Again, load average 5 to 29: before 5.13, 5.32,
// 5.36 s, after 4.68, 4.68, 4.98 s, ffplay 2.41, 2.22, 2.39 s (pair by pair
// 1.94, 2.11, 2.08); the after's threads in its third pair: llvmpipe's
// threads 0-3 (the light screen's four among them) 2.41 s, "video decode"
// 0.70, "preview-frames" 0.57. Over
// the six pairs: before median 4.90 s, after 4.44, ffplay 2.11: 2.11 times
// (2.33 before), pair by pair 1.94-2.32, median 2.10.
// Argument 4 after the windows' screen started with four rasteriser threads
// too (it had one a core: its fifteen threads took about 0.4 s per 10 s and
// waking them half the window thread's 0.65 s), pairs 1-3 run twice beside
// the build before (46682ef2), load average 0.7 to 2: before 4.88, 5.05,
// 4.81, 5.07, 5.67, 4.87 s (median 4.97), after 4.29, 4.65, 4.33, 4.56,
// 4.60, 4.31 s (median 4.45), ffplay 2.29, 3.18, 2.42, 3.02, 2.49, 2.40 s
// (median 2.45): 1.82 times, pair by pair 1.46-1.87 (before 1.59-2.28).
// Earlier the same sitting, LP_NUM_THREADS=4 for the whole program (the
// preview then on the first screen, also of four) beside the build before:
// 3.97, 3.92, 3.83 s against 4.54, 4.38, 4.44 s, ffplay 2.27, 2.10, 2.05 s.
// Threads after: llvmpipe's threads 0-3 of the three screens 2.4-2.6 s
// (threads 4-14, the first screen's alone now, idle), "video decode"
// 0.66-0.88, the threads named after the program 0.55-0.64 (0.72-0.74
// before), "preview-frames" 0.50-0.57.
// Beside it, pairs 1-3 (load average 0.2 to 1.3): argument 0 before 1.95,
// 2.22, 2.19 s, after 1.70, 1.84, 2.02 s, ffplay 3.19, 2.76, 2.97 s;
// argument 1 before 5.02, 4.95, 4.73 s, after 4.85, 4.86, 4.56 s, ffplay
// 3.62, 2.67, 3.02 s; argument 3 before 2.94, 3.03, 3.02 s, after 2.45,
// 2.55, 2.51 s, ffplay 2.40, 3.30, 2.81 s. Start-up beside the kit gallery
// (BM_StartUp_PalvoroBesideKitGallery, twice each): before 120 and 121 ms,
// after 115 and 116 ms.
// The desktop standing still while its pointer moves (arguments 5 and 6)
// beside the terminal take (3 and 4), pinned to 2 cores of the shared
// machine (taskset -c 7,8; load average 5 to 9 for argument 3, 10 to 20 for
// 4, 22 to 30 for 5 and 6): argument 3 1.46, 1.42, 1.74 s against ffplay's
// 1.51, 1.22, 1.54 s (0.97 times of the medians); argument 4 3.10, 3.07,
// 3.14 s against 1.28, 1.27, 1.25 s (2.42 times); argument 5 1.35, 1.39,
// 1.69 s against 1.29, 1.53, 1.28 s (1.08 times); argument 6 3.67, 3.66,
// 3.35 s against 1.37, 1.41, 1.30 s (2.67 times). Resident memory 680-700
// MB shown whole, 760-785 MB zoomed, ffplay's 178-185. The other takes on
// the same cores (load average 13 to 31): argument 0 1.15, 1.34, 1.21 s
// against 1.43, 1.48, 1.44 s (0.84 times); argument 1 2.62, 2.43, 2.46 s
// against 1.56, 1.36, 1.28 s (1.81 times); argument 2 3.29, 3.46, 3.46 s
// against 1.34, 1.43, 1.27 s (2.58 times). Argument 5 on 6
// cores (9 to 14, load average 24 to 26): 1.94, 1.91, 1.98 s against 1.55,
// 1.58, 1.50 s (1.25 times); the threads named after the program 0.60 s
// (the window's frames: the kit's shapes, their damage, the playhead and
// the time), "video decode" 0.40-0.43 (a thread a core), "preview-frames"
// 0.35, every screen's llvmpipe threads together about 0.5. Argument 6 on
// 8 cores (7 to 14, load average 19 to 23): 3.90, 3.66, 4.09 s against
// 1.57, 1.48, 1.69 s (2.48 times); llvmpipe's threads 0-3 of the screens
// 2.3 s, the threads named after the program 0.60, "video decode" 0.47
// (ffplay's decoding threads 0.28 for the same recording), "preview-frames"
// 0.45. Zoomed, what
// the pan costs is shading: llvmpipe's threads took 2.2 of argument 6's
// 3.66 s on 2 cores (57 % of perf's samples in shader code), and
// BM_PlayingZoomedDraws/6 puts 2.43 of a drawn frame's 4.95 ms of processor
// time in the blurred interior (two samples a pixel at 12.9 ns a pixel, the
// view moving every one of the 600 frames, so none is the one before moved
// or held), 0.35 in the sharp frames' rows and interior, 0.29 in
// converting what the view newly reads, 0.4 in the screen's edges and the
// pointer's pieces and shadow map, 0.7 outside the commands. The
// rasteriser's thread count changes none of it (LP_NUM_THREADS 0, 1 and 2:
// 4.88, 4.83, 4.88 ms and 4.98, 4.74, 5.51 ms a frame, load average 46 to
// 60).
// Then a playing blurred pan (the screen keeping its size over the
// shutter) moved by whole pixels near where it is, its shutter keeping the
// travel shown while its own stays within a third of a pixel (taken afresh
// a little ahead of itself, the way it drifted), so that the kept blurred
// picture is moved and only what came into view or changed is drawn.
// Main's build (c3754d75) beside it through PALVORO_BENCH_BEFORE, ffplay
// beside each pair, pinned to 2 cores (taskset -c 6,7 of the shared
// machine, load average 10 to 19), medians of three pairs: argument 2
// before 3.93, 3.98, 3.86 s, after 3.17, 3.20, 3.15 s, ffplay 1.53, 1.44,
// 1.52 s: 2.09 times ffplay's (2.59 before); argument 4 before 3.28, 3.42,
// 3.33 s, after 3.17, 3.50, 3.15 s, ffplay 1.46, 1.46, 1.29 s: 2.17 times
// (2.28 before); argument 6 before 3.88, 3.75, 3.83 s, after 2.93, 3.16,
// 2.74 s, ffplay 1.48, 1.53, 1.52 s: 1.93 times (2.52 before). Resident
// memory 717-754 MB after, 717-777 before, ffplay's 178. A second sitting
// of the same builds (load average 9 to 18): argument 2 before 3.35, 3.49,
// 3.47 s, after 2.90, 2.64, 2.80 s, ffplay 1.30, 1.27, 1.78 s: 2.15 times
// (2.67 before); argument 4 before 3.72, 3.25, 3.07 s, after 3.34, 3.29,
// 3.00 s, ffplay 1.57, 1.57, 1.40 s: 2.10 times (2.07 before, within the
// noise); argument 6 before 3.37, 3.44, 3.43 s, after 2.84, 2.54, 2.60 s,
// ffplay 1.38, 1.40, 1.57 s: 1.86 times (2.45 before). A run of the pan
// moved without the lead (load average 12 to 53): argument 2 2.41 times
// (2.68 before), 4 2.37 (2.52), 6 2.02 (2.57). BM_PlayingZoomedDraws in one
// sitting, main's build then this one (load average about 15): argument 2
// 5.06 ms of processor time a drawn frame before, 3.90 after; 4 4.25 and
// 4.04; 6 4.70 and 3.36. Of argument 6's 600 frames 275 moved the kept
// picture and 134 drew it whole (picture_shifts, picture_draws); the
// first second's zoom, still growing, and a new travel draw it whole.
// What is left on argument 4 is the zoom's own glides, whose travel
// changes by a tenth or more from one frame to the next (a reach of a
// tenth of the travel moved the picture on 104 frames rather than 100; not
// kept), and
// the pieces about the screen's side and the pointer drawn with the whole
// program (about 1 ms a frame, each piece a command of 60-250 ns a pixel).
// Out of the drawing (perf, 4 kHz, argument 4): the "video decode" thread
// about an eighth of the program's time, a third of it the kernel's fresh
// pages for the pictures' buffers.
// Then four cuts on the playing pans, counted by BM_PlayingZoomedDraws
// (picture draws and shifts of 600 frames) beside the build before each:
// a frame's screen stamp counts the levels made again under a picture that
// holds (a still screen's levels, first read by a blurred pan, had left
// every later frame of that picture without a history of changes, so each
// drew the kept picture whole): argument 2 100 draws to 50 (shifts 309 to
// 359), 6 134 to 49; a long travel kept while its own lies within a quarter
// of its length (the terminal's glides change their travel by a tenth or
// more a frame): 4 111 draws to 66 (121 shifts to 166), 2 50 to 39; the
// background of a pan moved by whole pixels kept while within a quarter
// pixel (a frame whose screen moved no whole pixel then differs from the
// one before by its pointer alone and is drawn about it): argument 4's
// frames drawn in part 166 to 312 of 600, the whole program's pieces at the
// screen's side and beyond it 0.32 + 0.30 ms a frame to 0.11 + 0.09; each
// playing place on a grid of 1/1024 pixel (a pan crossing 128 or 256 could
// not be moved exactly): 4 66 draws to 62. BM_PlayingZoomedDraws before
// and after the four, load average 15 to 26: argument 2 3.97 ms of
// processor time a drawn frame to 3.43, 4 4.10 to 3.80; 6 3.08-3.12 after
// the first three (3.36 above). Main's build (38f9426a) beside the last
// build through
// PALVORO_BENCH_BEFORE, ffplay beside each pair, pinned to 2 cores
// (taskset -c 10,11), medians of three pairs, load average 12 to 77:
// argument 2 before 3.11, 2.63, 2.98 s, after 2.76, 2.80, 2.73 s, ffplay
// 1.49, 1.37, 1.41 s: 1.96 times ffplay's (2.11 before; pair by pair 1.85,
// 2.04, 1.94); argument 4 before 3.28, 3.31, 3.35 s, after 3.02, 2.91,
// 2.91 s, ffplay 1.43, 1.47, 1.47 s: 1.98 times (2.25 before; 2.11, 1.98,
// 1.98); argument 6 before 3.14, 3.11, 2.83 s, after 2.53, 2.36, 2.45 s,
// ffplay 1.51, 1.34, 1.39 s: 1.76 times (2.24 before). Shown whole, in the
// same run: argument 0 after 1.28, 1.19, 1.20 s (before 1.19, 1.21, 1.21)
// against ffplay's 1.48, 1.44, 1.51 (0.81 times); 1 after 2.23, 2.48,
// 2.42 s (before 2.29, 2.19, 2.35) against 1.21, 1.37, 1.35 (1.79 times;
// 1.70 before, within the noise: nothing changed there but the stamp);
// 3 after 1.39, 1.85, 1.58 s (before 1.59, 1.81, 1.70) against 1.25,
// 1.42, 1.39 (1.14 times); 5 after 1.78, 1.77, 1.72 s (before 1.75, 1.74,
// 1.66) against 1.46, 1.40, 1.41 (1.26 times). Resident memory as before
// (718-768 MB zoomed, ffplay's 178). An earlier sitting of the first three
// cuts (load average 10 to 15): argument 2 before 3.03, 3.18, 3.05 s, after
// 2.83, 2.62, 2.65 s, ffplay 1.42, 1.34, 1.53 s (1.87 times; 2.15 before);
// 4 before 3.08, 3.20, 3.16 s, after 2.95, 2.92, 2.67 s, ffplay 1.53, 1.47,
// 1.35 s (1.99 times; 2.15 before); 6 before 2.86, 2.52, 2.80 s, after
// 2.41, 2.33, 2.30 s, ffplay 1.39, 1.32, 1.27 s (1.77 times; 2.12 before).
// What is left on arguments 2 and 4, a drawn frame measured alone: the
// minified rows pass drawn whole for the first sharp frame after a glide
// (0.47 ms a frame, about 5 ms each), converting new pictures (0.17-0.42),
// the pointer over the kept picture and its shadow map (0.3), the edges of
// the frames whose screen moved (0.3-0.4) and the zoom's arrival in the
// first second (each frame drawn whole with the counted blur). A later
// sitting (taskset -c 10,11, load average 10 to 15): argument 2 2.39, 2.27,
// 2.33 s against ffplay's 1.18, 1.20, 1.14 s (2.03 times; 2.03, 1.89, 2.04
// pair by pair). BM_PlayingZoomedDraws/2 then: 600 frames drawn, 371
// moving the kept picture and 38 drawing it whole, 3.57 ms a frame; by
// command, converting new pictures 0.37 ms, the rows pass 0.29 (0.10 of a
// command a frame, 19 ns a pixel), the blurred interior into the output
// and into the kept picture 0.24 and 0.21, the screen's edges with the
// whole program's counted blur 0.17 (0.30 of a command a frame at 200 ns a
// pixel: its loop works the count out pixel by pixel and is not unrolled
// as the interior's compiled count is), the blurred backdrop beyond the
// screen 0.17, the pointer over the kept picture 0.16, outside the
// commands 0.69. A profile of that benchmark's frames (perf, 1.5 kHz, the
// draws' own thread): of about 0.6 ms a frame outside the rasteriser's
// threads, the driver's work for the draws 19 %, the readback's copy into
// its buffer 15 %, the copies of the kept picture 10 %, comparing each new
// picture with the one before 13 % (memcmp at the memory's pace), the
// zoom's springs 14 % (both ends of the shutter), uploading the planes 5 %:
// none of them large. Of the shading, the zoom's arrival drew the interior
// of 58 frames straight into the output, 32 of them with the counted loop
// (20.4 ns a pixel), the rest as a growing screen with the count compiled
// in. Then a settling zoom's pan kept the size shown while that moved no
// point by a quarter pixel (its frames then move the kept picture) and a
// playing screen growing in its shape took the frame's whole count at
// every pixel: 33 frames drawn straight into the output, none with the
// counted loop, 391 moving the kept picture (371 before), 44 drawing it
// whole (38). BM_PlayingZoomedDraws/2, main's build and this one in turn
// (taskset -c 10,11, load average 29 to 38): 3.82, 3.51, 3.93 ms of
// processor time a drawn frame before, 3.30, 3.69, 3.27 after; /4 3.94,
// 4.27 before, 3.78, 3.79 after. Compiling the pan's count into the
// edges' whole program as well (not kept): 152 to 137 ns a pixel, for
// links of new variants that cost more than that saves. Argument 2 beside
// main's build (7372fdd3) through PALVORO_BENCH_BEFORE, ffplay beside each
// pair, taskset -c 10,11: load average 21 to 32, before 3.23, 2.75, 2.61 s,
// after 2.91, 2.63, 2.61 s, ffplay 1.52, 1.43, 1.38 s (1.84 times; 1.92
// before); load average 8 to 12, before 2.35, 2.87, 2.77 s, after 2.60,
// 2.56, 2.80 s, ffplay 1.37, 1.57, 1.50 s (1.73 times; 1.85 before). Over
// the six pairs: before median 2.76 s, after 2.62, ffplay 1.47: 1.79 times
// (1.88 before), pair by pair 1.63-1.91. In the first sitting argument 4
// came out 2.93, 3.11, 3.14 s against main's 2.56, 2.68, 2.77 (ffplay
// 1.53, 1.47, 1.54) and argument 6 2.74, 2.62, 2.26 s against 2.22, 2.74,
// 2.62 (ffplay 1.53, 1.51, 1.21); argument 4 again, two pairs, load average
// about 10: after 2.40, 2.41 s, before 2.67, 2.56 s: at that load the
// spread of one build is as wide as the change.
// Then the stage asking every playing frame ahead at the output's rate,
// main's build (74f1d6d6) beside it through PALVORO_BENCH_BEFORE, ffplay at
// the take's 30 frames a second and at 60 (FfplayAt60InStageWindow: these
// projects export 60, and the preview draws 60 a second wherever the
// pointer or a zoom moves) beside each pair, 5 pinned cores each beside
// `stress-ng --cpu 4` on the same cores (pair 1 on cores 0-4, pairs 2 and 3
// on 5-9), load average 12 to 37: argument 1 before 5.00, 4.50, 4.58 s,
// after 4.51, 4.28, 4.47 s (median 4.47), ffplay 2.19, 2.21, 2.27 s at 30
// (median 2.21) and 3.84, 3.83, 3.79 s at 60: 2.02 times ffplay at 30 (2.07
// before; it shows only its recorded pictures, 30 a second, in both);
// argument 2 before 4.90, 4.16, 4.24 s, after 4.20, 4.26, 4.39 s (median
// 4.26), ffplay 2.55, 2.31, 2.33 s at 30 and 4.53, 3.83, 3.72 s at 60: 1.83
// times ffplay at 30, 1.11 times at 60; argument 5 before 2.94, 2.76, 2.62
// s, after 2.76, 2.82, 2.71 s (median 2.76), ffplay 2.60, 2.23, 2.32 s at 30
// and 3.92, 3.73, 3.84 s at 60: 1.19 and 0.72 times. At a 60-frame output
// the pacing changes nothing measurable (the pointer or a zoom moves on
// every frame of these, before as after); of the still
// take's drawn frame (BM_PlayingZoomedDraws/5: 599 frames of 600 drawn, 3.1
// ms of processor time each) the composite draws only the pointer over the
// kept interior (0.001 Mpixels), and 1.4 ms is outside the commands.
// Pinned to 2 cores beside `stress-ng --cpu 4` on them (load average 13 to
// 31) the machine was too busy to tell the builds apart: argument 1 before
// 2.75, 2.58 s, after 3.79, 2.82 s, ffplay 1.78, 1.89 s; argument 2 before
// 1.99, 2.20 s, after 3.11, 1.49 s, ffplay 1.73, 1.88 s; argument 5 before
// 3.56, 3.14 s, after 3.17, 3.03 s, ffplay 2.16, 2.20 s.
// The whole screen moving (argument 1) again, main's build (d1493369), each
// pinned beside `stress-ng --cpu 4` on the same cores: on 5 cores (10-14,
// load average 30 to 36) 4.35, 4.51, 4.71 s (median 4.51), ffplay 2.29,
// 2.47, 2.44 s at 30 (2.44) and 3.97, 4.02, 4.14 s at 60 (4.02): 1.85 times
// ffplay at 30, 1.12 times at 60; on 2 cores (10,11, load average 31 to
// 37) 5.01, 4.42, 4.61 s (4.61), ffplay 2.38, 2.25, 2.17 s (2.25) and 3.43,
// 3.42, 3.33 s (3.42): 2.05 and 1.35 times. Its drawn frame pass by pass is
// under BM_PlayingZoomedDraws.
// Main's build (fc210bb6) beside the build whose playing blurred pans make
// the level they read from the planes, pinned to 2 cores (10,11) beside
// `stress-ng --cpu 4` on them, three pairs, load average 24 to 41 (medians;
// ffplay at 30, and at 60 where the pointer or a zoom moves): argument 0
// main 2.14, 2.07, 2.06 s (2.07), after 2.05, 1.97, 2.07 s (2.05), ffplay
// 2.23, 2.49, 2.13 s (2.23): 0.93 and 0.92 times; argument 1 main 3.77,
// 3.90, 3.96 s (3.90), after 3.97, 3.94, 3.77 s (3.94), ffplay 2.49, 2.38,
// 2.41 s (2.41): 1.62 and 1.63 times; argument 2 main 5.10, 5.09, 4.86 s
// (5.09), after 4.95, 4.90, 5.21 s (4.95), ffplay 2.47, 2.24, 2.41 s
// (2.41) at 30 and 2.88, 3.18, 2.76 s (2.88) at 60: 2.11 and 2.05 times at
// 30, 1.77 and 1.72 at 60; argument 5 main 3.01, 3.19, 3.00 s (3.01), after
// 3.06, 3.09, 3.07 s (3.07), ffplay 2.41, 2.28, 2.45 s (2.41) and 3.30,
// 3.20, 3.23 s (3.23): 1.25 and 1.27 at 30, 0.93 and 0.95 at 60. An
// earlier pair of main's build alone on cores 0,1 (load average 16 to 23):
// argument 2 5.13 s against ffplay's 2.15 (2.39 times), its threads
// llvmpipe's 1.80 s, "preview-frames" 0.86, the threads named after the
// program (the window's) 0.81, "video decode" 0.67, and the preparation
// still running while it played: "preview-code" 0.59 and "preview-program"
// 0.32 (0.48 for argument 0, 0.62 for 5, 0.13 for 1).
// Then the preview's preparation (the rehearsal, the shares of the driver's
// code, the start's driver code) set aside past a play's first 4 s until
// it ends. Main's build (22f6e72b) beside it through PALVORO_BENCH_BEFORE,
// pinned to 2 cores (10,11) beside `stress-ng --cpu 4` on them, three
// pairs, ffplay at 30 and at 60 beside each, load average 32 to 53
// (medians; shown, skipped and linked over the whole play of about 11 s):
// argument 0 main 2.00, 1.89, 1.97 s (1.97), after 1.89, 1.73, 1.78 s
// (1.78), ffplay 2.44, 2.45, 2.00 s (2.44): 0.81 and 0.73 times; argument
// 1 main 3.69, 3.49, 3.85 s (3.69), after 3.61, 3.46, 3.69 s (3.61), ffplay
// 2.40, 2.39, 2.44 s (2.40): 1.54 and 1.50 times; argument 2 main 4.59,
// 4.59, 4.64 s (4.59), after 4.05, 4.26, 4.08 s (4.08), ffplay 2.40, 1.89,
// 2.46 s (2.40) at 30 and 2.83, 2.85, 3.21 s (2.85) at 60: 1.91 and 1.70
// times at 30, 1.61 and 1.43 at 60, shown 577-583 and skipped 83-88 by
// main, 565-590 and 72-98 after; argument 5 main 3.06, 2.73, 2.82 s
// (2.82), after 2.65, 2.45, 2.53 s (2.53), ffplay 2.47, 2.43, 2.19 s
// (2.43) and 3.22, 3.23, 3.22 s (3.22): 1.16 and 1.04 at 30, 0.88 and
// 0.79 at 60. None linked a program while playing. Argument 2's
// "preview-code" 0.53-0.57 s and "preview-program" 0.31-0.34 s of main
// became 0.16-0.18 and 0.16-0.17 s (the play's first 3 s of the 10),
// llvmpipe's threads 1.80-1.83 s and 1.80-1.86, "preview-frames" 0.67-0.75
// and 0.67-0.82. (The thread list leaves out threads that ended within the
// 10 s: main's shares there had ended in its list for arguments 0 and 1,
// not before having drawn in it.) Argument 2 again, a second sitting
// (load average 19 to 21): main 4.83, 4.59, 4.50 s (4.59), after 3.93,
// 3.91, 3.92 s (3.92), ffplay 2.46, 2.46, 2.47 s (2.46) at 30 and 3.21,
// 3.21, 3.23 s (3.21) at 60: 1.87 and 1.59 times at 30, 1.43 and 1.22 at
// 60; skipped 90-98 by main, 86-92 after, none linked.
// Then the zoomed take's steady state. A profile of its play (perf, the
// program pinned to 2 cores beside `stress-ng --cpu 4` on them): the
// llvmpipe threads of its two devices about 42 % of its processor time,
// the window's thread 16 %, "preview-frames" 20 % and "video decode" 12 %, no
// pass standing out (BM_PlayingZoomedDraws/2: 25 kinds of command, the
// largest 0.56 ms of 5.7 a frame). Of "preview-frames", copying the frame
// read back (26 %: into the readback buffer, then out of it into the
// window's pixels), the zoom's springs at both ends of the shutter (17 %)
// and comparing each new picture with the one before (12 %). Two wastes
// went: the decoder freed the spare buffer it lent the transform for the
// ask that ends each decode call, and kept three spares where the cache
// lets go of a step of six at once, so that 60 % of the pictures decoded
// while playing took a fresh 3 MB buffer, cleared and faulted in (now one
// a step, once the cache is full; in this process 3.38-3.43 CPU-s a 10 s
// before, 3.17 after); and a frame drawn and read at once is read from
// the output texture straight into the window's pixels (one copy of its
// rows, not two). Main's build (4f16bb77) beside it through
// PALVORO_BENCH_BEFORE, ffplay at 30 and at 60 beside each pair, taskset
// -c 10,11 beside `stress-ng --cpu 4` on them, load average 10 to 29
// (other helpers' compiles on the machine): argument 2 main 4.13, 4.18,
// 4.04 s (median 4.13), after 4.04, 4.01, 3.92 s (4.01), ffplay 2.43,
// 2.44, 1.84 s (2.43) at 30 and 3.23, 3.33, 3.20 s (3.23) at 60: 1.65
// times ffplay at 30 (1.70 before), 1.24 at 60 (1.28); an earlier sitting
// with the decoder's change alone, load 9 to 16: main 4.01, 4.10, 4.02 s,
// after 3.98, 4.06, 3.99 s, ffplay 2.47, 2.16, 2.45 s. Argument 0 main
// 1.80, 1.96 s, after 1.77, 1.70 s, ffplay 2.45, 2.39 s (0.71 times);
// argument 1 main 3.57, 3.39 s, after 3.52, 3.60 s, ffplay 2.45, 2.41 s
// (1.47 times, unchanged); argument 5 main 2.53, 2.50 s, after 2.56, 2.44
// s, ffplay 2.46, 1.92 s at 30 and 3.23, 3.14 s at 60 (0.79 times at 60).
// What is left of the zoomed take's 4 CPU-s: llvmpipe shading spread over
// the passes, the window's own frame (about 1 ms of its thread at 60 a
// second), the decode (0.52-0.57 s against ffplay's 0.43 for decoding and
// reading the same file) and the springs.
// Run as:
//   PALVORO_BENCH_BEFORE=<main's Palvoro> taskset -c 6,7 build/app/bench/app_bench
//     --benchmark_filter='^BM_Playing10s_(Palvoro|PalvoroBefore|Ffplay(At60)?InStageWindow)/pair:[123]/[246]/'
// PALVORO_BENCH_BEFORE=<program> runs another build of the program (one
// before a change) in each pair too, as "PalvoroBefore".
// PALVORO_BENCH_THREADS=1 prints each program's time thread by thread.
// PALVORO_BENCH_STEPS=1 starts the plays of BM_PlayPressedAsThePreviewShows
// and BM_PlayAfterAnAgentsEdit with the program's frame statistics on and
// prints its log's steps of each play's first frame, the first frames'
// draws and every frame of the play shown after frames were lost.
// PALVORO_BENCH_SMAPS=<folder> keeps each run's memory map and its threads'
// names at its peak (run-N.smaps and run-N.threads, N counting the runs in
// the order they are measured).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agent/src/wire/messages.h"
#include "app/bench/program_runs.h"
#include "app/src/settings/settings.h"
#include "app/tests/support/mcp_process.h"
#include "base/src/fsutil.h"
#include "platform/testing/accessibility_bus.h"
#include "compositor/src/playback/player.h"
#include "compositor/testing/camera_recording.h"
#include "compositor/testing/scene_recording.h"
#include "editor/src/stage/preview.h"
#include "gpu/src/command_timing.h"
#include "gpu/src/gpu.h"
#include "project/src/document.h"

namespace {

using namespace palvoro;
using namespace palvoro::bench;

constexpr std::uint32_t kW = 1920, kH = 1080, kFps = 30, kSeconds = 18;
// The stage's picture in the editor's 1280 × 820 window at one device pixel
// a point: the size the ffmpeg anchor scales to.
constexpr std::uint32_t kStageW = 690, kStageH = 388;

void fill_rect(std::vector<std::uint8_t>& nv12, int x0, int y0, int w, int h, std::uint8_t y, std::uint8_t u,
               std::uint8_t v) {
  const int x1 = std::min<int>(x0 + w, kW), y1 = std::min<int>(y0 + h, kH);
  x0 = std::max(x0, 0) & ~1;
  y0 = std::max(y0, 0) & ~1;
  for (int r = y0; r < y1; ++r) std::fill(nv12.begin() + r * kW + x0, nv12.begin() + r * kW + x1, y);
  std::uint8_t* chroma = nv12.data() + std::size_t(kW) * kH;
  for (int r = y0 / 2; r < y1 / 2; ++r) {
    for (int c = x0 / 2; c < x1 / 2; ++c) {
      chroma[std::size_t(r) * kW + 2 * c] = u;
      chroma[std::size_t(r) * kW + 2 * c + 1] = v;
    }
  }
}

void paint_desktop(double t, std::vector<std::uint8_t>& nv12) {
  // The desktop: a vertical ramp, a panel at the top and a window.
  for (std::uint32_t r = 0; r < kH; ++r)
    std::fill(nv12.begin() + r * kW, nv12.begin() + (r + 1) * kW, std::uint8_t(60 + r * 80 / kH));
  fill_rect(nv12, 0, 0, kW, 32, 40, 128, 128);
  fill_rect(nv12, 200, 150, 900, 600, 230, 128, 128);
  fill_rect(nv12, 200, 150, 900, 36, 180, 140, 110);
  // A second window dragged for the first four seconds.
  const double drag = std::clamp(t / 4.0, 0.0, 1.0);
  fill_rect(nv12, int(1000 + 500 * drag), int(500 - 200 * drag), 380, 260, 200, 110, 150);
  // A line typed from 8 s to 12 s, a character every 100 ms.
  const int typed = int(std::clamp((t - 8.0) * 10.0, 0.0, 40.0));
  for (int i = 0; i < typed; ++i) fill_rect(nv12, 240 + i * 18, 240, 12, 20, 30, 128, 128);
}

// A screen that changes whole every frame: the desktop's ramp and its
// windows scroll up by 12 rows a frame (a page scrolled the whole time).
void paint_moving(double t, std::vector<std::uint8_t>& nv12) {
  const int shift = int(t * kFps) * 12;
  for (std::uint32_t r = 0; r < kH; ++r) {
    const std::uint32_t row = (r + std::uint32_t(shift)) % kH;
    std::fill(nv12.begin() + r * kW, nv12.begin() + (r + 1) * kW, std::uint8_t(40 + (row * 7) % 180));
  }
  std::fill(nv12.begin() + std::size_t(kW) * kH, nv12.end(), std::uint8_t(128));
  for (int k = 0; k < 12; ++k) {
    const int y = ((k * 160 - shift) % int(kH) + int(kH)) % int(kH);
    fill_rect(nv12, 100 + (k % 3) * 600, y, 500, 90, 220, 110 + k * 3, 150);
  }
}

// A terminal: light text on a dark page, a character typed every 100 ms
// and a new line every 48 characters; the rest of the screen stays as it is.
void paint_terminal(double t, std::vector<std::uint8_t>& nv12) {
  std::fill(nv12.begin(), nv12.begin() + std::size_t(kW) * kH, std::uint8_t(24));
  std::fill(nv12.begin() + std::size_t(kW) * kH, nv12.end(), std::uint8_t(128));
  // The window's title bar and the lines there from the start.
  fill_rect(nv12, 0, 0, kW, 36, 60, 128, 128);
  for (int line = 0; line < 20; ++line)
    for (int c = 0; c < 20 + (line * 37) % 60; ++c) fill_rect(nv12, 24 + c * 18, 60 + line * 30, 12, 20, 200, 128, 128);
  const int typed = int(std::max(t, 0.0) * 10.0);
  for (int i = 0; i < typed; ++i) fill_rect(nv12, 24 + (i % 48) * 18, 660 + (i / 48) * 30, 12, 20, 210, 120, 140);
}

// The desktop at rest: nothing on the screen changes, only the pointer moves.
void paint_still(double, std::vector<std::uint8_t>& nv12) { paint_desktop(6.0, nv12); }

struct Recording {
  fs::path folder;  // the recording (or project) the editor opens
  fs::path movie;   // the same video as one file, for ffmpeg
};

// How the recording is shown: as it was recorded (no project), or with
// its pointer sweeping over the screen the whole time in a project
// ("Demo.palvoro") zoomed 2× over its whole length that follows the pointer,
// zoomed 2× where the zoom places itself (the default of a new zoom), or
// without a zoom (the screen shown whole).
enum class Shown { Recorded, ZoomFollowingPointer, ZoomedAuto, Whole };

Recording make_recording(const std::string& name, void (*paint)(double, std::vector<std::uint8_t>&),
                         Shown shown = Shown::Recorded) {
  Recording out;
  const bool follow_pointer = shown != Shown::Recorded;
  const fs::path project = scratch() / name / "Demo.palvoro";
  out.folder = follow_pointer ? project : scratch() / name / "Recording";
  const fs::path folder = follow_pointer ? project / "recording" : out.folder;
  auto session = test::one_session_of_size(kW, kH, kSeconds);
  if (follow_pointer) {
    for (std::uint32_t i = 0; i <= kSeconds * kFps; ++i) {
      const double t = double(i) / kFps;
      session.move(1000 + t * 1000, (0.5 + 0.38 * std::sin(t * 0.9)) * kW, (0.5 + 0.3 * std::cos(t * 0.6)) * kH);
    }
  }
  session.write(folder);
  test::write_camera_recording(folder / "session-0", kW, kH, kFps, kFps * kSeconds, paint, 8'000'000);
  if (follow_pointer) {
    const std::pair<double, double> whole{0.0, kSeconds * 1000.0};
    Project p = Project::create("recording", kSeconds * 1000.0, {&whole, 1});
    std::vector<ZoomItem> zooms(p.zooms.begin(), p.zooms.end());
    if (shown == Shown::Whole) zooms.clear();
    for (ZoomItem& z : zooms) {
      if (shown == Shown::ZoomFollowingPointer) z.mode = ZoomFollowMouse{};
    }
    p.zooms = std::move(zooms);
    if (!Project::save(p, project)) std::fprintf(stderr, "the zoomed project could not be saved\n");
  }
  // A fragmented movie is its init segment followed by its media segments.
  std::vector<fs::path> parts;
  for (const auto& e : fs::directory_iterator(folder / "session-0"))
    if (e.path().extension() == ".m4s") parts.push_back(e.path());
  std::sort(parts.begin(), parts.end());
  out.movie = scratch() / name / "whole.mp4";
  std::ofstream whole(out.movie, std::ios::binary);
  whole << std::ifstream(folder / "session-0" / "init.mp4", std::ios::binary).rdbuf();
  for (const fs::path& p : parts) whole << std::ifstream(p, std::ios::binary).rdbuf();
  return out;
}

// Memory on argument 2, the build before beside the build after the
// wallpaper gallery's device went once its thumbnails were made and a
// pipeline whose program the process holds was made when first drawn, ffplay
// beside each pair, 5 pinned cores: before 768, 755, 734 MB and 860, 745,
// 866 MB in a second run, after 707, 819, 705 and 713, 703, 807 MB (medians
// 707 and 713), ffplay 209–210 MB. Less the decode cache's 336 MB that is
// 1.77–1.80 times ffplay's (2.0–2.5 before); heaptrack's peak heap outside
// the decoded frames went from 270 to 216 MB.
// Then the pairs that swung between about 705 and 870 MB: at the peak the
// high ones held 110-130 MB more in the allocator's thread heaps, all of it
// freed (malloc_info: one heap of 136-204 MB, nearly all free). The
// rehearsal of the preview's programs ends 0.2-0.3 s after the editor's trim
// at rest in most starts, and nothing trims while playing, so its device's
// freed pages stayed resident. The build before (main) beside the build
// after the rehearsal and the wallpaper gallery gave their freed pages back
// as they ended and the decode cache made room for a step's pictures before
// decoding them, ffplay beside each pair, 5 pinned cores, load average 3 to
// 7: before 828, 828, 712 MB (median 828), after 685, 698, 690 MB (median
// 690), ffplay 200 MB: less the decode cache's 336 MB, 1.77 times ffplay's
// (2.46 before). Processor time before 11.40, 12.30, 11.77 s, after 11.99,
// 12.20, 11.85 s. A second sitting: before 817, 812, 713 MB, after 688, 698,
// 686 MB (1.76 times; 2.38 before), 11.81, 11.43, 10.96 s against 11.82,
// 11.76, 11.15 s; the same build against itself in one sitting spread over
// 10.80-11.81 s. Minor page faults about 195k per 10 s before, 190k after.
// Argument 0: the product demo above; 1: the whole screen moving; 2: the
// product demo zoomed 2×, following the pointer; 3: a terminal take, a line
// typed while the pointer moves the whole time, shown whole; 4: the same
// terminal take zoomed 2× where its zoom places itself; 5: the desktop
// standing still the whole time, its pointer moving, shown whole; 6: the
// same take zoomed 2× following the pointer.
const Recording& recording(std::int64_t kind) {
  static const Recording demo = make_recording("playing", paint_desktop);
  if (kind == 0) return demo;
  if (kind == 2) {
    static const Recording zoomed = make_recording("playing-zoomed", paint_desktop, Shown::ZoomFollowingPointer);
    return zoomed;
  }
  if (kind == 3) {
    static const Recording whole = make_recording("playing-terminal", paint_terminal, Shown::Whole);
    return whole;
  }
  if (kind == 4) {
    static const Recording zoomed = make_recording("playing-terminal-zoomed", paint_terminal, Shown::ZoomedAuto);
    return zoomed;
  }
  if (kind == 5) {
    static const Recording whole = make_recording("playing-still", paint_still, Shown::Whole);
    return whole;
  }
  if (kind == 6) {
    static const Recording zoomed = make_recording("playing-still-zoomed", paint_still, Shown::ZoomFollowingPointer);
    return zoomed;
  }
  static const Recording moving = make_recording("playing-moving", paint_moving);
  return moving;
}

// Processor time over 10 s and the largest resident memory meanwhile.
void measure(benchmark::State& state, pid_t pid) {
  // PALVORO_BENCH_THREADS=1 prints where the time went, thread by thread.
  const bool by_thread = std::getenv("PALVORO_BENCH_THREADS") != nullptr;
  const auto threads_before = by_thread ? thread_use(pid) : std::map<std::string, ThreadUse>{};
  const double before = cpu_ms(pid);
  const double faults_before = minor_faults(pid);
  // The memory map at the peak, for a breakdown of what the program holds.
  const char* smaps_to = std::getenv("PALVORO_BENCH_SMAPS");
  static int measured = 0;
  const int this_run = measured++;
  double peak = 0;
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(10);
  while (Clock::now() < end) {
    const double now = resident_mb(pid);
    if (now > peak && smaps_to) {
      const fs::path to = fs::path(smaps_to) / ("run-" + std::to_string(this_run));
      fs::create_directories(to.parent_path());
      std::ofstream out(to.string() + ".smaps");
      out << "# at " << std::chrono::duration<double>(Clock::now() - start).count() << " s, " << now << " MB\n";
      out << std::ifstream("/proc/" + std::to_string(pid) + "/smaps").rdbuf();
      std::ofstream threads(to.string() + ".threads");
      std::error_code ec;
      for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
        threads << std::ifstream(task.path() / "comm").rdbuf();
    }
    peak = std::max(peak, now);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  const double used = cpu_ms(pid) - before;
  state.counters["minor_faults_per_10s"] = minor_faults(pid) - faults_before;
  if (by_thread) std::fprintf(stderr, "by thread over 10 s:\n%s", thread_use_between(threads_before, thread_use(pid)).c_str());
  state.SetIterationTime(used / 1000.0);
  state.counters["cpu_ms_per_10s"] = used;
  state.counters["rss_mb"] = peak;
  state.counters["loadavg"] = load_average();
}

// The program run: the one built beside this benchmark, or another build of
// it (`PALVORO_BENCH_BEFORE`, for a build before a change, run in the same
// pairs).
void play_in_program(benchmark::State& state, const std::string& program,
                     const std::map<std::string, std::string>& more_env = {}, const fs::path& bus_log = {}) {
  if (!private_display()) {
    state.SkipWithError("no private X display (Xvfb)");
    return;
  }
  const Recording& rec = recording(state.range(0));
  static int run = 0;  // over every pair
  for (auto _ : state) {
    const fs::path home = scratch() / ("playing-" + std::to_string(run++));
    write_onboarded(home, home / "Videos");
    const fs::path folder = home / "Videos" / rec.folder.filename();
    fs::copy(rec.folder, folder, fs::copy_options::recursive);
    FirstFrameWatch watch;
    auto env = fresh_env(home);
    for (const auto& [k, v] : more_env) env[k] = v;
    // Its log sums up the play once it is paused.
    const fs::path log = home / "stderr.txt";
    Child child({program, folder.string()}, env, log);
    if (!watch.wait(std::chrono::seconds(60))) {
      state.SkipWithError("no frame within 60 s");
      return;
    }
    // The editor opens the recording and builds its preview, then plays
    // (Space with the pointer over the stage).
    std::this_thread::sleep_for(std::chrono::seconds(5));
    // On the accessibility bus the editor's window has the keyboard, as a
    // person's has: a reader follows the active window only.
    if (!more_env.empty())
      (void)private_display()->run({"xdotool", "search", "--onlyvisible", "--name", "\u2014 Palvoro", "windowfocus"});
    if (!private_display()->run({"xdotool", "mousemove", "640", "360"}) || !private_display()->run({"xdotool", "key", "space"})) {
      state.SkipWithError("xdotool could not press Space");
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The accessibility bus's messages over the measured 10 s, one a line
    // (dbus-monitor's profile: kind, time, serial, sender, destination,
    // path, interface, member).
    std::optional<Child> monitor;
    if (!bus_log.empty() && more_env.count("AT_SPI_BUS_ADDRESS"))
      monitor.emplace(std::vector<std::string>{"/bin/sh", "-c", "exec dbus-monitor --address \"$0\" --profile > \"$1\"",
                                               more_env.at("AT_SPI_BUS_ADDRESS"), bus_log.string()},
                      std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}});
    measure(state, child.pid());
    monitor.reset();
    // Paused: the frames it showed and skipped over the whole play (Play
    // to the pause, about 11 s) and the programs it linked meanwhile.
    if (private_display()->run({"xdotool", "mousemove", "640", "360"}) &&
        private_display()->run({"xdotool", "key", "space"})) {
      if (const auto counts = play_counts(log, std::chrono::seconds(20))) {
        state.counters["shown"] = counts->shown;
        state.counters["skipped"] = counts->skipped;
        state.counters["linked"] = counts->linked;
      }
    }
  }
}

void BM_Playing10s_Palvoro(benchmark::State& state) { play_in_program(state, PALVORO_PROGRAM); }

void BM_Playing10s_PalvoroBefore(benchmark::State& state) { play_in_program(state, std::getenv("PALVORO_BENCH_BEFORE")); }

// Playing on a desktop's accessibility bus, with Orca listening and
// without it, in one run: what a screen reader's presence costs the
// program while a take plays (its trees, the events it tells, the questions
// it answers). Orca is started as a person's runs, before the program, with
// its debug output off and its speech going to the run's sound server
// (PULSE_SERVER: run it as scripts/test.d/pulseaudio.sh starts one), and the
// editor's window has the keyboard. The figures are the program's own
// processor time; Orca's is in the counter orca_cpu_ms.
//
// Measured on 2 pinned cores of the shared machine, three pairs, the run's
// own sound server (load average 21 to 66):
//   trees told once a display frame: without Orca 3.16, 2.54, 2.30 s
//   (median 2.54), beside Orca 3.73, 3.75, 3.37 s (median 3.73): 1.47
//   times; Orca itself 0.48-0.53 s.
//   at most ten trees a second: without 3.77, 2.84, 2.67 s (median 2.84),
//   beside Orca 4.28, 2.16, 2.50 s (median 2.50): 0.88 times, within the
//   machine's noise; Orca itself 0.20-0.22 s. A second sitting: without
//   5.06, 5.34, 5.88 s (median 5.34), beside Orca 5.04, 4.97, 5.10 s
//   (median 5.04): 0.94 times; Orca 0.23-0.25 s.
// A later sitting (2 pinned cores, load average 6 to 12) put the program at
// 1.17-1.44 s without Orca and 1.45-1.83 s beside it: 1.17-1.23 times, with
// 5-9 % more minor page faults. The first pairs beside Orca above most
// likely ran before Orca had registered for any event (it was given 5 s to
// start, and started without a display when it came first): a pair now
// begins once the private display is up and the registry lists Orca's
// registrations (34), unchanged for a second, and every pair counts. The
// bus's messages over the measured 10 s (PALVORO_BENCH_BUS_LOG) said why:
// the editor's time label changes as the take plays, and each of the ten trees a second told its
// new name and its text (99 name changes, 198 text changes), after each
// of which Orca asked 22 questions (1,793 property reads, 398 attribute
// sets: 219 a second), though it says none of it; the program's "gdbus"
// thread took 140 ms and its "accessibility bus" thread 90 ms for them:
// about 0.1 ms of the program's processor time a question.
// Words and values that change away from the focus are now told at most
// once a second (their last state when the second is up): 10 name changes,
// 20 text changes, 191 property reads and 42 attribute sets (23 questions
// a second), the two threads 30 and 20 ms, Orca itself 50-70 ms rather
// than 170-240. Two sittings through PALVORO_BENCH_BEFORE (the build
// before beside the build after, each pair in turn, 2 pinned cores):
//   load average 17 to 24: before, without Orca 1.23, 1.23, 1.22 s (median
//   1.23), beside Orca 1.51, 1.43, 1.40 s (median 1.43): 1.16 times; after,
//   without 1.21, 1.00, 1.15 s (median 1.15), beside Orca 1.15, 1.25,
//   1.28 s (median 1.25): 1.09 times.
//   load average 21 to 29: before 1.23, 1.11, 1.28 s (median 1.23) against
//   1.37, 1.39, 1.38 s (median 1.38): 1.12 times; after 1.17, 1.21, 1.23 s
//   (median 1.21) against 1.23, 1.19, 1.27 s (median 1.23): 1.02 times.
//   Once an object whose words stand was passed over without copying them
//   (load average 15 to 53): before 1.27, 1.51, 1.07 s (median 1.27)
//   against 1.65, 1.48, 1.30 s (median 1.48): 1.17 times; after 1.25,
//   1.16, 1.12 s (median 1.16) against 1.22, 1.17, 1.24 s (median 1.22):
//   1.05 times. The threads beside Orca after: "gdbus" 0-10 ms and
//   "accessibility bus" 20 ms (before 90-110 and 70-80), the window's as
//   without Orca (270-350 ms).
//   Minor page faults over the three sittings: 50.2k to 55.5k per 10 s in
//   every kind of run, before and after, with Orca and without (55.4k twice
//   for the build before without Orca): the 5-9 % seen above is within
//   their spread.
// Run it with a sound server, for example:
//   bash -c 'source scripts/test.d/pulseaudio.sh; start_pulseaudio;
//     PALVORO_BENCH_BEFORE=<the build before> taskset -c 12,13 build/app/bench/app_bench
//     --benchmark_filter="BM_Playing10s_Palvoro(Before)?(OnTheAccessibilityBus|BesideOrca)/";
//     stop_pulseaudio'
// PALVORO_BENCH_BUS_LOG=<folder> keeps each run's accessibility-bus
// messages over its measured 10 s (dbus-monitor's profile, one a line).
constexpr const char* kOrcaLauncher = R"PY(
import sys
source = open("/usr/bin/orca").read()
cli = {"__name__": "orca_cli", "__file__": "/usr/bin/orca"}
exec(compile(source, "/usr/bin/orca", "exec"), cli)
cli["otherOrcas"] = lambda: []
cli["setProcessName"] = lambda name: None
sys.argv = ["orca", "-u", sys.argv[1]]
sys.exit(cli["main"]())
)PY";

// Waits until Orca has registered for the events it listens to: the
// registry's list holds registrations and stays the same for a second
// (Orca makes them together once it has started, before it reads any
// program). False when it made none within a minute.
bool orca_registered(const platform::testing::AccessibilityBus& bus) {
  const auto until = Clock::now() + std::chrono::seconds(60);
  std::vector<std::string> last;
  auto same_since = Clock::now();
  while (Clock::now() < until) {
    auto now = bus.registered_events();
    if (now != last) {
      last = std::move(now);
      same_since = Clock::now();
    } else if (!last.empty() && Clock::now() - same_since >= std::chrono::seconds(1)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void play_on_accessibility_bus(benchmark::State& state, bool with_orca, const std::string& program) {
  platform::testing::AccessibilityBus bus;
  if (auto why = bus.start()) {
    state.SkipWithError(why->c_str());
    return;
  }
  // Orca reads the display it starts on: the private one, started first.
  if (!private_display()) {
    state.SkipWithError("no private X display (Xvfb)");
    return;
  }
  if (with_orca && !fs::exists("/usr/bin/orca")) {
    state.SkipWithError("Orca is not installed");
    return;
  }
  std::map<std::string, std::string> env{{"AT_SPI_BUS_ADDRESS", bus.address()},
                                         {"DBUS_SESSION_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : ""}};
  std::optional<Child> orca;
  static int runs = 0;
  const fs::path home = scratch() / ("orca-" + std::to_string(runs++));
  if (with_orca) {
    fs::create_directories(home / "settings");
    auto orca_env = fresh_env(home);
    for (const auto& [k, v] : env) orca_env[k] = v;
    // Orca waits on its speech: the run's sound server takes it.
    for (const char* name : {"PULSE_SERVER", "PULSE_CLIENTCONFIG"})
      if (const char* v = std::getenv(name)) orca_env[name] = v;
    orca.emplace(std::vector<std::string>{"/usr/bin/python3", "-c", kOrcaLauncher, (home / "settings").string()},
                 orca_env, home / "orca.txt");
    // Orca reads the desktop and registers for its events first.
    if (!orca_registered(bus)) {
      state.SkipWithError("Orca registered for no events within 60 s");
      return;
    }
    state.counters["orca_registrations"] = double(bus.registered_events().size());
  }
  fs::path bus_log;
  if (const char* folder = std::getenv("PALVORO_BENCH_BUS_LOG"); folder && *folder) {
    fs::create_directories(folder);
    bus_log = fs::path(folder) / (home.filename().string() + (with_orca ? "-orca" : "") + ".bus");
  }
  const double orca_before = orca ? cpu_ms(orca->pid()) : 0;
  play_in_program(state, program, env, bus_log);
  if (!orca) return;
  state.counters["orca_cpu_ms"] = cpu_ms(orca->pid()) - orca_before;
  orca.reset();
  // The speech server Orca started in its runtime folder ends with it.
  pid_t speech = 0;
  std::ifstream(home / "run" / "speech-dispatcher" / "pid" / "speech-dispatcher.pid") >> speech;
  if (speech > 0) ::kill(speech, SIGTERM);
}

void BM_Playing10s_PalvoroOnTheAccessibilityBus(benchmark::State& state) {
  play_on_accessibility_bus(state, false, PALVORO_PROGRAM);
}
void BM_Playing10s_PalvoroBesideOrca(benchmark::State& state) { play_on_accessibility_bus(state, true, PALVORO_PROGRAM); }
void BM_Playing10s_PalvoroBeforeOnTheAccessibilityBus(benchmark::State& state) {
  play_on_accessibility_bus(state, false, std::getenv("PALVORO_BENCH_BEFORE"));
}
void BM_Playing10s_PalvoroBeforeBesideOrca(benchmark::State& state) {
  play_on_accessibility_bus(state, true, std::getenv("PALVORO_BENCH_BEFORE"));
}

void BM_Playing10s_FfmpegScaledToStage(benchmark::State& state) {
  const Recording& rec = recording(state.range(0));
  for (auto _ : state) {
    Child child({"/usr/bin/ffmpeg", "-hide_banner", "-nostats", "-re", "-i", rec.movie.string(), "-vf",
                 "scale=" + std::to_string(kStageW) + ":" + std::to_string(kStageH), "-f", "null", "-"},
                fresh_env(scratch()));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    measure(state, child.pid());
  }
}

// What the program's log says of one play: the frames shown and skipped,
// the programs linked on the preview's device meanwhile and how long after
// Play its first frame reached the stage.
struct PlaySummary {
  double shown = 0, skipped = 0, linked = 0, first_ms = 0;
  // Frames ffplay dropped playing the same take beside it (-framedrop), and
  // how many plays had it beside.
  double ffplay_dropped = 0, anchored = 0;

  void add(const PlaySummary& s) {
    shown += s.shown;
    skipped += s.skipped;
    linked += s.linked;
    first_ms += s.first_ms;
    ffplay_dropped += s.ffplay_dropped;
    anchored += s.anchored;
  }
  // The plays' means, as the benchmark's counters.
  void report(benchmark::State& state) const {
    const double n = double(state.iterations());
    state.counters["shown"] = shown / n;
    state.counters["skipped"] = skipped / n;
    state.counters["linked"] = linked / n;
    state.counters["first_frame_ms"] = first_ms / n;
    if (anchored > 0) state.counters["ffplay_dropped"] = ffplay_dropped / anchored;
  }
};

// The frames ffplay says it dropped by the end of its play: the last "fd="
// of its status lines in `log`; none when it printed none.
std::optional<double> ffplay_dropped(const fs::path& log) {
  std::ifstream in(log, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto at = text.rfind("fd=");
  if (at == std::string::npos) return std::nullopt;
  std::size_t i = at + 3;
  while (i < text.size() && text[i] == ' ') ++i;
  std::size_t end = i;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  if (end == i) return std::nullopt;
  return std::stod(text.substr(i, end - i));
}

// ffplay playing `movie` for as long as the program plays, in a window of
// the stage's size, dropping frames it cannot show in time as the preview
// skips them: the anchor started at the same moment as the program's play.
// The project exports 60 frames a second (the default), so its preview
// plays 60 where the pointer or a zoom moves: ffplay shows the take at 60
// too, and its drops are counted against the same number of frames.
std::unique_ptr<Child> start_ffplay_beside(const fs::path& movie, const fs::path& home, const fs::path& log) {
  return std::make_unique<Child>(
      std::vector<std::string>{"/usr/bin/ffplay", "-hide_banner", "-loglevel", "info", "-stats", "-autoexit",
                               "-framedrop", "-t", "11", "-x", std::to_string(kStageW), "-y",
                               std::to_string(kStageH), "-vf", "fps=60", movie.string()},
      fresh_env(home), log);
}

// Registers `bm` as `name`, and first, with PALVORO_BENCH_BEFORE naming
// another build of the program, `before` as `name` + "Before": the same
// runs of that build beside this one's.
template <class Configure>
bool register_beside_before(const std::string& name, void (*before)(benchmark::State&),
                            void (*bm)(benchmark::State&), Configure configure) {
  if (std::getenv("PALVORO_BENCH_BEFORE")) configure(benchmark::RegisterBenchmark((name + "Before").c_str(), before));
  configure(benchmark::RegisterBenchmark(name.c_str(), bm));
  return true;
}

// One start of the program over `folder` in `home`: Space `delay` after the
// preview's first frame shows (after `before_play`, when given, has run and
// told no error), Space again 11 s later, and the program's own summary of
// that play.
//
// With `open_later`, the program starts on its projects screen and the
// project is opened that long after its first frame, handed to it by a
// second start over the folder (as a recent project opened there is).
std::optional<PlaySummary> play_once(const std::string& program, const fs::path& home, const fs::path& folder,
                                     std::chrono::milliseconds delay, std::string& error,
                                     const std::function<std::optional<std::string>()>& before_play = {},
                                     std::optional<std::chrono::seconds> open_later = std::nullopt,
                                     const fs::path& anchor = {}) {
  static int started = 0;
  const fs::path log = home / ("stderr-" + std::to_string(started++) + ".txt");
  auto env = fresh_env(home);
  // The program's frame statistics on: its log says how the play's first
  // frames went, step by step.
  const bool steps = std::getenv("PALVORO_BENCH_STEPS") != nullptr;
  if (steps) env["PALVORO_FRAME_STATS"] = "1";
  std::optional<FirstFrameWatch> watch;
  if (open_later) watch.emplace();
  Child child(open_later ? std::vector<std::string>{program} : std::vector<std::string>{program, folder.string()}, env,
              log);
  if (open_later) {
    if (!watch->wait(std::chrono::seconds(60))) {
      error = "the projects screen never showed";
      return std::nullopt;
    }
    std::this_thread::sleep_for(*open_later);
    // The running copy takes the folder; this start ends at once.
    Child hand_over({program, folder.string()}, env, home / "hand-over.txt");
    if (!hand_over.wait_exit(std::chrono::seconds(30))) {
      error = "the second start did not hand the project over";
      return std::nullopt;
    }
  }
  if (!log_line(log, "editor: the preview shows its first frame", std::chrono::seconds(120))) {
    error = "the preview never showed a frame";
    return std::nullopt;
  }
  if (before_play) {
    if (auto why = before_play()) {
      error = *why;
      return std::nullopt;
    }
  }
  std::this_thread::sleep_for(delay);
  auto press_space = [] {
    return private_display()->run({"xdotool", "mousemove", "640", "360"}) &&
           private_display()->run({"xdotool", "key", "space"});
  };
  const fs::path ffplay_log = home / ("ffplay-" + std::to_string(started) + ".txt");
  std::unique_ptr<Child> ffplay;
  if (!press_space()) {
    error = "xdotool could not press Space";
    return std::nullopt;
  }
  // Started as the press is made (after it, so that its window, mapped a
  // moment later, cannot take the press).
  if (!anchor.empty()) ffplay = start_ffplay_beside(anchor, home, ffplay_log);
  std::this_thread::sleep_for(std::chrono::seconds(11));
  // ffplay's window, mapped over the stage after the first press, has the
  // keyboard by now: the second Space goes to the program's window, or it
  // would pause ffplay and leave the program playing on to the take's end.
  // (xdotool matches the window's old-style name, in which the title's dash
  // is lost.)
  if (ffplay)
    (void)private_display()->run({"xdotool", "search", "--onlyvisible", "--name", " Palvoro$", "windowfocus"});
  if (!press_space()) {
    error = "xdotool could not press Space";
    return std::nullopt;
  }
  std::optional<double> dropped;
  if (ffplay) {
    // Its count so far, whether it ended at the take's end or not.
    (void)ffplay->wait_exit(std::chrono::seconds(2));
    dropped = ffplay_dropped(ffplay_log);
  }
  const auto counts = play_counts(log, std::chrono::seconds(20));
  if (!counts) {
    error = "the program did not sum up its play";
    return std::nullopt;
  }
  PlaySummary s;
  s.shown = counts->shown;
  s.skipped = counts->skipped;
  s.linked = counts->linked;
  s.first_ms = counts->first_ms;
  if (dropped) {
    s.ffplay_dropped = *dropped;
    s.anchored = 1;
  }
  if (steps) {
    std::ifstream in(log);
    for (std::string l; std::getline(in, l);)
      if (l.rfind("editor: the first playing frame", 0) == 0 || l.rfind("editor: the play's first frames", 0) == 0 ||
          l.rfind("editor: the play's frames lost", 0) == 0 || l.rfind("editor: the play's window turns", 0) == 0 || l.rfind("editor: the preview played", 0) == 0 ||
          l.rfind("player:", 0) == 0)
        std::fprintf(stderr, "%s\n", l.c_str());
  }
  return s;
}

// Play pressed the instant the project's preview shows its first frame, or
// a while after (argument 1, ms), on a true first run (a fresh home: no
// programs kept from an earlier run, the driver's cache on disk empty) or on
// the second start in that home (argument 2: 1). Argument 0 the recording.
// Counters from the program's own summary of 11 s of playing: frames shown
// and skipped, programs linked on the preview's device while playing, and
// ms from Play to the first playing frame on the stage.
//
// Measured on 15 cores under Xvfb, 3 starts each: no frame skipped and no
// program linked on the preview's device while playing in any of the 36
// starts (the zoomed demo and the zoomed terminal take; a true first run
// and a second start; Play at once, a second after, five seconds after).
// Play at once, the first frame came 0.72 s after on a true first run (the
// first seconds' code made meanwhile) and 0.30 s after on a second start;
// else 34–40 ms. The build before, with the preparations' devices on one
// screen with a thread a core: a true first run skipped 1 and 0.33 frames a
// start with Play at once (its first frame 0.75–0.83 s after), 0.33 and 0.67
// a second after, 0 five seconds after; a second start none (its first
// frame 0.31–0.33 s after Play at once). Before that (a temporary count of
// the same figures): a true first run, Play a second after, skipped 9, 39
// and 40 frames, all but one while its first frame waited with the clock
// running.
// Then (13 cores, load average 25 to 45), the zoomed demo, Play at once,
// the build before beside the build after a rehearsal whose first seconds
// linked nothing gave way to the preview for its other frames: a true first
// run before 1219 ms to the first frame, 4.67 skipped, after 1179 ms, 5.67
// skipped (none linked either way); a second start before 586 ms, 5.67
// skipped, after 441 ms, 1.67 skipped.
// Then (13 cores, load average 12 to 20), the zoomed demo, Play at once,
// main's build beside the build after a second start's own device recorded
// the first seconds at once (no program linked in the process so far), a
// press that could not be handed over was made by the preview's worker
// between its steps, and a start's clock ran from when the stage showed its
// first frame; after, the time is counted from the press itself (before,
// from when the player took it): a second start before 391 ms to the first
// frame, 1 skipped, after 300 ms, 0 skipped; a true first run, in a second
// sitting, before 729 ms, after 744 ms, none skipped either way (in the
// first sitting before 751 ms, 0.67 skipped, after 1010 ms, 3.33 skipped,
// within the machine's swing at that load); none linked. The program's own
// steps of a true first run's first frame (PALVORO_BENCH_STEPS=1): the
// rehearsal's first seconds 143-163 ms after Play, their code on the
// "preview-code" threads 501-537, their recording on the preview's device
// 720-748, the frame itself 5 ms more, shown 2-16 ms after that. Of a second
// start before: the rehearsal's first seconds 119-186 ms, their recording on
// the preview's device 344-510 (183 frames, 11 of them drawn, 6-10 steps of
// over 5 ms taking 164-366 ms of it: the driver loading each new state's
// code from its cache). Without any wait (tried, not kept) the first frame
// came 57-206 ms after Play, and 9-19 frames after it were skipped.
// A second start in a later sitting (load average 10 to 14): before 310 ms,
// 1.33 skipped, after 259 ms (239-272), none skipped; of that, the press
// reached the player 127-132 ms after it was made (it came while the
// preview's device began recording the first seconds, making that run's
// compositor and pictures), the first seconds were recorded there by
// 228-250 ms, and the frame was shown 11-22 ms after that.
// Then (15 cores, load average 13 to 24), the zoomed demo, Play at once,
// main's build (38f9426a) beside the build after the rehearsal began once
// the warm-up had the screen's picture, the "preview-code" threads as soon
// as it linked a program (each a frame behind it), and the preview's own
// device recorded each frame once every one of them had gone past it: a
// true first run before 852 ms to the first frame, after 406 ms (1.33
// skipped either way); a second start before 243 ms, after 282 ms at a
// load of 20 to 24 (the press reached the player 110-191 ms late: it came
// during the preparation's first step there). Of a true first run after
// (PALVORO_BENCH_STEPS=1 and a temporary trace): the rehearsal begun 35-65
// ms after the warm-up's picture came, the threads drawing up to 40 ms
// before the warm-up frame ended, their first step (the first frames'
// states) 190-250 ms, the preview's device 50-140 ms behind the last of
// them. Then with a preparation step that gives way to the press between
// two draws, recording that frame again (the first three together), its
// batches 3 ms apart while the first second is left, in one sitting (load
// average 15 to 17): a true first run before 850 ms, 3 skipped, after
// 371 ms, 1 skipped; a second start before 255 ms, none skipped, after
// 221 ms, 0.33 skipped, the press reaching the player 0-30 ms after it was
// made; none linked in any run.
// Of a true first run then, pinned to 2 cores (a temporary trace): the
// rehearsal's first link came 410-460 ms after the warm-up had its picture
// (the warm-up recording the paused frame beside it), the one share began
// 30-40 ms after the warm-up frame was drawn, the press came while the
// preview's device waited for that share's first step (the paused frame
// twice and the first playing frames: 310-420 ms, 90 of them preparing
// and recording the first frame on a compositor new to its device), and
// the preview's device then took 240-290 ms over the same step, finding
// little in the driver's cache it had not made as fast itself (a fresh
// compositor's first frames again: 85-120 ms recording the paused frame
// with nothing new to draw, 60-90 ms the first frame after a rest with its
// pictures given anew, none of it waiting for a link), then 250-300 ms
// over the rest of the first second (its three rounds, each round's start
// 20-60 ms of textures let go and made again), beside the rehearsal and
// the share going on at the same priority. On 13 cores the same step took
// the preview's device about 190 ms and the rest of the first second about
// 170 (rounds two and three about 90 of it).
// Tried and not kept, each beside the build before it in one run, Play at
// once, the zoomed demo, a true first run, 3 starts each (none linked):
// - That first step recorded at once on the preview's device as soon as
//   the rehearsal had linked, beside the shares rather than behind them,
//   and given way recorded again from what its compositor held (its paused
//   frame 40 ms again rather than 85): at a load average of 26 to 38 main's
//   build took 551-1086 ms on 2 cores (8,9) and 431-609 on 13 (2-14), the
//   build after 486-508 and 315-367; at a load average of 4 to 9 main's
//   build 704-764 ms, 6-9 skipped, on 2 cores and 347-396 ms, none
//   skipped, on 13, the build after 742-747 ms, 8-17 skipped, and 342-370
//   ms, 1 skipped each: the gain was the load's.
// - With it, the rehearsal and the shares past their first seconds waiting
//   between two frames while the first playing frame waited: on 2 cores
//   427-558 ms but 9-18 skipped against 6-12 without the wait (their work
//   put off into the play's first seconds); on 13 cores no faster.
// - With it, the first playing frame going once the first second was gone
//   over once on the preview's device (its other two rounds, whose few new
//   states load from the driver's cache, left to the play): on 13 cores
//   227-284 ms against main's 380-415 in two sittings (load average 8 to
//   13), under the 300 ms asked, but 0-8 skipped (mean 2.7) against 0-2
//   (mean 0.7); on 2 cores 417-533 ms against 653-703 but 12-17 skipped
//   against 10-13, and on a project opened later from the projects screen
//   615-689 ms against 789-1051 but 10-19 skipped against 5-15.
// - The preparation's second and third rounds over the first seconds and
//   the rest keeping what the round before made (the first round alone
//   beginning from a preview at rest), against main's build in three
//   sittings at a load average of 15 to 18: on 13 cores 416-442 ms, 2
//   skipped each, against 470-485, 1-3, then 364-639 against 703-823
//   (mean 2.7 skipped against 6); on 2 cores 721-810 ms, 8-12 skipped,
//   against 758-881, 9-21. Its first minute on 11 cores 7.47 CPU-s and
//   968 MB. Not kept until it holds at a low load, where the gains of the
//   tries above went away.
// The first minute with the first step at once: 8.39 CPU-s and 1041 MB on
// 13 cores, main's build 8.71 CPU-s and 1038 MB in the same sitting.
// Then, a temporary trace of the rehearsal's frames on 13 cores at a low
// load: the preview's device never gave way there (the press came before
// it began), so recording the three frames of Play again from what its
// compositor held alone gained nothing (372 ms against main's 375). It
// began 130-140 ms after Play, waiting for the shares' counts: said after
// each step, and a share's first step held the paused frame twice, the
// first playing frame and the first frame from rest (55-65 ms of it). With
// the three frames a step of their own (kept) it begins 46-61 ms after
// Play; then its three frames end 125-133 ms after, the first round of the
// first second 205-215, the other two rounds 280, the frame shown 300-320.
// Main's build (04eb80e5) beside in one run each, 3 starts, as above:
// - 13 cores, load average 6 to 7: main 364-382 ms (372), none skipped,
//   after 334-354 (342), 0.33 skipped; load average 18: main 343-467
//   (384), 0.33 skipped, after 298-359 (325), none; load average 13 to
//   15: main 355-374 (367), 0.33 skipped, after 320-330 (326), 1 skipped
//   (0, 1, 2): the frames after the first no better kept than main's.
// - 2 cores (6,7), load average 15 to 18: main 632-723 ms (692), 7
//   skipped, after 582-695 (648), 8.67: within the spread.
// - The first minute (BM_FirstMinuteOnAProject, second_start:0, load
//   average 13 to 17): after 9.23 CPU-s and 1086 MB; main 9.08 CPU-s and
//   1069 MB in the sitting before.
// Tried with it and not kept, the rounds' textures kept (the cut above):
// - In every run (the shares too): on 13 cores at a load average of 22
//   265-329 ms (305), 0.33 skipped, against main's 394-522 (447), 2.33;
//   on 2 cores 532-631 (590), 14 skipped, against 714-871 (768), 10. Its
//   first minute 8.22 CPU-s and 1095 MB, then 8.20 CPU-s and 1142 MB
//   (main 9.08 and 1069): over the 1.1 GB.
// - On the preview's own device alone (the run the first frame waits on):
//   its first minute 8.93 CPU-s and 1083 MB; at a load average of 11 to
//   12 on 13 cores 266-446 ms (344) against main's 326-365 (344), then
//   292-329 (311) against 327-402 (368), none skipped; on 2 cores 509-617
//   (555), 10.3 skipped, against 790-903 (840), 7.3. Beside the build
//   kept (load average 13 to 22): on 2 cores 580-676 (637), 9.33 skipped,
//   against 605-752 (658), 8.67; on 13 cores 289-347 (322), 0.33 skipped,
//   against 309-375 (340), none. Its own share not beyond the swing.
// A second start, Play at once, on 13 cores: main's build (04eb80e5) 250 ms
// to the first frame, 0.33 skipped (load average 2 to 5); the build whose
// edits are rehearsed at once (no edit here: the same road) 241 ms, 0
// skipped (load average 4 to 6); none linked; of that, the first second
// recorded on the preview's device 190-210 ms after the press reached the
// player.
// Tried and not kept, beside main's build (16a28eed) in one run each, 3
// starts a run: the shares telling their count after each frame rather
// than each step, and the preview's device beginning Play's three frames
// once the shares were past the first of them, waiting for them before
// each of the other two (within the step's wait; without a wait, once
// they were past all three, as before). None linked on the preview's
// device in any run.
// - 13 cores (2-14), load average 4 to 9, four runs: main 292-360 ms
//   (median 322), 0.42 skipped a start, after 299-530 (median 329), 0.42;
//   the runs' means 329/341, 333/310, 323/420, 316/346 (main/after).
// - 2 cores (6,7), load average 8 to 11: main 606-730 ms (669), 10.67
//   skipped, after 675-796 (730), 10.33.
// Only Play's step records more than one frame, and the first playing
// frame waits on the rounds of the first second behind it, each frame
// there following the shares one by one already: the earlier start of
// that step is not seen beyond the swing.
// Of the rounds of the first second: the first playing frame waits for
// all three. The frame worker records nothing ahead while playing (the next
// frame comes first), so with the first frame let go after one round the
// other rounds' states (the screen's picture changed in a small part, or
// not at all, on each frame) are met first by the playing frames
// themselves, each loading its code from the driver's cache inside a
// frame's time: most likely the frames skipped there (read from the code,
// not traced). Keeping them would take those
// rounds recorded between the first playing frames, in what each frame
// leaves of its time.
// Tried and not kept: that. The first playing frame going once the first
// second was gone over once where the preview's device follows the shares,
// and the frame worker, while playing, recording the first seconds' other
// rounds between the frames (a batch at a time, each step giving way to the
// next frame asked), the playing frames after them drawing in no state new
// to the device (held by a test, kept out with the code). Beside main's
// build (64ac3cf3), 3 starts a run:
// - 13 cores (2-14), load average 21 then 7: main 308-375 ms (333), 0.33
//   skipped, after 220-348 (268), 1 skipped (0, 1, 2); main 300-322 (314),
//   none, after 253-285 (268), 1 (0, 1, 2). The skips after at 33-133 ms
//   and once at 550, where main's build skips too (its second and third
//   frames take 10-24 ms to draw in both).
// - 2 cores (6,7), load average 9 to 10: main 555-706 ms (617), 10-13
//   skipped, none linked; after 444-581 (515), 17-24 skipped, 4 programs
//   linked on the preview's device each: the playing frames got ahead of
//   the rehearsal elsewhere and linked what it had not yet.
// - Going early only once the first seconds' programs and their shares'
//   code were all made: on 2 cores 501-648 (570), 11-18 skipped, 4 linked
//   in one start of three; on 13 cores 287-326 (309), none skipped: there
//   the first frame mostly waited for all three rounds again, as main's.
// Faster to the first frame on 13 cores, but more skipped after it there
// and on 2 cores: nothing skipped after it does not hold.
// Then a temporary trace of a true first run's first playing frame, Play
// at once, on 13 cores at a load average of 2: the press reached the
// player 0-23 ms after it was made, and the preview's device then waited
// 42-65 ms for the shares to tell Play's step (the paused frame twice and
// the first playing frame, begun 35-65 ms before the press, 105-125 ms
// each), 70-100 ms of it over the paused frame twice whether drawn or not:
// each share's first frame converted the grey screen and camera pictures
// whole, with their levels, on a screen that shades on its drawing thread
// (50-65 ms of recording that frame, 12-22 on the preview's device), and
// again at its first frame from rest (55 ms, 17 there). The preview's
// device took 30-35 ms over the paused frame twice (nothing new drawn:
// its states are those of the frame shown), 27-34 over the first playing
// frame; then it followed the shares frame by frame, waiting for them
// 20-45 ms three times more; the frame was drawn 5-6 ms after the wait
// ended and taken by the window 2-16 ms after that.
// Tried and not kept: the paused frame twice a step of its own, recorded
// on the preview's device without following the shares (its states are
// the device's already), and the shares leaving its draws to that device:
// the device then waited for the shares' first playing frame instead
// (299-339 ms, against 280-327 just before): the shares set the pace.
// Kept: a rehearsal's compositor shading what it submits for its inputs
// in a corner of each target only, in the same states: the shares' paused
// frame twice 33-43 ms, their first frame from rest 3-7 ms. Main's build
// (c35dbd11) beside in one run each, 3 starts a run, none linked in any:
// - 13 cores (2-14), load average 2 to 4, two runs: main 310-381 ms
//   (median 326), 0.17 skipped a start, after 187-217 (median 198), 0.33
//   (at 50 ms, its second and third frames drawn in 11-14 ms, as main's);
//   at a load average of 6, main 307-331 (320), after 181-255 (229), none
//   skipped; a second start at a load average of 4, main 232 ms, none
//   skipped, after 154 ms, 0.33.
// - 2 cores (6,7), load average 2: main 663-713 ms (693), 8.33 skipped,
//   after 339-502 (408), 7.33.
// - The first minute on 13 cores (load average 9): a true first run main
//   9.50 CPU-s and 1073 MB, after 7.47 CPU-s and 1095 MB; a second start
//   main 5.15 CPU-s and 596 MB, after 4.67 CPU-s and 598 MB (1.84 and 1.60
//   times).
// Then a trace of a true first run on 2 cores (6,7), Play at once, from
// PALVORO_BENCH_STEPS=1 and each thread's processor time read from /proc
// every 20 ms beside it, four runs of 3 starts at a load average of 15 to
// 25: 300-507 ms to the first frame (the runs' means 374, 450, 370, 393),
// 8.67-11.67 skipped a start. The press reached the player 0-160 ms after
// it was made (median 60); the preview's device then went over the first
// second behind the shares for 123-461 ms (median 250), the frame was
// composed 0-51 ms after, drawn 12-112 after that and shown 1-17 after.
// Over the first 400 ms after Play the rehearsal ("preview-programs") and
// the shares ("preview-code"), at the drawing helpers' priority like
// "preview-frames" and its device's threads, took 170-370 ms of the two
// cores' 800; "preview-frames" 130-160, the window's thread 20-40, the
// decoder 0-20; the waveform, thumbnails and "read-clicks" none. Frames
// skipped: the play's first 300 ms lose 4-7 (of 1 or 2 each), drawn in
// 22-67 ms (the second frame 40-67 in every start), the rehearsal still
// near the playhead taking 60-180 ms of the 400 from 400 to 600 ms after
// Play; then the frames 500-633 ms in draw 17-33 ms in every start and
// lose 1 or 2, the rehearsal (at the background's priority by then) taking
// 300-480 ms of the 800 from 600 ms to 1 s after Play and the shares
// 140-190; the few lost after frames drawn in 5-12 ms waited elsewhere
// (not traced). None linked.
// Tried and not kept: the rehearsal, the shares and the driver's code
// further on giving way as far as they can (19) rather than to 10. Beside
// main's build (03b0b746) on 2 cores (6,7), two runs of 3 starts at a load
// average of 4: main 447 ms, 7.33 skipped, then 403 (372-433), 7.67; after
// 387 ms, 6.33, then 431 (335-497), 8.33: within the spread.
// Then ffplay beside each play (the same take, started with the press,
// -framedrop: ffplay_dropped), main's build (74f1d6d6) beside the build
// whose rehearsal's far frames wait while a preview plays (its first
// frame's wait included), whose rehearsal and shares start at nice 8
// behind the frame threads, the zoomed demo, Play at once, 3 starts each,
// at a load average of 13 to 31 on the shared machine (the runs' spread at
// that load is wider than the change):
// - 5 cores (0-4), load 24 to 32: a true first run main 856 ms, 88.7
//   skipped, after 614 ms, 23.7; a second start main 745 ms, 124.7, after
//   548 ms, 41; ffplay dropped none; none linked.
// - 2 cores (0,1), three sittings (the first two with an earlier form of
//   the change: the whole rehearsal past its first second held and the
//   shares at nice 19 while playing): a true first run main 2035, 3353 and
//   1505 ms (122, 253 and 134 skipped), after 1231, 2237 and 2871 ms (91,
//   180 and 261); a second start main 732, 2022 and 2044 ms (115, 247,
//   268), after 1943, 1568 and 1632 ms (283, 205, 239); ffplay dropped
//   0-12 a play; programs linked while playing main 0-1.3 a start, after
//   0 in the last sitting (2.7 in the second, the whole rehearsal held).
// Then ffplay beside each play showing the take at 60 (-vf fps=60, as the
// preview plays this 60-frame project), main's build (a8ff4bad) beside the
// build whose first playing frame goes at once where every program of the
// first seconds is kept (the rest of the first seconds recorded between
// the frames), whose frames are counted lost only when none of their time
// was shown, and whose preview threads and their drawing contexts keep the
// window's priority (main's ran at nice 5: "preview-frames", its
// rasteriser threads and the decoders), the zoomed demo, Play at once, 3
// starts each, machine load average 36 to 61:
// - 2 cores beside `stress-ng --cpu 4` on the same two: a true first run
//   (9,10) main 3331-3756 ms (3473), 601-644 skipped (617), ffplay dropped
//   230, after 3390-3441 ms (3416), 207-242 skipped (226), ffplay 262; a
//   second start (6,8) main 2768-3284 ms (3073), 558-613 skipped (593),
//   ffplay 226, 1 linked each, after 661-850 ms (772), 218-236 skipped
//   (226), ffplay 263, 0-4 linked. Of the after's second start: the press
//   reached the player 320-525 ms after it was made and the frame then took
//   270-370 ms to draw (its states' code loaded from the driver's cache).
// - 5 cores (4,5,7,11,14), two sittings: a true first run main 518 and 848
//   ms (31 and 151 skipped; ffplay 6 and 74), after 697 and 856 ms (46 and
//   68; ffplay 38 and 59); a second start main 365 and 568 ms (46 and 96
//   skipped; ffplay 13 and 44), after 140 and 165 ms (14 and 26; ffplay 0.7
//   and 9.3), none linked.
// Then a trace of the press and the first frame (main's build, d00aa36f,
// with temporary log lines of the key read, Play asked, the player's
// start and each step of the preview's worker, the bench's own time before
// and after `xdotool key`): on a true first run the press reached the
// editor as xdotool returned and the player within 1-7 ms of it (the
// worker's try at the player succeeded), and the first frame then waited
// for the first seconds: their programs 2.4-2.6 s, their recording on the
// preview's device another 0.8-0.9 s, drawn 130-150 ms after; the next two
// frames took 3.1-3.4 s more each. On a second start the press came while
// the worker recorded a frame of the first seconds ahead of Play (its
// device linking programs the first run had not made), a step that gave
// way only between two draws: 440 ms on 2 cores, 80-115 ms on 5, the
// press waiting for it.
// Then, the first playing frame waiting for nothing made elsewhere (what
// it draws with and no one has made yet it makes itself, on the preview's
// device at the window's priority, and no thread waits for a link made
// behind it in priority), a press the worker cannot take at once
// starting the playhead in its own frame (held at its time until the
// first frame shows), the zoomed demo, Play at once, 3 starts each beside
// main's build (with those log lines):
// - 2 cores (0,1) beside `stress-ng --cpu 4` on them, load average 22 to
//   27: a true first run main 3176-3828 ms (3500), 220 skipped, ffplay
//   dropped 405, 1.3 linked; after 194-243 ms (215), 279 skipped, ffplay
//   417, 26.7 linked while playing (the frames after the first link what
//   the rehearsal, behind them, has not); a second start main 631-1178 ms
//   (842), 267 skipped, ffplay 438, 4 linked; after 815-846 ms (831), 266
//   skipped, ffplay 430, 4 linked: the press still waits there for the
//   step ahead in progress (its draw links and cannot be cut short).
//   An earlier sitting (load 14 to 33): a true first run main 3451-3577
//   ms (3531), 254 skipped; after 173-432 ms (289), 315 skipped, 25 linked.
// - 5 cores (0-4), two sittings (load 16 to 31): a true first run main 540
//   and 619 ms (44 and 37 skipped; ffplay 14 and 20), after 52 and 71 ms
//   (14 and 29; ffplay 1.3 and 4); a second start main 144 and 116 ms (41
//   and 31 skipped; ffplay 7 and 7), after 67 and 118 ms (8 and 23; ffplay
//   0 and 3.7); 0-1.3 linked in both.
// Then with the rehearsal's first step (the programs Play's own first frame
// draws with) at the preview's priority, the rest behind the frames as
// before, in one sitting beside main's build:
// - 2 cores (0,1) beside `stress-ng --cpu 4`, load average 30 to 37: a true
//   first run main's plays did not end in the bench's time (first frames
//   3.1-4.4 s), after 215-312 ms (271), 224 skipped, ffplay dropped 174, 16
//   linked while playing (26.7 before this step); a second start main
//   1355-2015 ms (1721; the press reached the player 1.1-1.7 s after it was
//   made), 256 skipped, ffplay 141, 4.3 linked; after 758-1301 ms (984;
//   the press reached the player at once, the first frame then waited
//   570-980 ms for the step ahead in progress), 259 skipped, ffplay 341,
//   none linked.
// - 5 cores (0-4), load average 22 to 30: a true first run main 735 ms, 62
//   skipped, ffplay 42, none linked; after 95 ms, 74 skipped, ffplay 36, 3
//   linked; a second start main 180 ms, 69 skipped, ffplay 20, 1.3 linked;
//   after 104 ms, 26 skipped, ffplay 3, 1.3 linked.
// Then each lost frame measured as it was lost (the log of a measured run
// says for each: replaced before the worker began it, or drawn and not
// taken by the window, how late, and its draw's parts), the zoomed demo,
// Play at once, 5 cores (0-4), load average 21 to 40: after the first
// second, frames drawn in 2-19 ms were lost untaken. A frame asked ahead
// and not done at its time was asked again, and its end woke the window
// only at the display's next refresh counted from the turn that asked: by
// then its successor's time had come, and from there on each frame was
// asked at its own time and shown a turn late, or lost whenever a draw ran
// past a frame. Now a playing frame whose time has come is shown as soon as
// it is drawn (its end wakes the window at once, unless the window has
// asked for one more than a frame after it), and the play falls back to
// asking each frame ahead of its time. A frame asked ahead and again is one
// frame of the play, and frames of the pace the window's turns passed over
// count among the skipped (main counted neither). What is lost now comes in
// the play's first 750 ms, where the demo's frames take 20-130 ms to draw
// (nearly all of it the passes), and where a step of the first seconds'
// preparation between frames held the worker for up to 200 ms (12 frames
// lost once). Main's build (d00aa36f) beside the build after, 3 starts
// each, ffplay at 60 beside each play, two sittings on 5 cores:
// - a true first run: main 593 and 720 ms, 37.3 and 29 skipped (ffplay
//   11.3 and 8); after 561 and 776 ms, 5.67 and 17.3 skipped (ffplay 5.33
//   and 51); none linked.
// - a second start: main 150 and 157 ms, 30 and 57.7 skipped (ffplay 6.33
//   and 41.7), 1.33 linked; after 128 and 162 ms, 25 and 24.3 skipped
//   (ffplay 17.3 and 43.3), 2.67 and 1.33 linked.
// On 2 cores (0,1) beside `stress-ng --cpu 4` there (and another run's
// `stress-ng --cpu 8` on the same two), load average 16 to 32, the same
// plays show more frames after: a true first run main 3362 ms, 542 shown,
// 274.7 skipped (ffplay dropped 405), 1 linked; after 3125 ms, 675.7
// shown, 404 skipped (ffplay 442), none linked; a second start main 714 ms,
// 553.7 shown, 267.3 skipped (ffplay 507.7), after 804 ms, 612 shown, 468.3
// skipped (ffplay 521.3), 4 linked each. Main's skipped leave out the
// frames its window's turns passed over (its shown and skipped sum to 817
// and 821 where the play had 1,080): the shown are the ones to compare.
// In both builds the measured play ran on past the second Space (about
// 1,050 frames at 60, some 17.5 s) while ffplay played its 11 s: the two
// counts are not of the same length of play (not mended here).
// The second Space of those plays went to ffplay's window (mapped over the
// stage after the first press, it had the keyboard), which it paused: the
// program played on to the take's end. It now goes to the program's window,
// and both play 11 s (shown and skipped sum to 650-665 at 60 where the
// first frame came at once). Then main's build (d00aa36f) beside the build
// with both changes above (the first playing frame waiting for nothing made
// elsewhere, a press starting the playhead in its own frame; a late frame
// shown at once, the lost frames counted as they are), the zoomed demo,
// Play at once, 3 starts each, ffplay at 60 beside each play:
// - 5 cores (0-4), load average 9 to 16: a true first run main 301-339 ms
//   (317), 631.3 shown, 13.7 skipped (ffplay dropped 4.33); after 50-70 ms
//   (61), 653.7 shown, 6.67 skipped (ffplay 2); a second start main 81-119
//   ms (103), 644.3 shown, 12.3 skipped (ffplay 0.33); after 68-119 ms (95),
//   653.7 shown, 4.67 skipped (ffplay 0.33); none linked.
//   A second sitting (load average 14 to 47): a true first run main
//   257-324 ms (281), 641.7 shown, 5.33 skipped (ffplay 2); after 45-69 ms
//   (57), 654 shown, 7 skipped (ffplay 2), 1.33 linked (4 in one start); a
//   second start main 98-126 ms (109), 647.3 shown, 9.33 skipped (ffplay
//   0.33); after 61-89 ms (74), 649.3 shown, 11 skipped (ffplay 4.33).
// - 2 cores (0,1) beside `stress-ng --cpu 4` on them, load average 9 to
//   16: a true first run main 3053-3208 ms (3105), 262.3 shown, 130.7
//   skipped (ffplay dropped 276), 0.33 linked; after 62-83 ms (75), 500.3
//   shown, 162.3 skipped (ffplay 265), 14 linked while playing (10-20); a
//   second start main 341-489 ms (417), 481.3 shown, 142.7 skipped (ffplay
//   240.7), 2.67 linked; after 394-648 ms (513), 507 shown, 130.3 skipped
//   (ffplay 257), none linked. Main's shown and skipped sum to 393 and 624
//   where its plays held about 475 and 635 frames: compare the shown.
// An earlier 5-core sitting before the mend (plays of about 1,080 frames,
// 18 s, against ffplay's 11 s; load average 11 to 16): a true first run
// main 291-380 ms (335), 18 skipped (1.0 a second of play), ffplay 3.67;
// after 27-39 ms (32), 10.3 skipped (0.57 a second), ffplay 9, 4 linked
// each; a second start main 87-110 ms (100), 33 skipped (1.8 a second),
// ffplay 7.67.
// Then what those first 750 ms draw, frame by frame in one process
// (BM_PlayingZoomedDraws/2's frames 0-47 at 60 a second, each command
// timed alone, 5 idle cores): the same on a second pass over them, so it is
// the frames' own work, not code made or loaded on first use. The first
// playing frame reads the picture reduced; the second, the zoom beginning
// to move, was blurred and converted the whole first level (35 ms of
// processor time) and made every level again from it (16 ms): 60 ms of
// wall time, its 2-4 successors lost. A new picture every second frame
// then converted its part of the first level again (12-24 ms) with its
// levels (4-8 ms), and the zoom settling sharp at 517-633 ms draws its rows
// whole each frame (15 ms, plus 9 ms of the sharp interior). Now a playing
// blurred pan that reads one level above the first has that level made
// straight from the planes, as a paused frame shown small does. Main's
// build (fc210bb6) beside the build after, 3 starts each, ffplay at 60
// beside each play, the zoomed demo, Play at once, 5 cores (0-4), none
// linked but a true first run's 0.3-3 a start (the first run's programs):
// - load average 33 to 41: a true first run main 18 skipped (ffplay
//   dropped 3), after 23.3 (ffplay 49.7, one play of 42 beside ffplay's
//   134); a second start main 9.33 (ffplay 5), after 7.67 (ffplay 7).
// - load average 25 to 29: a true first run main 16 (ffplay 5.33), after
//   14 (ffplay 2.33); a second start main 13 (ffplay 5), after 12.67
//   (ffplay 18.7).
// The second playing frame over the 18 plays of each build: main 33-115 ms
// (median 78), 1.5 frames lost before it; after 15-89 ms (median 41), 0.4.
// What is lost now are the zoom's arriving frames at this load (25-40 ms
// each: a new picture's part and the blurred interior drawn whole) and the
// settling sharp frames at 517-633 ms, in both builds alike.
// Then where the 2-core second start's wait went (main's build with
// temporary log lines of each step the preview's worker took ahead of
// Play, 2 cores beside `stress-ng --cpu 4`): the press came while the
// worker began recording the first seconds on the preview's device, making
// that run's compositor and pictures (250-680 ms, none of it a link), then
// its first frame's pictures, cards and levels (270-390 ms); between the
// playing frames that recording linked 4 programs in two starts of three.
// On a true first run the frames after the first linked 9-18 programs, all
// in the play's first 2 s. Now that recording's compositor and first frame
// are made in the preview's build, its step gives way before a frame
// begins, nothing it records links while the rehearsal runs, and the
// rehearsal keeps the preview's priority over its first seconds and
// follows a play begun by then over its first 4 s, at most 2 s ahead of
// the playhead. Main's build (fc210bb6) beside it in one sitting, the
// zoomed demo, Play at once, 3 starts each, ffplay at 60 beside each play
// (means):
// - 2 cores (12,13; 0,1 held another run's stress) beside `stress-ng
//   --cpu 4` on them, load average 25 to 27: a true first run main 102 ms,
//   365 shown, 302 skipped (ffplay dropped 619), 18.3 linked; after 77 ms,
//   545 shown, 117 skipped (ffplay 242), none linked; a second start main
//   352 ms, 542 shown, 105 skipped (ffplay 253), 1.3 linked; after 64 ms,
//   538 shown, 126 skipped (ffplay 268), none linked. A second sitting
//   there (load average 15 to 18): a true first run main 67 ms, 538 shown,
//   126 skipped (ffplay 233), 14.3 linked; after 57 ms, 554 shown, 112
//   skipped (ffplay 246), none linked; a second start main 376 ms, 545
//   shown, 101 skipped (ffplay 246), 1.3 linked; after 66 ms, 570 shown,
//   92 skipped (ffplay 235), none linked.
// - 5 cores (2,3,4,6,7), load average 13 to 25: a true first run main 42
//   ms, 649 shown, 13 skipped (ffplay 3.3), 2.7 linked; after 21 ms, 657
//   shown, 6 skipped (ffplay 0.3), none linked; a second start main 91 ms,
//   651 shown, 7.3 skipped (ffplay 2.7), none linked; after 21 ms, 655
//   shown, 7.3 skipped (ffplay 0.7), none linked.
// Earlier, on 2 cores at a load of 18 to 25 (ffplay dropping 530-650), the
// rehearsal following such a play or not, the build otherwise the same: a
// true first run 157 ms, 220 shown, 451 skipped, none linked, against 162
// ms, 213 shown, 452 skipped, 11 linked.
// Then main's build (22f6e72b) alone, the zoomed demo, Play at once, 3
// starts each, ffplay at 60 beside each play (means): on 5 cores (6-9,14,
// load average 18 to 22) a true first run 20 ms, 661 shown, 2.3 skipped
// (ffplay dropped 1.7), a second start 21 ms, 658 shown, 4.7 skipped
// (ffplay 0.7); on 2 cores (12,13) beside `stress-ng --cpu 4` on them (load
// average 22 to 35) a true first run 80 ms, 568 shown, 96 skipped (ffplay
// 224), a second start 107 ms, 574 shown, 88 skipped (ffplay 214); none
// linked. Frame by frame (PALVORO_BENCH_STEPS=1) the 5-core losses came in
// the play's first 300 ms, the zoom arriving (its frames drawn in 20-60 ms),
// and at 517-700 ms, where the frames drawn in 30-87 ms lost one or two
// each; many of the lost frames' asks had waited 8-29 ms before the worker
// took them up, where it could have been inside a step of the first
// seconds' recording between the playing frames (begun 3 ms after the
// frame before was drawn, cut short only between two of its draws). Now a step between playing frames begins only
// where it ends before the frame drawn ahead is due (its length judged by
// the steps before it). Main's build beside the build after, same plays:
// - 5 cores, load average 24 to 33: a true first run main 29 ms, 655
//   shown, 7 skipped (ffplay 2.3), after 29 ms, 656 shown, 6.3 (ffplay
//   1.3); a second start main 23 ms, 658 shown, 5.3 (ffplay 0.7), after 20
//   ms, 661 shown, 2 (ffplay 0.3); none linked.
// - 5 cores, load average 41 to 46: a true first run main 29 ms, 638
//   shown, 26 skipped (ffplay 79), after 59 ms, 651 shown, 10.3 (ffplay
//   29), 1.3 linked (4 in one start); a second start main 30 ms, 653
//   shown, 10.3 (ffplay 22), after 25 ms, 658 shown, 4.3 (ffplay 0.7). Then
//   true first runs alone (load average 38 to 39): main 30 ms, 658 shown,
//   5 skipped (ffplay 0.7), 1.3 linked; after 21 ms, 661 shown, 2.7
//   (ffplay 1.7), none linked.
//   Over the twelve measured plays of the first two sittings, the frames
//   at 500-720 ms lost 9 after against 25 before (drawn in 14-39 ms where
//   main's took 30-87), the play's first 350 ms 31 against 55.
// - 5 cores, load average 20 to 33, the build whose estimate of a step
//   fades frame by frame: a true first run main 31 ms, 657 shown, 5.3
//   skipped (ffplay 5), after 22 ms, 659 shown, 4.7 (ffplay 1.7); a second
//   start main 21 ms, 659 shown, 4.3 (ffplay 1.7), 1.3 linked, after 32 ms,
//   658 shown, 4.7 (ffplay 1), none linked. What is left is of two kinds:
//   the zoom's arriving frames in the play's first 200 ms, drawn in 28-50
//   ms (their passes), and frames drawn in time but taken a frame late
//   because the window's turn came 30-43 ms after the one before.
// - 2 cores beside `stress-ng --cpu 4`, load average 24 to 54 (within the
//   spread there): a true first run main 63 ms, 541
//   shown, 123 skipped (ffplay 267), after 67 ms, 540 shown, 125 (ffplay
//   256); a second start main 87 ms, 544 shown, 119 (ffplay 248), after 65
//   ms, 541 shown, 122 (ffplay 245); none linked.
// Those late turns, timed step by step on the window's thread (5 cores,
// main's build with temporary log lines): the UI's own frame took 0.3-1 ms
// and its present 1-14 ms, but the present just after the play's first
// frames took 24-43 ms, the whole window drawn and sent again because the
// pause glyph, first met on the button at Play, had the glyph atlas baked
// anew. Now the paused transport asks for both of the button's glyphs, so
// the atlas has the pause glyph long before the press. Main's build beside
// the build after in one sitting, the zoomed demo, Play at once, 3 starts
// each, ffplay at 60 beside each play (means), 5 cores (6-9,14):
// - load average 5 to 8: a true first run main 29 ms, 660 shown, 3
//   skipped (ffplay dropped 1.3), none linked; after 23 ms, 662 shown,
//   0.7 skipped (ffplay 0.3), 1.3 linked; a second start main 21 ms, 659
//   shown, 4.3 (ffplay 0.7), 1.3 linked; after 22 ms, 662 shown, none
//   skipped (ffplay 0), none linked.
// - beside `stress-ng --cpu 3` on the same cores, load average 39 to 86:
//   a true first run main 47 ms, 625 shown, 39 skipped (ffplay 80), after
//   36 ms, 644 shown, 20 (ffplay 42); a second start main 43 ms, 647
//   shown, 16 (ffplay 28), after 34 ms, 649 shown, 15 (ffplay 24); none
//   linked.
// The preview's first picture after the project opens, on 2 cores beside
// `stress-ng --cpu 4` (load average 42 to 45, main's build with temporary
// log lines, 9 starts): 3.6-4.1 s after its build began, of which the
// compositor 1.0-1.4 s, the warm-up frame and the rehearsal's start
// 1.8-2.5 s, the first seconds' recording begun on the preview's device
// 0.24-0.37 s, the player's first frame 0.16-0.18 s after it was installed.
// Then the preview's preparation set aside past a play's first 4 s until
// it ends: main's build (22f6e72b) beside it, the zoomed demo, Play at
// once, 3 starts each, ffplay at 60 beside each play, 2 cores (10,11)
// beside `stress-ng --cpu 4` on them, load average 33 to 39 (means): a true
// first run main 58 ms, 562.7 shown, 101.3 skipped (ffplay dropped 216),
// after 67.7 ms, 564.3 shown, 99.3 skipped (ffplay 220); a second start
// main 96 ms, 555 shown, 106 skipped (ffplay 228), after 78 ms, 576.3
// shown, 87.3 skipped (ffplay 210.7); none linked.
// Then where the programs linked while playing came from (temporary log
// lines of each link's program, defines and thread, 5 cores 6-9,14): in one
// start of three, a play begun on the paused frame (the first start of a
// second-start pair, Play 5 s after the preview showed) or a second start
// linked four programs on the preview's device at its third frame (33 ms),
// the zoom beginning to arrive: "composite backdrop blurred pointer" and
// the blurred whole, edge and beyond-the-screen programs reading the
// backdrop. That frame stood where the one before it stood, so it read the
// backdrop layer the first left out, in programs the rehearsal never asked
// for (its frames never stand twice in one place while blurred). Now the
// rehearsal records such a frame again in its place the first time its
// kind of frame comes. Main's build (4f16bb77) beside the build after in
// one sitting, the zoomed demo, Play at once, 3 starts each, ffplay at 60
// beside each play (means), 5 cores (6-9,14; other helpers' compiles and
// test runs on them now and then):
// - load average 16 to 28: a true first run main 88 ms, 650 shown, 11.3
//   skipped (ffplay dropped 28.3), after 26 ms, 660.7 shown, 2 skipped
//   (ffplay 2); a second start main 28 ms, 662 shown, 1 skipped (ffplay
//   0.3), after 22 ms, 662.3 shown, 0.3 skipped (ffplay 0.7).
// - beside `stress-ng --cpu 3` on the same cores, load average 15 to 33
//   (rising through the after's runs): a true first run main 99 ms, 649
//   shown, 10 skipped (ffplay 16.7), after 46 ms, 632.3 shown, 32 skipped
//   (ffplay 68); a second start main 29 ms, 647.7 shown, 17 skipped (ffplay
//   42), after 42 ms, 631.7 shown, 31.7 skipped (ffplay 90.3).
// The measured plays linked nothing in either build, but main's first
// starts of the second-start pairs (Play 5 s after) linked 4 in one start
// of three at both loads, as in an earlier sitting (main's second starts
// 1.3 a start); the build after linked none in any of its 18 plays.
// What the zoom's arriving frames draw, frame by frame (BM_PlayingZoomedDraws/2,
// frames 0-47 at 60 a second each timed command by command, 5 cores): of
// the frames with a new picture in the first 200 ms, the picture's second
// level converted over 0.19-0.35 Mpixels (10-18 ms, where from 233 ms on
// 0.03 Mpixels, 1.6 ms: the take's first decoded pictures differ from
// each other over that much of the screen, where a window is dragged), the
// blurred interior drawn whole as the screen grows (0.25 Mpixels, 7-9 ms)
// and in the first four frames the screen's edges and the background
// beyond it in 12-16 pieces (10 ms; one piece each, 3 ms, once the zoom has
// arrived); at 517-633 ms the zoom settling sharp draws its rows and
// interior whole each frame (24 ms). That is the second pass over them; in
// the first, where this process made the programs' code as it drew, the
// second frame took 84 ms of processor time against 22.
// With PALVORO_BENCH_BEFORE=<program> the same runs of that build come
// first, as BM_PlayPressedAsThePreviewShowsBefore.
void play_pressed_as_the_preview_shows(benchmark::State& state, const std::string& program) {
  if (!private_display()) {
    state.SkipWithError("no private X display (Xvfb)");
    return;
  }
  const Recording& rec = recording(state.range(0));
  const auto delay = std::chrono::milliseconds(state.range(1));
  const bool second_start = state.range(2) != 0;
  static int run = 0;
  PlaySummary sum;
  for (auto _ : state) {
    const fs::path home = scratch() / ("play-start-" + std::to_string(run++));
    write_onboarded(home, home / "Videos");
    const fs::path folder = home / "Videos" / rec.folder.filename();
    fs::copy(rec.folder, folder, fs::copy_options::recursive);
    std::string error;
    if (second_start && !play_once(program, home, folder, std::chrono::seconds(5), error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const auto s = play_once(program, home, folder, delay, error, {}, std::nullopt, rec.movie);
    if (!s) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(s->first_ms / 1000);
    sum.add(*s);
  }
  sum.report(state);
}
void BM_PlayPressedAsThePreviewShows(benchmark::State& state) {
  play_pressed_as_the_preview_shows(state, PALVORO_PROGRAM);
}

void BM_PlayPressedAsThePreviewShowsBefore(benchmark::State& state) {
  play_pressed_as_the_preview_shows(state, std::getenv("PALVORO_BENCH_BEFORE"));
}

const bool play_pressed_registered =
    register_beside_before("BM_PlayPressedAsThePreviewShows", BM_PlayPressedAsThePreviewShowsBefore,
                           BM_PlayPressedAsThePreviewShows, [](benchmark::internal::Benchmark* b) {
                             b->ArgsProduct({{2, 4}, {0, 1000, 5000}, {0, 1}})
                                 ->ArgNames({"recording", "delay_ms", "second_start"})
                                 ->UseManualTime()
                                 ->Iterations(3)
                                 ->Unit(benchmark::kMillisecond);
                           });

// Play pressed the instant the preview shows its first frame, on a project
// opened from the projects screen 5 s after the program started there (the
// project first in its recent list): on a true first run (a fresh home) or
// on the second start in that home (argument 1: 1), as
// BM_PlayPressedAsThePreviewShows. Argument 0 the recording.
//
// Measured on 13 cores (load average 12 to 20), 3 starts each, main's build
// beside the build after a second start recorded the first seconds at once
// (see above; after, counted from the press): a true first run before
// 812 ms to the first frame, 0.67 skipped, after 782 ms, 1.67 skipped; a
// second start before 350 ms, after 243 ms, none skipped; none linked.
// Then (15 cores, load average 14 to 20), main's build (38f9426a) beside the
// build after the preview's own device followed the shares of the first
// seconds' code frame by frame (see above): a true first run before
// 772 ms, 2 skipped; after, with those shares begun at once where the
// start's preparation had linked the programs, 747-791 ms and 8.7-12.3
// skipped (the first frames after it drawn in 35-45 ms each, the shares
// linking beside the rehearsal; not kept); with them begun as the
// rehearsal links a program or ends its first seconds, 407 ms, none
// skipped; a second start before 325 ms, 3.33 skipped, after 238 ms, none
// skipped (in a later sitting, load average 14 to 17); none linked.
//
// With PALVORO_BENCH_BEFORE=<program> the same runs of that build come
// first, as BM_PlayOnAProjectOpenedLaterBefore.
void play_on_a_project_opened_later(benchmark::State& state, const std::string& program) {
  if (!private_display()) {
    state.SkipWithError("no private X display (Xvfb)");
    return;
  }
  const Recording& rec = recording(state.range(0));
  const bool second_start = state.range(1) != 0;
  static int run = 0;
  PlaySummary sum;
  for (auto _ : state) {
    const fs::path home = scratch() / ("opened-later-" + std::to_string(run++));
    write_onboarded(home, home / "Videos");
    const fs::path folder = home / "Videos" / rec.folder.filename();
    fs::copy(rec.folder, folder, fs::copy_options::recursive);
    {
      // The project is the first of the recent ones.
      const fs::path file = home / "data" / "Palvoro" / "settings.json";
      auto text = fsutil::read_file(file, fsutil::own_file(1 << 20));
      auto s = text ? settings::Settings::deserialize(*text) : Result<settings::Settings>(fail("unread"));
      if (!s) {
        state.SkipWithError("the settings could not be read back");
        return;
      }
      settings::push_recent(s->recent, folder);
      std::ofstream(file) << *s->serialize();
    }
    std::string error;
    const auto later = std::chrono::seconds(5);
    if (second_start && !play_once(program, home, folder, std::chrono::seconds(5), error, {}, later)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const auto s = play_once(program, home, folder, std::chrono::milliseconds(0), error, {}, later);
    if (!s) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(s->first_ms / 1000);
    sum.add(*s);
  }
  sum.report(state);
}
void BM_PlayOnAProjectOpenedLater(benchmark::State& state) { play_on_a_project_opened_later(state, PALVORO_PROGRAM); }

void BM_PlayOnAProjectOpenedLaterBefore(benchmark::State& state) {
  play_on_a_project_opened_later(state, std::getenv("PALVORO_BENCH_BEFORE"));
}

const bool opened_later_registered =
    register_beside_before("BM_PlayOnAProjectOpenedLater", BM_PlayOnAProjectOpenedLaterBefore,
                           BM_PlayOnAProjectOpenedLater, [](benchmark::internal::Benchmark* b) {
                             b->ArgsProduct({{2}, {0, 1}})
                                 ->ArgNames({"recording", "second_start"})
                                 ->UseManualTime()
                                 ->Iterations(3)
                                 ->Unit(benchmark::kMillisecond);
                           });

// The first minute of the program over a project with nothing pressed, on a
// true first run (a fresh home: no programs kept, the driver's cache on disk
// empty) or on the second start in that home (argument 1: 1, the first one
// given its minute too): the program's processor time over that minute
// (cpu_s) and its memory's high-water mark (hwm_mb). Argument 0 the
// recording. PALVORO_BENCH_THREADS=1 prints the threads still alive at the
// minute's end, by name (those that ended are in cpu_s alone).
//
// Measured on 13 cores of the shared machine (load average 25 to 45), 3
// starts each, the zoomed demo (argument 0: 2) opened straight into the
// editor: a true first run 8.45 CPU-s and a high-water mark of 997 MB, a
// second start 4.85 CPU-s and 560 MB (1.74 times).
// With the rehearsal begun at the warm-up's picture and the preview's own
// device following the shares of the first seconds' code (15 cores, load
// average 10 to 20), two sittings: a true first run 8.57 and 8.96 CPU-s,
// 1024 and 1094 MB; a second start 4.88 and 4.91 CPU-s, 596 and 604 MB
// (1.76 and 1.83 times). The higher high-water mark most likely comes of
// the rehearsal's, the shares' and the preview's devices alive at once.
//
// The first half-minute (PALVORO_BENCH_SECONDS=30), main's build
// (d1493369), 3 starts each, machine load average 40 to 61: pinned to 5
// cores (10-14) a true first run 7.64 CPU-s and 719 MB, a second start 6.41
// CPU-s and 506 MB (1.19 times); to 2 cores (10,11) 8.01 CPU-s and 649 MB
// against 6.65 CPU-s and 491 MB (1.20 times).
//
//   build/app/bench/app_bench --benchmark_filter='BM_FirstMinuteOnAProject'
// With PALVORO_BENCH_BEFORE=<program> the same starts of that build come
// first, as BM_FirstMinuteOnAProjectBefore.
void first_minute_on_a_project(benchmark::State& state, const std::string& program) {
  if (!private_display()) {
    state.SkipWithError("no private X display (Xvfb)");
    return;
  }
  const Recording& rec = recording(state.range(0));
  const bool second_start = state.range(1) != 0;
  // PALVORO_BENCH_SECONDS=30 measures the first half-minute instead (the
  // first start of a second-start pair still gets its whole minute).
  const char* seconds = std::getenv("PALVORO_BENCH_SECONDS");
  const int window_s = seconds ? std::max(1, std::atoi(seconds)) : 60;
  static int run = 0;
  double cpu_s = 0, hwm = 0;
  auto high_water_mb = [](pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
  };
  for (auto _ : state) {
    const fs::path home = scratch() / ("first-minute-" + std::to_string(run++));
    write_onboarded(home, home / "Videos");
    const fs::path folder = home / "Videos" / rec.folder.filename();
    fs::copy(rec.folder, folder, fs::copy_options::recursive);
    if (second_start) {
      Child first({program, folder.string()}, fresh_env(home));
      std::this_thread::sleep_for(std::chrono::seconds(60));
    }
    Child child({program, folder.string()}, fresh_env(home));
    double used = 0, peak = 0;
    const auto end = Clock::now() + std::chrono::seconds(window_s);
    while (Clock::now() < end) {
      used = std::max(used, cpu_ms(child.pid()));
      peak = std::max(peak, high_water_mb(child.pid()));
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    if (std::getenv("PALVORO_BENCH_THREADS"))
      std::fprintf(stderr, "threads alive after the first %d s:\n%s", window_s,
                   thread_use_between({}, thread_use(child.pid())).c_str());
    state.SetIterationTime(used / 1000);
    cpu_s += used / 1000;
    hwm = std::max(hwm, peak);
  }
  state.counters["cpu_s"] = cpu_s / double(state.iterations());
  state.counters["hwm_mb"] = hwm;
}
void BM_FirstMinuteOnAProject(benchmark::State& state) { first_minute_on_a_project(state, PALVORO_PROGRAM); }

void BM_FirstMinuteOnAProjectBefore(benchmark::State& state) {
  first_minute_on_a_project(state, std::getenv("PALVORO_BENCH_BEFORE"));
}

const bool first_minute_registered =
    register_beside_before("BM_FirstMinuteOnAProject", BM_FirstMinuteOnAProjectBefore, BM_FirstMinuteOnAProject,
                           [](benchmark::internal::Benchmark* b) {
                             b->ArgsProduct({{2}, {0, 1}})
                                 ->ArgNames({"recording", "second_start"})
                                 ->UseManualTime()
                                 ->Iterations(3)
                                 ->Unit(benchmark::kMillisecond);
                           });

// An agent's edit on a second start, then Play: the program started over
// the project once and played (as BM_PlayPressedAsThePreviewShows with
// second_start), then started again in the same home; 5 s after the
// preview's first frame an agent (palvoro-mcp, allowed in the settings)
// edits the project (argument 1: 0 no edit, 1 remove_all_zooms, 2 the
// zooms replaced by one 2× zoom on a spot over the take's first half), and Space
// is pressed `delay_ms` (argument 2) after the edit's answer. Argument 0 the
// recording. Counters as BM_PlayPressedAsThePreviewShows: frames shown and
// skipped, programs linked on the preview's device while playing, ms from
// Play to the first playing frame.
//
// With PALVORO_BENCH_BEFORE=<program> the same runs of that build come
// first, as BM_PlayAfterAnAgentsEditBefore.
//
// Measured on 13 cores of the shared machine (load average 25 to 45), 3
// starts each, the build before (no rehearsal after an edit) beside the
// build after it, Space 3 s after the edit's answer: remove_all_zooms
// before 1 program linked on the preview's device each start, 0.67 frames
// skipped, the first frame 59 ms after Play; after 0 linked, 0.33 skipped,
// 53 ms. The zoom on a spot before 1 linked, 11 skipped, 125 ms; after 0
// linked, 1 skipped, 45 ms. Space at once after the edit's answer (a play
// begun before the edit rested links what it meets, as before): before 1
// linked, 18.3 skipped, 76 ms; after 1 linked, 8 skipped, 44 ms (within
// the machine's noise at that load).
// Later, main's build alone (04eb80e5; 13 cores, taskset -c 2-14, load
// average 4 to 26, 3 starts each, PALVORO_BENCH_STEPS=1): no edit, Space at
// once 34 ms, 0 skipped; remove_all_zooms 4 linked, 0.67 skipped, 54 ms;
// the zoom on a spot 4 linked, 0.33 skipped, 44 ms; Space 3 s after, none
// linked, 0.33, 0.33 and 0 skipped (no edit, remove_all_zooms, the zoom),
// 35 ms. The four were linked on the preview's own thread as it met the
// frames without a zoom (the whole picture with and without the pointer,
// beyond the screen, the backdrop, the blurred interior with the pointer),
// the edit not yet rehearsed when Space came.
// Then main's build beside the build after an edit is rehearsed at the
// preview's next step ahead (unless it closely follows another) and Play on
// an edit not rehearsed yet rehearses it then, its first frame waiting for
// the edited first second (programs, then this device's recording of it),
// Space at once, 3 starts each: on 13 cores (2-14, load average 11 to 16)
// remove_all_zooms before 4 linked, 0 skipped, 42 ms, after 0 linked, 0
// skipped, 321 ms; the zoom on a spot before 4 linked, 0 skipped, 42 ms,
// after 0 linked, 0 skipped, 341 ms (of that, the edited first second's
// programs 176-215 ms after Play, its recording here 130-150 ms more).
// With the first frame also waiting for 400 ms of quick steps after the
// first second, as a first run's does (not kept): 667 and 727 ms, 0 linked,
// 0 skipped. Space 3 s after, in the same sitting, 0 linked, 0 skipped, 35
// ms either way, before and after. On 2 cores (12,13, load average 13 to
// 27): remove_all_zooms before 4 linked, 3.33 skipped, 172 ms, after 0
// linked, 1.67 skipped, 791 ms; the zoom on a spot before 4 linked, 5.67
// skipped, 179 ms, after 0 linked, 4.67 skipped, 788 ms. There the press
// reached the player 11-175 ms late, the edited first second's programs
// came 300-400 ms after it and its recording here took 280-350 ms; the
// frames lost after the first were drawn in 1-13 ms (at 83 ms, just past the
// first second and near the zoom's end), as in the same homes' first runs
// (1-8 skipped on those 2 cores, none linked): the machine's share of the
// two cores, not a link or a state made while playing.
//
//   build/app/bench/app_bench --benchmark_filter='BM_PlayAfterAnAgentsEdit'
//   PALVORO_BENCH_BEFORE=<main's Palvoro> taskset -c 12,13 build/app/bench/app_bench
//     --benchmark_filter='^BM_PlayAfterAnAgentsEdit(Before)?/recording:2/edit:[12]/delay_ms:0/'
void play_after_an_agents_edit(benchmark::State& state, const std::string& program) {
  if (!private_display()) {
    state.SkipWithError("no private X display (Xvfb)");
    return;
  }
  const Recording& rec = recording(state.range(0));
  const auto edit = state.range(1);
  const auto delay = std::chrono::milliseconds(state.range(2));
  static int run = 0;
  PlaySummary sum;
  const std::string token(64, 'a');
  for (auto _ : state) {
    const fs::path home = scratch() / ("agent-edit-" + std::to_string(run++));
    write_onboarded(home, home / "Videos");
    {
      // The agent allowed, as the person's answer to its first call leaves it.
      auto text = fsutil::read_file(home / "data" / "Palvoro" / "settings.json", fsutil::own_file(1 << 20));
      auto s = text ? settings::Settings::deserialize(*text) : Result<settings::Settings>(fail("unread"));
      if (!s) {
        state.SkipWithError("the settings could not be read back");
        return;
      }
      s->allowed_agents.push_back(*AgentInfo{"bench", "1.0", token}.installation_label());
      std::ofstream(home / "data" / "Palvoro" / "settings.json") << *s->serialize();
    }
    const fs::path folder = home / "Videos" / rec.folder.filename();
    fs::copy(rec.folder, folder, fs::copy_options::recursive);
    std::string error;
    if (!play_once(program, home, folder, std::chrono::seconds(5), error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    auto agent_edits = [&]() -> std::optional<std::string> {
      std::this_thread::sleep_for(std::chrono::seconds(5));
      if (edit == 0) return std::nullopt;
      std::vector<std::string> env;
      for (const auto& [k, v] : fresh_env(home)) env.push_back(k + "=" + v);
      env.push_back("PALVORO_AGENT_TOKEN=" + token);
      env.push_back("PALVORO_AGENT_NO_LAUNCH=1");
      mcp_process::Mcp agent(fs::path(PALVORO_PROGRAM).parent_path() / "palvoro-mcp", env, home / "mcp.txt");
      if (!agent.initialize("bench")) return "palvoro-mcp did not answer";
      const double mid = kSeconds / 2.0;
      const mcp_process::Json ops =
          edit == 1 ? mcp_process::Json::array({{{"op", "remove_all_zooms"}}})
                    : mcp_process::Json::array({{{"op", "remove_all_zooms"}},
                                                {{"op", "add_zoom"}, {"from", 1}, {"to", mid}, {"level", 2},
                                                 {"target", {0.3, 0.6}}}});
      auto r = agent.call("edit", {{"ops", ops}});
      if (r.error) return "the agent's edit failed: " + r.text;
      return std::nullopt;
    };
    const auto s = play_once(program, home, folder, delay, error, agent_edits);
    if (!s) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(s->first_ms / 1000);
    sum.add(*s);
  }
  sum.report(state);
}
void BM_PlayAfterAnAgentsEdit(benchmark::State& state) { play_after_an_agents_edit(state, PALVORO_PROGRAM); }

void BM_PlayAfterAnAgentsEditBefore(benchmark::State& state) {
  play_after_an_agents_edit(state, std::getenv("PALVORO_BENCH_BEFORE"));
}

const bool edits_registered =
    register_beside_before("BM_PlayAfterAnAgentsEdit", BM_PlayAfterAnAgentsEditBefore, BM_PlayAfterAnAgentsEdit,
                           [](benchmark::internal::Benchmark* b) {
                             b->ArgsProduct({{2}, {0, 1, 2}, {0, 3000}})
                                 ->ArgNames({"recording", "edit", "delay_ms"})
                                 ->UseManualTime()
                                 ->Iterations(3)
                                 ->Unit(benchmark::kMillisecond);
                           });

// ffplay showing the same recording in a window of the stage's size: a
// player of the same job, decode and all, scaled into a small window.
// ffplay showing the take in a window of the stage's size, at the take's
// own rate or, with `fps`, at that rate (the rate a project exports at,
// which the preview draws at while more than the recorded pictures move).
void ffplay_in_stage_window(benchmark::State& state, std::optional<int> fps) {
  if (!private_display()) {
    state.SkipWithError("no private X display (Xvfb)");
    return;
  }
  const Recording& rec = recording(state.range(0));
  for (auto _ : state) {
    std::vector<std::string> args{"/usr/bin/ffplay", "-hide_banner", "-loglevel", "error", "-nostats", "-autoexit",
                                  "-x", std::to_string(kStageW), "-y", std::to_string(kStageH)};
    if (fps) args.insert(args.end(), {"-vf", "fps=" + std::to_string(*fps)});
    args.push_back(rec.movie.string());
    Child child(args, fresh_env(scratch()));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    measure(state, child.pid());
  }
}

void BM_Playing10s_FfplayInStageWindow(benchmark::State& state) { ffplay_in_stage_window(state, std::nullopt); }

// The projects of these takes export 60 frames a second (the default), so
// their preview draws up to 60 a second wherever more than the recorded
// pictures moves (the pointer, a zoom): ffplay showing the take at 60 is
// their anchor too.
void BM_Playing10s_FfplayAt60InStageWindow(benchmark::State& state) { ffplay_in_stage_window(state, 60); }

// The preview's draws one by one while the take of the argument (1: the
// whole screen moving; 2: the zoomed demo; 3, 4: the terminal take shown
// whole and zoomed; 5, 6: the still desktop shown whole and zoomed
// following the pointer) plays,
// in this process: the project's scene at the stage's size and the output's
// frame rate, on a compositor made as the editor makes the preview's, each
// frame of 10 s asked in turn (waiting for its pictures) and read back as
// the window's copy is. A first pass links the programs and gives the
// processor time per 10 s with the frames drawn and the ones whose key
// matched the frame before; a second pass runs under the GPU layer's
// measuring mode (every command waits for the one before and is timed
// alone) and prints each command's processor time a frame. The counters
// picture_shifts and picture_draws say how many frames moved the kept
// screen picture and how many drew it whole to keep it.
// The whole screen moving (argument 1), main's build (d1493369), 3 cores
// (12-14) of the machine at a load average of 53: every frame takes the
// reduced screen (straight from the planes at the stage's pixels), 243
// frames drawn and 357 the same as the one before in 10 s, 3.92 CPU-s, 16.1
// ms a drawn frame, of which "yuv reduced" 10.44 ms (0.204 Mpixels, 51
// ns/px), the edges and corners ("composite whole", 8 draws of 0.012
// Mpixels) 2.29 ms, the copy of the reduced screen into the output (3
// copies, 0.19 Mpixels, 9 ns/px) 1.72 ms, the planes' upload 0.39, the
// readback 0.31, and 3.30 ms outside the commands (the decode among it).
// Neither a magnifier's sharpening nor a blur nor the levels run for it.
// The copy was a drawn blit: the reduced screen's texels were Rgba8 and the
// output's sRGB, and the driver copies between the two by drawing (1.3-1.4
// ms of processor time a 690 × 388 copy on 2 cores, 0.04 ms between
// textures of one format). Kept as sRGB texels and written through their
// byte view, the same bytes now copy as memory. On cores 10,11, load
// average 6 to 7, the build before and the build after one after the
// other: the copy 1.07 → 0.09 ms a frame (5.6 → 0.5 ns/px, the measuring
// mode's waits included), "yuv reduced" 8.13 / 8.00, "composite whole"
// 1.54 / 1.54, outside the commands 2.65 / 2.74 ms (the first pass: 3.72 /
// 3.06 CPU-s a 10 s, 16.6 / 13.6 ms a drawn frame, more than the copy
// alone explains); the frames' pixels byte for byte the same. Played in the
// program (argument 1, 2 cores 10,11 beside `stress-ng --cpu 4`, main's
// build as PALVORO_BENCH_BEFORE), the 0.2 CPU-s a 10 s this saves is
// below the machine's noise: load average 10 to 11, before 4.13, 3.34,
// 3.84 s (median 3.84), after 3.84, 3.86, 4.00 s (3.86), ffplay at 30
// 2.22, 2.57, 2.58 s (2.57): 1.49 and 1.50 times; load average 10 to 14,
// before 3.86, 3.84, 3.89 s (3.86), after 4.10, 3.88, 3.95 s (3.95),
// ffplay 2.51, 2.22, 2.25 s (2.25): 1.72 and 1.76 times.
//
// That take is a bare recording, with no clicks: its project here is one
// slice over all of it and no zoom, as such a take opens.
fs::path project_folder_of(const Recording& rec) {
  if (fs::exists(rec.folder / "project.json")) return rec.folder;
  const fs::path project = rec.folder.parent_path() / "Drawn.palvoro";
  if (!fs::exists(project / "project.json")) {
    fs::create_directories(project);
    fs::copy(rec.folder, project / "recording", fs::copy_options::recursive | fs::copy_options::skip_existing);
    if (!Project::save(Project::create("recording", kSeconds * 1000.0, {}), project))
      std::fprintf(stderr, "the whole screen's project could not be saved\n");
  }
  return project;
}

void BM_PlayingZoomedDraws(benchmark::State& state) {
  const Recording& rec = recording(state.range(0));
  Style style;
  style.width = kStageW;
  style.height = kStageH;
  auto scene = Scene::for_project_folder(project_folder_of(rec), style);
  if (!scene) {
    state.SkipWithError(scene.error().to_string().c_str());
    return;
  }
  auto device = gpu::Device::request();
  if (!device || !device->make_current()) {
    state.SkipWithError("no GPU device");
    return;
  }
  auto made = compositor::Compositor::create(*device, kStageW, kStageH);
  if (!made) {
    state.SkipWithError(made.error().to_string().c_str());
    return;
  }
  auto prepared = preview::prepare_compositor(std::make_unique<compositor::Compositor>(std::move(*made)), *scene);
  if (!prepared) {
    state.SkipWithError(prepared.error().to_string().c_str());
    return;
  }
  auto sources = player::PlayerSources::open(*scene, std::move(*prepared));
  if (!sources || !sources->warm_up(*scene, 0, std::chrono::seconds(1))) {
    state.SkipWithError("the preview could not open");
    return;
  }
  const double fps = std::max<double>(scene->style.fps, 1);
  player::Player p(std::move(*scene), std::move(*sources));
  const auto frames = static_cast<std::uint32_t>(10 * fps);
  double drawn = 0, same = 0, cpu_s = 0, timed_drawn = 0;
  // One buffer kept from frame to frame, as the window's.
  std::vector<std::uint8_t> rows(std::size_t(kStageW) * kStageH * 4);
  auto pass = [&](bool count) -> bool {
    p.play_from(0);
    std::optional<std::uint64_t> key;
    for (std::uint32_t k = 0; k < frames; ++k) {
      player::GoOnWhenDrawn go_on{p};
      auto f = p.prepare(k / fps, std::chrono::milliseconds(500));
      if (!f) return false;
      if (key && *key == f->key) {
        if (count) ++same;
        continue;
      }
      key = f->key;
      auto read = p.render_prepared_into(*f, rows);
      if (!read) return false;
      benchmark::DoNotOptimize(rows.data());
      if (!*read) continue;
      ++(count ? drawn : timed_drawn);
    }
    return true;
  };
  double shifts = 0, picture_draws = 0;
  for (auto _ : state) {
    const double cpu_at_start = test::rusage_cpu_seconds();
    const compositor::CompositePass& composite = p.compositor().composite_pass();
    const double shifts_before = double(composite.screen_picture_shifts());
    const double draws_before = double(composite.screen_picture_draws());
    if (!pass(true)) {
      state.SkipWithError("a frame could not be drawn");
      return;
    }
    cpu_s += test::rusage_cpu_seconds() - cpu_at_start;
    shifts += double(composite.screen_picture_shifts()) - shifts_before;
    picture_draws += double(composite.screen_picture_draws()) - draws_before;
    gpu::reset_command_costs();
    gpu::set_command_timing(true);
    const double timed_at_start = test::rusage_cpu_seconds();
    const bool timed = pass(false);
    const double timed_s = test::rusage_cpu_seconds() - timed_at_start;
    gpu::set_command_timing(false);
    if (!timed) {
      state.SkipWithError("a frame could not be drawn");
      return;
    }
    const auto costs = gpu::command_costs();
    std::vector<std::pair<std::string, gpu::CommandCost>> rows(costs.begin(), costs.end());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.cpu_seconds > b.second.cpu_seconds; });
    const double per = std::max(timed_drawn, 1.0);
    timed_drawn = 0;
    std::printf("\n%-70s %8s %9s %8s %8s\n", "drawn frame (measured alone)", "commands", "Mpixels", "ns/px", "cpu ms");
    double listed = 0;
    for (const auto& [name, cost] : rows) {
      listed += cost.cpu_seconds;
      std::printf("%-70s %8.2f %9.3f %8.1f %8.2f\n", name.c_str(), double(cost.count) / per, cost.pixels / per / 1e6,
                  cost.pixels > 0 ? cost.cpu_seconds * 1e9 / cost.pixels : 0.0, cost.cpu_seconds * 1000 / per);
    }
    std::printf("%-70s %8s %9s %8s %8.2f\n\n", "outside the commands", "", "", "", (timed_s - listed) * 1000 / per);
    std::fflush(stdout);
  }
  const double n = double(state.iterations());
  state.counters["cpu_ms_per_10s"] = cpu_s * 1000 / n;
  state.counters["frames_drawn"] = drawn / n;
  state.counters["frames_same"] = same / n;
  // Frames whose screen picture was the one before moved, and frames that
  // drew it whole to keep it.
  state.counters["picture_shifts"] = shifts / n;
  state.counters["picture_draws"] = picture_draws / n;
  state.counters["cpu_ms_per_frame"] = cpu_s * 1000 / std::max(drawn, 1.0);
}
BENCHMARK(BM_PlayingZoomedDraws)->DenseRange(1, 6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Registered in pairs, so that they run in that order; the argument is the
// recording (0: the product demo, 1: the whole screen moving, 2: the demo
// zoomed 2× following the pointer, 3 and 4: the terminal take with its
// pointer moving, shown whole and zoomed, 5 and 6: the desktop standing
// still with its pointer moving, shown whole and zoomed following it).
const bool registered = [] {
  for (int pair = 1; pair <= 3; ++pair) {
    const std::string n = "/pair:" + std::to_string(pair);
    auto add = [&](const char* name, void (*bm)(benchmark::State&)) {
      benchmark::RegisterBenchmark((name + n).c_str(), bm)
          ->Arg(0)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    };
    if (std::getenv("PALVORO_BENCH_BEFORE")) {
      add("BM_Playing10s_PalvoroBeforeOnTheAccessibilityBus", BM_Playing10s_PalvoroBeforeOnTheAccessibilityBus);
      add("BM_Playing10s_PalvoroBeforeBesideOrca", BM_Playing10s_PalvoroBeforeBesideOrca);
    }
    add("BM_Playing10s_PalvoroOnTheAccessibilityBus", BM_Playing10s_PalvoroOnTheAccessibilityBus);
    add("BM_Playing10s_PalvoroBesideOrca", BM_Playing10s_PalvoroBesideOrca);
  }
  for (int kind = 0; kind <= 6; ++kind) {
    for (int pair = 1; pair <= 3; ++pair) {
      const std::string n = "/pair:" + std::to_string(pair);
      if (std::getenv("PALVORO_BENCH_BEFORE"))
        benchmark::RegisterBenchmark(("BM_Playing10s_PalvoroBefore" + n).c_str(), BM_Playing10s_PalvoroBefore)
            ->Arg(kind)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_Playing10s_Palvoro" + n).c_str(), BM_Playing10s_Palvoro)
          ->Arg(kind)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_Playing10s_FfmpegScaledToStage" + n).c_str(), BM_Playing10s_FfmpegScaledToStage)
          ->Arg(kind)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_Playing10s_FfplayInStageWindow" + n).c_str(), BM_Playing10s_FfplayInStageWindow)
          ->Arg(kind)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_Playing10s_FfplayAt60InStageWindow" + n).c_str(),
                                   BM_Playing10s_FfplayAt60InStageWindow)
          ->Arg(kind)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
