// The rows of the physical memory allocation tests.
#pragma once

#include "alloc/alloc_tests.h"
#include "script/command.h"

namespace allocRows {

// Each pass gives its pages back before asking for one more, so the count refused measures the
// pool and not what earlier passes still hold.
inline constexpr Command wmalloc{
    "WMALLOC",
    "",
    nullptr,
    nullptr,
    [](CommandCall&) { wmallocTest(); },
    {"",
     "Takes physical pages from the kernel (GetKPhys), one more each time, prints their "
     "addresses and gives them back (GiveKPhys), until the kernel refuses; the thread stays in "
     "kernel mode with access to every process.",
     "WMALLOC"}};
// Each call takes a single page, so the page count printed is a running total: the third line says
// 3 though that call took one. A stop request ends the loop too, and the pages taken by then stay
// taken.
inline constexpr Command wmalloc2{
    "WMALLOC2",
    "",
    nullptr,
    nullptr,
    [](CommandCall&) { wmalloc2Test(); },
    {"",
     "Takes physical pages from the kernel (GetKPhys) one at a time, printing each address, "
     "until the kernel refuses, and keeps them: the free pool stays exhausted until the "
     "handheld restarts.",
     "WMALLOC2"}};
// The block is freed before the next, larger request, so two blocks are never held at once.
inline constexpr Command kmalloc{
    "KMALLOC",
    "",
    nullptr,
    nullptr,
    [](CommandCall&) { kmallocTest(); },
    {"",
     "Asks the kernel for a physically contiguous block (AllocPhysMem) one page larger each "
     "time, printing where it lies and freeing it again, until the kernel refuses; the last "
     "line gives the size that failed.",
     "KMALLOC"}};
// If 10 pages work and 11 are refused, the last line says 11.
inline constexpr Command vmalloc{
    "VMALLOC",
    "",
    nullptr,
    nullptr,
    [](CommandCall&) { vmallocTest(); },
    {"",
     "Commits virtual memory one page larger each time, locks it to physical pages, prints "
     "where it lies and gives it back, until the system refuses; the last line gives the size "
     "reached.",
     "VMALLOC"}};

} // namespace allocRows
