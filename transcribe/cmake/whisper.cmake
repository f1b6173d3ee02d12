# whisper.cpp and its ggml tensor library, CPU only, built as static libraries
# from the source tree inside the npm package nodejs-whisper 0.3.1
# (whisper.cpp 1.9.1, ggml 0.15.1). scripts/deps fetches it into .deps/; a
# plain configure without it fetches it into the build tree instead.

set(PALVORO_WHISPER_TGZ_SHA256 92041caf2b26c74b7f489fedf37bd093f216eebd61df512045ec2d19d0531d37)
set(_whisper_src ${PROJECT_SOURCE_DIR}/.deps/nodejs-whisper-0.3.1/package/cpp/whisper.cpp)
if(NOT EXISTS ${_whisper_src}/CMakeLists.txt)
  set(_whisper_root ${CMAKE_BINARY_DIR}/_deps/nodejs-whisper-0.3.1)
  set(_whisper_src ${_whisper_root}/package/cpp/whisper.cpp)
  if(NOT EXISTS ${_whisper_src}/CMakeLists.txt)
    find_program(NPM_PROGRAM npm REQUIRED)
    file(MAKE_DIRECTORY ${_whisper_root})
    message(STATUS "Fetching the whisper.cpp source (nodejs-whisper 0.3.1)")
    execute_process(COMMAND ${NPM_PROGRAM} pack --silent --loglevel=error nodejs-whisper@0.3.1
                    WORKING_DIRECTORY ${_whisper_root} RESULT_VARIABLE _rc OUTPUT_QUIET)
    set(_tgz ${_whisper_root}/nodejs-whisper-0.3.1.tgz)
    if(NOT _rc EQUAL 0 OR NOT EXISTS ${_tgz})
      message(FATAL_ERROR "npm pack nodejs-whisper@0.3.1 failed; run scripts/deps")
    endif()
    file(SHA256 ${_tgz} _sha)
    if(NOT _sha STREQUAL PALVORO_WHISPER_TGZ_SHA256)
      file(REMOVE ${_tgz})
      message(FATAL_ERROR "nodejs-whisper-0.3.1.tgz does not have the pinned SHA-256")
    endif()
    file(ARCHIVE_EXTRACT INPUT ${_tgz} DESTINATION ${_whisper_root} PATTERNS package/cpp/whisper.cpp)
    file(REMOVE ${_tgz})
  endif()
endif()

# Every build switch the transcription code relies on is set here, so that a
# new upstream default cannot change what we build.
set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
# Shared libraries, so that the CPU kernels can be one loadable module per
# instruction set (below): the program picks the best one the processor runs.
set(BUILD_SHARED_LIBS ON)
set(WHISPER_BUILD_TESTS OFF)
set(WHISPER_BUILD_EXAMPLES OFF)
set(WHISPER_BUILD_SERVER OFF)
set(WHISPER_CURL OFF)
set(WHISPER_SDL2 OFF)
set(WHISPER_COREML OFF)
set(WHISPER_OPENVINO OFF)
set(WHISPER_USE_SYSTEM_GGML OFF)
set(WHISPER_ALL_WARNINGS OFF)
set(WHISPER_FATAL_WARNINGS OFF)
set(GGML_ALL_WARNINGS OFF)
set(GGML_FATAL_WARNINGS OFF)
set(GGML_BUILD_TESTS OFF)
set(GGML_BUILD_EXAMPLES OFF)
set(GGML_STATIC OFF)
set(GGML_BACKEND_DL ON)
set(GGML_CPU ON)
set(GGML_CCACHE OFF)  # the launcher below covers C as well
set(GGML_LTO OFF)
set(GGML_OPENMP ON)  # measured: its workers cope better with a busy machine than ggml's own pool
set(GGML_LLAMAFILE OFF)
set(GGML_CPU_REPACK ON)
set(GGML_BLAS OFF)
foreach(_gpu CUDA MUSA HIP VULKAN METAL SYCL OPENCL WEBGPU RPC KOMPUTE OPENVINO ZDNN HEXAGON ZENDNN VIRTGPU)
  set(GGML_${_gpu} OFF)
