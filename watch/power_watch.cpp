// POWERMON: the battery and power status once a second, one line each, to
// the console. Its period has no limit.
#include <cstdint>
#include <cstring>

#include "output/output.h"
#include "output/stop.h"
#include "platform/wince.h"
#include "watch/watch.h"
#include "watch/watch_frame.h"

// The period goes to WatchPeriod without trimWatchPeriod, so a number above 600 is kept as given.
void watchPower(uint32_t seconds) {
    WatchPeriod watch(seconds);
    // The second lambda replaces the default wait for the next tick, so passes are spaced by the
    // 1000 ms sleep plus the time a pass takes.
    watch.run(
        [] {
            SYSTEM_POWER_STATUS_EX2 s;
            // Cleared first, so that a field the call leaves unfilled prints as 0 and not as stack
            // contents.
            std::memset(&s, 0, sizeof s);
            if (GetSystemPowerStatusEx2(&s, sizeof s, FALSE) == 0) {
                conAlert(u"GetSystemPowerStatusEx2");
                // Returning false ends run() at once, without the wait, so a failing call gives
                // one alert and not one per second.
                return false;
            }
            // Arguments match the format by position, so a field added or moved must change in
            // both; the literal percent sign belongs to BatteryLifePercent.
            conPrintf(u"%5d %5d %5d %% %5d %5d %5d %5d %5d %5d %5d %5d %5d %5d  %5d %5d %5d %5d "
                      u"%5d %5d %5d %5d",
                      GetTickCount(), s.BatteryFlag, s.BatteryLifePercent,
                      s.BatteryVoltage & 0xFFFF, s.BatteryCurrent, s.BatteryAverageCurrent,
                      s.BatteryTemperature, s.ACLineStatus, s.Reserved1, s.BatteryLifeTime,
                      s.BatteryFullLifeTime, s.Reserved2, s.BackupBatteryFlag,
                      s.BackupBatteryLifePercent, s.Reserved3, s.BackupBatteryLifeTime,
                      s.BackupBatteryFullLifeTime, s.BatteryAverageInterval,
                      s.BatterymAHourConsumed, s.BackupBatteryVoltage, s.BatteryChemistry);
            return true;
        },
        [] { sleepOrStop(1000); });
}
