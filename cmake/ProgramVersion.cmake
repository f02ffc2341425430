# SPDX-License-Identifier: GPL-3.0-or-later
# A program's version lives in one place: the text its own screen shows ("version 1.20").
# The build reads it from there, so --version, the man page and the screen cannot disagree.
function(sd_version_from_file target file word)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} lines REGEX "${word} [0-9]+\\.[0-9]+")
  string(REGEX MATCH "${word} ([0-9]+\\.[0-9]+)" found "${lines}")
  if(NOT found)
    message(FATAL_ERROR "${file} shows no '${word} N.NN' for ${target}'s version")
  endif()
  target_compile_definitions(${target} PRIVATE SD_PROGRAM_VERSION="${CMAKE_MATCH_1}")
  set_target_properties(${target} PROPERTIES SD_VERSION ${CMAKE_MATCH_1})
endfunction()
