# Every source folder is a layer: a static library that sees its own headers, the public ones and
# those of the layers it names. An include that points the wrong way does not compile.

add_library(public_headers INTERFACE)
target_include_directories(public_headers INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                                   $<INSTALL_INTERFACE:include>)

# qv_layer(<name> [USES <layer>...])
#
# Makes the layer <name> from the current folder's sources, main.cpp aside. Its headers are included
# by their path below src/ (or below the project, for folders outside src/): "common/log/entry.h".
function(qv_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES")
    foreach(lower IN LISTS arg_USES)
        if(NOT TARGET ${lower})
            message(FATAL_ERROR "${name} uses ${lower}, which is not below it")
        endif()
    endforeach()

    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "^src/" "" folder ${folder})
    set(view ${PROJECT_BINARY_DIR}/layers/${name})
    get_filename_component(parent ${view}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${view}/${folder} SYMBOLIC)

    file(GLOB sources CONFIGURE_DEPENDS *.cpp)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${view})
    target_link_libraries(${name} PUBLIC public_headers ${arg_USES})
endfunction()

# qv_shared_library(<name> [LAYERS <layer>...] [LINKS <shared library>...] [EXPORTS <file>])
#
# Makes lib/lib<name>.so from the code of LAYERS; what lies below them must come from LINKS, so that
# no state exists twice in a process. A later qv_add_to_library may add layers. With EXPORTS the
# library exports the names in that file ("[ordinal] name" a line) and nothing else.
function(qv_shared_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPORTS" "LAYERS;LINKS")
    add_library(${name} SHARED)
    set_target_properties(${name} PROPERTIES
        LINKER_LANGUAGE CXX LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
    target_link_libraries(${name} PUBLIC public_headers PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
    qv_add_to_library(${name} LAYERS ${arg_LAYERS} LINKS ${arg_LINKS})
    if(NOT QV_FUZZ)
        target_link_options(${name} PRIVATE LINKER:--no-undefined)
    endif()

    if(arg_EXPORTS)
        get_filename_component(exports ${arg_EXPORTS} ABSOLUTE)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${exports})
        file(STRINGS ${exports} names REGEX "^[^#]")
        list(TRANSFORM names REPLACE "^[ 0-9]+" "")
        set_target_properties(${name} PROPERTIES QV_EXPORTS "${names}")
        list(JOIN names ";\n    " listing)
        set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
        file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global:\n    ${listing};\n  local: *;\n};\n")
        target_link_options(${name} PRIVATE
            LINKER:--version-script=${script} LINKER:--no-undefined-version)
        set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})
    endif()
endfunction()

# qv_add_to_library(<name> [LAYERS <layer>...] [LINKS <shared library>...])
function(qv_add_to_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LAYERS;LINKS")
    foreach(layer IN LISTS arg_LAYERS)
        target_sources(${name} PRIVATE $<TARGET_OBJECTS:${layer}>)
    endforeach()
    target_link_libraries(${name} PRIVATE ${arg_LINKS})
endfunction()

# qv_program(<name> USES <layer>...)
#
# Makes bin/<name> from the current folder's main.cpp, with all of its layers linked in.
function(qv_program name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES")
    add_executable(${name} main.cpp)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
    target_link_libraries(${name} PRIVATE ${arg_USES})
endfunction()

# Adds every folder below the current one that has a CMakeLists.txt, except those named.
function(qv_add_subfolders)
    file(GLOB lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} */CMakeLists.txt)
    list(TRANSFORM lists REPLACE "/CMakeLists.txt" "")
    foreach(folder IN LISTS lists)
        if(NOT folder IN_LIST ARGN)
            add_subdirectory(${folder})
        endif()
    endforeach()
endfunction()