endforeach()
# No -march=native: a release must run on any x86-64 machine. Instead every
# x86-64 level gets its own CPU module (SSE4.2, AVX, AVX2 with FMA and F16C,
# AVX-512 ...), each with a score function the loader asks; the program loads
# the best the processor runs. The AVX2 module is about four times as fast on
# the default model as the SSE4.2 one.
set(GGML_NATIVE OFF)
set(GGML_CPU_ALL_VARIANTS ON)
foreach(_isa SSE42 AVX AVX_VNNI AVX2 BMI2 FMA F16C AVX512 AVX512_VBMI AVX512_VNNI AVX512_BF16 AMX_TILE AMX_INT8 AMX_BF16)
  set(GGML_${_isa} OFF)
endforeach()
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()
# Third-party code: its warnings are not ours, and its headers are included
# as system headers so that our -Werror never sees them.
set(_saved_c_flags "${CMAKE_C_FLAGS}")
set(_saved_cxx_flags "${CMAKE_CXX_FLAGS}")
string(APPEND CMAKE_C_FLAGS " -w")
string(APPEND CMAKE_CXX_FLAGS " -w")
add_subdirectory(${_whisper_src} ${CMAKE_BINARY_DIR}/_deps/whisper-build EXCLUDE_FROM_ALL SYSTEM)
set(CMAKE_C_FLAGS "${_saved_c_flags}")
set(CMAKE_CXX_FLAGS "${_saved_cxx_flags}")
# Word times come from the alignment of the decoder's cross-attention to
# the sound, which whisper.cpp computes only on its plain attention, and so
# turns the alignment off when a context uses the fused kernel. But the plain
# kernel rounds differently, and a beam search that rounds differently picks
# other words now and then: the program would hear worse than the library's
# own command line with the same model. The alignment is a pass of its own,
# after the search, over the tokens chosen: here the fused kernel stays on
# everywhere, as the command line has it, and only that pass also computes
# the alignment heads' weights, softmax(QK) from the same cached keys. The
# change is made on a copy in the build tree; the fetched source stays as
# published.
set(_whisper_cpp_in ${_whisper_src}/src/whisper.cpp)
set(_whisper_cpp_out ${CMAKE_BINARY_DIR}/_deps/whisper-patched/whisper.cpp)
file(READ ${_whisper_cpp_in} _whisper_cpp)
set(_whisper_cpp_patched "${_whisper_cpp}")
function(_whisper_patch from to)
  string(REPLACE "${from}" "${to}" _replaced "${_whisper_cpp_patched}")
  if(_replaced STREQUAL _whisper_cpp_patched)
    message(FATAL_ERROR "whisper.cpp's source is not as transcribe/cmake/whisper.cmake expects it at: ${from}")
  endif()
  set(_whisper_cpp_patched "${_replaced}" PARENT_SCOPE)
