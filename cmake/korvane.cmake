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
# One shared library per deliverable: comp/<dir>/*.cpp, public headers in h/.
function(kv_deliverable name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/comp/${ARG_DIR}/*.cpp)
  add_library(${name} SHARED ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/h PRIVATE ${CMAKE_SOURCE_DIR}/comp/${ARG_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# kv_test_suite(<name> DEPS <targets...>)
# One GoogleTest program per folder of tests/, every *_test.cpp in it; each test is its own CTest entry.
function(kv_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kv_testkit GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "KV_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
