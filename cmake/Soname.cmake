# SPDX-License-Identifier: GPL-3.0-or-later
# The name a shared library is loaded by (its SONAME), for a library a program opens only when
# a feature needs it: the name of the library built against, so the two cannot drift apart.
find_program(SD_OBJDUMP NAMES objdump REQUIRED)

function(sd_soname out libraries)
  list(GET libraries 0 library)
  execute_process(COMMAND ${SD_OBJDUMP} -p ${library} OUTPUT_VARIABLE dump
                  RESULT_VARIABLE rc ERROR_QUIET)
  string(REGEX MATCH "SONAME +([^\n ]+)" match "${dump}")
  if(NOT rc EQUAL 0 OR NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "no SONAME in ${library}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  # The package must then depend on it by name: no link line tells the package tools.
  set_property(GLOBAL APPEND PROPERTY SD_OPENED_SONAMES ${CMAKE_MATCH_1})
endfunction()

# Debian's package of a library by its SONAME: libgif.so.7 is in libgif7, libfoo2.so.1 in
# libfoo2-1.
function(sd_soname_package out soname)
  if(NOT soname MATCHES "^(.+)\\.so\\.([0-9]+)$")
    message(FATAL_ERROR "${soname} is no SONAME of the form NAME.so.N")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(version ${CMAKE_MATCH_2})
  if(name MATCHES "[0-9]$")
    set(${out} ${name}-${version} PARENT_SCOPE)
  else()
    set(${out} ${name}${version} PARENT_SCOPE)
  endif()
endfunction()
