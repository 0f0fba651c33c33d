# Installation and packaging:
#   bin/      velmora (the command), nlpe-cut, the DLLs on Windows
#   lib/      libVelmora.so.1 and libNLPE.so.1 with their libVelmora.so and
#             libNLPE.so links, libvelmora-serve.so (the module `velmora
#             serve` loads, where the build has serve), or on Windows the
#             import libraries Velmora.lib and NLPE.lib with velmora.def and
#             nlpe.def;
#             lib/cmake/Velmora (find_package(Velmora) -> Velmora::Velmora,
#             VELMORA_DICT_DIR, velmora_copy_dictionary()) and
#             pkgconfig/velmora.pc (with a dictdir variable)
#   include/  velmora.h, and nlpe.h for hosts that call the segmenter
#   share/doc/velmora/LICENSE, or on Windows LICENSE and README.txt at the top
#   share/velmora/system/
#             the dictionary folder; the installed commands find it there by
#             themselves, other hosts name it in VELMORA_DICT_DIR or copy it
#             beside their executable
# `cpack` in the build folder makes a .tar.gz, or with MinGW a .zip.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELMORA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Velmora)
set(VELMORA_DICT_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/velmora/system)

# The installed commands look for the dictionary at this path from their
# own folder when there is no "system" beside them.
file(RELATIVE_PATH velmora_bin_to_dict /x/${CMAKE_INSTALL_BINDIR} /x/${VELMORA_DICT_INSTALL_DIR})
foreach(target velmora_cli nlpe-cut)
  if(TARGET ${target})
    target_compile_definitions(${target} PRIVATE
      VELMORA_INSTALLED_DICTIONARY="${velmora_bin_to_dict}")
  endif()
endforeach()

if(NOT WIN32)
  # Installed files find each other by relative paths, so the tree can move.
  file(RELATIVE_PATH velmora_bin_to_lib /x/${CMAKE_INSTALL_BINDIR} /x/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(Velmora NLPE PROPERTIES INSTALL_RPATH "$ORIGIN")
  if(TARGET velmora_serve_module)
    set_target_properties(velmora_serve_module PROPERTIES INSTALL_RPATH "$ORIGIN")
    # The installed command looks for the module in its library folder.
    target_compile_definitions(velmora_serve PRIVATE
      VELMORA_INSTALLED_LIBRARIES="${velmora_bin_to_lib}")
  endif()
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
if(TARGET velmora_serve_module)
  install(TARGETS velmora_serve_module LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/include/velmora.h ${CMAKE_SOURCE_DIR}/nlpe/nlpe.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  # Beside the import libraries: other toolchains make their own from these.
  install(FILES ${CMAKE_SOURCE_DIR}/api/velmora.def ${CMAKE_SOURCE_DIR}/nlpe/nlpe.def
          DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(DIRECTORY ${VELMORA_BIN_DIR}/system/
        DESTINATION ${VELMORA_DICT_INSTALL_DIR})
if(WIN32)
  # The zip opens on the licence and a short README.
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/README.windows.txt DESTINATION . RENAME README.txt)
else()
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)
endif()

install(EXPORT VelmoraTargets NAMESPACE Velmora:: DESTINATION ${VELMORA_CMAKE_DIR})
# The package's paths are relative to its own folder, so the tree can move.
file(RELATIVE_PATH velmora_config_to_dict /x/${VELMORA_CMAKE_DIR} /x/${VELMORA_DICT_INSTALL_DIR})
file(WRITE ${CMAKE_BINARY_DIR}/VelmoraConfig.cmake
"include(\${CMAKE_CURRENT_LIST_DIR}/VelmoraTargets.cmake)

# The dictionary folder: hand it to the library in the environment variable
# of the same name, or copy it beside a host with velmora_copy_dictionary().
get_filename_component(VELMORA_DICT_DIR
  \"\${CMAKE_CURRENT_LIST_DIR}/${velmora_config_to_dict}\" ABSOLUTE)

# Copies the dictionary folder to system/ beside TARGET's executable after
# every build, where the library looks when VELMORA_DICT_DIR is not set.
function(velmora_copy_dictionary target)
  add_custom_command(TARGET \${target} POST_BUILD
    COMMAND \${CMAKE_COMMAND} -E copy_directory \"\${VELMORA_DICT_DIR}\"
            \"$<TARGET_FILE_DIR:\${target}>/system\"
    COMMENT \"Copying the Velmora dictionary beside \${target}\"
    VERBATIM)
endfunction()
")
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
dictdir=\${prefix}/${VELMORA_DICT_INSTALL_DIR}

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
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR TGZ)
endif()
include(CPack)

# The install checked end to end: a temporary prefix, the installed command,
# and tiny C hosts built against the package with CMake and pkg-config. Not
# with sanitizers: plain hosts cannot link sanitized libraries.
if(VELMORA_BUILD_TESTS AND NOT CMAKE_CROSSCOMPILING AND NOT WIN32 AND NOT VELMORA_SANITIZE
   AND TARGET velmora)
  add_test(NAME velmora_install_test
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh ${CMAKE_BINARY_DIR}
            ${CMAKE_SOURCE_DIR} ${CMAKE_COMMAND} ${CMAKE_C_COMPILER}
            ${CMAKE_GENERATOR} ${CMAKE_MAKE_PROGRAM})
  set_tests_properties(velmora_install_test PROPERTIES TIMEOUT 600)
endif()

# The Windows zip made as a user would make it, and its listing checked:
# DLLs, import libraries, .def files, both headers and the dictionary. It
# runs on the build host (cpack and Python), not under the emulator.
if(VELMORA_BUILD_TESTS AND WIN32 AND CMAKE_CROSSCOMPILING)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME velmora_zip_test
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/install/zip_test.py
            --cpack ${CMAKE_CPACK_COMMAND} --build ${CMAKE_BINARY_DIR})
  set_tests_properties(velmora_zip_test PROPERTIES TIMEOUT 600)
endif()
