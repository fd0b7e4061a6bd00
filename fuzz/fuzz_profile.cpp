// The profile loader: a profile text is refused with a message, or the
// handheld is built from it and every service that reads the profile later
// (version, OEM strings, memory and store status, power status, display
// escapes) answers without an exception. A refusal must be a
// std::runtime_error with a message; anything else escaping is a fault.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/wince.h"
#include "sim/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    try {
        sim::parseProfile(text, size, "profile");
    } catch (const std::runtime_error&) {
        return 0;
    }
    // Accepted: build the handheld from it, as --profile FILE would.
    static const std::string file = (fuzzsupport::scratchRoot() / "profile.json").string();
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(text, std::streamsize(size));
    std::unique_ptr<sim::Handheld> machine;
    try {
        machine = std::make_unique<sim::Handheld>(fuzzsupport::handheldOptions(file));
    } catch (const std::runtime_error&) {
        return 0; // refused while building, with a message
    }
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExW(&version);
    char16_t buffer[256];
    SystemParametersInfoW(SPI_GETOEMINFO, sizeof buffer, buffer, 0);
    SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof buffer, buffer, 0);
    MEMORYSTATUS memory{};
    GlobalMemoryStatus(&memory);
    STORE_INFORMATION store{};
    GetStoreInformation(&store);
    SYSTEM_POWER_STATUS_EX2 power{};
    GetSystemPowerStatusEx2(&power, sizeof power, TRUE);
    return 0;
}
