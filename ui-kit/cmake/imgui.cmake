# Dear ImGui 1.86, the kit's immediate-mode toolkit, built here as a static
# library with 32-bit characters, so that every character of Unicode (emoji,
# and the rest above U+FFFF) can be baked and drawn; Debian's library stores
# 16-bit ones. The source is Debian 12's own source package (imgui 1.86+ds-1):
# scripts/deps fetches it into .deps/ with scripts/fetch_imgui_source; a plain
# configure without it fetches it into the build tree instead. Only the parts
# the kit uses are built: the core, the FreeType glyph builder and the
# OpenGL 3 back end.

set(_imgui_src ${PROJECT_SOURCE_DIR}/.deps/imgui-1.86)
if(NOT EXISTS ${_imgui_src}/imgui.cpp)
  set(_imgui_src ${CMAKE_BINARY_DIR}/_deps/imgui-1.86)
  if(NOT EXISTS ${_imgui_src}/imgui.cpp)
    message(STATUS "Fetching the Dear ImGui source (Debian source package imgui 1.86+ds-1)")
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch_imgui_source ${_imgui_src} RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "the Dear ImGui source could not be fetched; run scripts/deps")
    endif()
  endif()
endif()

# Faces that carry only bitmap strikes, as the colour emoji faces do, give
# no glyph to the builder as published (it asks for an exact size, which a
# strike rarely has). The builder used here picks the nearest strike and
# scales its glyphs to the size asked for; the change is made on a copy in
# the build tree, the fetched source stays as published.
find_program(PATCH_PROGRAM patch REQUIRED)
set(_imgui_ft_in ${_imgui_src}/misc/freetype/imgui_freetype.cpp)
set(_imgui_ft_patch ${CMAKE_CURRENT_LIST_DIR}/imgui_freetype_strikes.patch)
set(_imgui_ft_out ${CMAKE_BINARY_DIR}/_deps/imgui-patched/imgui_freetype.cpp)
file(SHA256 ${_imgui_ft_in} _in_sha)
file(SHA256 ${_imgui_ft_patch} _patch_sha)
set(_stamp "${_in_sha} ${_patch_sha}")
set(_stamp_file ${CMAKE_BINARY_DIR}/_deps/imgui-patched/stamp)
if(EXISTS ${_stamp_file})
  file(READ ${_stamp_file} _old_stamp)
else()
  set(_old_stamp "")
endif()
if(NOT EXISTS ${_imgui_ft_out} OR NOT _old_stamp STREQUAL _stamp)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/_deps/imgui-patched)
  execute_process(COMMAND ${PATCH_PROGRAM} --quiet --forward -o ${_imgui_ft_out}.new ${_imgui_ft_in} ${_imgui_ft_patch}
                  RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "ui-kit/cmake/imgui_freetype_strikes.patch does not apply to ${_imgui_ft_in}")
  endif()
  file(RENAME ${_imgui_ft_out}.new ${_imgui_ft_out})
  file(WRITE ${_stamp_file} "${_stamp}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_imgui_ft_in} ${_imgui_ft_patch})

pkg_check_modules(IMGUI_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
add_library(imgui STATIC
  ${_imgui_src}/imgui.cpp
  ${_imgui_src}/imgui_draw.cpp
  ${_imgui_src}/imgui_tables.cpp
  ${_imgui_src}/imgui_widgets.cpp
  ${_imgui_ft_out}
  ${_imgui_src}/backends/imgui_impl_opengl3.cpp)
# Every file that includes the toolkit's headers must see the same
# character width, so it is part of the library's interface.
target_compile_definitions(imgui PUBLIC IMGUI_USE_WCHAR32)
target_include_directories(imgui SYSTEM PUBLIC ${_imgui_src} ${_imgui_src}/misc/freetype)
target_link_libraries(imgui PUBLIC PkgConfig::IMGUI_FREETYPE ${CMAKE_DL_LIBS})
# Third-party code: its warnings are not ours.
target_compile_options(imgui PRIVATE -w)
set_target_properties(imgui PROPERTIES POSITION_INDEPENDENT_CODE ON UNITY_BUILD OFF)
