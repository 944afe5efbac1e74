# quillmar_tests(<name> SOURCES <files...> LIBS <targets...> [WEBENGINE] [X11] [LABELS <labels...>]
#                [SHARDS <n>] [COSTS <seconds...>])
#
# One GoogleTest executable per subsystem folder (or per concern). Its main
# points HOME and the XDG folders at a private temporary folder, so no test
# ever touches a real library, profile or settings file.
#
# WEBENGINE tests get a QApplication with the web engine prepared for
# headless runs, the "webengine" label (CI runs them in a loopback-only
# network namespace) and host-name resolution stopped on their command line.
#
# SHARDS splits a long program into n test runs, each taking every nth test
# (GoogleTest's sharding), named <name>_part<i>: no one run comes near its
# timeout on a slow machine, and the runs share the cores with the others.
#
# COSTS gives each run (each part, in order) the seconds it takes on two busy
# cores. CTest starts the dearest runs first: on a fresh build folder it has no
# times of its own, and a long part started last would run on alone while
# the other cores stand idle. A run left without one starts after those that
# have one.
#
# X11 tests run on a real X server with a window manager (tools/with-x11.sh
# starts a private one), so they get the "x11" label in place of the others
# and keep the display and platform of their environment.
#
# Tests labelled "dbus" each run on a session bus of their own
# (dbus-run-session), so the parts of one program, which claim the same
# names on the bus, can run side by side.
function(quillmar_tests name)
  cmake_parse_arguments(T "WEBENGINE;GUI;X11" "TIMEOUT;SHARDS" "SOURCES;LIBS;LABELS;COSTS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  quillmar_reuse_pch(${name} test)
  if(T_WEBENGINE)
    target_link_libraries(${name} PRIVATE quillmar_test_main_web ${T_LIBS})
  elseif(T_GUI)
    target_link_libraries(${name} PRIVATE quillmar_test_main_gui ${T_LIBS})
  else()
    target_link_libraries(${name} PRIVATE quillmar_test_main ${T_LIBS})
  endif()
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock Qt6::Test)
  # Tests read the bundle's resources (page scripts, pronunciations, seed).
  if(TARGET quillmar_resources)
    add_dependencies(${name} quillmar_resources)
  endif()
  quillmar_test_definitions(${name})
  if(NOT T_TIMEOUT)
    # Web-engine tests load real pages one after another; a slow two-core
    # machine needs the room.
    if(T_WEBENGINE)
      set(T_TIMEOUT 1200)
    else()
      set(T_TIMEOUT 600)
    endif()
  endif()
  set(labels unit ${T_LABELS})
  set(environment "QT_QPA_PLATFORM=offscreen;QUILLMAR_RESOURCE_DIR=${QUILLMAR_RESOURCE_DIR}")
  set(arguments)
  if(T_WEBENGINE)
    set(labels webengine ${T_LABELS})
    set(arguments --webEngineArgs "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1 , EXCLUDE localhost")
  endif()
  if(T_X11)
    set(labels x11 ${T_LABELS})
    set(environment "QUILLMAR_RESOURCE_DIR=${QUILLMAR_RESOURCE_DIR}")
  endif()
  set(command ${name})
  if("dbus" IN_LIST T_LABELS)
    find_program(QUILLMAR_DBUS_RUN_SESSION dbus-run-session REQUIRED)
    set(command ${QUILLMAR_DBUS_RUN_SESSION} -- $<TARGET_FILE:${name}>)
  endif()
  if(NOT T_SHARDS OR T_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND ${command} ${arguments})
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${environment}")
    if(T_COSTS)
      set_tests_properties(${name} PROPERTIES COST ${T_COSTS})
    endif()
    return()
  endif()
  math(EXPR last "${T_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${name}_part${shard} COMMAND ${command} ${arguments})
    set_tests_properties(${name}_part${shard} PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${shard}")
    list(LENGTH T_COSTS costs)
    if(shard LESS costs)
      list(GET T_COSTS ${shard} cost)
      set_tests_properties(${name}_part${shard} PROPERTIES COST ${cost})
    endif()
  endforeach()
endfunction()

# Where tests find the source tree and the gathered resources.
function(quillmar_test_definitions target)
  target_compile_definitions(${target} PRIVATE
    QUILLMAR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUILLMAR_RESOURCE_DIR="${QUILLMAR_RESOURCE_DIR}")
endfunction()

# quillmar_library(<name> <sources...>): a static library of one subsystem.
function(quillmar_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  quillmar_reuse_pch(${name} core)
endfunction()

# quillmar_subsystem(<folder-name> [LIBS <targets...>] [STATE_LIBS <targets...>]
#                    [VIEW_LIBS <targets...>] [TEST_LIBS <targets...>]
#                    [EXCLUDE <files...>] [WEB_SHARDS <n>] [WEB_COSTS <seconds...>])
#
# One subsystem folder: its *.cpp files make the logic library
# quillmar_<name> (no widgets); state/*.cpp make quillmar_<name>_state, the
# small part the library object itself holds (side files in the library
# folder), which may use the article code and the platform only;
# views/*.cpp make quillmar_<name>_views;
# tests/*_test.cpp make <name>_tests (headless), tests/*_guitest.cpp make
# <name>_guitests (offscreen widgets) and tests/*_webtest.cpp make
# <name>_webtests (the web engine, run in a loopback-only namespace; in
# WEB_SHARDS runs when given).
function(quillmar_subsystem name)
  cmake_parse_arguments(S "" "WEB_SHARDS" "LIBS;STATE_LIBS;VIEW_LIBS;TEST_LIBS;EXCLUDE;WEB_COSTS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB state_sources CONFIGURE_DEPENDS ${dir}/state/*.cpp ${dir}/state/*.h)
  if(state_sources)
    quillmar_library(quillmar_${name}_state ${state_sources})
    target_link_libraries(quillmar_${name}_state PUBLIC quillmar_platform quillmar_store_files Qt6::Core ${S_STATE_LIBS})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  foreach(excluded IN LISTS S_EXCLUDE)
    list(REMOVE_ITEM sources ${dir}/${excluded})
  endforeach()
  set(lib quillmar_${name})
  if(sources)
    quillmar_library(${lib} ${sources})
    target_link_libraries(${lib} PUBLIC quillmar_platform Qt6::Core ${S_LIBS})
    if(TARGET quillmar_${name}_state)
      target_link_libraries(${lib} PUBLIC quillmar_${name}_state)
    endif()
  endif()

  file(GLOB view_sources CONFIGURE_DEPENDS ${dir}/views/*.cpp ${dir}/views/*.h)
  if(view_sources)
    quillmar_library(${lib}_views ${view_sources})
    quillmar_reuse_pch(${lib}_views widgets)
    target_link_libraries(${lib}_views PUBLIC Qt6::Widgets ${S_VIEW_LIBS})
    if(TARGET ${lib})
      target_link_libraries(${lib}_views PUBLIC ${lib})
    endif()
  endif()

  set(test_libs ${S_TEST_LIBS})
  # Support files are shared by every test kind, so each links the views too.
  foreach(candidate ${lib} quillmar_${name}_state ${lib}_views)
    if(TARGET ${candidate})
      list(APPEND test_libs ${candidate})
    endif()
  endforeach()
  file(GLOB unit_tests CONFIGURE_DEPENDS ${dir}/tests/*_test.cpp)
  file(GLOB gui_tests CONFIGURE_DEPENDS ${dir}/tests/*_guitest.cpp)
  file(GLOB web_tests CONFIGURE_DEPENDS ${dir}/tests/*_webtest.cpp)
  file(GLOB test_support CONFIGURE_DEPENDS ${dir}/tests/support/*.cpp ${dir}/tests/support/*.h)
  if(test_support AND (unit_tests OR gui_tests OR web_tests))
    # Compiled once, whichever test kinds of the folder use it.
    add_library(${name}_test_support STATIC ${test_support})
    quillmar_reuse_pch(${name}_test_support test)
    quillmar_test_definitions(${name}_test_support)
    target_link_libraries(${name}_test_support PUBLIC quillmar_test_support ${test_libs}
      GTest::gtest GTest::gmock Qt6::Test)
    list(APPEND test_libs ${name}_test_support)
  endif()
  if(unit_tests)
    quillmar_tests(${name}_tests SOURCES ${unit_tests} LIBS ${test_libs})
  endif()
  if(gui_tests)
    quillmar_tests(${name}_guitests GUI SOURCES ${gui_tests} LIBS ${test_libs})
  endif()
  if(web_tests)
    quillmar_tests(${name}_webtests WEBENGINE SHARDS "${S_WEB_SHARDS}" COSTS ${S_WEB_COSTS} SOURCES ${web_tests}
                   LIBS ${test_libs})
  endif()
endfunction()
