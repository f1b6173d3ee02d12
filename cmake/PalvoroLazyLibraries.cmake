# palvoro_lazy_libraries(TARGET LIBRARY...)
#
# Links the shared libraries LIBRARY... into the program TARGET so that each
# is loaded on the first call of one of its functions rather than by the
# loader at start (base/src/lazy_library.h). A LIBRARY is a shared library
# target of this build or a name as find_library knows it (avcodec,
# opencv_core). The loader's work for a library at start (mapping it and what
# it needs, relocating them, running their initialisers) is then paid by the
# screen that first uses it, or by the program's loading thread once its first
# frame is drawn.
#
# At build time cmake/lazy_library_stubs.cmake writes, for each library, an
# assembly file with a stand-in for every function the library exports: a
# jump through a slot that first points to a resolver. The stand-ins are
# hidden, so they bind the program's own calls only and never interpose on
# other libraries. TARGET is linked with --as-needed: with the stand-ins
# answering every reference, the real library drops out of its dynamic
# section, however it came onto the link line. A data symbol cannot be stood
# in for; using one keeps its library in the dynamic section, loaded at start
# as before (the program's lazy-library check then names it).

set(PALVORO_LAZY_DIR ${CMAKE_CURRENT_LIST_DIR})
# The stand-ins are x86-64 assembly; elsewhere the loader loads every library.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  enable_language(ASM)
endif()

function(palvoro_lazy_libraries target)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    return()
  endif()
  set(files "")
  set(outputs "")
  set(depends "")
  set(i 0)
  foreach(lib IN LISTS ARGN)
    if(TARGET ${lib})
      list(APPEND files $<TARGET_FILE:${lib}>)
      list(APPEND depends ${lib})
    else()
      find_library(PV_LAZY_${lib} NAMES ${lib} NO_CACHE)
      if(NOT PV_LAZY_${lib})
        message(FATAL_ERROR "lazy libraries: lib${lib} not found")
      endif()
      list(APPEND files ${PV_LAZY_${lib}})
      list(APPEND depends ${PV_LAZY_${lib}})
    endif()
    list(APPEND outputs ${CMAKE_CURRENT_BINARY_DIR}/lazy/${target}_${i}.S)
    math(EXPR i "${i} + 1")
  endforeach()
  string(REPLACE ";" "|" files_arg "${files}")
  add_custom_command(
    OUTPUT ${outputs} ${CMAKE_CURRENT_BINARY_DIR}/lazy/${target}_sonames.txt
    COMMAND ${CMAKE_COMMAND} -D NM=${CMAKE_NM} -D OBJDUMP=${CMAKE_OBJDUMP}
            -D TEMPLATE=${PALVORO_LAZY_DIR}/lazy_library_stubs.S.in
            -D OUT_PREFIX=${CMAKE_CURRENT_BINARY_DIR}/lazy/${target}_ "-D LIBRARIES=${files_arg}"
            -P ${PALVORO_LAZY_DIR}/lazy_library_stubs.cmake
    DEPENDS ${depends} ${PALVORO_LAZY_DIR}/lazy_library_stubs.cmake ${PALVORO_LAZY_DIR}/lazy_library_stubs.S.in
    COMMENT "Writing the lazily loaded libraries' stand-ins for ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${outputs})
  target_link_options(${target} PRIVATE -Wl,--as-needed)
  target_link_libraries(${target} PRIVATE base ${CMAKE_DL_LIBS})
  # Each of them stays out of the program's needed list: a data symbol used
  # from one, or a stand-in that lost to another definition, would have the
  # loader load it at start again, without a word from the build.
  add_test(NAME LazyLibraries.${target}LoadsNoneAtStart
           COMMAND ${CMAKE_COMMAND} -D OBJDUMP=${CMAKE_OBJDUMP} -D PROGRAM=$<TARGET_FILE:${target}>
                   -D SONAMES=${CMAKE_CURRENT_BINARY_DIR}/lazy/${target}_sonames.txt
                   -P ${PALVORO_LAZY_DIR}/lazy_library_check.cmake)
  set_tests_properties(LazyLibraries.${target}LoadsNoneAtStart PROPERTIES LABELS checks)
endfunction()
