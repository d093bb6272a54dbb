find_package(GTest REQUIRED)
include(GoogleTest)

add_custom_target(fuzzers)
add_custom_target(benchmarks)

# A test's label is its folder under tests/.
function(qv_test_label result)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "/.*" "" folder ${folder})
    set(${result} ${folder} PARENT_SCOPE)
endfunction()

function(qv_register_tests target)
    qv_test_label(label)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         PROPERTIES LABELS ${label} TIMEOUT 600 ${ARGN})
endfunction()

# qv_tests(<name> [USES <layer>...] [NEEDS <target>...] [SOURCES <file>...])
#
# Makes the test program <name>_tests from the current folder's *_test.cpp and SOURCES. NEEDS are
# the programs and plug-ins that the tests run.
function(qv_tests name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;NEEDS;SOURCES")
    file(GLOB sources CONFIGURE_DEPENDS *_test.cpp)
    add_executable(${name}_tests ${sources} ${arg_SOURCES})
    # Test bodies are large and run once: optimising them only lengthens the build.
    target_compile_options(${name}_tests PRIVATE -O0)
    target_link_libraries(${name}_tests PRIVATE test_main ${arg_USES})
    if(arg_NEEDS)
        add_dependencies(${name}_tests ${arg_NEEDS})
    endif()
    qv_register_tests(${name}_tests)
endfunction()

# Checks that a library exports its export list, <count> names, and nothing else.
function(qv_export_test library count)
    qv_test_label(label)
    get_target_property(names ${library} QV_EXPORTS)
    list(JOIN names "," names)
    add_test(NAME ${library}.exports_its_list_and_nothing_else
             COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${library}>
                     -DNAMES=${names} -DCOUNT=${count}
                     -P ${PROJECT_SOURCE_DIR}/cmake/check_exports.cmake)
    set_tests_properties(${library}.exports_its_list_and_nothing_else PROPERTIES LABELS ${label})
endfunction()

# qv_fuzz_target(<name> USES <layer>... [NEEDS <target>...])
#
# Makes <name>_fuzz from <name>_fuzz.cpp: with libFuzzer in the fuzz build, and otherwise as a test
# that replays tests/fuzz/corpus/<name>.
function(qv_fuzz_target name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;NEEDS")
    add_executable(${name}_fuzz ${name}_fuzz.cpp)
    target_link_libraries(${name}_fuzz PRIVATE ${arg_USES})
    if(arg_NEEDS)
        add_dependencies(${name}_fuzz ${arg_NEEDS})
    endif()
    if(QV_FUZZ)
        target_link_libraries(${name}_fuzz PRIVATE fuzz_start)
        target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
        add_dependencies(fuzzers ${name}_fuzz)
    else()
        target_link_libraries(${name}_fuzz PRIVATE fuzz_replay test_main)
        add_test(NAME fuzz.${name}_corpus COMMAND ${name}_fuzz)
        set_tests_properties(fuzz.${name}_corpus PROPERTIES LABELS fuzz TIMEOUT 600
            ENVIRONMENT QV_CORPUS=${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
    endif()
endfunction()

# qv_benchmark(<name> USES <layer or peer library>... [NEEDS <target>...] [SOURCES <file>...])
#
# Makes <name>_bench from <name>_bench.cpp; only the target "benchmarks" builds it.
function(qv_benchmark name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;NEEDS;SOURCES")
    add_executable(${name}_bench EXCLUDE_FROM_ALL ${name}_bench.cpp ${arg_SOURCES})
    target_link_libraries(${name}_bench PRIVATE bench_main ${arg_USES})
    if(arg_NEEDS)
        add_dependencies(${name}_bench ${arg_NEEDS})
    endif()
    add_dependencies(benchmarks ${name}_bench)
endfunction()
