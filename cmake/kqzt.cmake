# Precompiled headers: the Qt headers nearly every file includes, compiled once for all libraries and once
# for all test programs (with the test framework's headers), and reused by every target. A header compiled
# with debug information is 30 to 45 MB with clang (200 to 270 MB with GCC), so one per target would cost
# disk and compile time for no gain.
option(KQZT_PCH "Precompile the common Qt headers" ON)
set(KQZT_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QMap> <QtCore/QVariant>
  <QtCore/QTimer> <QtCore/QDateTime> <QtCore/QDir> <QtCore/QFileInfo> <QtCore/QLocale>
  <QtGui/QColor> <QtGui/QFont> <QtGui/QPainter>
  <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QDialog> <QtWidgets/QLabel> <QtWidgets/QLineEdit>
  <QtWidgets/QPushButton> <QtWidgets/QCheckBox> <QtWidgets/QRadioButton> <QtWidgets/QGroupBox>
  <QtWidgets/QBoxLayout> <QtWidgets/QGridLayout> <QtWidgets/QTableWidget> <QtWidgets/QMenu> <QtWidgets/QMenuBar>
  <QtWidgets/QComboBox> <QtWidgets/QTabWidget> <QtWidgets/QTextEdit>
  <array> <functional> <memory> <vector>)
# The compiler takes a precompiled header only when the macros it depends on are the same, so the two
# header targets link the same Qt modules as the targets that reuse them (the QT_*_LIB macros).
if(KQZT_PCH)
  set(_pch_stub ${CMAKE_BINARY_DIR}/kqzt_pch_stub.cpp)
  # Written only when its text changes, so that configuring again compiles nothing.
  file(CONFIGURE OUTPUT ${_pch_stub} CONTENT "// The precompiled header's own translation unit.\n")
  add_library(kqzt_pch_lib STATIC ${_pch_stub})
  target_link_libraries(kqzt_pch_lib PRIVATE Qt6::Widgets)
  set_target_properties(kqzt_pch_lib PROPERTIES AUTOMOC OFF)
  target_precompile_headers(kqzt_pch_lib PRIVATE ${KQZT_PCH_HEADERS})
