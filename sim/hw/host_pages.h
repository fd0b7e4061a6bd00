// Reads of host storage that the host has never committed.
//
// RAM is a private anonymous mapping: the host commits a page only when it
// is first touched, and a page never touched reads as zeros. Reading such a
// page the ordinary way costs a page fault each 4 KB, which is most of the
// time of writing tens of megabytes of a freshly powered-on handheld to a
// file. The host's page map (/proc/self/pagemap) tells which pages were never
// committed, so their zeros can be produced without touching them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

// Copies n bytes from src, which lies in a private anonymous mapping, to dst.
// A page that is neither resident nor swapped out reads as zeros without
// being faulted in; every other byte is copied as it stands. Without a
// readable page map this is a plain copy.
void copyAnonymous(uint8_t* dst, const uint8_t* src, size_t n);

} // namespace sim
