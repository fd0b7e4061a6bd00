#!/usr/bin/env python3
"""Writes the unsigned divisions the routines image checks, each with its
quotient and remainder worked out here on the build machine: a table of edge
cases, in an order that makes the division's kept reciprocals be made, used
and replaced, and a seeded pseudo-random sweep (the same on every run)."""

import argparse

MASK = 0xFFFFFFFF
# The division keeps the reciprocals of 16 divisors, chosen by this hash.
RECIPROCALS = 16


def slot(d):
    return (d ^ (d >> 2) ^ (d >> 5)) & (RECIPROCALS - 1)


def is_power_of_two(d):
    return d != 0 and d & (d - 1) == 0


def reference(n, d):
    """Quotient and remainder; by zero the quotient is all ones (0 for 0 / 0)
    and the remainder is not checked."""
    if d == 0:
        return (MASK if n else 0), 0
    return n // d, n % d


class XorShift:
    """Marsaglia's xorshift32: the sweep is the same on every build."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        x = self.state
        x ^= (x << 13) & MASK
        x ^= x >> 17
        x ^= (x << 5) & MASK
        self.state = x
        return x

    def below(self, bound):
        return (self.next() * bound) >> 32


def edge_cases():
    cases = []

    def add(n, d):
        cases.append((n & MASK, d & MASK))

    # By zero.
    for n in (0, 1, 7, 0x80000000, MASK):
        add(n, 0)
    # n < d: the quotient is 0 and the remainder n.
    for n, d in ((0, 3), (5, 7), (12, 13), (0, MASK), (MASK - 1, MASK), (0x7FFFFFFF, 0x80000000),
                 (1, 2), (0x12345677, 0x12345678)):
        add(n, d)
    # n == d.
    for d in (1, 2, 3, 7, 13, 0x7FFFFFFF, 0x80000000, 0x80000001, MASK):
        add(d, d)
    # d = 1.
    for n in (0, 1, 2, 0x7FFFFFFF, 0x80000000, MASK):
        add(n, 1)
    # Powers of two, with numerators around their multiples.
    for k in range(32):
        d = 1 << k
        for n in (MASK, 0x12345678, d - 1, d, d + 1, 3 * d - 1):
            add(n, d)
    # 0xFFFFFFFF by small divisors and by large ones.
    for d in range(2, 301):
        add(MASK, d)
    for d in (0x10001, 0x7FFFFFFF, 0x80000001, 0xAAAAAAAB, 0xC0000001, 0xFFFF, 0xFFFFFFFD,
              0xFFFFFFFE, 0x55555555, 0x3, 0x7, 0x33333333):
        add(MASK, d)
    # Numerators next to a multiple of the divisor, where a quotient made by
    # multiplication is most likely to be one off; the top bit of n set and
    # clear; divisors of every bit length.
    for d in (3, 5, 6, 7, 9, 10, 11, 13, 25, 29, 59, 100, 127, 257, 641, 1000, 6700417, 0x10001,
              0x7FFFFFF1, 0x80000003, 0xFFFFFFF1):
        for q in (1, 2, 3, MASK // d - 1, MASK // d):
            for delta in (-1, 0, 1, d - 1):
                n = q * d + delta
                if 0 <= n <= MASK:
                    add(n, d)
    for bits in range(2, 33):
        d = (1 << bits) - 1
        add(MASK, d)
        add(d * 2 + 1 if d * 2 + 1 <= MASK else d, d)
        d = (1 << (bits - 1)) + 1
        add(MASK, d)
        add(0x80000000, d)
    # The same divisor twice in a row: the second division takes the kept
    # reciprocal.
    for d in (13, 29, 59, 127, 257, 1000003, 0x7FFFFFFF):
        for n in (MASK, d * 7 + 3, d - 1 if d > 1 else 0, 0x80000000):
            add(n, d)
    # Divisors that take the same kept entry, taking turns: each replaces
    # the one before, and an entry found holding another divisor is made
    # again.
    by_slot = {}
    for d in range(3, 4000):
        if not is_power_of_two(d):
            by_slot.setdefault(slot(d), []).append(d)
    for s in range(RECIPROCALS):
        first, second, third = by_slot[s][0], by_slot[s][1], by_slot[s][-1]
        for d in (first, second, first, third, second, first, first):
            add(MASK, d)
            add(d * 5 + 1, d)
    large = {}
    for d in range(0xFFFF0001, 0xFFFF0401, 2):
        large.setdefault(slot(d), []).append(d)
    for s in range(RECIPROCALS):
        a, b = large[s][0], large[s][1]
        for d in (a, b, a, b):
            add(MASK, d)
            add(0xFFFF0000, d)
    return cases


def sweep_cases(count):
    rng = XorShift(0x6D2B79F5)
    # A few divisors used again and again, some taking the same entry:
    # divisions by the kept reciprocals with every kind of numerator.
    pool = [3, 7, 10, 13, 29, 59, 127, 257, 1000, 4093, 65521, 0x7FFFFFFF, 0xFFFFFFFB, 12345679]
    for _ in range(18):
        pool.append(rng.next() >> rng.below(32))
    cases = []
    while len(cases) < count:
        kind = rng.below(4)
        n = rng.next() >> rng.below(32)
        if kind == 0:
            d = pool[rng.below(len(pool))]
        elif kind == 1:
            d = rng.next() >> rng.below(32)
        elif kind == 2:
            # A numerator next to a multiple of a random divisor.
            d = (rng.next() >> rng.below(32)) or 1
            q = rng.next() >> rng.below(32)
            n = min(q * d, MASK - d + 1) + rng.below(3) - 1
            if not 0 <= n <= MASK:
                n = q & MASK
        else:
            # Small divisors, large numerators.
            d = rng.below(1 << rng.below(16)) + 1
            n = rng.next() | 0x80000000
        cases.append((n & MASK, d & MASK))
    return cases


def table(name, cases):
    lines = [f"const DivisionCase {name}[] = {{"]
    for n, d in cases:
        q, r = reference(n, d)
        lines.append(f"    {{0x{n:08x}u, 0x{d:08x}u, 0x{q:08x}u, 0x{r:08x}u}},")
    lines.append("};")
    lines.append(f"const unsigned {name}Count = {len(cases)};")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--output", required=True)
    parser.add_argument("--sweep", type=int, default=4000)
    args = parser.parse_args()
    lines = [
        "// Made by tests/exe/routines/division_cases.py: n, d, n / d, n % d.",
        '#include "tests/exe/routines/division_cases.h"',
        "",
    ]
    lines += table("divisionTable", edge_cases())
    lines.append("")
    lines += table("divisionSweep", sweep_cases(args.sweep))
    with open(args.output, "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