endif()
# clang stamps a precompiled header with the modification times of the headers in it, which the compiler
# cache cannot take (it would compile every file that uses the header again): the stamp is left out.
function(kqzt_pch_no_timestamp target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()
if(KQZT_PCH)
  kqzt_pch_no_timestamp(kqzt_pch_lib)
endif()
function(kqzt_precompile target sources)
  if(NOT KQZT_PCH)
    return()
  endif()
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources)
    return()
  endif()
  if(ARGN STREQUAL "TEST")
    if(NOT TARGET kqzt_pch_test)
      add_library(kqzt_pch_test STATIC ${CMAKE_BINARY_DIR}/kqzt_pch_stub.cpp)
      target_link_libraries(kqzt_pch_test PRIVATE kqzt_testdeps)
      set_target_properties(kqzt_pch_test PROPERTIES AUTOMOC OFF)
      kqzt_test_warnings(kqzt_pch_test)
      kqzt_pch_no_timestamp(kqzt_pch_test)
      target_precompile_headers(kqzt_pch_test PRIVATE ${KQZT_PCH_HEADERS} <gtest/gtest.h> <QtTest/QTest>)
      # QtTest's two test-data folder macros name each test folder's own folders; no test looks data up
      # through them, so they are left undefined rather than making the shared header unusable.
      target_compile_options(kqzt_pch_test PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
    endif()
    target_compile_options(${target} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
    target_precompile_headers(${target} REUSE_FROM kqzt_pch_test)
  else()
    target_precompile_headers(${target} REUSE_FROM kqzt_pch_lib)
  endif()
endfunction()

# Meta-object code: every header of `sources` with a class that needs it goes through moc into a source of
# the target, which then compiles inside the target's unity batches (the moc output is made to be joined:
# each name in it is the class's own). A translation unit of its own for it would load the precompiled
# header once more, for a second of work. A source file with such a class would need its own moc output
# included into it, which this build does not do: keep the class in a header.
# `sources` may be relative to the calling folder.
function(kqzt_moc_if_needed target sources)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  set(_headers)
  foreach(_f ${sources})
    if(_f MATCHES "\\.(h|cpp)$")
      get_filename_component(_f ${_f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      file(STRINGS ${_f} _hits REGEX "^[ \t]*(Q_OBJECT|Q_GADGET|Q_NAMESPACE)")
      if(_hits)
        if(_f MATCHES "\\.cpp$")
          message(FATAL_ERROR "${_f}: a class with Q_OBJECT, Q_GADGET or Q_NAMESPACE belongs in a header")
        endif()
        list(APPEND _headers ${_f})
      endif()
    endif()
  endforeach()
  if(_headers)
    qt6_wrap_cpp(_moc ${_headers} TARGET ${target})
    target_sources(${target} PRIVATE ${_moc})
  endif()
endfunction()

# Unity batches of at most `most` sources each, evened out: 34 sources at most 8 a batch make five batches of
# seven rather than four of eight and one of two (each batch loads the precompiled header and the folder's
# headers again, and a small last batch pays that for little). The target's sources are counted with its
# moc output, which joins the batches.
function(kqzt_unity_batches target most)
  if(NOT KQZT_UNITY)
    return()
  endif()
  if(most LESS_EQUAL 0)   # all of a target's sources in one batch
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE 0)
    return()
  endif()
  get_target_property(_sources ${target} SOURCES)
  list(FILTER _sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH _sources _n)
  if(_n EQUAL 0)
    return()
  endif()
  math(EXPR _batches "(${_n} + ${most} - 1) / ${most}")
  math(EXPR _size "(${_n} + ${_batches} - 1) / ${_batches}")
  set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${_size})
endfunction()

# One static library per source folder: every .cpp/.h/.qrc of the folder (not of its sub-folders, but for
# those named after PARTS, which belong to the folder's library).
function(kqzt_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PARTS" ${ARGN})
  set(_globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(_part ${ARG_PARTS})
    list(APPEND _globs ${CMAKE_CURRENT_SOURCE_DIR}/${_part}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${_part}/*.h)
  endforeach()
  file(GLOB _src CONFIGURE_DEPENDS ${_globs})
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  kqzt_moc_if_needed(${name} "${_src}")
  kqzt_precompile(${name} "${_src}")
  kqzt_unity_batches(${name} ${KQZT_UNITY_BATCH_SIZE})
endfunction()

# Test programs: a fixture in a file's anonymous namespace, with the TEST_F classes derived from it, is
# file-local as it should be; but in a unity batch the file is included into the batch's source, and GCC
# then takes every such derived class for one "declared in a header" with a base of internal linkage
# (-Wsubobject-linkage). That warning says nothing about a test program and is switched off for them
# alone; the program's libraries keep it.
function(kqzt_test_warnings target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# A test's limit of `seconds`, stretched by the build's KQZT_TEST_TIME_SCALE (a sanitizer build runs slower).
function(kqzt_test_seconds out seconds)
  math(EXPR _scaled "${seconds} * ${KQZT_TEST_TIME_SCALE}")
  set(${out} ${_scaled} PARENT_SCOPE)
endfunction()

# One test executable per test folder: every .cpp of the folder, with the shared test main.
# Each test case runs in its own process, so program-wide state starts fresh for every case.
# LOCK names a resource the folder's tests share: ctest then runs them one at a time. With LOCKED_CASES (a
# test filter), only the cases it matches hold the lock. The program folder is no such resource: each test
# process works on a private copy of it (tests/common/privatefolders.h), and the fixture
# "kqzt_program_folder" checks that the build's own stays as the build left it.
# LONG_CASES (a test filter) names cases that take longer than the others may (a report of thousands of rows
# rendered by the office suite): they get LONG_SECONDS, stretched as every limit is, instead of 300 s.
function(kqzt_folder_tests name)
  cmake_parse_arguments(ARG "" "LOCK;LOCKED_CASES;LONG_CASES;LONG_SECONDS" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _src MATCHES "\\.cpp")
    return()   # a folder with no tests yet
  endif()
  add_executable(${name} ${_src})
  kqzt_test_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY KQZT_TEST_FOLDERS ${CMAKE_CURRENT_SOURCE_DIR})   # for the name check
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KQZT_PROGRAM_DIR})
  target_link_libraries(${name} PRIVATE kqzt_testmain ${ARG_DEPS})
  kqzt_moc_if_needed(${name} "${_src}")
  kqzt_precompile(${name} "${_src}" TEST)
  # A test file is small beside the test headers every batch loads first, so a test program's batches
  # hold twice the library's number of files: a sixth less compile time for a clean build.
  if(KQZT_UNITY)
    math(EXPR _batch "${KQZT_UNITY_BATCH_SIZE} * 2")
    kqzt_unity_batches(${name} ${_batch})
  endif()
  # A case that hands a report to the office suite takes 10 to 20 s at rest and several times that with
  # every core busy; its own waits for the suite are bounded and name what did not answer.
  kqzt_test_seconds(_timeout 300)
  kqzt_test_seconds(_discovery 60)
  set(_props TIMEOUT ${_timeout} FIXTURES_REQUIRED kqzt_program_folder)
  if(ARG_LONG_CASES)
    if(ARG_LOCK OR NOT ARG_LONG_SECONDS)
      message(FATAL_ERROR "kqzt_folder_tests(${name}): LONG_CASES takes LONG_SECONDS, and no LOCK")
    endif()
    kqzt_test_seconds(_long ${ARG_LONG_SECONDS})
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT ${_discovery}
      TEST_FILTER "-${ARG_LONG_CASES}"
      PROPERTIES ${_props}
      WORKING_DIRECTORY ${KQZT_PROGRAM_DIR})
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT ${_discovery}
      TEST_FILTER "${ARG_LONG_CASES}"
      PROPERTIES TIMEOUT ${_long} FIXTURES_REQUIRED kqzt_program_folder
      WORKING_DIRECTORY ${KQZT_PROGRAM_DIR})
    return()
  endif()
  if(ARG_LOCK AND ARG_LOCKED_CASES)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT ${_discovery}
      TEST_FILTER "-${ARG_LOCKED_CASES}"
      PROPERTIES ${_props}
      WORKING_DIRECTORY ${KQZT_PROGRAM_DIR})
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT ${_discovery}
      TEST_FILTER "${ARG_LOCKED_CASES}"
      PROPERTIES ${_props} RESOURCE_LOCK ${ARG_LOCK}
      WORKING_DIRECTORY ${KQZT_PROGRAM_DIR})
    return()
  endif()
  if(ARG_LOCK)
    list(APPEND _props RESOURCE_LOCK ${ARG_LOCK})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT ${_discovery}
    PROPERTIES ${_props}
    WORKING_DIRECTORY ${KQZT_PROGRAM_DIR})
endfunction()
