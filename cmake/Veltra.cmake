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
    veltra_batch_sources(${name} ${srcs})
  endif()
  veltra_tests(${name} LIBS ${name} ${A_TEST_LIBS})
endfunction()

# Libraries and test binaries are built in batches of sources compiled together (a unity
# build): the headers every source parses are then parsed once a batch, which halves the
# build time. File-local names (an anonymous namespace, statics) of a batch's sources must
# then differ, and a source must not depend on macros it defines before its includes; the
# sources below (same names as a neighbour's, or a program identity chosen by such a macro;
# a name ending in "/" stands for every source of that folder) are compiled alone.
option(VELTRA_TEST_PCH "Test programs share one precompiled header of the libraries they use" ON)
option(VELTRA_UNITY "Compile the sources of each library and test binary in batches" ON)
set(VELTRA_BUILT_ALONE
    ${CMAKE_SOURCE_DIR}/lib/b2bconnect/src/HqsConnectWrapper.cpp
    ${CMAKE_SOURCE_DIR}/lib/iobasescan/tests/ProtocolTest.cpp
    ${CMAKE_SOURCE_DIR}/lib/qorupdate/src/UpdateFileList.cpp
    ${CMAKE_SOURCE_DIR}/lib/qtcommon/src/JobSettingParser.cpp
    ${CMAKE_SOURCE_DIR}/lib/qtcommon/tests/MessageWorkerTest.cpp
    ${CMAKE_SOURCE_DIR}/lib/qtcommon/tests/NotifierMessageReaderTest.cpp
    ${CMAKE_SOURCE_DIR}/lib/vlavclientdb/src/SqliteReportReader.cpp
    ${CMAKE_SOURCE_DIR}/lib/vlavclientintf/tests/
    ${CMAKE_SOURCE_DIR}/lib/vlavquarantine/src/QuarantineRestore.cpp
    ${CMAKE_SOURCE_DIR}/platform/endpointsecurity/src/FanotifyPort.cpp
    ${CMAKE_SOURCE_DIR}/platform/kernctl/src/UnixKernelControl.cpp
    ${CMAKE_SOURCE_DIR}/proto/update/tests/full/UpdateServerOnFullRuntimeTest.cpp
    ${CMAKE_SOURCE_DIR}/proto/update/tests/lite/UpdateServerMessagesTest.cpp
    ${CMAKE_SOURCE_DIR}/src/VLESClientDaemon/avscan/src/ScanMessage.cpp
    ${CMAKE_SOURCE_DIR}/src/VLESClientDaemon/avscan/src/ScanThread.cpp
    ${CMAKE_SOURCE_DIR}/src/VLESClientDaemon/esclient/tests/WrittenFileVerdictsTest.cpp
    ${CMAKE_SOURCE_DIR}/src/vlavclient-qt/pages/history/src/HistoryPageThreads.cpp
    ${CMAKE_SOURCE_DIR}/src/vlavclient-qt/pages/scanoptions/src/ScanOptionTab.cpp
    ${CMAKE_SOURCE_DIR}/src/vlavclient-qt/pages/task/src/TaskPage.cpp
    ${CMAKE_SOURCE_DIR}/src/vlavclientd/core/tests/HostilePeerTest.cpp
    ${CMAKE_SOURCE_DIR}/src/vlavclientd/core/tests/PayloadParserFuzzTest.cpp
    ${CMAKE_SOURCE_DIR}/src/vlavclientd/pgmupdate/tests/VLUpdaterHandlerTest.cpp
    ${CMAKE_SOURCE_DIR}/src/vlavclientd/report/src/ReportStorageCycle.cpp
    ${CMAKE_SOURCE_DIR}/src/vlavclientd/report/tests/ReportIntakeTest.cpp
    ${CMAKE_SOURCE_DIR}/src/vlavclientd/scan/src/Scanner.cpp
    ${CMAKE_SOURCE_DIR}/src/vlavclientd/scan/tests/JobMapTest.cpp
    ${CMAKE_SOURCE_DIR}/src/vlavclientd/sigupdate/src/SignatureUpdateDataBase.cpp
    ${CMAKE_SOURCE_DIR}/src/vlavclientd/sigupdate/tests/SigUpdateRealToolEndToEndTest.cpp
    ${CMAKE_SOURCE_DIR}/src/vlavclientd/sigupdate/tests/SignatureUpdateTest.cpp
    ${CMAKE_SOURCE_DIR}/src/vlavserver/src/ScanRequests.cpp
    ${CMAKE_SOURCE_DIR}/src/vlavserver/tests/WorkerThreadTest.cpp
    ${CMAKE_SOURCE_DIR}/src/vlavupdate/src/SignatureFolders.cpp
    ${CMAKE_SOURCE_DIR}/src/vlavupdate/tests/SettingsTest.cpp
    ${CMAKE_SOURCE_DIR}/src/vlb2bclientd/app/tests/AgentRoleEndToEndTest.cpp
    ${CMAKE_SOURCE_DIR}/src/vlb2bclientd/app/tests/AgentSyncEndToEndTest.cpp
    ${CMAKE_SOURCE_DIR}/src/vlb2bclientd/connection/tests/MachineInfoTest.cpp
)

