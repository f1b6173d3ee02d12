// Reading a recording for an export: 20 s of 1080p30 moving test pattern
// written by the recording's segment writer, indexed, then handed out frame
// by frame through the recording feed at 30 output frames per second.
// Anchor in the same run: the recording decoder alone (the same samples
// decoded in order, no feed). Counters: fps and x_realtime.
//
// Writing an export: 10 s of 1080p30 rendered frames (a moving bar, made
// ahead) and their soundtrack through the export's frame loop into an H.264
// MP4. Anchor in the same run: the movie writer fed the same frames directly.
//
// A whole export: 20 s of a 1080p30 recording as a project through
// export_scene_video (decoding, describing, drawing on the GPU, readback,
// NV12 conversion, encoding), in three cases:
//   typical  the screen still but for a change every 4 s, the pointer moving
//            all the time, clicks every 5 s with their automatic zooms,
//            captions;
//   worst    a recording that changes every frame, clicks every 1.5 s at
//            different places so that the zoom moves (and is motion-blurred)
//            the whole time, the recorded camera in its bubble (a 1280 × 720
//            portrait swaying so that every camera frame differs), captions;
//   still    the still recording with nothing on it.
// Counters: fps, the ratio to each anchor (decoding alone, the movie writer
// alone — bare libx264 at the export's preset with the NV12 conversion —, and
// the ffmpeg command line below), the per-stage times of the export's own
// timing line, and how many cores were busy (process CPU time over wall
// time). Anchors in the same run: BM_DecoderAlone, BM_MovieWriterAlone and
// BM_FfmpegComparable (the ffmpeg command line decoding the same segments,
// cropping and scaling (a zoom), padding onto a background, overlaying a
// pointer picture and encoding with libx264 veryfast at the same bit rate;
// the command is in README.md beside this file). Run the anchors first:
//   compositor_bench --benchmark_filter='DecoderAlone|MovieWriterAlone|Ffmpeg|SceneExport'
// Measured on 4 cores of the shared machine (taskset, load 17 to 55), the
// floor, the ffmpeg command line and the typical case at 1080p30 with the
// default workers in one run, three runs: the typical case took 35.6, 22.3
// and 29.0 s against 10.6, 6.3 and 7.9 s (3.36, 3.52 and 3.66 times, median
// 3.52; the binary before, in turns with these runs: 4.20, 3.76 and 3.66,
// median 3.76), 133 to 138 ms of processor time a frame against 33 to 36
// (before: 138 to 141); the floor 8.5 to 19.6 ms a frame. A second sitting
// (load 26 to 40) swung too far to tell the binaries apart: 4.18, 4.15 and
// 2.92 times against 3.34, 5.05 and 3.50, 138 to 190 ms a frame against 144
// to 167.
// Later, the same binary in six runs on cores 8 to 11 (the anchor 5.9 to
// 8.3 s): 3.48, 3.50, 3.61, 3.64, 3.70 and 4.03 times (median 3.62), 136 to
// 184 ms of processor time a frame against 40 to 47; the floor 6.3 to 18.5
// ms. Where the typical case's time goes: of its 600 frames 258 are
// motion-blurred (the zoomed view panning after the pointer, and the zooms;
// over the shutter the screen travels under 2 pixels in 68, 2 to 6 in 58, 6
// to 12 in 47 and 12 or more, all 16 samples, in 85), 297 show the
// magnified screen sharp (127 of them still, their interior copied from the
// kept picture; 170 moving by less than half a pixel over the shutter, so
// the rows and the interior are drawn again, about 1.1 and 2 million
// pixels) and 45 the whole screen. Drawn one draw at a time, the interior
// of the blurred frames takes about 40 % of the drawing (478 million pixels
// over the run, 143 million of them with all 16 samples), the magnified
// interior and its rows 31 %, the blurred frames' edges 8 %, the pointer
// (its shadow map and the pieces under it) 7 %; no pass over the whole
// output is drawn that a frame does not read. The processor's samples: 68 %
// shader code, 20 % libx264. Two drawing workers, one, three or four, and
// runs of 3, 6 or 12 frames a worker, all come out within the machine's
// swing (25 to 29 s in one sitting).
// Timed one draw at a time (each draw waited for alone, so the two workers'
// draws overlap less than in an export), per pixel: the blurred interior
// 44 ns with all 16 samples and 30 with fewer, the magnified interior 24
// and its rows 18, a bare conversion pass (the recording's Y'CbCr) 10. Of
// the 258 blurred frames 217 are pans (the screen's size held exactly at
// zoom 2); stepping their samples along the line instead of a division and
// two Newton steps took the 16-sample interior from 44.4 to 41.7 ns a pixel
// and the one of fewer samples from 30.2 to 27.4, within the export's swing
// as a whole (old / new in three pairs: 3.65 / 3.78, 4.19 / 3.69, 3.81 /
// 3.46, and on a slower sitting 3.52 / 3.27, 3.22 / 3.21, 3.23 / 3.33).
// Tried and dropped, no faster: square roots through the reciprocal root
// (the magnified interior's improvement, the dither, the rows' packing).
// Measured only: the blurred pan's setup a pixel (removed outright) is
// about 5 % of its cost, and its bilinear taps cost a third of a 16-sample
// pixel more than nearest ones would (28.6 against 41.7 ns).
// Later, the processor time of the llvmpipe threads over each draw (one
// drawing worker, each draw finished alone): the magnified interior 54 ns
// a pixel, its rows 39, the blurred interior 60 with fewer samples and 95
// with all 16, the blurred edges' whole program about 400; in all 94 s of
// the run's shading, of which the magnified interior took 21 %, the
// blurred interior 37 % and the rows 9 %. The same programs over a whole
// frame alone (composite_pixel_bench.cpp): the blurred pan's interior 83 to
// 93 ns against 73 to 82 for sixteen bare taps, so the interior costs its
// taps; full floats remain the cheapest level to tap (half floats 90,
// 16-bit integers 82, sRGB bytes 112 to 116). The superellipse corner
// taking the one power of the smaller component took the edges' program
// from 374 to 390 ns a pixel to 337 to 357; reading each frame back into
// bytes handed back by the writers took the frame's clearing out (memset
// 0.92 % of the samples to 0.49 %). Whole, in turns with the build before
// (old / new): 3.51 / 3.65, 3.81 / 3.55, 3.36 / 3.79 times the ffmpeg
// command line, within the export's swing. Tried and dropped: the interior
// drawn as one draw over the whole frame before the pieces beside it
// (slower: 31.3 / 33.7 and 33.6 / 37.0 s).
// Later, on a quiet host (no load but the benchmark's own), three runs on
// cores 8 to 11: 3.80, 3.83 and 3.80 times the ffmpeg command line, 164 to
// 168 ms of processor time a frame against 40 to 41. Each kind of draw left
// out of the same export in turn, processor time a frame: the blurred
// interior 57 ms, the magnified interior with its rows 38, the edges and
// the background beside the screen 16, the pointer's shadow map 4 to 8; the
// encoder is about 30 (18 % of the samples). The blurred interior within a
// tenth of its bare taps, the magnified screen and the encoder alone come to
// about 2.9 times the anchor, 3.3 with the edges. llvmpipe's vector width
// (LP_NATIVE_VECTOR_WIDTH 128 or 256) and thread count (LP_NUM_THREADS 2
// or 4) changed neither the taps' cost a pixel nor the export.
// Later, every command of the export timed alone (BM_SceneExportDraws, one
// drawing worker, 20 s, cores 0 to 4, load 12 to 22): of the typical
// frame's 158 ms of processor time the blurred interior takes 50 ms (its
// per-pixel count 28, all 16 samples 18, the pieces under the pointer and
// captions 5), the magnified interior with its rows 37, the sharp minified
// interior with its rows 7, the edges' whole program 9, the pieces beyond
// the screen 6, the pointer's shadow map and guard 4.5, the backdrop, the
// background and the kept background 3.5, the readback and its wait 2,
// the recording's conversion with the motion level 2.4; 35 ms are outside
// the GPU's commands (decoding, converting, encoding). The draws cover the
// output once (2.07 million pixels a frame in all) and every command's time
// is filed, so no shading lies outside the itemised draws. A program cut to
// one sample keeps its set-up a pixel and the floor every pixel pays
// (BM_BareStore: 7 ns with no tap, 13 with one, against 69 for sixteen), and
// the magnified interior's rows pass runs whatever its interior does: that
// is why taking samples out of a draw saved less than the draw costs. The
// worst frame's 222 ms: the magnified interior and its rows 62, the blurred
// interior 47, the recording's conversion 18, the pieces under the camera
// bubble about 23 (115 to 150 ns a pixel over 0.18 million pixels), the
// rest outside the commands 43. With
// the measuring mode off, the typical export's first 10 s cost 137 ms a
// frame on one drawing worker and 147 to 153 on two (two runs each; 45 to
// 49 s against 28 to 35 s of wall time); runs of 12 or 30 frames a worker
// in place of 6 changed neither (153 to 160). The backdrop layer drawn only
// around the part the screen covers: 2.44 to 0.45 ms a frame of the
// typical case (10 s, measured as above, old and new side by side).
// Later, the blurred interior's sample line worked out once a draw in the
// vertex stage (with a pan's count and step), then the camera without a
// person matte drawn by a program without the matte's branches. Measured
// one by one (10 s, one worker, cores 10 to 14, load 8 to 23), before /
// after the line / after both: the typical frame 148.6 / 143.0 / 143.9 ms
// (the blurred interior 51.7 / 44.6 / 44.7 ns a pixel, 24.3 to 21.0 ms a
// frame; with all 16 samples 78.4 / 72.3 / 72.5, 15.2 to 14.0 ms); the
// worst frame 235.5 / 227.8 / 218.3 ms (the blurred interior 58.1 to 51.1
// ns a pixel; the pieces under the camera bubble 25.7 ms to 17.4: the
// magnified interior under it 118.9 to 77.2 ns a pixel, the blurred 127.6
// to 79.6). Whole, the build before and after in turns, three pairs in one
// sitting (load 9 to 17), processor time a frame against the ffmpeg
// command line's (38.7 to 39.5 ms): typical 165.1 / 164.2, 161.1 / 156.6,
// 163.4 / 158.2 (4.20 against 4.04 times the anchor, medians); worst 225.0
// / 215.8, 222.0 / 208.4, 225.1 / 211.8 (5.73 against 5.38). The exported
// pictures (BM_ScenePictures, every sixth frame of both cases' first 10 s)
// differ by one step on about one value in 100,000 and nowhere more.
// Later, the sharp magnified screen: where its pixels and rows columns read
// and the improvement's strength worked out in the vertex stage, the rows
// holding only the three mixes of texel pairs (the Catmull-Rom value made
// from them), and the rows texture kept as wide as the target. Measured one
// by one (10 s, one worker, cores 10 to 14), before / after: the typical
// frame's magnified interior 41.2 / 35.4 ns a pixel (20.5 / 17.6 ms a
// frame), its rows 33.2 / 27.5 ns a texel (10.2 / 8.5 ms), the whole frame
// 142.4 / 138.5 ms; the worst frame's magnified interior 41.8 / 35.9 ns
// (39.2 / 33.6 ms), its rows 34.4 / 27.8 (21.8 / 17.6 ms), the pieces under
// the camera 78.4 / 71.1 ns (6.5 / 5.9 ms), the whole frame 219.9 / 207.5
// ms. The texture kept saved nothing measurable on its own (8.48 / 8.47 ms
// of rows a typical frame). Whole, before and after in turns, three pairs
// (load 13 to 24), processor time a frame against the ffmpeg command
// line's (39.2 to 40.4 ms): typical 159.2 / 154.1, 154.2 / 154.4, 160.0 /
// 150.5 (3.99 against 3.84 times the anchor, medians); worst 200.3 /
// 204.0, 211.2 / 202.9, 212.5 / 199.0 (5.30 against 5.07). The pictures
// (BM_ScenePictures) differ from the build before by one step on 1.7 % of
// the bytes and by two on 790 of 415 million (lowest PSNR 62.9 dB, in the
// magnified frames), the rounding of the rows' values: against the same
// frames filtered from the 4 x 4 texels in full floats (the one-pass
// program) the new rows differ on 1.05 % of the bytes, the old on 1.46 %.
// A frame whose magnified view moves too little to change any pixel cannot
// be served from the kept picture: a move of d texels along each axis can
// change a pixel's Catmull-Rom value by up to 3.75 d in linear light, and a
// value next to a rounding step changes its byte however small d is; of
// the typical case's 200 sharp magnified frames that move, the least moves
// 0.003 texels (the zoom's springs come to rest under a quarter of a pixel
// a second), where a quarter of the darkest step would allow 0.00002.
// Later, the typical export sampled whole with perf (499 Hz, cores 10 to
// 14, two drawing workers, the first export of its process): of its 154
// ms of processor time a frame, llvmpipe's rasterising threads ran the
// programs' compiled code for 108 (70 %) and their own code for 1.5;
// libx264's thread took 27, the drawing threads 9 (llvmpipe's binning and
// state 1.8, copies 2.4, decoding 1.5, linking that process's programs
// 4.2, the frame's own description and plan 0.6), the NV12 conversion 2
// and the pointer shapes, drawn once a process, 1.1. So llvmpipe's set-up,
// binning, tile and thread work is a few per cent, not the 40 ms left over
// by leaving draws out: a draw left out keeps the floor every pixel pays
// (BM_BareStore, about 6 ns with no tap, 1.2 of them the dither's noise)
// and what the per-draw table files under its neighbours. A counted loop
// of taps costs llvmpipe a fixed 5 to 7 ns a pixel over the same loop
// with its count compiled in (BM_CompositePixel/3 against the pan's count
// compiled: 21.6 / 16.7 ns at 2 samples, 46.0 / 39.3 at 8, 62.6 / 55.2 at
// 12); the export now compiles a pan's count in. One by one (10 s, one
// worker), before / after: the typical frame's blurred interior short of
// 16 samples 23.4 / 21.5 ms (47.6 / 44.2 ns a pixel), the whole frame 137.7
// / 137.5; the worst frame's 26.5 / 23.4 ms, the whole frame 203.0 /
// 198.1. Whole, in turns with the build before (three pairs after the run
// that linked the new programs, load 10 to 17): typical 149.4 / 144.9,
// 145.9 / 146.6, 146.0 / 146.9 ms a frame against 38.4 to 39.2 (3.80
// against 3.76 times the anchor, medians), worst 196.1 / 191.2, 189.7 /
// 189.5, 193.6 / 190.6 (5.00 against 4.89); the pictures (BM_ScenePictures)
// are the same bytes. Measured and dropped: the noise read from a texture
// of the frame's size in place of its two hashes (11.0 against 7.0 ns a
// pixel), samplers without levels for the one-level taps (no change),
// the pan's loop unrolled four taps at a time by hand (slower: 47 to 61
// ns), and libx264's frame threads (8, 4 or 2), lookahead threads and
// sync-lookahead at the export's settings (ffmpeg encoding 10 s of a 1080p
// test pattern), which moved its processor time by less than its swing.
//
// One drawing worker against two at 1080p30 (the first 10 s of each case,
// PALVORO_EXPORT_BENCH_SECONDS=10), every round one process: the anchor,
// then each case on the default workers (its first export, which links the
// programs), on one and on two; pinned with taskset to 2 (7 and 8), 4 (7 to
// 10) and 8 (7 to 14) cores of the shared machine, the 2- and 4-core rounds
// at nice -10 and -5 so that the other developers' builds on the same cores
// took less of them. Frames a second, one worker / two, and the processor
// time a frame in ms:
//   2 cores (load 22 to 48, ffmpeg 80.3 to 81.3 fps): typical 23.7 / 25.1,
//   26.6 / 26.2, 24.4 / 26.8 (medians 24.4 / 26.2, 3.29 and 3.07 times the
//   anchor's time), 68.7-71.5 / 73.4-77.0 ms; worst 9.5 / 14.9, 16.3 /
//   17.9, 14.9 / 17.9 (14.9 / 17.9: 5.37 and 4.49 times), 108.8-111.1 /
//   110.5-111.4 ms. Without nice (load 26 to 29): typical 21.9 / 26.7 and
//   26.2 / 26.5, worst 12.2 / 17.1 and 15.7 / 17.9.
//   4 cores (load 32 to 38, ffmpeg 78.0 and 134.7 fps): typical 18.1 / 29.5
//   and 33.0 / 43.0, 72.0 / 78.2-79.7 ms; worst 23.2 / 31.4 and 26.8 / 29.0
//   (3.36 / 2.49 and 5.02 / 4.64 times), 113.6-114.2 / 117.2-118.8 ms.
//   Without nice (load 44 to 50; 1.1 to 2.5 of the 4 cores): typical 34.8 /
//   21.9 and 20.2 / 26.6, worst 11.6 / 12.1 and 11.4 / 17.8.
//   8 cores (load 17 to 40, three rounds as they came and two at nice -5;
//   the process had 1.4 to 4.6 of its cores): typical 37.4 / 39.5, 36.8 / 41.8, 42.3 / 58.4, 26.3 / 24.3,
//   24.7 / 29.0 (medians 36.8 / 39.5), 73.0-75.5 / 78.2-79.7 ms; worst
//   10.1 / 14.9, 28.9 / 22.4, 27.9 / 32.9, 18.3 / 20.3, 29.4 / 35.0
//   (medians 27.9 / 22.4; pair by pair two workers faster in four of five,
//   as in the typical case), 114.0-119.0 / 113.7-119.8 ms.
// Two workers gave more frames a second in 24 of the 28 pairs (one of the
// other four within 2 %), for 0-4 % more processor time a frame in the
// worst case and 5-10 % in the typical one: one worker leaves cores idle
// between its passes on two cores already, so the default draws on every
// screen from two cores up.
//
// Later, one worker against two again, three rounds of one process per set
// of cores (2: 10 and 11, 4: 10 to 13, 8: 7 to 14, load 18 to 29; the
// program store kept in LOCALAPPDATA, so nothing linked), 10 s of each
// case, the default first:
//   LOCALAPPDATA=KEPT PALVORO_EXPORT_BENCH_SECONDS=10 taskset -c 10,11
//     compositor_bench --benchmark_filter='Ffmpeg|SceneExport(Typical|Worst)/[012]/1080/30/'
// (one command line; KEPT a folder of its own, the same for every run).
// Frames a second, one worker / two (times the anchor's time, medians), ms
// of processor time a frame:
//   2 cores (ffmpeg 79.1, 82.5, 83.2 fps): typical 26.76 / 25.47, 26.78 /
//   27.16, 26.42 / 26.42 (3.08 / 3.11), 68.9-69.1 / 72.3-75.9 ms; worst
//   16.04 / 17.42, 15.90 / 17.92, 11.42 / 16.51 (5.19 / 4.60), 107.6-110.6
//   / 110.6-114.3 ms, 1.22-1.77 / 1.84-1.98 cores busy.
//   4 cores (ffmpeg 122.6, 128.0, 98.4; the third round had two of them):
//   typical 38.31 / 48.77, 47.16 / 44.25, 20.35 / 23.18 (3.20 / 2.89),
//   69.7-73.5 / 74.4-77.4 ms; worst 26.46 / 31.76, 22.86 / 29.95, 13.08 /
//   18.14 (5.60 / 4.27), 109.7-113.7 / 111.9-116.9 ms.
//   8 cores (ffmpeg 146.6, 160.0, 117.9): typical 70.12 / 75.52, 79.91 /
//   83.54, 39.97 / 50.20 (2.09 / 1.94), 74.7-80.3 / 78.7-81.5 ms; worst
//   39.07 / 40.91, 48.76 / 44.78, 37.29 / 37.79 (3.28 / 3.57), 115.4-119.5
//   / 119.0-122.6 ms.
// Two workers gave more frames a second in 13 of the 18 pairs (one even):
// on two cores the worst case 9 to 45 % more and the typical one within
// its swing, for 1-4 % more processor time a frame in the worst case and
// 5-10 % in the typical one. The default stays.
// Where the worst case's time goes on two cores (two workers, 10 s, perf
// at 499 Hz over the export alone): llvmpipe's threads running the
// programs' compiled code 70.5 % of the samples (about 81 of 115 ms a
// frame), libx264's threads 19.1 %, the drawing workers 7.0 % (decoding
// 1.7, copies 1.0, the driver's own code 1.2, page faults and wakes 1.4),
// the frame loop with the NV12 conversion 1.2 %. Its commands one by one
// (BM_SceneExportDraws/1, the same cores), of 113 ms a frame: the magnified
// interior with its rows 36.4, the blurred interior 23.3, the recording's
// and the camera's conversion 10.5 (0.92 and 0.37 million texels a frame,
// each only the part the frame reads), the edges and the pieces beyond the
// screen 7.8, the pointer's shadow map 1.8, the other commands 4.1, outside
// the commands 26.4 (the encoder about 20). Two cores stay busy (1.84 to
// 1.98 of 2), so the anchor's 79 to 83 fps at 4.0 times asks 95 to 100 ms
// a frame of the export, 10 to 15 % less work: nothing the frames do twice
// or in vain is left that large. Measured and dropped: llvmpipe with one
// rasteriser thread a screen, or none (drawing on the workers' threads),
// 109.3 and 114.0 ms a frame against 110.7 (17.7 and 16.8 fps against 17.9
// to 18.0); freed memory kept mapped (glibc's mmap and trim thresholds at
// 64 and 256 MB, about 880 fewer page faults a frame) 111.1 and 112.3 ms
// against 113.2 and 112.7, within the swing. Measured only, as it changes
// the pictures: the magnified screen without its improvement (the plain
// Catmull-Rom value), in turns with the build as it is (two workers, load
// 20 to 48): 104.6 and 104.1 ms a frame against 115.3 and 110.7, 18.91 and
// 18.45 fps against 16.83 and 17.80 (4.18 and 4.00 times the anchor
// against 4.67 and 4.73).
//
// Later, the worst case's magnified screen taken apart on two cores (10 s,
// BM_SceneExportDraws/1, cores 12 and 13, load 13 to 24, each variant in
// turn with the build as it is; the variants draw other pictures and were
// only measured): the magnified interior costs 21.0 to 23.0 ns a pixel (19.9
// to 21.7 ms a frame), of which the improvement 6.0 (17.0 without it) and
// its nine square roots 3.0; unpacking the rows' twelve mixes 6.4 (16.3 with
// their bits read as floats); each further read of the rows texture 1.5
// (28.5 with twelve reads in place of four, so the rows held as plain floats
// would cost more than their unpacking saves). The rows pass costs 11.5 to
// 12.8 ns a texel (7.3 to 8.1 ms), of which decoding its bytes through the
// table 4.1 (7.4 with the bytes squared instead): 2.6 ms a frame, less what
// a decoded copy made by the conversion would cost to write. The square
// roots' clamps at 0, which no input of the improvement needs, cost nothing
// measurable (21.0 against 21.5 ns). The recording's and the camera's
// conversion costs 8.8 to 8.9 ns a texel (10.1 to 10.7 ms a frame), of which
// the chroma's bilinear tap 1.7 (7.2 with one chroma texel read instead):
// the rest is what any pass over those texels pays on llvmpipe. libx264 at
// the export's settings (8 frame threads, ffmpeg on cores 12 and 13,
// decoding included) took 3.0 to 3.6 s against 2.8 to 2.9 with 2 to 4
// threads for the recording's first 10 s (about 8 ms a frame encoding), and
// the same 1.15 to 1.18 s of user time with 8 or 3 for fifty of the worst
// case's exported pictures (about 23 ms a frame): the worst case's pictures
// (the zoom changing every frame, the swaying camera) cost the encoder about
// three times the recording's, and its threads do not. No change found that
// keeps the pictures comes near the 11 % of the frame (about 12 ms of 111 to
// 114) that 4.0 times the anchor asks on two cores.
// One worker against two in the same sitting (three rounds of one process
// per set of cores, the default first so that the timed exports link
// nothing; 2: cores 12 and 13, 4: 11 to 14, 8: 7 to 14, load 16 to 26),
// frames a second one worker / two (times the anchor's time), ms of
// processor time a frame:
//   2 cores (ffmpeg 71.9, 77.5, 80.7 fps): typical 25.33 / 26.31 (2.84 /
//   2.73), 20.04 / 25.49 (3.87 / 3.04), 25.00 / 26.14 (3.23 / 3.09;
//   medians 3.23 / 3.04), 71.1-73.4 / 74.8-77.3 ms; worst 15.42 / 17.67
//   (4.67 / 4.07), 14.18 / 17.45 (5.47 / 4.44), 15.57 / 16.83 (5.19 /
//   4.80; medians 5.19 / 4.44), 111.0-113.7 / 112.1-117.9 ms, 1.61-1.75 /
//   1.97 cores busy.
//   4 cores (ffmpeg 93.9, 136.8, 102.5): typical 38.57 / 48.06, 47.08 /
//   46.24, 28.99 / 39.73 (2.91 / 2.58), 73.3-74.6 / 77.2-78.9 ms; worst
//   25.92 / 30.28, 22.07 / 24.82, 29.30 / 30.94 (3.62 / 3.31), 113.8-117.8
//   / 115.6-119.8 ms.
//   8 cores (ffmpeg 123.6, 140.9, 131.5; the process had 3.3 to 5.8 of its
//   cores): typical 57.70 / 59.52, 50.98 / 47.97, 60.83 / 59.59 (2.16 /
//   2.21), 75.5-77.5 / 78.4-80.7 ms; worst 28.68 / 33.17, 46.70 / 48.75,
//   29.61 / 42.12 (4.31 / 3.12), 116.2-118.0 / 121.5-127.0 ms.
// Two workers gave more frames a second in 15 of the 18 pairs (every worst
// pair; the three others typical ones within 7 %), for 0-8 % more
// processor time a frame: the default stays.
//
// Later, the worst case on two cores against four and five, looking for
// what two cores do differently (10 s, two workers; cores 10 and 11, 10 to
// 13 and 10 to 14; load 5 to 33; the command line above, with taskset's
// cores and, for the profiles, perf record -g or perf stat before it). The frame costs the same work on every count of cores: 110 to
// 123 ms of processor time a frame on two, 115 to 123 on four, 120 to 128
// on five, and the ffmpeg command line 23.5 to 25.6 ms on two, 24.7 to 27.0
// on four, 26.0 on five. Sampled with perf (499 Hz, the export alone):
// llvmpipe's threads 74.4 % of the samples on two cores and 74.2 on five,
// libx264's threads 18.7 and 17.2, the drawing workers 5.8 and 7.5, the
// frame loop with the NV12 conversion 1.0 and 1.1 (114.5 ms a frame on two
// against 122.7 on five). Two cores stay busy (1.96 to 1.98 of 2 with two
// workers) and the process switches threads about 1,000 times a second
// (perf stat: 46,610 switches and 3,739 migrations in the run, against
// 133,810 and 21,983 on five cores), so on two cores the ratio to the
// anchor is the ratio of the processor time a frame, 4.3 to 4.8 here: 4.0
// times asks 100 to 102 ms a frame, 12 to 14 % less work, and no thread
// count or hand-over can give that. Measured and dropped: llvmpipe with 1,
// 2 (the default, one a core) or 3 rasteriser threads a screen, in turns
// (LP_NUM_THREADS, three rounds, ffmpeg 74.6 to 80.9 fps): 16.06, 16.77,
// 16.49 fps (4.65, 4.79, 4.91 times the anchor, 115.3 to 120.9 ms a frame)
// with one, 16.11, 17.38, 17.00 (4.70, 4.42, 4.75, 114.0 to 123.3 ms) with
// two, 16.55, 16.69, 17.10 (4.61, 4.76, 4.68, 116.2 to 120.2 ms) with
// three. Weighed from the commands one by one on these cores
// (BM_SceneExportDraws/1, 116 ms a frame) and not built: the pieces under
// the camera bubble cost about 18 ns a pixel more than the same pieces
// without it (the magnified interior 40.4 against 22.3 ns, with all 16
// samples 63.0 against 44.8) over about 0.18 million pixels, half of them
// its shadow's margin, where the bubble's taps run though no pixel shows
// them; the screen under the bubble's opaque inside (0.05 to 0.07 million
// pixels) costs 22 to 45 ns a pixel: at most about 3 ms a frame in all
// (timed one by one, where draws cost more than in an export), under the
// export's swing and a fifth of what 4.0 times asks. The recording's and
// the camera's conversion (10.8 ms, 1.15 million texels) already covers
// only what the frame reads, and a camera frame changes with every worst
// frame at 30 frames a second, so nothing is converted twice there.
// One worker against two, three rounds of one process per set of cores
// (2: cores 10 and 11, 4: 10 to 13, 8: 7 to 14, load 5 to 33; the default
// first, which linked 26 programs on four cores and 114 and 61 on eight
// in the first round, none after), frames a second one worker / two (times
// the anchor's time, medians), ms of processor time a frame:
//   2 cores (ffmpeg 75.5, 74.5, 75.1 fps): typical 22.91 / 25.34, 23.58 /
//   25.68, 25.00 / 25.54 (3.16 / 2.94), 71.8-75.7 / 76.7-77.6 ms; worst
//   15.02 / 17.05, 15.87 / 17.45, 15.39 / 17.45 (4.88 / 4.30; the default
//   16.77, 17.09, 17.54: 4.36), 110.1-117.2 / 113.2-116.3 ms, 1.69-1.76 /
//   1.97-1.98 cores busy.
//   4 cores (ffmpeg 134.6, 131.7, 139.3): typical 42.83 / 36.91, 45.16 /
//   47.05, 46.13 / 46.44 (3.02 / 3.00), 74.5-77.5 / 79.2-80.2 ms; worst
//   29.14 / 30.91, 28.31 / 30.12, 28.49 / 29.57 (4.65 / 4.37), 115.0-119.8
//   / 119.4-123.4 ms.
//   8 cores (ffmpeg 155.4, 144.3, 162.1; the process had 4.7 to 6.8 of its
//   cores): typical 77.56 / 80.93, 67.33 / 60.97, 74.71 / 79.47 (2.14 /
//   2.04), 79.7-81.5 / 84.6-87.3 ms; worst 51.11 / 53.22, 38.13 / 48.02,
//   44.50 / 51.54 (3.64 / 3.00), 122.5-127.5 / 128.7-129.1 ms.
// Two workers gave more frames a second in 16 of the 18 pairs (every worst
// pair, on two cores 10 to 14 % more; the two others typical ones), for -1
// to 5 % more processor time a frame in the worst case and 3 to 8 % in the
// typical one: the default stays.
//
// Exported as the program exports (BM_SceneExportAsTheProgram: a first
// screen started at nice 0, as the program's start draws on it, then the
// export on a thread that gave way to the window, nice 10), 4 s of each
// case, the build before (the first worker on that first screen, whose
// rasteriser threads ran at nice 0, the second on a screen the export
// started at nice 10, runs dealt out in turn) and after (each worker on a
// screen of its own started by the export, the next run to whichever is
// free), in one sitting with the program store warm (load 15 to 44):
//   PALVORO_EXPORT_BENCH_SECONDS=4 taskset -c 5,6 compositor_bench
//     --benchmark_filter='Ffmpeg|SceneExportAsTheProgram'
// beside stress-ng --cpu 4 --taskset 5,6 (and 5-9 for five cores). Frames
// a second before / after (processor time a frame): two cores beside
// stress-ng, typical 1.21, 1.20 / 1.19, 1.20 (167, 170 / 166, 167 ms),
// worst 0.98 / 1.00, 1.01 (206 / 205, 203 ms), ffmpeg 22.1 to 25.1 fps; five cores beside it,
// typical 6.39 / 6.17 (178 / 174 ms), worst 5.42 / 5.11 (212 / 206 ms),
// ffmpeg 65.2 / 67.1; five cores without it, typical 20.1 / 16.2 (187 /
// 182 ms), worst 15.6 / 16.2 (223 / 221 ms), ffmpeg 100.7 / 88.6. At the
// export's priority beside busy programs both screens now go at the pace
// the slower one went before, when the faster one waited for it half the
// time: the same frames a second, the threads' priorities one.
//
// The GIF size estimate of the worst case's 20 s of 1080p (every recorded
// frame differs, the zoom moving the whole time): the first estimate, which
// compares the recording's pictures (the time shown), a later one with
// another lossiness from the measures kept (`later_ms`, as the export sheet
// asks while a slider moves) and one measured again with the compared
// pictures kept (`edited_ms`, as after an edit of the project). Anchor in the same
// benchmark: the recording decoded once from start to end (`decode_ms`);
// `x_decode` is the first estimate's time over it.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "base/src/cores.h"
#include "base/src/fsutil.h"
#include "base/src/thread.h"
#include "base/testing/process_time.h"
#include "base/testing/testing.h"
#include "compositor/bench/portrait_camera.h"
#include "compositor/src/export/export_driver.h"
#include "compositor/src/export/size_estimate.h"
#include "compositor/src/export/stills.h"
#include "compositor/src/export/video_export.h"
#include "gpu/src/command_timing.h"
#include "gpu/src/gpu.h"
#include "recording-format/src/metadata.h"
#include "compositor/src/frames/recording_feed.h"
#include "compositor/src/frames/recording_index.h"
#include "recording-format/src/input_events.h"
#include "media/src/segment_writer.h"

