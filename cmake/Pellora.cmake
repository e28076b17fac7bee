# Helpers shared by every folder of the build.
include(GoogleTest)

# PELLORA_ONLY: when set, a list of folders (relative to the source root) that are the only
# optional folders built; for working on one subsystem while others are in flux.
set(PELLORA_ONLY "" CACHE STRING "Build only these optional folders")

# Adds every direct subfolder of DIR (relative to the calling folder) that has a CMakeLists.txt.
# Each subsystem owns its folder and its CMakeLists.txt; nothing else needs to list it.
function(pellora_add_subdirs dir)
  set(base "${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
  if(EXISTS "${base}/CMakeLists.txt" AND NOT dir STREQUAL ".")
    add_subdirectory(${dir})
    return()
  endif()
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${base}" "${base}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${base}/${child}" AND EXISTS "${base}/${child}/CMakeLists.txt")
      file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${base}/${child}")
      if(PELLORA_ONLY AND NOT rel IN_LIST PELLORA_ONLY)
        continue()
      endif()
      add_subdirectory("${dir}/${child}")
    endif()
  endforeach()
endfunction()

# pellora_add_gtest(NAME SOURCES a.cpp b.cpp LIBS x y)
# A GoogleTest program registered with CTest. Tests run headless (offscreen Qt), with a
# private settings store and temporary folder, and know where the build is. They find the corpus
# only through tests/support/Corpus.h: $PELLORA_CORPUS when the caller of ctest sets it, else the
# configured PELLORA_CORPUS_DIR; the test environment therefore does not pin PELLORA_CORPUS.
function(pellora_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} pellora_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    PELLORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PELLORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PELLORA_TEST=1"
               TIMEOUT 300)
endfunction()

# pellora_add_benchmark(NAME SOURCES ... LIBS ...): the program bench/run runs as "NAME".
# It lands in <build>/bench/bench_NAME and prints "figure: value (goal: ...)" lines.
# A benchmark that reads the corpus links pellora_test_support and uses tests/support/Corpus.h.
function(pellora_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${B_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${B_LIBS})
  target_compile_definitions(bench_${name} PRIVATE
    PELLORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PELLORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
