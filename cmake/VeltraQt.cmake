# Conventions of the Qt folders (only with VELTRA_GUI):
#   <folder>/forms/*.ui            forms, found by AUTOUIC from `#include "ui_X.h"`
#   <folder>/images/*.svg          our own pictures, turned into resources at build time
#   <folder>/translations/*.ts     catalogue sources, compiled with lrelease at build time

set(VELTRA_QT_TEST_MAIN ${CMAKE_SOURCE_DIR}/testing/gui/src/QtTestMain.cpp)
set(VELTRA_XVFB_RUNNER ${CMAKE_SOURCE_DIR}/testing/gui/xvfb-run-test.sh)

# veltra_qt_library(<name> [LIBS libs...]): a static library of the current folder with
# its headers (for moc), forms and sources; no tests (see veltra_qt_tests).
function(veltra_qt_library name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/include/*/*.h ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h)
  file(GLOB forms CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/forms/*.ui)
  add_library(${name} STATIC ${srcs} ${hdrs} ${forms})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON
                        AUTOUIC_SEARCH_PATHS ${CMAKE_CURRENT_SOURCE_DIR}/forms)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  veltra_batch_sources(${name} ${srcs})
endfunction()

# veltra_qt_pictures(<target> NAME <resource set> PREFIX <resource folder>
#                    PICTURES <source.svg>=<resource name>[@<pixels>] ...)
# Each picture is made from one of our SVG drawings at build time: "x.png@64" renders
# a 64 x 64 PNG, "x.svgz" compresses the drawing, "x.svg" copies it. The files become
# the resource set <resource set>, registered with Q_INIT_RESOURCE(<resource set>).
function(veltra_qt_pictures target)
  cmake_parse_arguments(A "" "NAME;PREFIX" "PICTURES" ${ARGN})
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/${A_NAME})
  set(outputs)
  foreach(item IN LISTS A_PICTURES)
    if(NOT item MATCHES "^([^=]+)=([^@]+)(@([0-9]+))?$")
      message(FATAL_ERROR "veltra_qt_pictures: bad picture '${item}'")
    endif()
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${CMAKE_MATCH_1})
    set(output ${outdir}/${CMAKE_MATCH_2})
    set(pixels "${CMAKE_MATCH_4}")
    if(output MATCHES "\\.png$")
      if(pixels STREQUAL "")
        message(FATAL_ERROR "veltra_qt_pictures: '${item}' needs a size")
      endif()
      set(args png ${source} ${output} ${pixels})
    elseif(output MATCHES "\\.svgz$")
      set(args svgz ${source} ${output})
    elseif(output MATCHES "\\.svg$")
      set(args svg ${source} ${output})
    else()
      message(FATAL_ERROR "veltra_qt_pictures: unknown kind of picture '${item}'")
    endif()
    # The tool is a build step, not a test: leak reports of a sanitizer build stay off.
    add_custom_command(OUTPUT ${output}
                       COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                               $<TARGET_FILE:veltra_picture> ${args}
                       DEPENDS ${source} veltra_picture
                       COMMENT "Picture ${CMAKE_MATCH_2}" VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  qt_add_resources(${target} ${A_NAME} PREFIX ${A_PREFIX} BASE ${outdir} FILES ${outputs})
endfunction()

# veltra_qt_translations(<target> NAME <resource set> TS <file.ts>... [NO_LUPDATE]):
# compiles the catalogues with lrelease into the resource set <resource set> under
# ":/translations"; the target <target>_lupdate refreshes the .ts files from the target's
# sources (run by hand only; not for catalogues written by hand, such as tests' ones).
function(veltra_qt_translations target)
  cmake_parse_arguments(A "NO_LUPDATE" "NAME" "TS" ${ARGN})
  set(ts)
  foreach(file IN LISTS A_TS)
    list(APPEND ts ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  qt_add_lrelease(${target} TS_FILES ${ts} NO_GLOBAL_TARGET QM_FILES_OUTPUT_VARIABLE qms)
  if(NOT A_NO_LUPDATE)
    qt_add_lupdate(${target} TS_FILES ${ts} NO_GLOBAL_TARGET OPTIONS -locations none -no-obsolete)
  endif()
  qt_add_resources(${target} ${A_NAME} PREFIX /translations BASE ${CMAKE_CURRENT_BINARY_DIR} FILES ${qms})
endfunction()

# veltra_qt_tests(<name> [DIR <folder>] [LIBS libs...] [XVFB]): builds <folder>/*.cpp
# (default tests/) with the Qt test main into <name> and registers every case with CTest.
# The cases run on Qt's offscreen platform; with XVFB the program runs itself on an Xvfb
# display of its own (end-to-end GUI tests), however it is started: by ctest, as a whole
# or by hand. Pictures a test saves land in <build>/test-output/<name>/.
function(veltra_qt_tests name)
  cmake_parse_arguments(A "XVFB" "DIR" "LIBS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR tests)
  endif()
  file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/*.cpp
                                            ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/*.h)
  add_executable(${name} ${tsrcs})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  veltra_test_code(${name} ${tsrcs})
  if(VELTRA_TEST_PCH)
    set_target_properties(${name} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM veltra_qttest_pch)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                             ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR})
  set(main veltra_qttest_main)
  if(A_XVFB)
    set(main veltra_qttest_main_xvfb)
  endif()
  target_link_libraries(${name} PRIVATE ${main} ${A_LIBS} veltra_qttesting veltra_testing GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES NO_PRETTY_TYPES
                       PROPERTIES TIMEOUT 120 LABELS qt ENVIRONMENT "VELTRA_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# veltra_qt_tests_on_screens(<name> FILTER <gtest filter> [TIMEOUT <s>]): runs the cases of the
# XVFB test program <name> that match the filter again on the screens users have, a laptop's
# 1280 x 800 and a desktop's 1920 x 1080, each with the window manager openbox framing the
# windows (xvfb-run-test.sh): one test "<name>:<screen>" per screen, whose pictures land in
# <build>/test-output/<name>/<screen>/.
function(veltra_qt_tests_on_screens name)
  cmake_parse_arguments(A "" "FILTER;TIMEOUT" "" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  foreach(screen 1280x800 1920x1080)
    add_test(NAME ${name}:${screen} COMMAND ${name} --gtest_filter=${A_FILTER})
    set_tests_properties(${name}:${screen} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS qt
                         ENVIRONMENT "VELTRA_BUILD_DIR=${CMAKE_BINARY_DIR};VELTRA_XVFB_SCREEN=${screen}x24;VELTRA_XVFB_WINDOW_MANAGER=openbox")
  endforeach()
endfunction()

# veltra_qt_catalogue_sources(<target>): the target <target>_lupdate refreshes the folder's
# catalogue sources translations/*.ts from the target's sources and forms (run by hand).
function(veltra_qt_catalogue_sources target)
  file(GLOB ts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/translations/*.ts)
  if(ts)
    qt_add_lupdate(${target} TS_FILES ${ts} NO_GLOBAL_TARGET OPTIONS -locations none -no-obsolete)
  endif()
endfunction()

# veltra_qt_merged_translations(<target> NAME <resource set> FOLDER <folder> LANGUAGES <lang>...):
# one catalogue per language, ":/translations/<lang>.qm", merged by lrelease from every
# "translations/*-<lang>.ts" below <folder>, so that each part of a program keeps its own
# catalogue sources; the catalogues become the resource set <resource set>.
function(veltra_qt_merged_translations target)
  cmake_parse_arguments(A "" "NAME;FOLDER" "LANGUAGES" ${ARGN})
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/${A_NAME})
  set(qms)
  foreach(language IN LISTS A_LANGUAGES)
    file(GLOB_RECURSE ts CONFIGURE_DEPENDS ${A_FOLDER}/*-${language}.ts)
    list(FILTER ts INCLUDE REGEX "/translations/[^/]+-${language}\\.ts$")
    list(SORT ts)
    set(qm ${outdir}/${language}.qm)
    add_custom_command(OUTPUT ${qm}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
                       COMMAND Qt6::lrelease -silent ${ts} -qm ${qm}
                       DEPENDS ${ts} COMMENT "Catalogue ${language}.qm" VERBATIM)
    list(APPEND qms ${qm})
  endforeach()
  qt_add_resources(${target} ${A_NAME} PREFIX /translations BASE ${outdir} FILES ${qms})
endfunction()
