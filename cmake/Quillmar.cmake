# quillmar_tests(<name> SOURCES <files...> LIBS <targets...> [WEBENGINE] [LABELS <labels...>])
#
# One GoogleTest executable per subsystem folder (or per concern). Its main
# points HOME and the XDG folders at a private temporary folder, so no test
# ever touches a real library, profile or settings file.
#
# WEBENGINE tests get a QApplication with the web engine prepared for
# headless runs, the "webengine" label (CI runs them in a loopback-only
# network namespace) and host-name resolution stopped on their command line.
function(quillmar_tests name)
  cmake_parse_arguments(T "WEBENGINE;GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_WEBENGINE)
    target_link_libraries(${name} PRIVATE quillmar_test_main_web ${T_LIBS})
  elseif(T_GUI)
    target_link_libraries(${name} PRIVATE quillmar_test_main_gui ${T_LIBS})
  else()
    target_link_libraries(${name} PRIVATE quillmar_test_main ${T_LIBS})
  endif()
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    QUILLMAR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUILLMAR_RESOURCE_DIR="${QUILLMAR_RESOURCE_DIR}"
    QUILLMAR_CORPORA_DIR="${CMAKE_SOURCE_DIR}/../shared/corpora")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(labels unit ${T_LABELS})
  if(T_WEBENGINE)
    set(labels webengine ${T_LABELS})
    add_test(NAME ${name} COMMAND ${name}
      --webEngineArgs "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1 , EXCLUDE localhost")
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${labels}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLMAR_RESOURCE_DIR=${QUILLMAR_RESOURCE_DIR}")
endfunction()

# quillmar_library(<name> <sources...>): a static library of one subsystem.
function(quillmar_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()
