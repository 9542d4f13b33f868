# Qt stays in the interface libraries (gui, ui and what builds on them). The libraries below link core
# alone; these tests prove that a toolkit or Qt include does not compile in them and that their test
# programs load no Qt library.
set(TAMLORE_QT_FREE_LIBRARIES text disk run transfer)

if(NOT TAMLORE_TESTS)
  return()
endif()

set(probe_dir ${PROJECT_BINARY_DIR}/qt_boundary)
file(WRITE ${probe_dir}/includes_gui.cpp "#include <gui/element.hpp>\n")
file(WRITE ${probe_dir}/includes_qt.cpp "#include <QColor>\n")

foreach(lib IN LISTS TAMLORE_QT_FREE_LIBRARIES)
  if(NOT TARGET tamlore_${lib})
    continue()
  endif()
  # Never built: it only gathers the include folders a source of the library gets, its own and those of
  # everything it links, which the probes below are compiled with.
  set(target qt_boundary_${lib})
  add_library(${target} OBJECT EXCLUDE_FROM_ALL ${probe_dir}/includes_gui.cpp)
  target_link_libraries(${target} PRIVATE tamlore::${lib})
  set(folders "$<REMOVE_DUPLICATES:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>>")
  foreach(probe gui qt)
    add_test(NAME qt_boundary.${lib}_cannot_include_${probe}
             COMMAND ${CMAKE_COMMAND} -E env --unset=LANGUAGE LC_ALL=C
                     ${CMAKE_CXX_COMPILER} -std=c++23 -fsyntax-only "-I$<JOIN:${folders},;-I>"
                     ${probe_dir}/includes_${probe}.cpp
             COMMAND_EXPAND_LISTS)
    set_tests_properties(qt_boundary.${lib}_cannot_include_${probe} PROPERTIES
      PASS_REGULAR_EXPRESSION "includes_${probe}\\.cpp:1:10: fatal error: [^:]+: No such file or directory"
      TIMEOUT 60)
  endforeach()
  if(TARGET ${lib}_tests)
    add_test(NAME qt_boundary.${lib}_tests_load_no_qt
             COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${lib}_tests>
                     -P ${CMAKE_CURRENT_LIST_DIR}/qt_boundary/check_no_qt.cmake)
    set_tests_properties(qt_boundary.${lib}_tests_load_no_qt PROPERTIES TIMEOUT 60)
  endif()
endforeach()

# The studio's executable is the editor's read helper, started for every folder listing and file the editor reads:
# it loads neither Qt nor ICU (the window and everything on them are in the module it loads for the other modes).
if(TARGET tamlore-corvana)
  add_test(NAME qt_boundary.read_helper_loads_no_qt_or_icu
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:tamlore-corvana> -DALSO_FORBIDDEN=libicu
                   -P ${CMAKE_CURRENT_LIST_DIR}/qt_boundary/check_no_qt.cmake)
  set_tests_properties(qt_boundary.read_helper_loads_no_qt_or_icu PROPERTIES TIMEOUT 60)
endif()
