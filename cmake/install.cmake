# What `cmake --install` puts under a prefix:
#
#   bin/                          installer, diskinstall
#   lib/                          the four libraries of the suite's servers and those they rest on
#   include/quillmarsh/           their C headers
#   lib/cmake/Quillmarsh/         the package: find_package(Quillmarsh) gives Quillmarsh::qv_os, ...
#   share/quillmarsh/diskettes/   disk1 to disk4, from which diskinstall puts the suite on a machine
#
# A server program links the libraries whose calls it makes; each finds those below it beside
# itself, wherever the prefix is.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QV_PACKAGE_VERSION 3.1)
set(qv_libraries qv_os qv_obj qv_appc qv_cmdif qv_dc qv_commo rysess rytp qv_platform)
set(qv_package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/Quillmarsh)

set_target_properties(${qv_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS installer diskinstall RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set_target_properties(public_headers PROPERTIES EXPORT_NAME headers)
install(TARGETS ${qv_libraries} public_headers EXPORT QuillmarshTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/quillmarsh
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
if(TARGET media)
    foreach(number 1 2 3 4)
        install(DIRECTORY ${PROJECT_BINARY_DIR}/media/disk${number}
                DESTINATION ${CMAKE_INSTALL_DATADIR}/quillmarsh/diskettes)
    endforeach()
endif()

install(EXPORT QuillmarshTargets NAMESPACE Quillmarsh:: DESTINATION ${qv_package_folder})
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/QuillmarshConfig.cmake CONTENT [[
# The libraries of Quillmarsh servers: link Quillmarsh::qv_os, Quillmarsh::qv_obj,
# Quillmarsh::qv_appc, Quillmarsh::qv_cmdif, or Quillmarsh::qv_dc and Quillmarsh::qv_commo for the
# calls of <quillmarsh/dc*.h> and <quillmarsh/commo.h>. Each brings the include folder.
include("${CMAKE_CURRENT_LIST_DIR}/QuillmarshTargets.cmake")
]] @ONLY)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuillmarshConfigVersion.cmake
                                 VERSION ${QV_PACKAGE_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuillmarshConfig.cmake
              ${PROJECT_BINARY_DIR}/QuillmarshConfigVersion.cmake
        DESTINATION ${qv_package_folder})
