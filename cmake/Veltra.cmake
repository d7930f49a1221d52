# Conventions shared by every folder:
#   <folder>/include/<name>/*.h   public headers, included as "<name>/X.h"
#   <folder>/src/*.cpp            sources (globbed, so adding a file needs no edit here)
#   <folder>/tests/*.cpp          GoogleTest tests, one binary <name>_tests per folder

# veltra_library(<name> [STATIC|SHARED] [LIBS libs...] [TEST_LIBS libs...])
function(veltra_library name)
  cmake_parse_arguments(A "STATIC;SHARED" "" "LIBS;TEST_LIBS" ${ARGN})
  set(type STATIC)
  if(A_SHARED)
    set(type SHARED)
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  if(NOT srcs)
    # Headers only (so far): an interface library carries the include path and links.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${A_LIBS})
  else()
    add_library(${name} ${type} ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
  veltra_tests(${name} LIBS ${name} ${A_TEST_LIBS})
endfunction()

# veltra_tests(<name> [DIR <folder>] [LIBS libs...]): builds tests/*.cpp of the current
# folder (or <folder>/*.cpp, for a folder with two test binaries) into <name>_tests and
# registers every test case with CTest.
function(veltra_tests name)
  cmake_parse_arguments(A "" "DIR" "LIBS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR tests)
  endif()
  file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/*.cpp)
  if(NOT tsrcs)
    return()
  endif()
  add_executable(${name}_tests ${tsrcs})
  target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                   ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${name}_tests PRIVATE ${A_LIBS} veltra_testing GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES NO_PRETTY_TYPES
                       PROPERTIES TIMEOUT 120
                       ENVIRONMENT "VELTRA_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()
