# Writes OUT, a C++ source holding every GLSL file of DIR as a string
# constant named after the file (`composite_main.glsl` is
# `glsl::composite_main`, `sprite.vert.glsl` is `glsl::sprite_vert`), so
# that the programs are edited as GLSL and carried inside the library.
# glsl_sources.h declares them; a file without its declaration fails to link
# where it is used, one whose declaration has no file fails to compile here.
file(GLOB files LIST_DIRECTORIES false "${DIR}/*.glsl")
list(SORT files)
set(text "// Made from compositor/src/gpu/glsl by embed.cmake when the program is built.\n")
string(APPEND text "#include \"compositor/src/gpu/glsl_sources.h\"\n\nnamespace palvoro::compositor::glsl {\n")
foreach(f IN LISTS files)
  get_filename_component(name "${f}" NAME)
  string(REGEX REPLACE "\\.glsl$" "" name "${name}")
  string(MAKE_C_IDENTIFIER "${name}" name)
  file(READ "${f}" body)
  string(FIND "${body}" ")glsl\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${f} holds the text that ends an embedded program")
  endif()
  string(APPEND text "\nconst char* const ${name} = R\"glsl(${body})glsl\";\n")
endforeach()
string(APPEND text "\n}  // namespace palvoro::compositor::glsl\n")
file(WRITE "${OUT}.tmp" "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.tmp" "${OUT}")
file(REMOVE "${OUT}.tmp")
