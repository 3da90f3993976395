# tervo_add_test_folder(FOLDER LIBS lib...)
# Every *Test.cpp directly in FOLDER becomes one GoogleTest program whose cases CTest runs one by one.
#  - *NetnsTest.cpp runs each case in a private network namespace (label "netns"), so the
#    service's fixed ports never collide and nothing it sends leaves the test.
#  - *SlowTest.cpp carries the label "slow" (long real-time behaviour; still run by CI).
#  - *WidgetTest.cpp runs offscreen (label "widget").
include(GoogleTest)
find_package(GTest REQUIRED)

function(tervo_add_test_folder folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${folder}/*Test.cpp)
  foreach(source ${test_sources})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} TervoTestSupport GTest::gmock)
    set(labels "")
    if(name MATCHES "NetnsTest$")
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
    if(NOT labels)
      set(labels unit)
    endif()
    # Semicolons escaped: the discovered tests' property list would split them otherwise.
    set(environment "QT_QPA_PLATFORM=offscreen\\;TERVO_BUILD_DIR=${CMAKE_BINARY_DIR}\\;TERVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${labels}" ENVIRONMENT "${environment}")
  endforeach()
endfunction()
