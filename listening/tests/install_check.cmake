# Installs the build into a scratch prefix, as the README's install step does,
# and asks a program in <prefix>/bin to open the speech library the way the
# installed reader does: the library and its runtime must be found from the
# installed tree alone.
#   cmake -DBUILD=<build folder> -DPROBE=<quillmar-probe> -P install_check.cmake
string(RANDOM LENGTH 8 token)
set(prefix "$ENV{TMPDIR}")
if(NOT prefix)
  set(prefix /tmp)
endif()
set(prefix "${prefix}/quillmar-install-${token}")

function(fail message)
  file(REMOVE_RECURSE "${prefix}")
  message(FATAL_ERROR "${message}")
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}"
  RESULT_VARIABLE installed OUTPUT_QUIET ERROR_VARIABLE install_errors)
if(NOT installed EQUAL 0)
  fail("the install failed: ${install_errors}")
endif()

set(speech "${prefix}/lib/quillmar/sherpa-onnx")
foreach(file libsherpa-onnx-c-api.so libonnxruntime.so)
  if(NOT EXISTS "${speech}/${file}")
    fail("${file} was not installed in ${speech}")
  endif()
endforeach()

# The probe stands in for the reader in bin/: it finds its resources and the
# speech library by the same code, from where it runs. Nothing points it at
# the build folder.
file(COPY "${PROBE}" DESTINATION "${prefix}/bin")
get_filename_component(probe_name "${PROBE}" NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=QUILLMAR_RESOURCE_DIR --unset=LD_LIBRARY_PATH
                        QT_QPA_PLATFORM=offscreen "${prefix}/bin/${probe_name}" voice-engine
  RESULT_VARIABLE opened OUTPUT_VARIABLE report ERROR_VARIABLE errors)
if(NOT opened EQUAL 0)
  fail("the installed speech library did not open (${opened}): ${report} ${errors}")
endif()
string(FIND "${report}" "\"library\":\"${speech}/libsherpa-onnx-c-api.so\"" at)
if(at EQUAL -1)
  fail("the library was not taken from the install: ${report}")
endif()
string(FIND "${report}" "\"version\":null" noversion)
if(NOT noversion EQUAL -1)
  fail("the library opened without a version: ${report}")
endif()

# A damaged model shipped in the installed resources (the library ends the
# process on such files: "Invalid config file", exit 255) is refused before
# the library sees it, and the program goes on.
set(model "${prefix}/share/quillmar/model/sherpa-onnx-supertonic-3-tts-int8-2026-05-11")
foreach(file duration_predictor.int8.onnx text_encoder.int8.onnx vector_estimator.int8.onnx vocoder.int8.onnx
             unicode_indexer.bin voice.bin)
  file(WRITE "${model}/${file}" "damaged")
endforeach()
file(WRITE "${model}/tts.json" "{}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=QUILLMAR_RESOURCE_DIR --unset=LD_LIBRARY_PATH
                        QT_QPA_PLATFORM=offscreen "HOME=${prefix}/home" "XDG_DATA_HOME=${prefix}/home/data"
                        "${prefix}/bin/${probe_name}" voice-engine
  RESULT_VARIABLE checked OUTPUT_VARIABLE report ERROR_VARIABLE errors)
string(FIND "${report}" "\"error\":\"The voice could not be loaded.\"" refused)
if(NOT checked EQUAL 1 OR refused EQUAL -1)
  fail("a damaged model was not refused (${checked}): ${report} ${errors}")
endif()

file(REMOVE_RECURSE "${prefix}")
message(STATUS "speech library loaded from ${speech}")
