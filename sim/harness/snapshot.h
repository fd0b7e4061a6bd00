// Device snapshots: raw captures of a real handheld's memory and register
// blocks (as the program's PWF command saves them), loaded at their physical
// addresses before the handheld starts, so that the dumpers decode the
// captured device instead of the simulated one.
//
// RAM and flash take the bytes as they are; a register block takes them as
// its state (Device::restore), not as writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/handheld.h"

namespace sim {

class Bus;

// The profile's "snapshots": [{"address": "0x40E00000", "file": "gpio.bin"}],
// a relative file taken from folder. Throws std::runtime_error naming the
// entry when one is malformed.
std::vector<Snapshot> profileSnapshots(const nlohmann::json& profile,
                                       const std::filesystem::path& folder);

// Parses ADDRESS=FILE, as the front-end's option gives it. Throws
// std::runtime_error when it is not of that form.
Snapshot parseSnapshot(const std::string& text);

// Loads each capture in turn. Throws std::runtime_error naming the file when
// it cannot be read, or when its bytes do not all land on RAM, flash or a
// register block of this handheld (nothing of that capture is loaded then).
void loadSnapshots(Bus& bus, const std::vector<Snapshot>& snapshots);

} // namespace sim
