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

# GIO (`gio open`, file managers, browsers that ask it) finds the handler of
# quillmar: links only in the folder's mimeinfo.cache, which
# update-desktop-database writes from every entry there. A staged install
# (DESTDIR) leaves that to the package's own install step.
if("$ENV{DESTDIR}" STREQUAL "")
  set(cache "${QUILLMAR_DESKTOP_DIR}/mimeinfo.cache")
  find_program(QUILLMAR_UPDATE_DESKTOP_DATABASE update-desktop-database)
  set(updated FALSE)
  if(QUILLMAR_UPDATE_DESKTOP_DATABASE)
    execute_process(COMMAND "${QUILLMAR_UPDATE_DESKTOP_DATABASE}" -q "${QUILLMAR_DESKTOP_DIR}"
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE problem)
    if(status EQUAL 0)
      set(updated TRUE)
    else()
      message(WARNING "update-desktop-database failed on ${QUILLMAR_DESKTOP_DIR}: ${problem}")
    endif()
  endif()
  if(NOT updated)
    # Without the tool: our own line in the cache, the other entries' kept.
    set(text "[MIME Cache]\n")
    if(EXISTS "${cache}")
      file(READ "${cache}" text)
      string(REGEX REPLACE "\nx-scheme-handler/quillmar=[^\n]*" "" text "${text}")
      if(NOT text MATCHES "\n$")
        string(APPEND text "\n")
      endif()
    endif()
    file(WRITE "${cache}" "${text}x-scheme-handler/quillmar=${name};\n")
  endif()
  message(STATUS "Registered: the quillmar: link handler in ${cache}")
endif()
