// The C highlight query: the grammar's published query with three repairs: the keywords of C11, C23 and the
// GNU spellings; character literals captured as character so they colour and read as strings; and
// enumerator names captured as constants.
//
// Left out on purpose: the keyword "_BitInt". The C grammar this program is built with (tree-sitter-c
// 0.24.1) has no such word, and a query that names an unknown word does not compile, which would leave
// every C file uncoloured. In that grammar _BitInt(N) parses as a call, so it is coloured as a function.

#include <string>
#include <string_view>

namespace text::context {

extern const std::string_view C_HIGHLIGHT_QUERY;

const std::string_view C_HIGHLIGHT_QUERY = R"SCM((identifier) @variable

((identifier) @constant
 (#match? @constant "^[A-Z][A-Z\\d_]*$"))

"break" @keyword
"case" @keyword
"const" @keyword
"continue" @keyword
"default" @keyword
"do" @keyword
"else" @keyword
"enum" @keyword
"extern" @keyword
"for" @keyword
"if" @keyword
"inline" @keyword
"return" @keyword
"sizeof" @keyword
"static" @keyword
"struct" @keyword
"switch" @keyword
"typedef" @keyword
"union" @keyword
"volatile" @keyword
"while" @keyword

[
  "goto"
  "auto"
  "register"
  "restrict"
  "signed"
  "unsigned"
  "long"
  "short"
  "_Atomic"
  "_Noreturn"
  "noreturn"
  "_Alignas"
  "_Alignof"
  "alignas"
  "alignof"
  "constexpr"
  "thread_local"
  "offsetof"
  "defined"
  "_Generic"
  "asm"
  "__asm__"
  "__asm"
  "__attribute__"
  "__attribute"
  "__extension__"
  "__inline"
  "__inline__"
  "__restrict__"
  "__thread"
  "__volatile__"
  "__alignof__"
  "__alignof"
] @keyword

"nullptr" @constant.builtin

"#define" @keyword
"#elif" @keyword
"#elifdef" @keyword
"#elifndef" @keyword
"#else" @keyword
"#endif" @keyword
"#if" @keyword
"#ifdef" @keyword
"#ifndef" @keyword
"#include" @keyword
(preproc_directive) @keyword

"--" @operator
"-" @operator
"-=" @operator
"->" @operator
"=" @operator
"!=" @operator
"*" @operator
"&" @operator
"&&" @operator
"+" @operator
"++" @operator
"+=" @operator
"<" @operator
"==" @operator
">" @operator
"||" @operator

"." @delimiter
";" @delimiter

(string_literal) @string
(system_lib_string) @string

(null) @constant
(number_literal) @number
(char_literal) @character

(field_identifier) @property
(statement_identifier) @label
(type_identifier) @type
(primitive_type) @type
(sized_type_specifier) @type

(enumerator
  name: (identifier) @constant)

(call_expression
  function: (identifier) @function)
(call_expression
  function: (field_expression
    field: (field_identifier) @function))
(function_declarator
  declarator: (identifier) @function)
(preproc_function_def
  name: (identifier) @function.special)

(comment) @comment
)SCM";

} // namespace text::context
