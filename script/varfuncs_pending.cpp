// Function variables whose subsystems are not part of this build yet.
//
// Each routine stands alone so that it is removed from here when its owner
// defines the real one. Reading or writing one reports the fact and gives
// 0xFFFFFFFF, so that no value is ever mistaken for a hardware reading.
#include <cstdint>

#include "script/script.h"
#include "script/varfuncs.h"
#include "shell/output.h"

uint32_t pendingVariable(const char* name) {
    conAlert(u"<0>line %d: `%hs' is not available yet", currentLine, name);
    return 0xFFFFFFFF;
}
