/* A small C file in the style of an Amiga tool. */
#include <exec/types.h>
#include "local.h"

#define MY_FLAG 0x10
#define MAX(a, b) ((a) > (b) ? (a) : (b))

enum Colour { RED, GREEN = 2, BLUE };

struct Point {
    int x, y;
};

static ULONG counter = 0;
__chip UBYTE sprite[64];

static int add(int a, int b) { return a + b; }

/* Only RED has a name; the other colours give NULL, so a caller must test the result. */
char *name_of(enum Colour c)
{
    switch (c) {
    case RED: return "red\n";
    default: return NULL;
    }
}

int main(int argc, char **argv)
{
    struct Point p = {1, 2};
    char c = 'x';
    if (argc > 1 && MY_FLAG) {
        counter += add(p.x, p.y);
    }
again:
    /* Counts up to 10: ten jumps from 0, or seven when an argument made counter 3 first. */
    if (counter < 10) { counter++; goto again; }
    return 0;
}
