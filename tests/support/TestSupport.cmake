# Support shared by every test folder. It is built whatever PELLORA_ONLY names, before the
# folders that use it.

# Where the corpus is (PELLORA_CORPUS, else the configured folder) and the skip when it is absent.
# Every test program links it (pellora_add_gtest) and so finds the headers of tests/support as
# "support/...", the header-only ones (QtApplication.h, QStringPrinter.h) included.
add_library(pellora_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Corpus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Corpus.h)
target_include_directories(pellora_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(pellora_test_support PUBLIC Qt6::Core)
target_compile_definitions(pellora_test_support PRIVATE PELLORA_CORPUS_DIR="${PELLORA_CORPUS_DIR}")

# Scripted user interface, recording lister host and scripted extraction windows.
add_library(pellora_test_fakes STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ScriptedUi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptedUi.h
  ${CMAKE_CURRENT_LIST_DIR}/RecordingListerHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RecordingListerHost.h
  ${CMAKE_CURRENT_LIST_DIR}/ScriptedExtractUi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptedExtractUi.h)
target_include_directories(pellora_test_fakes PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(pellora_test_fakes PUBLIC pellora_core)
