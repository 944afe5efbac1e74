# Run by `cmake --install`: writes the desktop entry with the installed
# program's absolute path in its Exec lines, so the entry, its actions and the
# quillmar: links work from any prefix, on PATH or not. The prefix is known
# only now (`--prefix` may change it after the build).
#   QUILLMAR_DESKTOP_SOURCE  the entry, whose Exec lines name `quillmar`
#   QUILLMAR_DESKTOP_DIR     where it goes, under the prefix unless absolute
#   QUILLMAR_BIN_DIR         where the program goes, likewise
foreach(name QUILLMAR_BIN_DIR QUILLMAR_DESKTOP_DIR)
  if(NOT IS_ABSOLUTE "${${name}}")
    set(${name} "${CMAKE_INSTALL_PREFIX}/${${name}}")
  endif()
endforeach()
set(program "${QUILLMAR_BIN_DIR}/quillmar")

# The Exec key's rules: an argument with a reserved character is quoted, and
# inside the quotes ", `, $ and \ take a backslash; the key's string then
# doubles every backslash, and a literal % is written %%.
set(exec "${program}")
if(NOT exec MATCHES "^[A-Za-z0-9/_.+,:@=-]+$")
  string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\\\"" exec "${exec}")
  string(REPLACE "`" "\\\\`" exec "${exec}")
  string(REPLACE "$" "\\\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" exec "${exec}")

file(READ "${QUILLMAR_DESKTOP_SOURCE}" entry)
string(REGEX REPLACE "(^|\n)Exec=quillmar( |\n)" "\\1Exec=${exec}\\2" entry "${entry}")
# (Twice: the regular expression does not see a match that shares the
# newline of the one before; the entry has none such, but stay exact.)
string(REGEX REPLACE "(^|\n)Exec=quillmar( |\n)" "\\1Exec=${exec}\\2" entry "${entry}")

get_filename_component(name "${QUILLMAR_DESKTOP_SOURCE}" NAME)
set(target "$ENV{DESTDIR}${QUILLMAR_DESKTOP_DIR}/${name}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${QUILLMAR_DESKTOP_DIR}")
message(STATUS "Installing: ${target}")
file(WRITE "${target}" "${entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