namespace palvoro {
namespace {

constexpr std::uint32_t kW = 1920, kH = 1080, kFps = 30, kSeconds = 20, kFrames = kFps * kSeconds;

// A recording written once for the whole run, as the session folder of a
// recording folder: a diagonal pattern that moves every frame, or only every
// four seconds (a screen that is still most of the time).
std::filesystem::path write_recording(const std::filesystem::path& session, bool moving) {
  SegmentWriterSettings s;
  s.folder = session;
  s.width = kW;
  s.height = kH;
  s.frame_rate = kFps;
  s.drop_when_behind = false;
  auto w = SegmentWriter::start(s, 0);
  if (!w) return session;
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    const std::uint32_t step = moving ? i : i / (4 * kFps) * 40;
    std::vector<std::uint8_t> nv12(std::size_t{kW} * kH * 3 / 2, 128);
    for (std::uint32_t y = 0; y < kH; ++y) {
      for (std::uint32_t x = 0; x < kW; ++x) nv12[std::size_t{y} * kW + x] = static_cast<std::uint8_t>((x + y + 8 * step) / 4);
    }
    if (!w->push_frame(Nv12Frame{std::move(nv12)}, std::int64_t{i} * 10'000'000 / kFps)) return session;
  }
  (void)w->finish(std::int64_t{kFrames} * 10'000'000 / kFps);
  return session;
}

const std::filesystem::path& recording() {
  static test::TempDir dir("export-bench");
  static const std::filesystem::path session = write_recording(dir.path() / "session-0", true);
  return session;
}

// The session's camera recording beside the moving screen (every camera
// frame differs).
constexpr std::uint32_t kCamW = 1280, kCamH = 720;

const std::filesystem::path& camera_recording() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path f = recording() / "camera";
    (void)bench::write_portrait_camera(f, kCamW, kCamH, kFps, kFrames);
    return f;
  }();
  return folder;
}

