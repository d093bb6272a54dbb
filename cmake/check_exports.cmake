# Fails unless LIBRARY exports exactly NAMES (separated by commas), and those are COUNT.

execute_process(COMMAND ${NM} --dynamic --defined-only --format=just-symbols ${LIBRARY}
                OUTPUT_VARIABLE exported OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" exported "${exported}")
string(REPLACE "," ";" expected "${NAMES}")
list(SORT exported)
list(SORT expected)
list(LENGTH exported count)
if(NOT exported STREQUAL expected OR NOT count EQUAL COUNT)
    message(FATAL_ERROR "${LIBRARY} exports ${count} names, not the ${COUNT} listed: ${exported}")
endif()
