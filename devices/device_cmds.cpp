#include "devices/device_cmds.h"

#include <algorithm>
#include <cstring>

#include "output/output.h"
#include "output/stop.h"
#include "platform/wince.h"

void setNotificationLed(uint32_t led, int32_t mode) {
    // The cycle times stay 0: a blinking LED then blinks with its driver's
    // own pattern, and no stale value reaches the driver.
    NLED_SETTINGS_INFO info;
    std::memset(&info, 0, sizeof info);
    info.LedNum = led;
    info.OffOnBlink = mode;
    NLedSetDevice(NLED_SETTINGS_INFO_ID, &info);
}

void holdBacklightPower(uint32_t seconds) {
    HANDLE requirement = SetPowerRequirement(u"BKL1:", D0, POWER_NAME, nullptr, 0);
    if (requirement == nullptr || requirement == INVALID_HANDLE_VALUE) {
        conPrintf(u"SetPowerRequirement(D0)");
        logAppend(u"SetPowerRequirement(D0)");
        return;
    }
    // Milliseconds, without wrapping into a short period; all ones would
    // mean forever.
    const bool held =
        sleepUnlessStopped(DWORD(std::min<uint64_t>(uint64_t(seconds) * 1000, 0xFFFFFFFEu)));
    ReleasePowerRequirement(requirement);
    if (!held) throw CommandStopped{};
}
