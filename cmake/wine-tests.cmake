# Tests of a Windows build run under Wine with a prefix of this build tree's
# own: never ~/.wine, nor a prefix another build or clone tests in at the same
# time, also when ctest is run directly. The prefix is made once, by a set-up
# test every other test waits for, so parallel tests never race to create it.
set(VELMORA_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
find_program(VELMORA_WINESERVER NAMES wineserver wine64-server
             PATHS /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine NO_CMAKE_FIND_ROOT_PATH)

# Every test added so far in `dir` and the folders below it.
function(velmora_collect_tests dir out)
  get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    velmora_collect_tests(${sub} below)
    list(APPEND tests ${below})
  endforeach()
  set(${out} ${tests} PARENT_SCOPE)
endfunction()

velmora_collect_tests(${CMAKE_SOURCE_DIR} velmora_windows_tests)

# wineserver -w returns once the services wineboot started have settled, so
# they do not compete with the first tests.
add_test(NAME wine_prefix
         COMMAND sh -c "\"$0\" wineboot --init && \"$1\" -w" ${CMAKE_CROSSCOMPILING_EMULATOR}
                 ${VELMORA_WINESERVER})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix)
set_property(TEST wine_prefix ${velmora_windows_tests} APPEND PROPERTY
             ENVIRONMENT WINEPREFIX=${VELMORA_WINE_PREFIX})
if(velmora_windows_tests)
  set_tests_properties(${velmora_windows_tests} PROPERTIES FIXTURES_REQUIRED wine_prefix)
endif()
