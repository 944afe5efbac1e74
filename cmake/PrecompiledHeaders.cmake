# Precompiled headers: one set per kind of target, compiled once and reused by
# every target of that kind. Parsing QtCore and the standard library is most of
# the work of compiling a typical file here, and on a two-core CI machine the
# build would otherwise parse them again for each of several hundred files.
#
# A set is reused only where it is valid: same compile options and the same
# definitions of the macros its headers look at. GCC says so with -Winvalid-pch
# (which CMake adds) and then falls back to parsing, so a mismatch costs time,
# never correctness. That is why the sets hold no QtTest header (its headers
# test QT_WIDGETS_LIB and QT_GUI_LIB, which differ between test programs) and
# why the widget set stays apart from the logic libraries, which must not see
# widget headers at all.
#
# A compiler cache and precompiled headers work against each other: ccache
# declines a file built with a precompiled header unless told to be sloppy, and
# even then it hashes the whole compiled header (over 100 MB) for every file,
# seconds each. So a build with ccache at work leaves the rebuilds to the
# cache, and a build without one (CI runs with CCACHE_DISABLE=1) precompiles.
if(QUILLMAR_CCACHE AND NOT "$ENV{CCACHE_DISABLE}")
  set(pch_default OFF)
else()
  set(pch_default ON)
endif()
option(QUILLMAR_PRECOMPILED_HEADERS "Precompile the Qt, standard and test headers shared by every target" ${pch_default})

set(QUILLMAR_PCH_CORE_HEADERS
  <algorithm> <array> <chrono> <functional> <memory> <optional> <utility> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash>
  <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue> <QList> <QObject>
  <QPointer> <QRegularExpression> <QSet> <QString> <QStringList> <QTimer> <QUrl>
  <QVariant>)

# Unity builds: each target's files compiled in batches of eight, so what a
# batch shares (the headers past the precompiled set, the inline and template
# code every file instantiates) is compiled once per batch instead of once per
# file. On two cores this about halves a clean build. Like the precompiled
# headers, only for a build without a compiler cache, since a change to one
# file recompiles its batch: CI's builds. Names local to a file must therefore
# differ from those of the other files of its target.
# The fuzz build gathers the readers' files of several subsystems into
# libraries of its own, files never meant to share a batch: it stays apart.
if(pch_default AND NOT QUILLMAR_FUZZ)
  set(unity_default ON)
else()
  set(unity_default OFF)
endif()
option(QUILLMAR_UNITY_BUILD "Compile each target's files in batches" ${unity_default})
if(QUILLMAR_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC takes a batched file for a header and warns for every type of its
    # unnamed namespace that a coroutine frame or a template instance holds.
    add_compile_options(-Wno-subobject-linkage)
  endif()
endif()

# Each kind is owned by a small library of one empty file; the others reuse its
# compiled header.
function(quillmar_pch_owner kind)
  cmake_parse_arguments(P "" "" "HEADERS;LIBS" ${ARGN})
  set(owner quillmar_pch_${kind})
  add_library(${owner} STATIC ${CMAKE_SOURCE_DIR}/cmake/pch_owner.cpp)
  set_target_properties(${owner} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  target_link_libraries(${owner} PRIVATE ${P_LIBS})
  target_precompile_headers(${owner} PRIVATE ${P_HEADERS})
endfunction()

if(QUILLMAR_PRECOMPILED_HEADERS)
  # Logic libraries: the standard library and QtCore.
  quillmar_pch_owner(core HEADERS ${QUILLMAR_PCH_CORE_HEADERS} LIBS Qt6::Core)
  # Test programs: the same and GoogleTest.
  quillmar_pch_owner(test HEADERS ${QUILLMAR_PCH_CORE_HEADERS} <QTemporaryDir> <gtest/gtest.h>
                     LIBS Qt6::Core GTest::gtest)
  # Views and programs with windows: the same and the widget basics.
  quillmar_pch_owner(widgets HEADERS ${QUILLMAR_PCH_CORE_HEADERS} <QApplication> <QImage> <QWidget>
                     LIBS Qt6::Widgets)
endif()

# quillmar_reuse_pch(<target> <core|test|widgets>)
function(quillmar_reuse_pch target kind)
  if(QUILLMAR_PRECOMPILED_HEADERS)
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM quillmar_pch_${kind})
    add_dependencies(${target} quillmar_pch_${kind})
    # Most targets have no moc output, and loading a header set of over 100 MB
    # into an empty file costs seconds here: the moc file parses its own headers.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
      TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()
