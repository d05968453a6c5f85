# Precompiled headers: the Qt headers nearly every file includes, compiled once per library or test
# program rather than once per file (a target of a few files only builds faster without).
option(KQZT_PCH "Precompile the common Qt headers per library" ON)
set(KQZT_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QMap> <QtCore/QVariant>
  <QtCore/QTimer> <QtCore/QDateTime> <QtCore/QDir> <QtCore/QFileInfo> <QtCore/QLocale>
  <QtGui/QColor> <QtGui/QFont> <QtGui/QPainter>
  <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QDialog> <QtWidgets/QLabel> <QtWidgets/QLineEdit>
  <QtWidgets/QPushButton> <QtWidgets/QCheckBox> <QtWidgets/QRadioButton> <QtWidgets/QGroupBox>
  <QtWidgets/QBoxLayout> <QtWidgets/QGridLayout> <QtWidgets/QTableWidget> <QtWidgets/QMenu> <QtWidgets/QMenuBar>
  <QtWidgets/QComboBox> <QtWidgets/QTabWidget> <QtWidgets/QTextEdit>
  <array> <functional> <memory> <vector>)
set(KQZT_PCH_MIN_SOURCES 4)
function(kqzt_precompile target sources)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources _count)
  if(KQZT_PCH AND _count GREATER_EQUAL KQZT_PCH_MIN_SOURCES)
    target_precompile_headers(${target} PRIVATE ${KQZT_PCH_HEADERS} ${ARGN})
  endif()
endfunction()

# One static library per source folder: every .cpp/.h/.qrc of the folder (not of its sub-folders).
function(kqzt_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  kqzt_precompile(${name} "${_src}")
endfunction()

# One test executable per test folder: every .cpp of the folder, with the shared test main.
# Each test case runs in its own process, so program-wide state starts fresh for every case.
# LOCK names a resource the folder's tests share (files in the program folder they change): ctest then
# runs them one at a time.
function(kqzt_folder_tests name)
  cmake_parse_arguments(ARG "" "LOCK" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _src MATCHES "\\.cpp")
    return()   # a folder with no tests yet
  endif()
  add_executable(${name} ${_src})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KQZT_PROGRAM_DIR})
  target_link_libraries(${name} PRIVATE kqzt_testmain ${ARG_DEPS})
  kqzt_precompile(${name} "${_src}" <gtest/gtest.h> <QtTest/QTest>)
  set(_props TIMEOUT 120)
  if(ARG_LOCK)
    list(APPEND _props RESOURCE_LOCK ${ARG_LOCK})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${_props}
    WORKING_DIRECTORY ${KQZT_PROGRAM_DIR})
endfunction()
