// The kernel objects behind critical sections, events and waits
// (objects_api.cpp) that a loaded executable's services need beyond the
// platform API.
#pragma once

#include "platform/wince/types.h"

// Takes the section only when no other thread holds it; FALSE otherwise.
BOOL TryEnterCriticalSection(struct CRITICAL_SECTION* section);

namespace sim {

// From now on a wait for thread (a handle CreateThread gave) waits for
// event, which the thread sets when it ends.
void setThreadEndEvent(HANDLE thread, HANDLE event);

} // namespace sim
