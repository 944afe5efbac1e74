# Compiler speed-ups when the machine has them, and the warning set.
find_program(QUILLMAR_CCACHE ccache)
if(QUILLMAR_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${QUILLMAR_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QUILLMAR_CCACHE})
endif()

find_program(QUILLMAR_MOLD mold)
if(QUILLMAR_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)

# Debug info of functions and lines only (-g1): what a crash report or a
# sanitizer report names, without the variables and types a debugger reads.
# Far less to compile and link; CI's optimised build uses it.
option(QUILLMAR_LINE_DEBUG_INFO "Keep only functions and lines in the debug info" OFF)
if(QUILLMAR_LINE_DEBUG_INFO)
  add_compile_options(-g1)
endif()

option(QUILLMAR_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# The fuzz targets: every library they link is built with clang's coverage
# hooks and both sanitizers; only the targets take libFuzzer's own main.
option(QUILLMAR_FUZZ "Build the fuzz targets (clang only)" OFF)
if(QUILLMAR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need clang: use the fuzz preset")
  endif()
  # clang 14 cannot emit its function-type check in coroutines built with
  # coverage hooks ("Cannot represent a difference across sections"): that one
  # check is left out, every other stays.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                      -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g1)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QUILLMAR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # A sanitizer report needs functions, files and lines, which -g1 keeps;
  # full debug info makes this build about a tenth slower for nothing it reports.
  add_compile_options(-g1)
endif()
