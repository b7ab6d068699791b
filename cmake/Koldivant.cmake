# Build helpers shared by every component.

# Collects the .cpp files directly inside DIRS and anywhere below TREES
# (paths relative to the calling CMakeLists.txt).
macro(qs_collect_sources out)
  set(${out} ${ARG_SOURCES})
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND ${out} ${found})
  endforeach()
  foreach(dir ${ARG_TREES})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND ${out} ${found})
  endforeach()
endmacro()

# A component that has no sources yet gets no target, so a tree under construction
# still configures.

# qs_add_library(<name> [DIRS <dir>...] [TREES <dir>...] [SOURCES <file>...] [DEPS <target>...])
# One static library from the collected sources.
function(qs_add_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;TREES;SOURCES;DEPS" ${ARGN})
  qs_collect_sources(sources)
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# qs_add_test(<name> LABEL unit|e2e [DIRS|TREES <dir>...] [SOURCES <file>...] [DEPS <target>...])
# One GoogleTest executable; every test in it becomes a CTest test with the label.
function(qs_add_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "DIRS;TREES;SOURCES;DEPS" ${ARGN})
  qs_collect_sources(sources)
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
    TEST_PREFIX "${name}.")
endfunction()

# qs_add_bench(<name> SOURCES <file>... [DEPS <target>...])
function(qs_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark Threads::Threads)
endfunction()

# qs_add_fuzz(<name> SOURCES <file>... [DEPS <target>...])
# With QS_FUZZ a libFuzzer binary; otherwise the same target linked with a replay
# driver that runs every file of fuzz/corpus/<name> once, as a CTest test labelled
# "fuzz", so the sanitizer builds keep the corpus passing.
function(qs_add_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} Threads::Threads)
  if(QS_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    if(QS_BUILD_TESTS)
      add_test(NAME fuzz.${name} COMMAND ${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
      set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 300)
    endif()
  endif()
endfunction()

# Adds every immediate subdirectory that has a CMakeLists.txt.
function(qs_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
