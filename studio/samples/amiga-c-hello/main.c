/* Hello, Amiga: a C program built with vbcc.
   Run it from the Amiga Shell on the shared deploy drive. */
#include <stdio.h>

int main(void)
{
    puts("hello, amiga from C!");
    return 0;
}
