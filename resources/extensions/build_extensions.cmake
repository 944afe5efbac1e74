# Makes the two unpacked browser extensions in OUT/chrome and OUT/firefox.
# Run at build time with -DSOURCE=<this folder> -DNPM=<node_modules>
# -DWEB=<resources/web> -DLEGAL=<resources/legal> -DOUT=<dist folder>
# -DVERSION=<program version> -DFIREFOX_ID=<gecko id, may be empty>.
#
# The page script is the program's own extraction script: Readability,
# Turndown with its tables plugin, the markup-text escape and extract.js,
# joined with a line feed in the order the program joins them, straight from
# their sources.
cmake_minimum_required(VERSION 3.25)

set(page_parts
  ${NPM}/@mozilla/readability/Readability.js
  ${NPM}/turndown/dist/turndown.js
  ${NPM}/turndown-plugin-gfm/dist/turndown-plugin-gfm.js
  ${WEB}/markup-text.js
  ${WEB}/extract.js)
set(page "")
set(separator "")
foreach(part IN LISTS page_parts)
  if(NOT EXISTS ${part})
    message(FATAL_ERROR "The page script needs ${part}: run tools/setup.sh")
  endif()
  file(READ ${part} text)
  string(APPEND page "${separator}${text}")
  set(separator "\n")
endforeach()

# Writes `content` to `path` only when it differs, so an unchanged extension
# keeps its files' times.
function(write_if_changed path content)
  file(WRITE ${path}.new "${content}")
  file(COPY_FILE ${path}.new ${path} ONLY_IF_DIFFERENT)
  file(REMOVE ${path}.new)
endfunction()

foreach(browser chrome firefox)
  set(dir ${OUT}/${browser})
  file(MAKE_DIRECTORY ${dir}/icons)
  file(READ ${SOURCE}/${browser}/manifest.json manifest)
  string(JSON manifest SET "${manifest}" version "\"${VERSION}\"")
  if(browser STREQUAL "firefox" AND NOT FIREFOX_ID STREQUAL "")
    string(JSON manifest SET "${manifest}" browser_specific_settings gecko id "\"${FIREFOX_ID}\"")
  endif()
  write_if_changed(${dir}/manifest.json "${manifest}\n")
  write_if_changed(${dir}/extract-page.js "${page}")
  foreach(script background.js message.js)
    file(COPY_FILE ${SOURCE}/common/${script} ${dir}/${script} ONLY_IF_DIFFERENT)
  endforeach()
  file(GLOB icons ${SOURCE}/icons/*.png)
  foreach(icon IN LISTS icons)
    get_filename_component(name ${icon} NAME)
    file(COPY_FILE ${icon} ${dir}/icons/${name} ONLY_IF_DIFFERENT)
  endforeach()
  file(COPY_FILE ${LEGAL}/Acknowledgements.txt ${dir}/Acknowledgements.txt ONLY_IF_DIFFERENT)
endforeach()

# The Firefox extension packed too: an add-on loaded from its folder is
# forgotten when Firefox quits, one installed from its file is kept.
file(GLOB_RECURSE packed RELATIVE ${OUT}/firefox ${OUT}/firefox/*)
list(SORT packed)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT}/quillmar-firefox.xpi --format=zip -- ${packed}
  WORKING_DIRECTORY ${OUT}/firefox RESULT_VARIABLE packing)
if(NOT packing EQUAL 0)
  message(FATAL_ERROR "The Firefox extension could not be packed")
endif()
