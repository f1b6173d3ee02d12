# Writes the stand-ins of lazily loaded libraries (cmake/PalvoroLazyLibraries.cmake):
#   cmake -D NM=nm -D OBJDUMP=objdump -D TEMPLATE=lazy_library_stubs.S.in
#         -D OUT_PREFIX=dir/name_ -D LIBRARIES=lib1|lib2 -P lazy_library_stubs.cmake
# writes dir/name_0.S, dir/name_1.S, ... one for each library, in order. A
# file is rewritten only when it changes, and then whole (file(CONFIGURE)
# writes beside it and renames), so a build stopped midway leaves no part of
# one. dir/name_sonames.txt lists the
# libraries' sonames, one a line, for the check that none is loaded at start
# (lazy_library_check.cmake).

# Mangled names that belong to the C++ runtime rather than to the library:
# template code it happens to export, operators new and delete, guard and
# thread-local wrappers. The program has its own.
set(skip_prefixes _ZNSt _ZNKSt _ZSt _ZNSa _ZNKSa _ZN9__gnu_cxx _ZNK9__gnu_cxx _ZGV _ZTW _ZTH _Zn _Zd
    _ZN10__cxxabiv1 _ZNK10__cxxabiv1)

string(REPLACE "|" ";" libraries "${LIBRARIES}")
file(READ ${TEMPLATE} template)
set(index 0)
set(sonames "")
foreach(library IN LISTS libraries)
  execute_process(COMMAND ${OBJDUMP} -p ${library} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT dynamic MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "lazy libraries: ${library} has no SONAME")
  endif()
  set(soname ${CMAKE_MATCH_1})
  string(APPEND sonames "${soname}\n")
  execute_process(COMMAND ${NM} -D --defined-only -P ${library}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "lazy libraries: cannot list the symbols of ${library}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  set(body "")
  set(count 0)
  foreach(line IN LISTS lines)
    # "name[@@VERSION] TYPE value size": global functions and indirect ones.
    if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_.]*)(@@?[A-Za-z0-9_.]+)? ([Ti]) ")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    # One name exported by two of the libraries is stood in for once, by the
    # first, as the loader would have bound it.
    if(name STREQUAL "_init" OR name STREQUAL "_fini" OR DEFINED seen_${name})
      continue()
    endif()
    set(skip OFF)
    foreach(prefix IN LISTS skip_prefixes)
      string(FIND "${name}" "${prefix}" at)
      if(at EQUAL 0)
        set(skip ON)
        break()
      endif()
    endforeach()
    if(skip)
      continue()
    endif()
    set(seen_${name} 1)
    string(APPEND body
      "    .globl ${name}\n    .hidden ${name}\n    .type ${name},@function\n"
      "${name}:\n    jmp *.Ls${count}(%rip)\n"
      ".Lr${count}:\n    lea .Ls${count}(%rip), %r11\n    lea .Ln${count}(%rip), %r10\n    jmp .Lcommon\n"
      "    .size ${name}, .-${name}\n"
      "    .pushsection .data\n    .balign 8\n.Ls${count}:\n    .quad .Lr${count}\n    .popsection\n"
      "    .pushsection .rodata.str1.1,\"aMS\",@progbits,1\n.Ln${count}:\n    .asciz \"${name}\"\n    .popsection\n")
    math(EXPR count "${count} + 1")
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "lazy libraries: ${library} exports no functions")
  endif()
  file(CONFIGURE OUTPUT ${OUT_PREFIX}${index}.S CONTENT "${template}" @ONLY)
  math(EXPR index "${index} + 1")
endforeach()
file(CONFIGURE OUTPUT ${OUT_PREFIX}sonames.txt CONTENT "${sonames}" @ONLY)
