// The rows of the physical memory allocation tests.
#pragma once

#include "alloc/alloc_tests.h"
#include "script/command.h"

namespace allocRows {

inline constexpr Command wmalloc{"WMALLOC", "", nullptr, nullptr,
                                 [](CommandCall&) { wmallocTest(); }};
inline constexpr Command wmalloc2{"WMALLOC2", "", nullptr, nullptr,
                                  [](CommandCall&) { wmalloc2Test(); }};
inline constexpr Command kmalloc{"KMALLOC", "", nullptr, nullptr,
                                 [](CommandCall&) { kmallocTest(); }};
inline constexpr Command vmalloc{"VMALLOC", "", nullptr, nullptr,
                                 [](CommandCall&) { vmallocTest(); }};

} // namespace allocRows
