# GoogleTest executables as CTest tests, with labels that survive discovery.
#
#   tarvolo_discover_tests(target LABELS unit threads [TIMEOUT 60] [ENVIRONMENT A=1 B=2])
#
# gtest_discover_tests flattens a list given in its PROPERTIES (LABELS "unit;threads" leaves
# only "unit", and the ThreadSanitizer run selects by the "threads" label), so the properties
# are set by a file that CTest reads after the discovered tests.
include(GoogleTest)

function(tarvolo_discover_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "LABELS;ENVIRONMENT")
    gtest_discover_tests(${target} TEST_LIST ${target}_TESTS DISCOVERY_TIMEOUT 30)
    set(props "")
    if(arg_LABELS)
        string(APPEND props " LABELS \"${arg_LABELS}\"")
    endif()
    if(arg_TIMEOUT)
        string(APPEND props " TIMEOUT ${arg_TIMEOUT}")
    endif()
    if(arg_ENVIRONMENT)
        string(APPEND props " ENVIRONMENT \"${arg_ENVIRONMENT}\"")
    endif()
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
    file(WRITE ${file}
        "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES${props})\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
