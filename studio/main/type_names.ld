/* The names of the module's types, together ahead of its other constants: telling a message's or a task's type
   from another compares their names, and strewn among the tables and texts of the read-only data they kept a
   third of a megabyte of its pages in memory. Added to lld's own layout (studio/CMakeLists.txt). */
SECTIONS {
  .rodata.type_names : { *(.rodata._ZTS*) }
} INSERT BEFORE .rodata;
