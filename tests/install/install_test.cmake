# Installs the build under a prefix of its own and uses what is there: diskinstall puts the suite
# on a new machine from the installed diskettes, the installer starts there and quits, a program
# built with find_package(Quillmarsh) calls each library, and the example store server and its
# client build.
#
# cmake -DBUILD=<build folder> -DCONSUMER=<its source> -DWORK=<scratch folder>
#       -DGENERATOR=<generator> -DC_COMPILER=<compiler> -P install_test.cmake

# check(<what> <expected output> [INPUT <file>] [IN <folder>] COMMAND <command>...)
function(check what expected)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "INPUT;IN" "COMMAND")
    set(options)
    if(arg_INPUT)
        list(APPEND options INPUT_FILE ${arg_INPUT})
    endif()
    if(arg_IN)
        list(APPEND options WORKING_DIRECTORY ${arg_IN})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env QV_MACHINE=${machine} QV_CLOCK_RATE=100
                            ${arg_COMMAND}
                    ${options} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR NOT output MATCHES "${expected}")
        message(FATAL_ERROR "${what} ended with ${result}:\n${output}")
    endif()
    message(STATUS "${what}: done")
endfunction()

set(prefix ${WORK}/prefix)
set(machine ${WORK}/machine)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${machine}/drives/c)

check("Installing" "Installing: ${prefix}/lib/cmake/Quillmarsh/QuillmarshConfig.cmake"
      COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

file(GLOB diskettes ${prefix}/share/quillmarsh/diskettes/disk?)
foreach(diskette IN LISTS diskettes)
    file(COPY ${diskette}/ DESTINATION ${machine}/drives/a)
endforeach()
file(WRITE ${WORK}/enter "\r")
file(WRITE ${WORK}/quit "q\r")
check("diskinstall" "Copying of Quillmarsh server files OK" INPUT ${WORK}/enter IN ${machine}/drives/a
      COMMAND ${prefix}/bin/diskinstall)
check("installer" "Select \\(1-9 or q to quit\\)" INPUT ${WORK}/quit IN ${machine}/drives/c/qv
      COMMAND ${prefix}/bin/installer)

check("Configuring the consumer" ""
      COMMAND ${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/consumer -G ${GENERATOR}
              -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
check("Building the consumer" "" COMMAND ${CMAKE_COMMAND} --build ${WORK}/consumer)
check("The consumer" "^every library answered\n$" COMMAND ${WORK}/consumer/consumer)
