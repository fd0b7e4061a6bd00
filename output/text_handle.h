// Text handles: 32-bit values that stand for a text, so that the command
// language can pass a text around as one of its values (output/value.h). A
// handle is valid from its text's first character to its terminator (handle
// + 2 is the text from its third character on); a value that lies in no
// text is no handle. The table is shared by every thread and locked for each
// look-up or change.
#pragma once

#include <cstdint>
#include <string>

namespace text {

// Registers a copy of the text and returns its handle (never 0).
uint32_t store(const char* narrow);
uint32_t store(const char16_t* wide);
// Registers a text that lives for the whole run (not copied).
uint32_t storeStatic(const char* narrow);
uint32_t storeStatic(const char16_t* wide);
// Forgets a handle made by store(); the copy is released.
void release(uint32_t handle);
// The text behind a handle; null when the value is no handle of that kind.
const char* narrow(uint32_t handle);
const char16_t* wide(uint32_t handle);
// A copy of the text behind a value of either kind (for the formatter),
// taken under the lock, so that a text another thread releases meanwhile is
// never read; false when the value is no handle.
bool resolve(uint32_t value, std::string* narrowOut, std::u16string* wideOut, bool* isWide);

} // namespace text
