# The fifty line icons are Lucide drawings from the pinned lucide-static package (see package.json);
# their SVG texts are compiled into the program, in the order of ui::icons::Icon.
set(TAMLORE_ICON_NAMES
  arrow-left arrow-right arrow-up eye eye-off list bookmark bookmark-check network arrow-right-left
  file-plus folder-plus file-input file-output move-right move-left file-pen trash refresh-cw folder-input
  folder-minus square-plus chevron-right chevron-down folder folder-open file-code list-ordered braces binary
  save microchip cassette-tape music image file-text file-cog terminal file joystick
  crosshair move-up move-down plus pencil x circle-stop circle circle-check circle-alert)

set(icon_dir ${PROJECT_SOURCE_DIR}/node_modules/lucide-static/icons)
set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated/icon_svgs.cpp)
set(body "// Generated from lucide-static by ui/icons.cmake.\n#include <string_view>\n\nnamespace ui::icons::detail {\nextern const std::string_view svg_texts[] = {\n")
foreach(name IN LISTS TAMLORE_ICON_NAMES)
  set(file ${icon_dir}/${name}.svg)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "Icon ${name} is missing from ${icon_dir}: run scripts/setup.sh")
  endif()
  file(READ ${file} svg)
  string(APPEND body "    R\"svg(${svg})svg\",\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
endforeach()
string(APPEND body "};\n} // namespace ui::icons::detail\n")
file(CONFIGURE OUTPUT ${generated} CONTENT "${body}" @ONLY)
target_sources(tamlore_ui PRIVATE ${generated})
