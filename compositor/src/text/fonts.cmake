# The built-in fonts: Figtree from the npm font package (TrueType files, so
# nothing needs converting), the icon faces from the icon set's npm package,
# JetBrains Mono from Debian's fonts-jetbrains-mono and Inter Medium from
# fonts-inter. Every face lies flat in the folder under the name the font
# system loads it by, which is also what the program installs.
# Everything lands in the build tree; a machine without npm builds anyway and
# falls back to installed fonts at run time.
set(PALVORO_FONT_DIR "${CMAKE_BINARY_DIR}/fonts" CACHE INTERNAL "built-in fonts")
set(_figtree_pkg "@expo-google-fonts/figtree@0.4.1")
set(_figtree_marker "${PALVORO_FONT_DIR}/Figtree-SemiBold.ttf")
if(NOT EXISTS "${_figtree_marker}")
  file(MAKE_DIRECTORY "${PALVORO_FONT_DIR}/npm")
  find_program(PV_NPM npm)
  if(PV_NPM)
    execute_process(COMMAND ${PV_NPM} pack ${_figtree_pkg} --silent
      WORKING_DIRECTORY "${PALVORO_FONT_DIR}/npm" OUTPUT_VARIABLE _tgz RESULT_VARIABLE _rc
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_rc EQUAL 0)
      execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf "${_tgz}" WORKING_DIRECTORY "${PALVORO_FONT_DIR}/npm")
      foreach(_w 400Regular:Regular 500Medium:Medium 600SemiBold:SemiBold 700Bold:Bold 800ExtraBold:ExtraBold)
        string(REPLACE ":" ";" _pair "${_w}")
        list(GET _pair 0 _dir)
        list(GET _pair 1 _name)
        configure_file("${PALVORO_FONT_DIR}/npm/package/${_dir}/Figtree_${_dir}.ttf"
          "${PALVORO_FONT_DIR}/Figtree-${_name}.ttf" COPYONLY)
      endforeach()
    else()
      message(WARNING "fonts: could not fetch ${_figtree_pkg}; Figtree falls back to installed fonts")
    endif()
  else()
    message(WARNING "fonts: npm not found; Figtree falls back to installed fonts")
  endif()
endif()
# Inter Medium, the card texts' face, from Debian's fonts-inter (OpenType).
if(EXISTS "/usr/share/fonts/opentype/inter/Inter-Medium.otf")
  configure_file("/usr/share/fonts/opentype/inter/Inter-Medium.otf" "${PALVORO_FONT_DIR}/Inter-Medium.otf" COPYONLY)
else()
  message(WARNING "fonts: fonts-inter is not installed; card texts asking for Inter fall back to Figtree")
endif()
foreach(_jb Regular Medium)
  set(_src "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-${_jb}.ttf")
  if(EXISTS "${_src}")
    configure_file("${_src}" "${PALVORO_FONT_DIR}/JetBrainsMono-${_jb}.ttf" COPYONLY)
  endif()
endforeach()
# The icon faces: the icon set's npm package ships TrueType files next to its
# web fonts, and its style sheet (kept unpacked here) names every icon. The
# kit embeds them, and slides draw their icon elements with them.
set(_phosphor_pkg "@phosphor-icons/web@2.1.1")
set(_phosphor_dir "${PALVORO_FONT_DIR}/phosphor")
if(NOT EXISTS "${_phosphor_dir}/npm/package/src/fill/Phosphor-Fill.ttf")
  file(MAKE_DIRECTORY "${_phosphor_dir}/npm")
  find_program(PV_NPM npm)
  if(PV_NPM)
    execute_process(COMMAND ${PV_NPM} pack ${_phosphor_pkg} --silent
      WORKING_DIRECTORY "${_phosphor_dir}/npm" OUTPUT_VARIABLE _tgz RESULT_VARIABLE _rc
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_rc EQUAL 0)
      execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf "${_tgz}" WORKING_DIRECTORY "${_phosphor_dir}/npm")
    else()
      message(WARNING "fonts: could not fetch ${_phosphor_pkg}; icons draw as empty boxes")
    endif()
  else()
    message(WARNING "fonts: npm not found; icons draw as empty boxes")
  endif()
endif()
foreach(_face regular/Phosphor fill/Phosphor-Fill)
  get_filename_component(_name "${_face}" NAME)
  if(EXISTS "${_phosphor_dir}/npm/package/src/${_face}.ttf")
    configure_file("${_phosphor_dir}/npm/package/src/${_face}.ttf" "${PALVORO_FONT_DIR}/${_name}.ttf" COPYONLY)
  endif()
endforeach()
