# sd_program_runtime(TARGET): a program carries the C++ runtime it uses inside it. Loading
# libstdc++ and resolving its symbols is a third of a C++ program's start (`ansiscreen
# --version` 1.5 -> 1.0 ms, a screenful's picture 2.8 -> 2.4 ms); a program run once a file
# pays that every time. Nothing of the runtime is exported, so the window module, which links
# libstdc++ itself, keeps its own copy: what passes between them (virtual calls, strings and
# functions of one build, freed through the same malloc) needs no runtime in common. The sanitizers, the fuzzers and layers built as shared
# libraries keep the shared runtime, which they share with what they are linked to.
function(sd_program_runtime target)
  if(EMSCRIPTEN OR SD_SANITIZE OR SD_FUZZ OR BUILD_SHARED_LIBS)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()
