# Shared build rules: every top-level folder is one library with src/, include/ and tests/.

# Our own code builds without a warning: any warning fails the build. GCC 12's flow analysis reports four kinds
# falsely in optimised code (a std::optional or variant member "may be used uninitialized", a bound past a
# std::array, and at -O3 overlapping or overflowing copies inside inlined standard library string code): those
# stay warnings, named here, and fail nothing.
set(TAMLORE_WARNINGS -Wall -Wextra -Wno-missing-field-initializers -Werror
    $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized$<SEMICOLON>-Wno-error=array-bounds$<SEMICOLON>-Wno-error=restrict$<SEMICOLON>-Wno-error=stringop-overflow>)
# ASan leaves global variables to the other checks (asan-globals=0): GCC's ASan would otherwise guard each of
# UBSan's check records as a global, millions of them in a test binary, which every test process registered at
# start and scanned for leaks at exit, seconds each. Indexing past a table stays caught by UBSan's bounds check
# and the standard library's assertions, which are on in this build.
set(TAMLORE_SANITIZERS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
    --param=asan-globals=0)

function(tamlore_apply_flags target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${TAMLORE_WARNINGS}>)
  # A program records only the shared libraries it calls, so that it loads no others at its start.
  target_link_options(${target} PRIVATE LINKER:--as-needed)
  if(TAMLORE_SANITIZE)
    target_compile_options(${target} PRIVATE ${TAMLORE_SANITIZERS})
    target_link_options(${target} PRIVATE ${TAMLORE_SANITIZERS})
  endif()
endfunction()

# Headers nearly every unit includes are parsed once rather than once per unit: in whatever is built on the
# toolkit, the Qt headers the toolkit's own headers include (about 140,000 lines, some seconds of every sanitised
# unit), and in the test programs GoogleTest's and the standard library's. Our own headers stay out: CMake marks a
# precompiled header as a system header, which would silence their warnings. The libraries without Qt parse too
# little for a precompiled header to pay for itself.
# Every target of one kind (a library on the toolkit, a test program on it, a test program without it) is compiled
# with the same options and macros, so they share one precompiled header, made once by a small target of its own,
# where one for each target took ten to seventeen seconds of CPU apiece.
set(TAMLORE_PRECOMPILED_STANDARD <algorithm> <filesystem> <functional> <map> <memory> <optional> <string>
    <string_view> <variant> <vector>)
set(TAMLORE_PRECOMPILED_QT <QByteArray> <QColor> <QFont> <QImage> <QInputMethodEvent> <QKeyEvent> <QMouseEvent>
    <QObject> <QPainter> <QPointF> <QRectF> <QSize> <QSizeF> <QTextLayout> <QTimer> <QWheelEvent>)

# Sets `out` when the target is the toolkit or links a library of ours that is built on it.
function(tamlore_uses_toolkit out)
  set(result OFF)
  foreach(dep IN LISTS ARGN)
    if(NOT TARGET ${dep})
      continue()
    endif()
    get_target_property(real ${dep} ALIASED_TARGET)
    if(NOT real)
      set(real ${dep})
    endif()
    get_target_property(toolkit ${real} TAMLORE_TOOLKIT)
    if(toolkit)
      set(result ON)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# tamlore_precompile(target headers...): C++ sources only (a library may hold C sources too).
function(tamlore_precompile target)
  list(TRANSFORM ARGN REPLACE "^<(.+)>$" "$<$<COMPILE_LANGUAGE:CXX>:<\\1$<ANGLE-R>>")
  target_precompile_headers(${target} PRIVATE ${ARGN})
endfunction()

