# Shared compile settings and the helpers that declare the project's libraries and test suites.

add_library(zorvane_options INTERFACE)
target_compile_options(zorvane_options INTERFACE -Wall -Wextra)
if(ZORVANE_WARNINGS_AS_ERRORS)
  target_compile_options(zorvane_options INTERFACE -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 at -O3 reports overlapping copies inside std::string's operator+ that cannot happen
  # (a known false alarm of that release); every string concatenation would trip it.
  target_compile_options(zorvane_options INTERFACE -Wno-restrict)
endif()
target_include_directories(zorvane_options INTERFACE "${PROJECT_SOURCE_DIR}")
if(ZORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZORVANE_FUZZ needs clang (libFuzzer)")
  endif()
  # Coverage feedback for the fuzzers in every library they link.
  target_compile_options(zorvane_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(ZORVANE_SANITIZE)
  target_compile_options(zorvane_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(zorvane_options INTERFACE -fsanitize=address,undefined)
endif()

# zorvane_unity_batches(<target> <size>): compile the target's files <size> at a time (1: each
# on its own). Most of a file's compile is parsing the headers every file of a folder shares,
# which a batch does once. Names local to one file (helpers in an anonymous namespace, statics,
# fixtures, constants) therefore share a translation unit with their neighbours and must differ
# from theirs; a clash stops the build with the compiler's "redefinition" error naming both
# files. A file that cannot share one says so with
# set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON), anywhere in its
# folder's CMakeLists.txt: the batches are written when the folder has been read.
#
# The batch files include their members by paths relative to themselves (CMake's own unity
# files name them absolutely), so a clone in another place compiles the same text and reuses
# the compiler cache.
function(zorvane_unity_batches target size)
  if(size GREATER 1)
    # Arguments of a deferred call are read when it runs: pass the values, not the names.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL zorvane_write_unity_batches ${target} ${size})")
  endif()
endfunction()

function(zorvane_write_unity_batches target size)
  get_target_property(sources ${target} SOURCES)
  set(batch_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches")
  set(members)
  foreach(source IN LISTS sources)
    get_source_file_property(skip "${source}" SKIP_UNITY_BUILD_INCLUSION)
    if(source MATCHES "\\.cpp$" AND NOT skip)
      list(APPEND members "${source}")
    endif()
  endforeach()
  list(LENGTH members count)
  set(index 0)
  set(batch 0)
  set(content "")
  set(depends)
  foreach(member IN LISTS members)
    cmake_path(ABSOLUTE_PATH member BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
      OUTPUT_VARIABLE absolute)
    file(RELATIVE_PATH relative "${batch_dir}" "${absolute}")
    string(APPEND content "#include \"${relative}\"\n")
    set_source_files_properties("${member}" PROPERTIES HEADER_FILE_ONLY ON)
    # A member's extra inputs (the file an embedded resource includes, say) are the batch's.
    get_source_file_property(member_depends "${member}" OBJECT_DEPENDS)
    if(member_depends)
      list(APPEND depends ${member_depends})
    endif()
    math(EXPR index "${index} + 1")
    math(EXPR in_batch "${index} % ${size}")
    if(in_batch EQUAL 0 OR index EQUAL count)
      set(batch_file "${batch_dir}/batch_${batch}.cpp")
      file(CONFIGURE OUTPUT "${batch_file}" CONTENT
        "// Files of one folder share this translation unit: their file-local names must differ.\n${content}"
        @ONLY)
      target_sources(${target} PRIVATE "${batch_file}")
      if(depends)
        set_source_files_properties("${batch_file}" PROPERTIES OBJECT_DEPENDS "${depends}")
      endif()
      set(content "")
      set(depends)
      math(EXPR batch "${batch} + 1")
    endif()
  endforeach()
endfunction()

# zorvane_area(<target> [DEPS <targets>...] [EXCLUDE <files>...]): a static library of every
# .cpp in the calling folder (not its sub-folders, which are areas of their own).
function(zorvane_area target)
  cmake_parse_arguments(AREA "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(excluded IN LISTS AREA_EXCLUDE)
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC zorvane_options ${AREA_DEPS})
    zorvane_unity_batches(${target} ${ZORVANE_LIBRARY_UNITY_BATCH})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE zorvane_options ${AREA_DEPS})
  endif()
endfunction()

# zorvane_test_suite(<label> [USES_GPU] [ISOLATED] [XVFB] [VALIDATION_FILTER <pattern>]
# [SHARDS <count>] [DEPS <targets>...]): one GoogleTest program of every .cpp in the calling folder, registered with
# CTest under the label. USES_GPU for suites that open an SDL GPU device; ISOLATED for suites whose
# tests each need a fresh process; XVFB for suites that need a real window (SDL's GPU renderer,
# swapchains): each run gets an X server of its own (scripts/with_xvfb.sh) and SDL's x11 video
# driver. VALIDATION_FILTER limits the validation run to the tests it names (GoogleTest's filter),
# for suites whose every test is a long program run on the software device; SHARDS sets the
# number of shards where a few files hold many long tests.
function(zorvane_test_suite label)
  cmake_parse_arguments(SUITE "USES_GPU;ISOLATED;XVFB" "VALIDATION_FILTER;SHARDS" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(target zorvane_tests_${label})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE zorvane_options zorvane_test_environment zorvane_test_support ${SUITE_DEPS}
    GTest::gtest GTest::gmock GTest::gtest_main)
  if(ZORVANE_SANITIZE)
    # Test bodies are large functions of assertion macros; optimising them costs a quarter of
    # the tree's compile time and buys nothing (the code under test keeps its own flags).
    target_compile_options(${target} PRIVATE -O0)
  endif()
  # Most of a test file's compile is parsing and instantiating GoogleTest and gmock, which a
  # batch does once.
  zorvane_unity_batches(${target} ${ZORVANE_TEST_UNITY_BATCH})
  set(suite_environment "")
  if(SUITE_XVFB)
    find_program(XVFB Xvfb REQUIRED)
    # Every run of the program (CTest's and the listing of its tests) gets an X server of its own,
    # which picks a free display itself: xvfb-run's search for one races when suites start at once.
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
      "${PROJECT_SOURCE_DIR}/scripts/with_xvfb.sh")
    set(suite_environment "SDL_VIDEO_DRIVER=x11")
  endif()
  if(SUITE_USES_GPU)
    target_link_libraries(${target} PRIVATE zorvane_test_gpu_environment zorvane_test_gpu_kit
      ${CMAKE_DL_LIBS})
    if(ZORVANE_SANITIZE)
      # The software device's compute threads allocate and free a small page-aligned block per
      # invocation; AddressSanitizer's quarantine counts those blocks by their requested size,
      # so its default 256 MB held ~10 GB of pages per process and several suites at once ran
      # the machine out of memory. A small quarantine still catches a prompt use after free.
      list(APPEND suite_environment "ASAN_OPTIONS=quarantine_size_mb=8")
    endif()
    # The same suite once more in SDL's debug mode with the Vulkan validation layer (label
    # gpu_validation): any message of the layer fails it.
    set(validation_filter "")
    if(SUITE_VALIDATION_FILTER)
      set(validation_filter "--gtest_filter=${SUITE_VALIDATION_FILTER}")
    endif()
    add_test(NAME ${label}_validation COMMAND ${target} --gtest_brief=1 ${validation_filter}
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
    set_tests_properties(${label}_validation PROPERTIES LABELS gpu_validation
      ENVIRONMENT "ZORVANE_TEST_GPU_VALIDATION=1;VK_LAYER_SETTINGS_PATH=${ZORVANE_VULKAN_LAYER_SETTINGS};${suite_environment}"
      FAIL_REGULAR_EXPRESSION "Validation (Error|Warning|Performance Warning|Information)|VUID-")
  endif()
  if(SUITE_ISOLATED)
    # Listing a large sanitizer-built suite can take seconds on a loaded machine.
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
      PROPERTIES LABELS ${label} ENVIRONMENT "${suite_environment}")
    return()
  endif()
  # Other suites run in a few shards (GoogleTest's own sharding), not one process per test:
  # a sanitizer-built suite spends a few tenths of a second starting up, which once per test
  # was most of the test phase. A shard's output names every failing test.
  list(LENGTH sources source_count)
  math(EXPR shards "(${source_count} + 3) / 4")
  if(shards GREATER 8)
    set(shards 8)
  endif()
  if(SUITE_SHARDS)
    set(shards ${SUITE_SHARDS})
  endif()
  math(EXPR last_shard "${shards} - 1")
  foreach(shard RANGE ${last_shard})
    set(name ${label})
    if(shards GREATER 1)
      set(name ${label}_${shard})
    endif()
    add_test(NAME ${name} COMMAND ${target} --gtest_brief=1
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
    set_tests_properties(${name} PROPERTIES LABELS ${label}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard};${suite_environment}")
  endforeach()
endfunction()

# zorvane_add_subfolders(): add_subdirectory for every sub-folder of the calling folder that
# has a CMakeLists.txt, so a new component folder needs no registration.
function(zorvane_add_subfolders)
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*")
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${entry}" AND EXISTS "${entry}/CMakeLists.txt")
      add_subdirectory("${entry}")
    endif()
  endforeach()
endfunction()
