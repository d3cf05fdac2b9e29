# kv_platform_group(<group> DEPS <targets...>)
# One shared library per platform group: platform/<group>/src/*.cpp, headers in include/.
function(kv_platform_group group)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(kv_${group} SHARED ${srcs})
  target_include_directories(kv_${group} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(kv_${group} PUBLIC ${ARG_DEPS})
endfunction()

# kv_deliverable(<name> DIR <comp dir> DEPS <targets...>)
# One shared library per deliverable: comp/<dir>/*.cpp and its subsystem folders comp/<dir>/<subsystem>/*.cpp,
# public headers in h/. Private headers are included from the component's root ("engine/khd_x.h").
function(kv_deliverable name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/comp/${ARG_DIR}/*.cpp)
  add_library(${name} SHARED ${srcs})
  # Each source's internal errors name its unit: the path below the source tree, without extension.
  foreach(src ${srcs})
    file(RELATIVE_PATH unit ${CMAKE_SOURCE_DIR} ${src})
    string(REGEX REPLACE "\\.cpp$" "" unit ${unit})
    set_property(SOURCE ${src} APPEND PROPERTY COMPILE_DEFINITIONS "KV_UNIT_PATH=\"${unit}\"")
  endforeach()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/h PRIVATE ${CMAKE_SOURCE_DIR}/comp/${ARG_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# kv_test_suite(<name> DEPS <targets...> [OWN_PROCESS <Suite.Test>...])
# One GoogleTest program per folder of tests/, every *_test.cpp in it, compiled as a unity build (file-local
# names go in a namespace named after the file). Each source file is one CTest entry running its tests in one
# process; tests of values read once per process are listed in OWN_PROCESS and get an entry of their own.
function(kv_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPS;OWN_PROCESS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kv_testkit GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  set(settings ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(GENERATE OUTPUT ${settings} CONTENT
"set(KV_EXE [==[$<TARGET_FILE:${name}>]==])
set(KV_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake]==])
set(KV_SETTINGS [==[${settings}]==])
set(KV_WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(KV_ENV [==[KV_SOURCE_DIR=${CMAKE_SOURCE_DIR}]==])
set(KV_OWN_PROCESS [==[${ARG_OWN_PROCESS}]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/kv_test_groups.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${settings})
endfunction()

# kv_use_allocator(<target>...)
# The programs (the shell, the stand-in executables, the benchmarks) replace malloc process-wide with a
# scalable allocator: the design load's parallel tasks allocate by the million. The sanitizer build keeps
# the system allocator, which the sanitizers replace themselves.
set(KV_ALLOCATOR "tbb" CACHE STRING "Allocator of the programs: tbb (TBB's malloc proxy), mimalloc or system")
set_property(CACHE KV_ALLOCATOR PROPERTY STRINGS tbb mimalloc system)
function(kv_use_allocator)
  if(KV_SANITIZE OR KV_ALLOCATOR STREQUAL "system")
    return()
  endif()
  if(KV_ALLOCATOR STREQUAL "tbb")
    find_package(TBB REQUIRED COMPONENTS tbbmalloc_proxy)
    set(allocator TBB::tbbmalloc_proxy)
  elseif(KV_ALLOCATOR STREQUAL "mimalloc")
    find_package(mimalloc REQUIRED)
    set(allocator mimalloc)
  else()
    message(FATAL_ERROR "KV_ALLOCATOR: tbb, mimalloc or system, not ${KV_ALLOCATOR}")
  endif()
  # Linked although no symbol of it is referenced: loading it is what replaces malloc.
  foreach(target IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed ${allocator} -Wl,--pop-state)
  endforeach()
endfunction()