# veltra_batch_sources(<target> <sources...>): a library or test binary built in batches.
function(veltra_batch_sources target)
  if(NOT VELTRA_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # GCC warns when a type uses a type of an anonymous namespace declared in another file;
  # in a batch, the sources' anonymous namespaces are all of one translation unit.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  foreach(src IN LISTS ARGN)
    foreach(alone IN LISTS VELTRA_BUILT_ALONE)
      string(FIND "${src}" "${alone}" at)
      if(src STREQUAL alone OR (alone MATCHES "/$" AND at EQUAL 0))
        set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# veltra_test_code(<target> <sources...>): a test binary or test helper library: built in
# batches and without optimisation. Test code is half of the build and its compile time
# goes mostly to instantiating and emitting GoogleTest's, POCO's and the standard
# library's templates; the programs and libraries the tests drive keep the flags of their
# build type. Test programs share one precompiled header of those libraries' headers
# (testing/CMakeLists.txt). In the normal build, test code carries no debug information
# (a failed check names its file and line itself). In the sanitizer build it keeps line
# tables (for the stacks of a report), the address sanitizer and the leak check, but not
# the undefined-behaviour checks, which would double its compile time, nor the checks of
# variables used after their scope, which cost a sixth; the product code the tests drive
# keeps every check.
function(veltra_test_code target)
  veltra_batch_sources(${target} ${ARGN})
  if(VELTRA_SANITIZE)
    target_compile_options(${target} PRIVATE -O0 -g1 -fno-sanitize=undefined -fno-sanitize-address-use-after-scope)
  else()
    target_compile_options(${target} PRIVATE -O0 -g0)
  endif()
  get_target_property(type ${target} TYPE)
  if(VELTRA_TEST_PCH AND type STREQUAL "EXECUTABLE")
    target_precompile_headers(${target} REUSE_FROM veltra_test_pch)
  endif()
  if(CCACHE_PROGRAM)
    # ccache caches a source compiled with a precompiled header only when told to overlook
    # the time macros, which no test code uses (the programs' build dates do).
    set_target_properties(${target} PROPERTIES
      CXX_COMPILER_LAUNCHER "env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CCACHE_PROGRAM}")
  endif()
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
  veltra_test_code(${name}_tests ${tsrcs})
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES NO_PRETTY_TYPES
                       PROPERTIES TIMEOUT 120
                       ENVIRONMENT "VELTRA_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# veltra_test_programs_target(<name>): the target <name> builds every test binary (every
# executable whose name ends in "_tests") and, through their dependencies, the programs
# and plug-ins they start; nothing else (no benchmark, no tool no test runs). The
# sanitizer build of CI builds only this. Called once, after every folder was added.
function(veltra_test_programs_target name)
  set(tests)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE" AND target MATCHES "_tests$")
        list(APPEND tests ${target})
      endif()
    endforeach()
  endwhile()
  add_custom_target(${name})
  add_dependencies(${name} ${tests})
endfunction()
