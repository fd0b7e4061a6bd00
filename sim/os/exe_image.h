// A Windows CE executable (PE32, ARM) as the platform's loader reads it: the
// headers checked, the image laid out in memory as its sections ask, its
// imports, base relocations and resources read from that layout.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/os/windows.h"

namespace sim {

// Why an image cannot be run: the message names what is wrong.
class ExeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ExeSection {
    std::string name;
    uint32_t rva = 0;
    uint32_t virtualSize = 0;
    uint32_t rawOffset = 0;
    uint32_t rawSize = 0;
    uint32_t characteristics = 0;
};

struct ExeImport {
    std::string library; // as the import directory names it (coredll.dll)
    std::string name;
    uint32_t slotRva = 0; // its word of the import address table
};

struct ExeImage {
    static constexpr uint16_t kMachineArm = 0x01C0;
    static constexpr uint16_t kSubsystemWindowsCeGui = 9;

    std::string fileName;
    uint32_t imageBase = 0;
    uint32_t sizeOfImage = 0;
    uint32_t entryRva = 0;
    uint32_t stackReserve = 0;
    std::vector<ExeSection> sections;
    std::vector<ExeImport> imports;
    std::vector<uint32_t> relocations; // RVAs of 32-bit absolute addresses
    uint32_t resourceRva = 0, resourceSize = 0;
    // The function table of the platform's exception dispatch: rows of two
    // words (the function's address, its lengths and flags).
    uint32_t exceptionRva = 0, exceptionSize = 0;
    // The image as the loader lays it out at imageBase: headers, then each
    // section at its RVA, the rest zero.
    std::vector<uint8_t> memory;

    // The resources of the resource section; their data point into memory.
    std::vector<ResourceEntry> resources() const;
};

// Reads and checks an image; throws ExeError naming the first fault found.
ExeImage parseExeImage(std::vector<uint8_t> file, const std::string& fileName);
ExeImage readExeImage(const std::filesystem::path& path);

} // namespace sim
