# Run by CTest before testing (a TEST_INCLUDE_FILES entry written by kv_test_suite).
# Lists the tests of one GoogleTest program and adds one CTest entry per source file, running that
# file's tests in one process; the tests named in KV_OWN_PROCESS get an entry of their own.
# Inputs: KV_EXE, KV_LIST (cache of the generated entries), KV_SETTINGS (the file that set these),
# KV_WORKDIR, KV_ENV, KV_OWN_PROCESS (;-list).
if(NOT EXISTS "${KV_EXE}")
  add_test("${KV_EXE}_NOT_BUILT" "${KV_EXE}")
  return()
endif()

if(NOT EXISTS "${KV_LIST}" OR "${KV_EXE}" IS_NEWER_THAN "${KV_LIST}" OR "${KV_SETTINGS}" IS_NEWER_THAN "${KV_LIST}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${KV_LIST}")
  set(json "${KV_LIST}.json")
  file(REMOVE "${json}")
  execute_process(COMMAND "${KV_EXE}" --gtest_list_tests "--gtest_output=json:${json}"
                  WORKING_DIRECTORY "${KV_WORKDIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${json}")
    message(FATAL_ERROR "Listing the tests of ${KV_EXE} failed (${rc}):\n${out}")
  endif()
  file(READ "${json}" listing)

  # Tests grouped by the stem of their source file, in the program's order.
  set(stems "")
  set(own "")
  string(JSON nsuites LENGTH "${listing}" testsuites)
  math(EXPR last_suite "${nsuites} - 1")
  foreach(s RANGE ${last_suite})
    string(JSON suite GET "${listing}" testsuites ${s} name)
    string(JSON ntests LENGTH "${listing}" testsuites ${s} testsuite)
    math(EXPR last_test "${ntests} - 1")
    foreach(t RANGE ${last_test})
      string(JSON test GET "${listing}" testsuites ${s} testsuite ${t} name)
      string(JSON file GET "${listing}" testsuites ${s} testsuite ${t} file)
      set(full "${suite}.${test}")
      list(FIND KV_OWN_PROCESS "${full}" at)
      if(NOT at EQUAL -1)
        list(APPEND own "${full}")
        continue()
      endif()
      get_filename_component(stem "${file}" NAME_WE)
      list(FIND stems "${stem}" at)
      if(at EQUAL -1)
        list(APPEND stems "${stem}")
        set(filter_${stem} "")
      endif()
      string(APPEND filter_${stem} ":${full}")
    endforeach()
  endforeach()

  foreach(name IN LISTS KV_OWN_PROCESS)
    list(FIND own "${name}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${KV_EXE} has no test ${name} (listed to run in its own process)")
    endif()
  endforeach()

  set(script "")
  # Each entry runs in a folder of its own: entries run side by side and write files by fixed names.
  macro(kv_entry entry filter)
    string(APPEND script "file(MAKE_DIRECTORY [==[${KV_WORKDIR}/run/${entry}]==])\n"
           "add_test([==[${entry}]==] [==[${KV_EXE}]==] [==[--gtest_filter=${filter}]==])\n"
           "set_tests_properties([==[${entry}]==] PROPERTIES WORKING_DIRECTORY [==[${KV_WORKDIR}/run/${entry}]==] "
           "ENVIRONMENT [==[${KV_ENV}]==])\n")
  endmacro()
  foreach(stem IN LISTS stems)
    string(SUBSTRING "${filter_${stem}}" 1 -1 filter)
    kv_entry("${stem}" "${filter}")
  endforeach()
  # A lone skipped test shows as skipped; in a group, gtest names the skipped ones and the group passes.
  foreach(full IN LISTS own)
    kv_entry("${full}" "${full}")
    string(APPEND script "set_tests_properties([==[${full}]==] PROPERTIES SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
  endforeach()
  file(WRITE "${KV_LIST}" "${script}")
endif()

include("${KV_LIST}")
