#!/usr/bin/env python3
"""Writes a chamber description of N rooms for timing chamber-build.

usage: make_description.py ROOMS FILE

The rooms are boxes on a square grid of rows, each row a corridor: every box
opens into the next one of its row, so each room has open faces for the
checks to follow, and a colour of its own, so each room adds a material.
"""
import math
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    rooms = int(sys.argv[1])
    row = max(1, math.isqrt(rooms))
    with open(sys.argv[2], "w") as out:
        out.write("# %d rooms in rows of %d\n" % (rooms, row))
        for k in range(rooms):
            r, c = divmod(k, row)
            last_in_row = c == row - 1 or k == rooms - 1
            x, z = 2 * c, 3 * r
            out.write("room r%d\n" % k)
            out.write("  gravity 0 -1 0\n" if k % 2 == 0 else "  gravity none\n")
            out.write("  colour %.3f %.3f %.3f\n" % ((k % 7) / 7, (k % 11) / 11, (k % 13) / 13))
            out.write("  box %d 0 %d %d 2 %d\n" % (x - 1, z - 1, x + 1, z + 1))
            if c > 0:
                out.write("  side -x open\n")
            if not last_in_row:
                out.write("  side +x open\n")
            out.write("end\n")


if __name__ == "__main__":
    main()
