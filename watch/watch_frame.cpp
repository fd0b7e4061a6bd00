/*
 * Limits watch periods and turns physical addresses into device addresses for the watches.
 */
#include "watch/watch_frame.h"

#include "memory/physmap.h"
#include "output/output.h"
#include "script/tokenizer.h"

uint32_t trimWatchPeriod(uint32_t seconds) {
    if (seconds <= kMaxWatchPeriod) return seconds;
    conAlert(u"Number of seconds trimmed to 600");
    return kMaxWatchPeriod;
}

uint32_t watchMap(uint32_t pa) {
    const uint32_t va = physMap(pa & ~3u);
    if (va == 0) {
        lineAlert(u"Cannot map physical address %08x", pa);
        return 0;
    }
    // Puts back the byte offset removed before mapping: for 0x40100016 the word 0x40100014 is
    // mapped and 2 added.
    return va + (pa & 3);
}
