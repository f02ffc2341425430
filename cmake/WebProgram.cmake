# SPDX-License-Identifier: GPL-3.0-or-later
# A program as the browser runs it: a module the page creates (create_NAME), whose waits give
# control back to the page (Asyncify), with the file system and environment open to the page.
function(sd_web_program target)
  if(NOT EMSCRIPTEN)
    return()
  endif()
  target_link_options(${target} PRIVATE
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
    -sMODULARIZE=1 -sEXPORT_NAME=create_${target} -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=1048576
    -sDISABLE_EXCEPTION_CATCHING=0
    -sEXPORTED_FUNCTIONS=_main,_sd_web_key,_malloc,_free
    -sEXPORTED_RUNTIME_METHODS=FS,ENV,stringToUTF8,lengthBytesUTF8)
  set_target_properties(${target} PROPERTIES SUFFIX .js)
endfunction()
