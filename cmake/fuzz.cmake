# libFuzzer targets for the readers of outside input. The product is built with GCC, so a fuzzer is
# compiled by clang directly, with the sanitizers, from its own source and the reader's files; Qt
# and other libraries are linked as the files they are. Each one is a CTest entry labelled `fuzz`
# that fails on a sanitizer report, a hang or a broken property of the reader (the target aborts).
#
# vexal_add_fuzzer(<name> SOURCES <files...> [READS <files...>] [LIBS <imported targets...>]
#                  [DICT <file>] [SECONDS <n>])
# SOURCES are the target's own files and DICT its libFuzzer dictionary (relative to the current
# folder), READS the product's files it needs (relative to the source root). LIBS adds libraries
# beyond Qt6::Core (Qt6::Network, QCoro6::Core...): their headers and their library files. The
# seed corpus of fuzz_<reader> is tests/fuzz/corpus/<reader>/; the test copies it to a scratch
# folder in the build tree and runs the target there for SECONDS (15 unless told), and
# `scripts/fuzz [seconds]` runs every target longer. tests/fuzz/fuzz_check.h holds the checks the
# targets share.

find_program(VEXAL_CLANGXX NAMES clang++ clang++-14)
set(VEXAL_FUZZ_DIR ${CMAKE_BINARY_DIR}/tests/fuzz)
set(VEXAL_FUZZ_CORPORA ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus)
if(VEXAL_CLANGXX AND NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()

function(vexal_add_fuzzer name)
  if(NOT VEXAL_CLANGXX)
    return()
  endif()
  cmake_parse_arguments(F "" "DICT;SECONDS" "SOURCES;READS;LIBS" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS 15)
  endif()

  set(sources)
  foreach(file ${F_SOURCES})
    list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  foreach(file ${F_READS})
    list(APPEND sources ${CMAKE_SOURCE_DIR}/${file})
  endforeach()
  # A source's own header is a dependency too, and so are the checks the targets share.
  set(depends ${sources} ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_check.h)
  foreach(file ${sources})
    string(REGEX REPLACE "\\.cpp$" ".h" header ${file})
    if(EXISTS ${header})
      list(APPEND depends ${header})
    endif()
  endforeach()

  set(includes)
  set(libraries)
  foreach(lib Qt6::Core ${F_LIBS})
    get_target_property(dirs ${lib} INTERFACE_INCLUDE_DIRECTORIES)
    # The compiler's own folders stay out: named again they would hide its C library headers.
    list(REMOVE_ITEM dirs ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
    foreach(dir ${dirs})
      list(APPEND includes -isystem ${dir})
    endforeach()
    list(APPEND libraries $<TARGET_FILE:${lib}>)
  endforeach()

  string(REGEX REPLACE "^fuzz_" "" reader ${name})
  set(binary ${VEXAL_FUZZ_DIR}/${name})
  # Clang 14 cannot assemble coroutine bodies with the function-type check (-fsanitize=function,
  # "Cannot represent a difference across sections"); that check is the only one left out.
  add_custom_command(OUTPUT ${binary}
    COMMAND ${VEXAL_CLANGXX} -std=c++20 -g -O1 -fPIC
            -fsanitize=fuzzer,address,undefined -fno-sanitize=function -fno-sanitize-recover=all
            -I${CMAKE_SOURCE_DIR} ${includes} ${sources} ${libraries} -o ${binary}
    DEPENDS ${depends}
    COMMENT "Building the fuzzer ${name} with clang"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${binary})
  add_dependencies(fuzzers ${name})

  # The test's settings, read by the runner; scripts/fuzz runs the same files with more time.
  set(dict)
  if(F_DICT)
    get_filename_component(dict ${F_DICT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(CONFIGURE OUTPUT ${VEXAL_FUZZ_DIR}/${name}.cmake CONTENT [[
set(FUZZER "@binary@")
set(SEEDS "@VEXAL_FUZZ_CORPORA@/@reader@")
set(SCRATCH "@VEXAL_FUZZ_DIR@/@name@.corpus")
set(DICT "@dict@")
if(NOT SECONDS)
  set(SECONDS @F_SECONDS@)
endif()
include("@CMAKE_SOURCE_DIR@/cmake/run_fuzzer.cmake")
]] @ONLY)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -P ${VEXAL_FUZZ_DIR}/${name}.cmake)
  math(EXPR limit "${F_SECONDS} * 3 + 60")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${limit} LABELS fuzz)
endfunction()
