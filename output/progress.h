// The progress box: a small modeless dialog with a trackbar whose selection,
// growing from the left, shows how far a long operation has come.
#pragma once

#include <cstdint>

#include "platform/wince.h"

// Shows the box with a range of 0..maximum; false when it cannot be shown.
bool progressOpen(uint32_t maximum);
// Moves the progress to position; false when no box is open.
bool progressSet(uint32_t position);
// Closes the box if it is open.
void progressClose();
// The open box, or null (for inspection).
HWND progressWindow();