const std::filesystem::path& still_recording() {
  static test::TempDir dir("export-bench-still");
  static const std::filesystem::path session = write_recording(dir.path() / "session-0", false);
  return session;
}

// Process CPU time (this process and the programs it waited for) over wall
// time since it was made.
class CpuMeter {
 public:
  CpuMeter() : self_(cpu(RUSAGE_SELF)), children_(cpu(RUSAGE_CHILDREN)), wall_(std::chrono::steady_clock::now()) {}
  double busy_cores() const {
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
    const double used = cpu(RUSAGE_SELF) - self_ + cpu(RUSAGE_CHILDREN) - children_;
    return wall > 0 ? used / wall : 0;
  }
  // Processor time since the meter was made, in seconds.
  double used() const { return cpu(RUSAGE_SELF) - self_ + cpu(RUSAGE_CHILDREN) - children_; }
  // With `frames`, also the processor time per frame: the work a frame
  // costs, which swings far less than wall time when other programs share
  // the machine.
  void report(benchmark::State& state, double frames = 0) const {
    const double cores = busy_cores();
    state.counters["cores_busy"] = cores;
    state.counters["cpu_share"] = cores / usable_cores();
    if (frames > 0) state.counters["cpu_ms_per_frame"] = used() * 1000 / frames;
  }