# tamlore_shared_precompiled(target kind): the target uses the precompiled header of its kind, made by
# tamlore_precompiled_<kind> when the first target of that kind asks for it.
#   toolkit        the standard library's and Qt's headers, for the libraries built on the toolkit
#   toolkit_tests  GoogleTest's besides, for their test programs
#   tests          GoogleTest's and the standard library's, for the test programs of the libraries without Qt
# The maker links what gives the users their macros and options (Qt's macros and position-independent code,
# GoogleTest's threading macro), so that the compiler accepts the header for each of them.
function(tamlore_shared_precompiled target kind)
  set(maker tamlore_precompiled_${kind})
  if(NOT TARGET ${maker})
    set(source ${PROJECT_BINARY_DIR}/precompiled/${kind}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Makes the shared precompiled header; it compiles nothing of its own.\n")
    add_library(${maker} OBJECT ${source})
    tamlore_apply_flags(${maker})
    set(headers ${TAMLORE_PRECOMPILED_STANDARD})
    if(kind MATCHES "tests$")
      target_compile_options(${maker} PRIVATE ${TAMLORE_TEST_PROGRAM_OPTIONS})
      target_link_libraries(${maker} PRIVATE GTest::gtest GTest::gmock)
      list(PREPEND headers <gtest/gtest.h> <gmock/gmock.h>)
    endif()
    if(kind MATCHES "^toolkit")
      target_link_libraries(${maker} PRIVATE Qt6::Gui Qt6::Svg Qt6::Widgets)
      list(APPEND headers ${TAMLORE_PRECOMPILED_QT})
      # Qt's keywords (signals, slots, emit) stay plain words, so that a variable named `slots` still compiles;
      # nothing here uses moc.
      target_compile_definitions(${maker} PRIVATE QT_NO_KEYWORDS)
    endif()
    tamlore_precompile(${maker} ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${maker})
  if(kind MATCHES "^toolkit")
    target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  endif()
endfunction()

# tamlore_library(NAME core DEPS Qt6::Gui PRIVATE_DEPS ... [EXCLUDE regex])
# Sources are every .cpp and .c under src/; public headers live in include/<name>/.
function(tamlore_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  set(target tamlore_${ARG_NAME})
  if(NOT sources)
    # A library whose first sources have not been written yet still builds.
    set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/empty_library.cpp)
    file(WRITE ${placeholder} "")
    set(sources ${placeholder})
  endif()
  add_library(${target} STATIC ${sources})
  add_library(tamlore::${ARG_NAME} ALIAS ${target})
  target_include_directories(${target}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  tamlore_apply_flags(${target})
  tamlore_unity_build(${target})
  tamlore_uses_toolkit(toolkit ${ARG_DEPS})
  if(ARG_NAME STREQUAL "gui" OR toolkit)
    set_target_properties(${target} PROPERTIES TAMLORE_TOOLKIT ON)
    tamlore_shared_precompiled(${target} toolkit)
  endif()
  set(TAMLORE_CURRENT_LIBRARY ${target} PARENT_SCOPE)
endfunction()

# tamlore_tests(NAME core DEPS tamlore::core [TIMEOUT seconds])
# One GoogleTest binary per library from every .cpp under tests/, each test registered with CTest.
function(tamlore_tests)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "DEPS" ${ARGN})
  if(NOT TAMLORE_TESTS)
    return()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(target ${ARG_NAME}_tests)
  add_executable(${target} ${sources} ${PROJECT_SOURCE_DIR}/cmake/test_main.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  # The toolkit's tests link Qt alone, as the toolkit does.
  if(NOT ARG_NAME STREQUAL "gui")
    target_link_libraries(${target} PRIVATE tamlore::test-support)
  endif()
  target_compile_definitions(${target} PRIVATE
    TAMLORE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TAMLORE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    TAMLORE_BINARY_DIR="${PROJECT_BINARY_DIR}"
    TAMLORE_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/cmake/lsan.supp")
  tamlore_apply_flags(${target})
  target_compile_options(${target} PRIVATE ${TAMLORE_TEST_PROGRAM_OPTIONS})
  tamlore_unity_build(${target})
  # GoogleTest, the standard headers and (where the library is built on the toolkit) Qt's are parsed once.
  tamlore_uses_toolkit(toolkit ${ARG_DEPS})
  if(toolkit)
    tamlore_shared_precompiled(${target} toolkit_tests)
  else()
    tamlore_shared_precompiled(${target} tests)
  endif()
  # Sanitizer options and the off-screen platform come from cmake/test_main.cpp.
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  # Read by ctest after the discovered tests: the long ones start first (see the file).
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${PROJECT_SOURCE_DIR}/cmake/test_costs.cmake)
endfunction()

# tamlore_benchmarks(NAME core DEPS tamlore::core): one Google Benchmark binary from bench/*.cpp.
function(tamlore_benchmarks)
  cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
  if(NOT TAMLORE_BENCHMARKS)
    return()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target ${ARG_NAME}_bench)
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${target} PRIVATE TAMLORE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  tamlore_apply_flags(${target})
endfunction()

# tamlore_unity_build(target [SKIP files...]): compiles the target's sources TAMLORE_UNITY_BATCH to a
# translation unit, a test program's TAMLORE_UNITY_TEST_BATCH. Parsing the headers (Qt's above all) and compiling what
# every unit instantiates again (the message variants' machinery, the toolkit's builders, GoogleTest's matchers and
# printers) cost far more than the code itself, so larger units build in less CPU time: the libraries' sources took a
# seventh less at thirty-two to a unit than at sixteen (the studio's heaviest unit then peaks at 3.9 GB rather than
# 2.9), and a test program's a sixth less at thirty-two than at sixteen (the studio's heaviest peaks at 4.4 GB). At
# sixty-four, two of the studio's test units compiled as one took a quarter less CPU time than apart (133 s against
# 177 s) and peaked at 6.1 GB: on a machine with few processors the build's time is its CPU time. Every build uses
# the same batches, so that two sources that cannot share a unit fail in every build alike.
# Libraries and test binaries get it by default; call it again with SKIP for files that must stay apart.
# Local helpers in anonymous namespaces share a unit with their neighbours, so give them distinct names
# or share them through a header.
set(TAMLORE_UNITY_BATCH 64 CACHE STRING "Sources compiled together in one unity unit")
set(TAMLORE_UNITY_TEST_BATCH 64 CACHE STRING "Test program sources compiled together in one unity unit")
function(tamlore_unity_build target)
  cmake_parse_arguments(ARG "" "" "SKIP" ${ARGN})
  if(NOT TARGET ${target} OR NOT TAMLORE_UNITY)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(batch ${TAMLORE_UNITY_TEST_BATCH})
  else()
    set(batch ${TAMLORE_UNITY_BATCH})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  if(ARG_SKIP)
    set_source_files_properties(${ARG_SKIP} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# Files kept in the tree as they are (sample projects, built-in themes), compiled into the library:
# tamlore_embed_files(TARGET tgt BASE folder NAMESPACE ns FUNCTION name)
# defines `std::string_view ns::name(std::string_view path)`, the bytes of each file under the folder by its
# path there ("c64-basic-hello/main.bas"); the library declares it in a header of its own.
function(tamlore_embed_files)
  cmake_parse_arguments(ARG "" "TARGET;BASE;NAMESPACE;FUNCTION" "" ${ARGN})
  file(GLOB_RECURSE files RELATIVE ${ARG_BASE} CONFIGURE_DEPENDS ${ARG_BASE}/*)
  list(SORT files)
  list(TRANSFORM files PREPEND ${ARG_BASE}/ OUTPUT_VARIABLE inputs)
  list(JOIN files "|" joined)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/generated/${ARG_FUNCTION}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DBASE=${ARG_BASE} -DNAMESPACE=${ARG_NAMESPACE}
            -DFUNCTION=${ARG_FUNCTION} -DFILES=${joined} -P ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake ${inputs}
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE ${output})
  set_source_files_properties(${output} TARGET_DIRECTORY ${ARG_TARGET} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# The tools' licence page, generated once when the program is built from what it links and ships:
# tamlore_licences_page(TARGET tgt HEADER lib/header.hpp NAMESPACE ns)
# defines ns::generated_page(), declared in the header; each tool puts its own name into the page.
set(TAMLORE_LINKED_LIBRARIES Qt6Core Qt6DBus Qt6Gui Qt6Svg Qt6Widgets fmt secret-1 tomlplusplus freetype stdc++ sodium nettle lhasa)
function(tamlore_licences_page)
  cmake_parse_arguments(ARG "" "TARGET;HEADER;NAMESPACE" "" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/generated/licences_page.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
    COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/licences.sh ${output} ${ARG_HEADER} ${ARG_NAMESPACE}
            ${PROJECT_SOURCE_DIR}/package-lock.json ${PROJECT_SOURCE_DIR}/node_modules ${TAMLORE_LINKED_LIBRARIES}
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/licences.sh ${PROJECT_SOURCE_DIR}/package-lock.json
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE ${output})
  set_source_files_properties(${output} TARGET_DIRECTORY ${ARG_TARGET} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# tamlore_position_independent(target): the target and every library of ours it is built from (linked, or whose
# objects it takes) are compiled position-independent, so that they can go into a shared module. The libraries on
# the toolkit already are (Qt asks for it). The others are compiled with -fno-semantic-interposition besides: the
# module exports none of their functions (--exclude-libs), so nothing can replace one, and the compiler may
# inline and optimise across them as it does in an executable.
function(tamlore_position_independent target)
  get_target_property(real ${target} ALIASED_TARGET)
  if(real)
    set(target ${real})
  endif()
  get_property(seen GLOBAL PROPERTY TAMLORE_POSITION_INDEPENDENT_SEEN)
  if(target IN_LIST seen)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY TAMLORE_POSITION_INDEPENDENT_SEEN ${target})
  get_target_property(imported ${target} IMPORTED)
  get_target_property(type ${target} TYPE)
  if(imported OR type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  get_target_property(toolkit ${target} TAMLORE_TOOLKIT)
  if(NOT toolkit AND type MATCHES "^(STATIC|OBJECT)_LIBRARY$")
    set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE ON)
    set_property(TARGET ${target} APPEND PROPERTY COMPILE_OPTIONS -fno-semantic-interposition)
  endif()
  get_target_property(libraries ${target} LINK_LIBRARIES)
  get_target_property(sources ${target} SOURCES)
  set(found "")
  foreach(entry IN LISTS libraries)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" entry "${entry}")
    list(APPEND found ${entry})
  endforeach()
  foreach(entry IN LISTS sources)
    if(entry MATCHES "^\\$<TARGET_OBJECTS:([^>]+)>$")
      list(APPEND found ${CMAKE_MATCH_1})
    endif()
  endforeach()
  foreach(dependency IN LISTS found)
    if(TARGET ${dependency})
      tamlore_position_independent(${dependency})
    endif()
  endforeach()
endfunction()
