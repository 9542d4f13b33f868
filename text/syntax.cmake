# The tree-sitter runtime and the grammars, compiled from the npm packages pinned in package-lock.json.
# They are third-party C: built once at -O2 without debug info, warnings or sanitizers, so that the
# very large generated parsers stay quick to compile and the editor's workers stay fast.

set(TAMLORE_NODE_MODULES ${PROJECT_SOURCE_DIR}/node_modules)
set(tamlore_ts_runtime ${TAMLORE_NODE_MODULES}/tree-sitter/vendor/tree-sitter/lib)
if(NOT EXISTS ${tamlore_ts_runtime}/src/lib.c)
  message(FATAL_ERROR "The tree-sitter sources are missing from ${TAMLORE_NODE_MODULES}: run scripts/setup.sh first.")
endif()

set(tamlore_third_party_c_flags -O2 -g0 -w)

add_library(tamlore_tree_sitter_runtime STATIC ${tamlore_ts_runtime}/src/lib.c)
target_include_directories(tamlore_tree_sitter_runtime
  PUBLIC ${tamlore_ts_runtime}/include
  PRIVATE ${tamlore_ts_runtime}/src ${tamlore_ts_runtime}/src/wasm)
target_compile_definitions(tamlore_tree_sitter_runtime PRIVATE _POSIX_C_SOURCE=200112L _DEFAULT_SOURCE)
target_compile_options(tamlore_tree_sitter_runtime PRIVATE ${tamlore_third_party_c_flags})
set_target_properties(tamlore_tree_sitter_runtime PROPERTIES C_STANDARD 11 POSITION_INDEPENDENT_CODE ON)

# name | source folder holding parser.c (and scanner.c when the grammar has one)
set(tamlore_grammars
  "c|tree-sitter-c/src"
  "css|tree-sitter-css/src"
  "javascript|tree-sitter-javascript/src"
  "php|tree-sitter-php/php/src"
  "html|tree-sitter-html/src"
  "perl|tree-sitter-perl/src"
  "python|tree-sitter-python/src"
  "json|tree-sitter-json/src"
  "yaml|@tree-sitter-grammars/tree-sitter-yaml/src"
  "zsh|tree-sitter-zsh/src"
  "bash|tree-sitter-bash/src"
  "rust|tree-sitter-rust/src")

set(tamlore_grammar_objects)
foreach(entry IN LISTS tamlore_grammars)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 folder)
  set(dir ${TAMLORE_NODE_MODULES}/${folder})
  set(sources ${dir}/parser.c)
  if(EXISTS ${dir}/scanner.c)
    list(APPEND sources ${dir}/scanner.c)
  endif()
  add_library(tamlore_grammar_${name} OBJECT ${sources})
  target_include_directories(tamlore_grammar_${name} PRIVATE ${dir})
  target_compile_options(tamlore_grammar_${name} PRIVATE ${tamlore_third_party_c_flags})
  set_target_properties(tamlore_grammar_${name} PROPERTIES C_STANDARD 11)
  list(APPEND tamlore_grammar_objects $<TARGET_OBJECTS:tamlore_grammar_${name}>)
endforeach()

add_library(tamlore_grammars STATIC ${tamlore_grammar_objects})
set_target_properties(tamlore_grammars PROPERTIES LINKER_LANGUAGE C)
target_link_libraries(tamlore_grammars PUBLIC tamlore_tree_sitter_runtime)

# The published highlight queries are embedded into the library as byte arrays.
set(tamlore_queries
  "css|tree-sitter-css"
  "javascript|tree-sitter-javascript"
  "php|tree-sitter-php"
  "html|tree-sitter-html"
  "perl|tree-sitter-perl"
  "python|tree-sitter-python"
  "json|tree-sitter-json"
  "yaml|@tree-sitter-grammars/tree-sitter-yaml"
  "zsh|tree-sitter-zsh"
  "bash|tree-sitter-bash"
  "rust|tree-sitter-rust")
set(query_source ${CMAKE_CURRENT_BINARY_DIR}/published_queries.cpp)
set(query_body "// Generated from the grammar packages' queries/highlights.scm.\n#include <string_view>\n#include <optional>\nnamespace text::context {\n")
set(query_table "")
foreach(entry IN LISTS tamlore_queries)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 folder)
  set(file ${TAMLORE_NODE_MODULES}/${folder}/queries/highlights.scm)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND query_body "static const unsigned char query_${name}[] = {${bytes}};\n")
  string(APPEND query_table "  if (name == \"${name}\") return std::string_view(reinterpret_cast<const char*>(query_${name}), ${byte_count});\n")
endforeach()
string(APPEND query_body "std::optional<std::string_view> published_highlight_query(std::string_view name) {\n${query_table}  return std::nullopt;\n}\n}\n")
file(CONFIGURE OUTPUT ${query_source} CONTENT "${query_body}")
target_sources(tamlore_text PRIVATE ${query_source})
target_link_libraries(tamlore_text PUBLIC tamlore_grammars)
