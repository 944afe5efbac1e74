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

option(QUILLMAR_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(QUILLMAR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # A sanitizer report needs functions, files and lines, which -g1 keeps;
  # full debug info makes this build about a tenth slower for nothing it reports.
  add_compile_options(-g1)
endif()