 private:
  static double cpu(int who) { return test::rusage_cpu_seconds(who); }
  double self_, children_;
  std::chrono::steady_clock::time_point wall_;
};

struct Stopwatch {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  double seconds() const {
    return std::max(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1e-9);
  }
};

// Frames a second of each anchor, as measured earlier in the same run.
std::map<std::string, double>& anchors() {
  static std::map<std::string, double> fps;
  return fps;
}

void BM_IndexRecording(benchmark::State& state) {
  const auto& folder = recording();
  for (auto _ : state) {
    auto index = mp4::index_recording(folder);
    if (!index) {
      state.SkipWithError(index.error().to_string().c_str());
      return;
    }
    benchmark::DoNotOptimize(index->samples.data());
  }
}
BENCHMARK(BM_IndexRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecoderAlone(benchmark::State& state) {
  const auto& folder = recording();
  auto index = mp4::index_recording(folder);
  if (!index) {
    state.SkipWithError(index.error().to_string().c_str());
    return;
  }
  const auto shared = std::make_shared<const mp4::RecordingIndex>(std::move(*index));
  const CpuMeter cpu;
  const Stopwatch wall;
  for (auto _ : state) {
    auto d = feed::RecordingDecoder::open(shared, 0, feed::VideoOutputMode::Nv12);
    if (!d) {
      state.SkipWithError(d.error().to_string().c_str());
      return;
    }
    for (;;) {
      auto f = d->next_frame();
      if (!f || !f->has_value()) break;
    }
  }
  state.counters["fps"] = benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
  anchors()["decode"] = double(kFrames) * double(state.iterations()) / wall.seconds();
  cpu.report(state, double(kFrames) * double(state.iterations()));
}
BENCHMARK(BM_DecoderAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FeedFrames(benchmark::State& state) {
  const auto& folder = recording();
  for (auto _ : state) {
    feed::RecordingFeed f({feed::FeedSource{std::nullopt, folder, 0, 1}}, feed::VideoOutputMode::Nv12);
    for (std::uint32_t i = 0; i < kFrames; ++i) {
      auto r = f.frame_at(double(i) / kFps);
      if (!r) {
        state.SkipWithError(r.error().to_string().c_str());
        return;
      }
    }
  }
  state.counters["fps"] = benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["x_realtime"] =
      benchmark::Counter(double(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FeedFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

constexpr std::uint32_t kExportSeconds = 10, kExportFrames = kFps * kExportSeconds, kPictures = 30;

// One second of pictures, handed out again for every second.
const std::vector<std::vector<std::uint8_t>>& pictures() {
  static const auto p = [] {
    std::vector<std::vector<std::uint8_t>> out;
    for (std::uint32_t i = 0; i < kPictures; ++i) {
      std::vector<std::uint8_t> px(std::size_t{kW} * kH * 4, 90);
      for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = i * 60; x < i * 60 + 60; ++x) px[(std::size_t{y} * kW + x) * 4 + 2] = 240;
      out.push_back(std::move(px));
    }
    return out;
  }();
  return p;
}

exporting::VideoOutput bench_output(const std::filesystem::path& p) {
  return {p, RateControl::mean_bitrate(12'000'000), 12'000'000, VideoCodec::H264};
}

void BM_MovieWriterAlone(benchmark::State& state) {
  test::TempDir dir("export-bench-writer");
  const auto& pics = pictures();
  const CpuMeter cpu;
  const Stopwatch wall;
  for (auto _ : state) {
    auto w = MovieWriter::start(MovieSettings{dir.path() / "anchor.mp4", RateControl::mean_bitrate(12'000'000),
                                              MovieAudio{}, kW, kH, kFps, VideoCodec::H264});
    if (!w) {
      state.SkipWithError(w.error().to_string().c_str());
      return;
    }
    (void)w->push_audio(std::make_shared<const std::vector<float>>(std::size_t{2} * 48000 * kExportSeconds, 0.0f));
    for (std::uint32_t i = 0; i < kExportFrames; ++i) (void)w->push_frame(pics[i % kPictures]);
    if (auto s = w->finish(); !s) state.SkipWithError(s.error().to_string().c_str());
  }
  state.counters["fps"] = benchmark::Counter(double(kExportFrames) * state.iterations(), benchmark::Counter::kIsRate);
  anchors()["encode"] = double(kExportFrames) * double(state.iterations()) / wall.seconds();
  cpu.report(state, double(kExportFrames) * double(state.iterations()));
}
BENCHMARK(BM_MovieWriterAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ExportFrames(benchmark::State& state) {
  test::TempDir dir("export-bench-frames");
  const auto& pics = pictures();
  exporting::FrameJob job;
  job.width = kW;
  job.height = kH;
  job.fps = kFps;
  job.frames = {0, kExportFrames};
  const exporting::VideoOutput outs[] = {bench_output(dir.path() / "export.mp4")};
  for (auto _ : state) {
    exporting::ExportAudio sound;
    sound.samples.assign(std::size_t{2} * 48000 * kExportSeconds, 0.0f);
    auto outcome = exporting::export_frames(
        outs, job, std::move(sound),
        [&](double t) -> Result<std::vector<std::uint8_t>> {
          return pics[static_cast<std::size_t>(std::lround(t * kFps)) % kPictures];
        },
        {}, CancelFlag{});
    if (!std::holds_alternative<exporting::ExportSummary>(outcome)) {
      state.SkipWithError("export failed");
      return;
    }
  }
  state.counters["fps"] = benchmark::Counter(double(kExportFrames) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["x_realtime"] =
      benchmark::Counter(double(kExportSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// A recording folder around one of the recordings above: the metadata of
// its one session and the input events of a case.
enum class Case { Typical, Worst, Still };

std::filesystem::path project_folder(Case c) {
  const std::filesystem::path folder = (c == Case::Worst ? recording() : still_recording()).parent_path();
  Metadata meta;
  Session s;
  s.index = 0;
  s.dir = "session-0";
  s.start_process_ms = 1000;
  s.end_process_ms = 1000 + kSeconds * 1000.0;
  s.start_unix_ms = 1.7e12;
  s.end_unix_ms = 1.7e12 + kSeconds * 1000.0;
  s.display.bounds = Rect{0, 0, double(kW), double(kH)};
  s.display.pixel_width = kW;
  s.display.pixel_height = kH;
  s.video_width = kW;
  s.video_height = kH;
  s.finalized = true;
  if (c == Case::Worst) {
    (void)camera_recording();
    s.camera = CameraTrackInfo{"session-0/camera", kCamW, kCamH, kFrames, kSeconds, 0};
  }
  meta.recorder = "recorder 0.3.3";
  meta.sessions.push_back(s);
  (void)meta.write(folder);

  // The pointer moves along a slow loop the whole time; clicks every 5 s
  // (typical) or every 1.5 s at places far apart (worst).
  std::ofstream events(folder / std::string(kEventsFile), std::ios::trunc);
  if (c != Case::Still) {
    const double click_every = c == Case::Worst ? 1500 : 5000;
    double next_click = 1000;
    for (double ms = 0; ms < kSeconds * 1000.0; ms += 1000.0 / 60) {
      const double a = ms / 1000 * 0.7;
      double x = kW / 2 + std::cos(a) * kW * 0.35, y = kH / 2 + std::sin(1.3 * a) * kH * 0.35;
      InputEvent e;
      e.process_ms = 1000 + ms;
      e.unix_ms = 1.7e12 + ms;
      e.kind = input::MouseMove{x, y, false};
      events << input_event_line(e);
      if (ms >= next_click) {
        if (c == Case::Worst) {
          const int k = int(next_click / click_every);
          x = (k % 2 ? 0.2 : 0.8) * kW;
          y = (k % 3 ? 0.25 : 0.75) * kH;
        }
        e.kind = input::MouseDown{x, y, MouseButton::Left, 1};
        events << input_event_line(e);
        e.process_ms += 80;
        e.kind = input::MouseUp{x, y, MouseButton::Left, 1};
        events << input_event_line(e);
        next_click += click_every;
      }
    }
  }
  return folder;
}

// Two lines of caption every two seconds.
std::vector<CaptionCue> caption_cues() {
  std::vector<CaptionCue> cues;
  const char* words[] = {"Open", "the", "settings", "and", "choose", "the", "export", "size"};
  for (double start = 0; start + 2000 <= kSeconds * 1000.0; start += 2000) {
    CaptionCue cue;
    for (int i = 0; i < 8; ++i) cue.words.push_back(CueWord{words[i], start + i * 220, start + i * 220 + 200});
    cue.anchor_ms = start;
    cues.push_back(std::move(cue));
  }
  return cues;
}

// The case's arguments: the drawing workers (0: the export's default), the
// output height (16:9) and the output frame rate (the recording's 30, or
// the export's default 60).
// The case's project at a 16:9 output `height` and frame rate, with its
// captions; nothing (the benchmark skipped) when it cannot be made.
std::optional<Scene> case_scene(benchmark::State& state, Case c, std::uint32_t height, std::uint32_t fps) {
  Style style;
  style.width = height * 16 / 9;
  style.height = height;
  style.fps = fps;
  auto scene = Scene::for_recording(project_folder(c), style);
  if (!scene) {
    state.SkipWithError(scene.error().to_string().c_str());
    return std::nullopt;
  }
  if (c != Case::Still) scene->captions = caption_cues();
  return std::move(*scene);
}

// PALVORO_EXPORT_BENCH_SECONDS shortens the exported stretch (from the
// start) for a quick look on a busy machine; ratios to the anchors then
// compare unlike lengths, the processor time per frame stays comparable.
double exported_seconds() {
  double length = double(kSeconds);
  if (const char* env = std::getenv("PALVORO_EXPORT_BENCH_SECONDS")) {
    length = std::clamp(std::atof(env), 1.0, double(kSeconds));
  }
  return length;
}

// The nice values of this process's rasteriser threads (the driver's
// "llvmpipe-N"), lowest and highest; (0, 0) when there are none.
std::pair<int, int> rasteriser_nice() {
  std::pair<int, int> range{99, -99};
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("llvmpipe-", 0) != 0) continue;
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    // After the name: the state is field 3, the nice value field 19.
    for (int i = 3; i < 19 && rest >> field; ++i) {
    }
    int nice = 0;
    if (!(rest >> nice)) continue;
    range = {std::min(range.first, nice), std::max(range.second, nice)};
  }
  return range.first > range.second ? std::pair{0, 0} : range;
}

// How the export runs: on the calling thread, or as the program runs it,
// behind a first screen started at the process's priority (the program's
// start draws on it) on a thread that gave way to the window.
enum class Runs { Here, AsTheProgram };

exporting::ExportOutcome run_export(const Scene& scene, const std::filesystem::path& path,
                                    const exporting::VideoExportOptions& options, Runs runs) {
  if (runs == Runs::Here) return exporting::export_scene_video(scene, path, options, {}, CancelFlag{});
  {
    // A context on the first screen starts its rasteriser threads at this
    // thread's priority, and they stay.
    auto first = gpu::Device::request(gpu::DeviceOptions{"program start"});
    if (first) first->let_go();
  }
  exporting::ExportOutcome outcome = Error("the export did not run");
  auto thread = Thread::spawn("export", [&] {
    give_way_to_the_window();
    outcome = exporting::export_scene_video(scene, path, options, {}, CancelFlag{});
  });
  if (!thread) return thread.error();
  thread->join();
  return outcome;
}

void scene_export(benchmark::State& state, Case c, Runs runs = Runs::Here) {
  test::TempDir dir("export-bench-scene");
  const auto height = static_cast<std::uint32_t>(state.range(1));
  const auto out_fps = static_cast<std::uint32_t>(state.range(2));
  std::optional<Scene> scene = case_scene(state, c, height, out_fps);
  if (!scene) return;
  exporting::VideoExportOptions options;
  const double length = exported_seconds();
  const double frames_per_run = std::round(length * out_fps);
  options.range = std::pair(0.0, length);
  options.bitrate = static_cast<std::uint64_t>(12'000'000.0 * double(height) * height / (double(kH) * kH));
  options.draw_workers = static_cast<unsigned>(state.range(0));
  const CpuMeter cpu;
  exporting::ExportStageTimes stages;
  double seconds = 0;
  const std::uint64_t linked_before = gpu::programs_linked();
  for (auto _ : state) {
    auto outcome = run_export(*scene, dir.path() / "scene.mp4", options, runs);
    if (auto* e = std::get_if<Error>(&outcome)) {
      state.SkipWithError(e->to_string().c_str());
      return;
    }
    if (auto* summary = std::get_if<exporting::ExportSummary>(&outcome)) {
      stages = summary->stages;
      seconds += summary->stages.seconds;
    }
  }
  const double fps = frames_per_run * double(state.iterations()) / std::max(seconds, 1e-9);
  state.counters["fps"] = fps;
  state.counters["x_realtime"] = fps / out_fps;
  for (const auto& [name, anchor] : anchors()) state.counters["vs_" + name] = fps / anchor;
  state.counters["decode_ms"] = stages.decode_ms;
  state.counters["describe_ms"] = stages.describe_ms;
  state.counters["draw_ms"] = stages.draw_ms;
  state.counters["readback_ms"] = stages.readback_ms;
  state.counters["deliver_ms"] = stages.deliver_ms;
  state.counters["convert_ms"] = stages.convert_ms;
  state.counters["encode_ms"] = stages.encode_ms;
  state.counters["workers"] = stages.workers;
  // Programs compiled during this case (the cases before it in the run may
  // have compiled what it draws with already).
  state.counters["programs_linked"] = double(gpu::programs_linked() - linked_before);
  const auto [least, most] = rasteriser_nice();
  state.counters["rasteriser_nice_min"] = least;
  state.counters["rasteriser_nice_max"] = most;
  cpu.report(state, frames_per_run * double(state.iterations()));
}

void BM_SceneExportTypical(benchmark::State& state) { scene_export(state, Case::Typical); }
void BM_SceneExportWorst(benchmark::State& state) { scene_export(state, Case::Worst); }
void BM_SceneExportStill(benchmark::State& state) { scene_export(state, Case::Still); }
void BM_SceneExportAsTheProgram(benchmark::State& state) {
  scene_export(state, state.range(3) ? Case::Worst : Case::Typical, Runs::AsTheProgram);
}

void BM_FfmpegComparable(benchmark::State& state) {
  test::TempDir dir("export-bench-ffmpeg");
  const std::string segments = "'" + recording().string() + "'";
  const std::string command =
      "cat " + segments + "/init.mp4 " + segments + "/seg-*.m4s | ffmpeg -v error -y -i - -f lavfi -i "
      "color=c=white:s=32x32 -t " + std::to_string(kSeconds) +
      " -filter_complex \"[0:v]crop=1440:810:240:135,scale=1600:900,pad=1920:1080:160:90:gray[bg];"
      "[bg][1:v]overlay=x='200+t*60':y=300:shortest=1\" -c:v libx264 -preset veryfast -b:v 12M -an '" +
      (dir.path() / "ffmpeg.mp4").string() + "'";
  const CpuMeter cpu;
  const Stopwatch wall;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
  }
  state.counters["fps"] = benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
  anchors()["ffmpeg"] = double(kFrames) * double(state.iterations()) / wall.seconds();
  cpu.report(state, double(kFrames) * double(state.iterations()));
}
BENCHMARK(BM_FfmpegComparable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// After the anchors, so that the ratios are to this run's figures.
// Arguments: drawing workers (0: the export's default, one per drawing
// screen where the process may use two cores or more, else one; 1: one
// frame at a time; 2: two at once), output height, output frame rate.
BENCHMARK(BM_SceneExportTypical)
    ->ArgsProduct({{0, 1, 2}, {1080}, {30}})
    ->Args({0, 720, 30})
    ->Args({0, 2160, 30})
    ->Args({0, 1080, 60})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_SceneExportWorst)->ArgsProduct({{0, 1, 2}, {1080}, {30}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SceneExportStill)->Args({0, 1080, 30})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// The typical (last argument 0) and the worst case (1) exported as the
// program exports them: behind a first screen its start drew on, on a
// thread that gave way to the window.
BENCHMARK(BM_SceneExportAsTheProgram)
    ->Args({0, 1080, 30, 0})
    ->Args({0, 1080, 30, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The export's commands one by one: the typical or the worst case at
// 1080p30 on one drawing worker with the GPU layer's measuring mode on
// (every draw, clear, copy, upload and readback waited for alone and its
// processor time, the drawing threads' with the caller's, filed under its
// pass and program). Prints the table of each command's share of a frame;
// "the rest" is the processor time outside those commands (decoding,
// describing, converting and encoding, the frame loop). The waits make the
// export slower than it is: its figures tell the commands' costs apart,
// the export's own benchmarks above tell its time.
void draws_one_by_one(benchmark::State& state, Case c) {
  test::TempDir dir("export-bench-draws");
  std::optional<Scene> scene = case_scene(state, c, kH, kFps);
  if (!scene) return;
  const double length = exported_seconds();
  const double frames = std::round(length * kFps);
  exporting::VideoExportOptions options;
  options.range = std::pair(0.0, length);
  options.bitrate = 12'000'000;
  options.draw_workers = 1;
  // A first export links the programs (the process keeps them), so that
  // the timed one files no compiling under its draws.
  {
    exporting::VideoExportOptions warm = options;
    warm.range = std::pair(0.0, std::min(length, 2.0));
    (void)exporting::export_scene_video(*scene, dir.path() / "warm.mp4", warm, {}, CancelFlag{});
  }
  gpu::reset_command_costs();
  gpu::set_command_timing(true);
  const CpuMeter cpu;
  for (auto _ : state) {
    auto outcome = exporting::export_scene_video(*scene, dir.path() / "scene.mp4", options, {}, CancelFlag{});
    if (auto* e = std::get_if<Error>(&outcome)) {
      gpu::set_command_timing(false);
      state.SkipWithError(e->to_string().c_str());
      return;
    }
  }
  gpu::set_command_timing(false);
  const double runs = frames * double(state.iterations());
  const double total_ms = cpu.used() * 1000 / runs;
  const std::map<std::string, gpu::CommandCost> costs = gpu::command_costs();
  std::vector<std::pair<std::string, gpu::CommandCost>> rows(costs.begin(), costs.end());
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.cpu_seconds > b.second.cpu_seconds; });
  double timed_ms = 0;
  std::printf("\n%-64s %9s %9s %8s %9s %7s\n", c == Case::Worst ? "worst case, per frame" : "typical case, per frame",
              "commands", "Mpixels", "ns/px", "cpu ms", "share");
  for (const auto& [name, cost] : rows) {
    const double ms = cost.cpu_seconds * 1000 / runs;
    timed_ms += ms;
    std::printf("%-64s %9.2f %9.3f %8.1f %9.2f %6.1f%%\n", name.c_str(), double(cost.count) / runs, cost.pixels / runs / 1e6,
                cost.pixels > 0 ? cost.cpu_seconds * 1e9 / cost.pixels : 0.0, ms, 100 * ms / total_ms);
  }
  std::printf("%-64s %9s %9s %8s %9.2f %6.1f%%\n", "the rest (outside the GPU's commands)", "", "", "",
              total_ms - timed_ms, 100 * (total_ms - timed_ms) / total_ms);
  std::printf("%-64s %9s %9s %8s %9.2f\n\n", "the whole frame", "", "", "", total_ms);
  std::fflush(stdout);
  state.counters["cpu_ms_per_frame"] = total_ms;
  state.counters["commands_ms_per_frame"] = timed_ms;
}

void BM_SceneExportDraws(benchmark::State& state) { draws_one_by_one(state, state.range(0) ? Case::Worst : Case::Typical); }
BENCHMARK(BM_SceneExportDraws)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The pictures an export of the typical (0) or the worst case (1) draws,
// for comparing two builds: every sixth frame of the first 10 s, drawn in
// turn as the export draws them, written as raw RGBA (1920 × 1080, rows top
// first) into the folder PALVORO_BENCH_PICTURES names, as
// "typical-0042.rgba" and so on.
void BM_ScenePictures(benchmark::State& state) {
  const char* folder = std::getenv("PALVORO_BENCH_PICTURES");
  if (!folder || !*folder) {
    state.SkipWithError("PALVORO_BENCH_PICTURES names no folder");
    return;
  }
  const Case c = state.range(0) ? Case::Worst : Case::Typical;
  std::optional<Scene> scene = case_scene(state, c, kH, kFps);
  if (!scene) return;
  auto run = exporting::PictureRun::start(*scene);
  if (!run) {
    state.SkipWithError(run.error().to_string().c_str());
    return;
  }
  std::uint32_t written = 0;
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < 10 * kFps; ++i) {
      auto picture = run->take(double(i) / kFps);
      if (!picture) {
        state.SkipWithError(picture.error().to_string().c_str());
        return;
      }
      if (i % 6 != 0 || !*picture) continue;
      char name[64];
      std::snprintf(name, sizeof name, "%s-%04u.rgba", c == Case::Worst ? "worst" : "typical", i);
      if (Status st = fsutil::write_atomic(std::filesystem::path(folder) / name, std::span<const std::uint8_t>((*picture)->rgba));
          !st) {
        state.SkipWithError(st.error().to_string().c_str());
        return;
      }
      ++written;
    }
  }
  state.counters["pictures"] = written;
}
BENCHMARK(BM_ScenePictures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Two exports of the typical case's first two seconds, one after the other
// in one process, each a fresh export as the program starts it: the
// programs each one compiled (`first_linked`, `second_linked`: 0, as the
// second export's new devices load what the first linked from the process's
// program store) and their times.
// Run it alone (or first) to see the first export's figure from a cold
// process. Its drawing workers' devices share one set of linked programs
// (one links, the others load its binary): in a cold process with nothing
// kept, first_linked 59 (118 when each device linked its own), 9.8 s
// against the second's 3.4; run again over the programs the first run kept
// in the per-user cache (LOCALAPPDATA the same), first_linked 0, 3.8 s
// against 3.2 (4 pinned cores, load average 14 to 16).
// The kept programs are the driver's for the number of cores the process
// is pinned to: over one LOCALAPPDATA, pinned to 2, then 4, then 2 cores
// again, the third run linked 40 while the store kept one file a program
// (4.31 s against 3.77) and links 0 now that each number keeps its own
// (4.25 s against 3.82); with the driver's own shader cache cold in each
// run, 40 against 0 linked at 9.02 and 9.06 s: the driver's code for the
// first frames, not the links, is what such a first export waits for
// (load average 14 to 20).
void BM_SecondExportCompiles(benchmark::State& state) {
  test::TempDir dir("export-bench-second");
  Style style;
  style.width = kW;
  style.height = kH;
  style.fps = 30;
  auto scene = Scene::for_recording(project_folder(Case::Typical), style);
  if (!scene) {
    state.SkipWithError(scene.error().to_string().c_str());
    return;
  }
  scene->captions = caption_cues();
  exporting::VideoExportOptions options;
  options.range = std::pair(0.0, 2.0);
  options.bitrate = 12'000'000;
  std::uint64_t linked[2] = {0, 0};
  double seconds[2] = {0, 0};
  for (auto _ : state) {
    for (int run = 0; run < 2; ++run) {
      const std::uint64_t before = gpu::programs_linked();
      const Stopwatch wall;
      auto outcome = exporting::export_scene_video(*scene, dir.path() / "scene.mp4", options, {}, CancelFlag{});
      if (auto* e = std::get_if<Error>(&outcome)) {
        state.SkipWithError(e->to_string().c_str());
        return;
      }
      seconds[run] = wall.seconds();
      linked[run] = gpu::programs_linked() - before;
    }
  }
  state.counters["first_linked"] = double(linked[0]);
  state.counters["second_linked"] = double(linked[1]);
  state.counters["first_s"] = seconds[0];
  state.counters["second_s"] = seconds[1];
}
BENCHMARK(BM_SecondExportCompiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The first estimate of `settings` over the worst case, one with
// `changed` applied from the measures kept, and one measured again, against
// one decode of the recording.
template <class Change>
void size_estimate(benchmark::State& state, exporting::ExportSettings settings, Change changed) {
  Style style;
  style.width = kW;
  style.height = kH;
  style.fps = kFps;
  auto scene = Scene::for_recording(project_folder(Case::Worst), style);
  if (!scene) {
    state.SkipWithError(scene.error().to_string().c_str());
    return;
  }
  settings = settings.normalized();
  double first = 0, later = 0, edited = 0;
  for (auto _ : state) {
    exporting::StretchMeasures measures;
    const Stopwatch a;
    benchmark::DoNotOptimize(exporting::estimate_size(settings, *scene, false, measures).total);
    first = a.seconds();
    exporting::ExportSettings other = settings;
    changed(other);
    const Stopwatch b;
    benchmark::DoNotOptimize(exporting::estimate_size(other, *scene, false, measures).total);
    later = b.seconds();
    const Stopwatch c;
    benchmark::DoNotOptimize(exporting::estimate_size(settings, *scene, false).total);
    edited = c.seconds();
    state.SetIterationTime(first);
  }
  auto index = mp4::index_recording(recording());
  if (!index) {
    state.SkipWithError(index.error().to_string().c_str());
    return;
  }
  const Stopwatch d;
  auto decoder = feed::RecordingDecoder::open(std::make_shared<const mp4::RecordingIndex>(std::move(*index)), 0,
                                              feed::VideoOutputMode::Nv12);
  while (decoder) {
    auto f = decoder->next_frame();
    if (!f || !f->has_value()) break;
  }
  const double decode = d.seconds();
  state.counters["later_ms"] = later * 1000;
  state.counters["edited_ms"] = edited * 1000;
  state.counters["decode_ms"] = decode * 1000;
  state.counters["x_decode"] = first / decode;
}

void BM_GifSizeEstimate(benchmark::State& state) {
  exporting::ExportSettings gif;
  gif.format = exporting::ExportFormat::Gif;
  gif.fps = 15;
  gif.height = static_cast<std::uint32_t>(state.range(0));
  size_estimate(state, gif, [](exporting::ExportSettings& s) { s.gif_lossy = 40; });
}
BENCHMARK(BM_GifSizeEstimate)->Arg(480)->Arg(1080)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_Mp4SizeEstimate(benchmark::State& state) {
  exporting::ExportSettings mp4;
  mp4.fps = 30;
  mp4.height = 1080;
  size_estimate(state, mp4, [](exporting::ExportSettings& s) {
    s.quality = exporting::Quality::Studio;
    s.rate_mode = exporting::RateMode::ConstantQuality;
  });
}
BENCHMARK(BM_Mp4SizeEstimate)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
}  // namespace palvoro
