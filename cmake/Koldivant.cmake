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

# qs_add_test(<name> LABEL unit|e2e [SHARDS <n>] [TIMEOUT <s>] [COST <s>] [SINGLE_THREADED] [WAITS]
#             [DIRS|TREES <dir>...] [SOURCES <file>...] [DEPS <target>...])
# One GoogleTest executable, run whole: a CTest test per shard of its cases (GoogleTest's
# own sharding), so the tests of one program share its start-up and run in one process,
# as a developer runs them, while the shards of a long program run side by side.
# TIMEOUT bounds one shard; COST is the program's rough seconds, by which CTest orders
# a fresh build's tests, so the longest start first. SINGLE_THREADED: the program starts
# no thread. WAITS: the program spends most of its time waiting (on peers, processes and
# timers it must wait for), so it takes none of the processors that ctest hands out when
# given a resource file of them (tools/run does): it runs beside the programs that
# compute instead of in their place. Test files keep their helpers in a namespace named after the
# file (FooTest.cpp: FooTests), since a unity build joins up to 64 files into one source.
function(qs_add_test name)
  cmake_parse_arguments(ARG "SINGLE_THREADED;WAITS" "LABEL;TIMEOUT;SHARDS;COST" "DIRS;TREES;SOURCES;DEPS" ${ARGN})
  qs_collect_sources(sources)
  if(NOT sources)
    return()
  endif()
  # The thread sanitizer finds races between threads: a program that starts none gains
  # nothing from it but a longer build and a run several times slower.
  if(ARG_SINGLE_THREADED AND QS_SANITIZE STREQUAL "thread")
    return()
  endif()
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  if(NOT ARG_COST)
    set(ARG_COST 0)
  endif()
  add_executable(${name} ${sources})
  # A test program's sources instantiate the same test framework templates over and
  # over: larger unity batches compile each instance fewer times.
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE 64)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  qs_add_test_shards(${name} ${name} ${ARG_LABEL} ${ARG_SHARDS} ${ARG_TIMEOUT} ${ARG_COST} ${ARG_WAITS})
endfunction()

# CTest tests for the shards of one GoogleTest program.
function(qs_add_test_shards name target label shards timeout cost waits)
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    if(shards EQUAL 1)
      set(test ${name})
    else()
      set(test ${name}.${index})
    endif()
    add_test(NAME ${test} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${test} PROPERTIES
      LABELS ${label} TIMEOUT ${timeout} COST ${cost}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    if(NOT waits)
      set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "processors:1")
    endif()
  endforeach()
endfunction()

# qs_add_bench(<name> SOURCES <file>... [DEPS <target>...])
# The presets build the benchmarks in `release` only, where `tools/run bench-check` runs
# each of them and fails on a benchmark in error or a figure far past its target. A build
# configured with both the tests and the benchmarks also gets a smoke run of each as a
# CTest test labelled "bench": every benchmark once at the least work
# (bench/Support/InRunBaseline.h, SmokeRun), to show that it runs and agrees with its
# baseline. A benchmark that finds such a fault skips with an error, which Google
# Benchmark reports on the output but not in its exit status.
function(qs_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark Threads::Threads)
  if(QS_BUILD_TESTS)
    add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0)
    set_tests_properties(${name} PROPERTIES
      LABELS bench TIMEOUT 120 RESOURCE_GROUPS "processors:1"
      ENVIRONMENT "KOLDIVANT_BENCH_SMOKE=1"
      FAIL_REGULAR_EXPRESSION "ERROR OCCURRED")
  endif()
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
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:qs_fuzz_replay_main>)
    if(QS_BUILD_TESTS)
      add_test(NAME fuzz.${name} COMMAND ${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
      set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 300 RESOURCE_GROUPS "processors:1")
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

# qs_add_resources(<target> <name> <type> <file> [<name> <type> <file>]...)
# Builds the files into the target as embedded resources (Platform/EmbeddedResources.h)
# under the given names and types. A source is generated at build time, so editing a
# file rebuilds it; it registers its table from a static initialiser. Add resources to
# an executable, which links Platform: in a static library the generated object would
# be dropped by the linker, as nothing refers to it.
function(qs_add_resources target)
  set(entries ${ARGN})
  list(LENGTH entries count)
  math(EXPR remainder "${count} % 3")
  if(count EQUAL 0 OR NOT remainder EQUAL 0)
    message(FATAL_ERROR "qs_add_resources(${target}): expected name, type and file triples")
  endif()
  get_property(serial TARGET ${target} PROPERTY QS_RESOURCE_SERIAL)
  if(NOT serial)
    set(serial 0)
  endif()
  math(EXPR next "${serial} + 1")
  set_property(TARGET ${target} PROPERTY QS_RESOURCE_SERIAL ${next})

  set(manifest "")
  set(files "")
  while(entries)
    list(POP_FRONT entries name type file)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE file)
    string(APPEND manifest "${name}|${type}|${file}\n")
    list(APPEND files ${file})
  endwhile()
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources${serial})
  # Written only when it changes, so a new configure alone does not rebuild the bytes.
  file(GENERATE OUTPUT ${base}.txt CONTENT "${manifest}")
  add_custom_command(
    OUTPUT ${base}.cpp
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${base}.txt -DOUTPUT=${base}.cpp -P ${QS_EMBED_RESOURCES_SCRIPT}
    DEPENDS ${files} ${base}.txt ${QS_EMBED_RESOURCES_SCRIPT}
    COMMENT "Embedding resources into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${base}.cpp)
  # Every generated table has the same names, so none is batched with another source.
  set_source_files_properties(${base}.cpp TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
set(QS_EMBED_RESOURCES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedResources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/VersionInfo.cmake)
