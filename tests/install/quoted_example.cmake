# Checks that every C block of a document is a run of whole lines of the program that it quotes, so
# that what the document shows is what the build compiles. Indentation does not count.
#
# cmake -DDOCUMENT=<markdown file> -DPROGRAM=<C file> -P quoted_example.cmake

cmake_minimum_required(VERSION 3.25)

# Each line of `text` without its leading blanks, and the whole between two newlines.
function(unindented text result)
    string(REGEX REPLACE "\n[ \t]+" "\n" text "\n${text}")
    set(${result} "${text}\n" PARENT_SCOPE)
endfunction()

file(READ ${DOCUMENT} document)
file(READ ${PROGRAM} program)
unindented("${program}" program)

set(opening "```c\n")
set(blocks 0)
while(TRUE)
    string(FIND "${document}" "${opening}" start)
    if(start EQUAL -1)
        break()
    endif()
    string(LENGTH "${opening}" length)
    math(EXPR start "${start} + ${length}")
    string(SUBSTRING "${document}" ${start} -1 document)
    string(FIND "${document}" "```" end)
    if(end EQUAL -1)
        message(FATAL_ERROR "${DOCUMENT}: a C block has no end")
    endif()
    string(SUBSTRING "${document}" 0 ${end} block)
    string(SUBSTRING "${document}" ${end} -1 document)
    string(REGEX REPLACE "\n$" "" block "${block}")
    unindented("${block}" block)
    string(FIND "${program}" "${block}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "${DOCUMENT} shows lines that are not in ${PROGRAM}:${block}")
    endif()
    math(EXPR blocks "${blocks} + 1")
endwhile()
if(blocks EQUAL 0)
    message(FATAL_ERROR "${DOCUMENT} shows no C block")
endif()
message(STATUS "${DOCUMENT}: each of its ${blocks} C blocks is in ${PROGRAM}")
