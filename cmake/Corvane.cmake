# Small helpers shared by every target of the project.

include(GenerateExportHeader)

set(CORVANE_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# Compile settings every target of the project shares: Qt modules and the
# logging library's switches (one logging storage per process, in corvane).
add_library(corvane_build_settings INTERFACE)
target_link_libraries(corvane_build_settings INTERFACE
  Qt5::Core Qt5::Gui Qt5::Widgets Qt5::DBus Qt5::Concurrent)
target_compile_definitions(corvane_build_settings INTERFACE
  ELPP_THREAD_SAFE ELPP_QT_LOGGING ELPP_NO_DEFAULT_LOG_FILE
  QT_DEPRECATED_WARNINGS_SINCE=0x050F00)

# One precompiled header for the whole project (Qt and the logging library),
# built once and reused by every library, plug-in, test and benchmark: with
# clang only. GCC's form of it is over 300 MB, which every compile maps and
# pages in: measured on the project's own files, that took about 4.5 s of
# system time per file and made a cold build nearly twice the processor time
# of one without it.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
endif()
add_library(corvane_pch OBJECT "${PROJECT_SOURCE_DIR}/cmake/pch.cpp")
target_link_libraries(corvane_pch PUBLIC corvane_build_settings)
target_precompile_headers(corvane_pch PRIVATE
  <QtCore/QtCore>
  <QtGui/QtGui>
  <QtWidgets/QtWidgets>
  "${PROJECT_SOURCE_DIR}/corvane/lib/core/Easylogging.h"
)

# Calls of a library's own functions are bound at link time instead of
# through the dynamic linker's symbol search at load: about half of the
# libraries' symbol relocations, which every start pays for. The program's
# libraries never replace each other's functions, so nothing relies on that
# search; their data (the logging storage among it) still binds as before.
function(corvane_bind_functions_locally name)
  target_link_options(${name} PRIVATE "LINKER:-Bsymbolic-functions")
endfunction()

# corvane_add_library(NAME EXPORT_HEADER path BASE_NAME macro-prefix)
# Creates the shared library NAME; sources are added by target_sources()
# from the subfolders.
function(corvane_add_library name)
  cmake_parse_arguments(ARG "" "EXPORT_HEADER;BASE_NAME" "" ${ARGN})
  add_library(${name} SHARED)
  add_library(Corvane::${name} ALIAS ${name})
  generate_export_header(${name}
    BASE_NAME ${ARG_BASE_NAME}
    EXPORT_FILE_NAME "${CMAKE_BINARY_DIR}/include/${ARG_EXPORT_HEADER}")
  target_include_directories(${name} PUBLIC
    "${PROJECT_SOURCE_DIR}"
    "${CMAKE_BINARY_DIR}/include")
  target_link_libraries(${name} PUBLIC corvane_build_settings)
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_precompile_headers(${name} REUSE_FROM corvane_pch)
  corvane_bind_functions_locally(${name})
endfunction()

# corvane_add_plugin(NAME DESTINATION dir SOURCES ... LIBS ...)
# A Qt plug-in library (module) placed in the built tree's plug-in folder.
function(corvane_add_plugin name)
  cmake_parse_arguments(ARG "" "DESTINATION" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE corvane ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_precompile_headers(${name} REUSE_FROM corvane_pch)
  corvane_bind_functions_locally(${name})
  if(ARG_DESTINATION)
    set_target_properties(${name} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY "${ARG_DESTINATION}")
  endif()
endfunction()

# The environment of every test process. The guard address makes any use of
# the system bus fail at once instead of reaching the machine's real system
# bus; a test that needs a bus starts its own and names it (its ENVIRONMENT
# comes later and wins). In the sanitizer build the sanitizers' options come
# too: every finding is fatal, leaks are checked, and the suppression file
# names only the one-time allocations of Qt and the system libraries.
set(TESSARY_BUS_GUARD "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/tessary-guard-socket")
# Qt makes a runtime folder in the temporary folder when the session has
# none ("runtime-<user>") and leaves it there; the tests get one in the build
# tree instead.
set(TESSARY_TEST_RUNTIME_DIR "${CMAKE_BINARY_DIR}/test-runtime")
file(MAKE_DIRECTORY "${TESSARY_TEST_RUNTIME_DIR}")
file(CHMOD "${TESSARY_TEST_RUNTIME_DIR}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# Fontconfig writes its caches into the first cache folder of its
# configuration that it may write, which for root is the machine's
# /var/cache/fontconfig; under a faked clock it takes every cache for stale
# and writes them all anew. The tests read the machine's configuration
# through one whose own cache folder, in the build tree, comes first.
set(TESSARY_TEST_FONTCONFIG "${CMAKE_BINARY_DIR}/test-fontconfig")
file(MAKE_DIRECTORY "${TESSARY_TEST_FONTCONFIG}/cache")
file(CONFIGURE OUTPUT "${TESSARY_TEST_FONTCONFIG}/fonts.conf" CONTENT [[<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <cachedir>@TESSARY_TEST_FONTCONFIG@/cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
</fontconfig>
]] @ONLY)
set(TESSARY_TEST_ENVIRONMENT "${TESSARY_BUS_GUARD}" "XDG_RUNTIME_DIR=${TESSARY_TEST_RUNTIME_DIR}"
  "FONTCONFIG_FILE=${TESSARY_TEST_FONTCONFIG}/fonts.conf")
set(TESSARY_ASAN_OPTIONS "detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1")
# A library preloaded over the C library's clock (libfaketime) looks its
# functions up on its first call, and the lookup allocates. When that first
# call comes from the allocator itself, which reads the clock while it holds
# a size class's lock to pace returning memory to the system, the process
# deadlocks on that lock. Tests that preload such a library add this to their
# ENVIRONMENT: the allocator then never reads the clock.
set(TESSARY_PRELOAD_ENVIRONMENT "")
if(TESSARY_SANITIZE)
  set(TESSARY_PRELOAD_ENVIRONMENT "ASAN_OPTIONS=${TESSARY_ASAN_OPTIONS}:allocator_release_to_os_interval_ms=-1")
  list(APPEND TESSARY_TEST_ENVIRONMENT
    "ASAN_OPTIONS=${TESSARY_ASAN_OPTIONS}"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
endif()

# The sanitizers make the code several times slower; the bound on one test
# program grows with them.
if(TESSARY_SANITIZE)
  set(TESSARY_TEST_TIMEOUT 900)
else()
  set(TESSARY_TEST_TIMEOUT 300)
endif()

# corvane_moc_collection_without_pch(TARGET)
# A target whose classes are moc'ed from their own sources (tests, benchmarks)
# has an empty moc collection file, yet GCC loads the whole precompiled
# header of Qt for it: about nine seconds of processor time for each such
# target. Its collection file is compiled without it.
function(corvane_moc_collection_without_pch name)
  set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp"
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# corvane_add_test(NAME SOURCES ... LIBS ... [ENVIRONMENT ...] [LABELS ...] [ARGS ...])
# A QtTest executable run by CTest, with ARGS, on the offscreen platform, under a fresh
# temporary TESSARY_ROOT and working directory (see tests/support).
# Qt's warning about a string connection that names no signal or slot fails
# the test.
function(corvane_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT;LABELS;DEPENDS;ARGS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE corvanetest corvane Qt5::Test ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_precompile_headers(${name} REUSE_FROM corvane_pch)
  corvane_moc_collection_without_pch(${name})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${TESSARY_TEST_ENVIRONMENT};QT_QPA_PLATFORM=offscreen;CORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};CORVANE_TREE=${TESSARY_TREE};${ARG_ENVIRONMENT}"
    FAIL_REGULAR_EXPRESSION "QObject::connect: No such (signal|slot)|QObject::connect: Parentheses expected"
    TIMEOUT ${TESSARY_TEST_TIMEOUT})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
endfunction()

# corvane_add_test_run(NAME TEST ENVIRONMENT ...)
# One more run of the test program of corvane_add_test(TEST), as test NAME,
# with its environment and the variables given on top.
function(corvane_add_test_run name test)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  add_test(NAME ${name} COMMAND ${test})
  foreach(property ENVIRONMENT FAIL_REGULAR_EXPRESSION TIMEOUT LABELS)
    get_test_property(${test} ${property} value)
    if(property STREQUAL "ENVIRONMENT")
      list(APPEND value ${ARG_ENVIRONMENT})
    endif()
    if(value)
      set_tests_properties(${name} PROPERTIES ${property} "${value}")
    endif()
  endforeach()
endfunction()

# corvane_add_benchmark(NAME SOURCES ... LIBS ...)
# Google Benchmark program; built with the project, never run by CTest.
function(corvane_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE corvane benchmark::benchmark ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  target_precompile_headers(${name} REUSE_FROM corvane_pch)
  corvane_moc_collection_without_pch(${name})
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endfunction()

# corvane_instrument_part(TARGET...)
# The targets are part of the running instrument: the run command builds
# them (target "instrument") without building tests or benchmarks.
function(corvane_instrument_part)
  add_dependencies(instrument ${ARGN})
endfunction()

# corvane_add_ui_test(NAME SOURCES ... LIBS ... [ENVIRONMENT ...] [DEPENDS ...] [ARGS ...])
# A UI test: corvane_add_test with the label "ui", the C locale and the folder
# test-images/NAME in the build tree for the screen images it renders
# (Corvane::Test::renderImage). Its main is CORVANE_UI_TEST_MAIN.
function(corvane_add_ui_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT;DEPENDS;ARGS" ${ARGN})
  set(environment "LC_ALL=C;CORVANE_IMAGE_DIR=${CMAKE_BINARY_DIR}/test-images/${name}")
  if(ARG_ENVIRONMENT)
    list(APPEND environment ${ARG_ENVIRONMENT})
  endif()
  corvane_add_test(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS}
    ENVIRONMENT "${environment}"
    LABELS ui
    DEPENDS ${ARG_DEPENDS}
    ARGS ${ARG_ARGS})
endfunction()