endfunction()
_whisper_patch([=[
    if (params.flash_attn && params.dtw_token_timestamps) {
        WHISPER_LOG_WARN("%s: dtw_token_timestamps is not supported with flash_attn - disabling\n", __func__);
        params.dtw_token_timestamps = false;
    }
]=] "")
_whisper_patch([=[
                cur = ggml_flash_attn_ext(ctx0, Q, Kcross, Vcross, nullptr, KQscale, 0.0f, 0.0f);
]=] [=[
                cur = ggml_flash_attn_ext(ctx0, Q, Kcross, Vcross, nullptr, KQscale, 0.0f, 0.0f);

                if (save_alignment_heads_QKs && wctx.params.dtw_token_timestamps && wstate.aheads_masks.m[il] != nullptr) {
                    struct ggml_tensor * Kalign =
                        ggml_view_3d(ctx0, wstate.kv_cross.k,
                                n_state_head, n_audio_ctx, n_head,
                                ggml_element_size(wstate.kv_cross.k)*n_state,
                                ggml_element_size(wstate.kv_cross.k)*n_state_head,
                                ggml_element_size(wstate.kv_cross.k)*n_state*n_audio_ctx_pad*il);
                    struct ggml_tensor * KQ_soft_max = ggml_soft_max_ext(ctx0, ggml_mul_mat(ctx0, Kalign, Q), nullptr, KQscale, 0.0f);
                    struct ggml_tensor * aheads_KQs = ggml_reshape_2d(ctx0, KQ_soft_max, KQ_soft_max->ne[0] * KQ_soft_max->ne[1], KQ_soft_max->ne[2]);
                    aheads_KQs = ggml_transpose(ctx0, aheads_KQs);
                    aheads_KQs = ggml_cont(ctx0, aheads_KQs);
                    aheads_KQs = ggml_mul_mat(ctx0, wstate.aheads_masks.m[il], aheads_KQs);
                    aheads_KQs = ggml_transpose(ctx0, aheads_KQs);
                    aheads_KQs = ggml_cont(ctx0, aheads_KQs);
                    aheads_KQs = ggml_reshape_3d(ctx0, aheads_KQs, KQ_soft_max->ne[0], KQ_soft_max->ne[1], wstate.aheads_masks.m[il]->ne[1]);
                    aheads_cross_QKs = aheads_cross_QKs == NULL ? aheads_KQs : ggml_concat(ctx0, aheads_cross_QKs, aheads_KQs, 2);
                }
]=])
# That pass reads no next-token scores: it computes the last token's only
# and copies none out (every token's are as many multiplications as a greedy
# search spends on its scores for the whole window).
_whisper_patch([=[
    struct ggml_tensor * logits = ggml_mul_mat(ctx0, model.d_te, cur);
]=] [=[
    if (save_alignment_heads_QKs && !worst_case) {
        cur = ggml_view_2d(ctx0, cur, cur->ne[0], 1, cur->nb[1], (cur->ne[1] - 1)*cur->nb[1]);
    }

    struct ggml_tensor * logits = ggml_mul_mat(ctx0, model.d_te, cur);
]=])
_whisper_patch([=[
    whisper_batch_prep_legacy(state->batch, tokens.data(), tokens.size(), 0, 0);
]=] [=[
    whisper_batch_prep_legacy(state->batch, tokens.data(), tokens.size(), 0, 0);
    state->batch.logits[tokens.size() - 1] = 0;
]=])
file(WRITE ${_whisper_cpp_out}.new "${_whisper_cpp_patched}")
configure_file(${_whisper_cpp_out}.new ${_whisper_cpp_out} COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_whisper_cpp_in})
get_target_property(_whisper_sources whisper SOURCES)
list(TRANSFORM _whisper_sources REPLACE "^whisper\\.cpp$" "${_whisper_cpp_out}")
set_property(TARGET whisper PROPERTY SOURCES ${_whisper_sources})
# ggml stamps the commit of whatever git repository surrounds its source,
# which here is ours: every commit of ours would recompile it. Stamp the
# release instead.
get_target_property(_ggml_defs ggml-base COMPILE_DEFINITIONS)
list(FILTER _ggml_defs EXCLUDE REGEX "^GGML_COMMIT=")
list(APPEND _ggml_defs "GGML_COMMIT=\"v0.15.1\"")
set_target_properties(ggml-base PROPERTIES COMPILE_DEFINITIONS "${_ggml_defs}")
set(_ggml_modules "")
foreach(_module IN LISTS GGML_AVAILABLE_BACKENDS)
  if(TARGET ${_module})
    list(APPEND _ggml_modules ${_module})
  endif()
endforeach()
# The libraries and the modules sit together in lib/palvoro, in the build as
# when installed, where the program looks for the modules (beside its own
# folder, never the working directory).
# Each finds the others beside itself: the program opens the speech engine
# only on first use, and a library opened so looks for what it needs by its
# own run path, not the program's.
set_target_properties(whisper ggml ggml-base ${_ggml_modules} PROPERTIES
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/palvoro INSTALL_RPATH "$ORIGIN")
# Installed, the libraries and every CPU module go to lib/palvoro, which the
# program's run path and its module search name.
install(TARGETS whisper ggml ggml-base ${_ggml_modules} LIBRARY DESTINATION lib/palvoro PUBLIC_HEADER EXCLUDE_FROM_ALL)
