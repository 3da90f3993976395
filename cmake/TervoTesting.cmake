# tervo_add_test_folder(FOLDER [EXCLUDE subfolder...] LIBS lib...)
# Every *Test.cpp in FOLDER and its subfolders becomes one GoogleTest program whose cases CTest
# runs one by one. A subfolder with a CMakeLists.txt of its own registers itself, and those named
# in EXCLUDE are registered by another call (with other libraries).
#  - *NetnsTest.cpp runs each case in a private network namespace (label "netns"), so the
#    service's fixed ports never collide and nothing it sends leaves the test.
#  - *SlowTest.cpp carries the label "slow" (long real-time behaviour; still run by CI);
#    *NetnsSlowTest.cpp is both.
#  - *WidgetTest.cpp runs offscreen (label "widget").
#  - *ScreenshotTest.cpp runs under a virtual display (xvfb-run -a, through
#    tests/support/run-under-xvfb.sh) and sets the xcb platform
#    itself (label "screenshot"); the target's CROSSCOMPILING_EMULATOR makes test discovery and
#    every test run go through xvfb-run.
#  - *NetnsScreenshotTest.cpp is both: the program enters its namespace under the display, which
#    it reaches through the display's socket file (the namespace hides only the abstract one).
include(GoogleTest)
# Sets TERVO_BUILD_DIR, TERVO_SOURCE_DIR and QT_QPA_PLATFORM=offscreen in every test program.
set(TERVO_TEST_ENVIRONMENT_SOURCE ${CMAKE_SOURCE_DIR}/tests/support/TestEnvironment.cpp)
find_package(GTest REQUIRED)

function(tervo_add_test_folder folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;LIBS" ${ARGN})
  get_filename_component(folder ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${folder}/*Test.cpp)
  file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS ${folder}/*/CMakeLists.txt)
  foreach(list_file ${own_lists})
    get_filename_component(subfolder ${list_file} DIRECTORY)
    list(FILTER test_sources EXCLUDE REGEX "^${subfolder}/")
  endforeach()
  foreach(excluded ${ARG_EXCLUDE})
    list(FILTER test_sources EXCLUDE REGEX "^${folder}/${excluded}/")
  endforeach()
  foreach(source ${test_sources})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source} ${TERVO_TEST_ENVIRONMENT_SOURCE})
    target_compile_definitions(${name} PRIVATE TERVO_BUILD_DIR_DEFAULT="${CMAKE_BINARY_DIR}"
                                               TERVO_SOURCE_DIR_DEFAULT="${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} TervoTestSupport GTest::gmock)
    set(labels "")
    if(name MATCHES "Netns(Slow)?(Screenshot)?Test$")
      target_link_libraries(${name} PRIVATE TervoNetnsMain)
      list(APPEND labels netns)
    else()
      target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    if(name MATCHES "SlowTest$")
      list(APPEND labels slow)
    endif()
    if(name MATCHES "WidgetTest$")
      list(APPEND labels widget)
    endif()
    if(name MATCHES "ScreenshotTest$")
      list(APPEND labels screenshot)
      set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/support/run-under-xvfb.sh)
    endif()
    if(NOT labels)
      set(labels unit)
    endif()
    # One label per test ("netns-slow" for both): a list would be split by test discovery.
    # ctest -L takes a regular expression, so -L netns and -L slow both match it.
    list(JOIN labels "-" labels)
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${labels}")
  endforeach()
endfunction()
