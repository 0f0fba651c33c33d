# Installation and packaging:
#   bin/      velmora (the command), nlpe-cut, the DLLs on Windows, and
#             system/, the dictionary folder the library looks for beside the
#             host executable
#   lib/      libVelmora.so and libNLPE.so, or the import libraries on Windows;
#             cmake/Velmora (find_package(Velmora) -> Velmora::Velmora) and
#             pkgconfig/velmora.pc
#   include/  velmora.h
# `cpack` in the build folder makes a .tar.gz, or with MinGW a .zip.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELMORA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Velmora)

if(NOT WIN32)
  # Installed files find each other by relative paths, so the tree can move.
  file(RELATIVE_PATH velmora_bin_to_lib /x/${CMAKE_INSTALL_BINDIR} /x/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(Velmora NLPE PROPERTIES INSTALL_RPATH "$ORIGIN")
  foreach(tool velmora nlpe-cut)
    if(TARGET ${tool})
      set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/${velmora_bin_to_lib}")
    endif()
  endforeach()
endif()

install(TARGETS Velmora EXPORT VelmoraTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS NLPE
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(tool velmora nlpe-cut)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/include/velmora.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The dictionary goes beside the command; a program of your own needs a copy
# of system/ beside its own executable.
install(DIRECTORY ${VELMORA_BIN_DIR}/system DESTINATION ${CMAKE_INSTALL_BINDIR})

install(EXPORT VelmoraTargets NAMESPACE Velmora:: DESTINATION ${VELMORA_CMAKE_DIR})
file(WRITE ${CMAKE_BINARY_DIR}/VelmoraConfig.cmake
  "include(\${CMAKE_CURRENT_LIST_DIR}/VelmoraTargets.cmake)\n")
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VelmoraConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VelmoraConfig.cmake
              ${CMAKE_BINARY_DIR}/VelmoraConfigVersion.cmake
        DESTINATION ${VELMORA_CMAKE_DIR})

# pkg-config, relocatable: paths relative to the .pc file.
file(RELATIVE_PATH velmora_pc_to_prefix /x/${CMAKE_INSTALL_LIBDIR}/pkgconfig /x)
file(WRITE ${CMAKE_BINARY_DIR}/velmora.pc
"prefix=\${pcfiledir}/${velmora_pc_to_prefix}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: Velmora
Description: Extractive summaries of GBK-encoded Chinese documents
Version: ${PROJECT_VERSION}
Libs: -L\${libdir} -lVelmora
Cflags: -I\${includedir}
")
install(FILES ${CMAKE_BINARY_DIR}/velmora.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(CPACK_PACKAGE_NAME Velmora)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Extractive summaries of GBK-encoded Chinese documents")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR TGZ)
endif()
include(CPack)
