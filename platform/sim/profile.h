// Handheld profiles: JSON descriptions built into the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

// Names of the built-in profiles, in a stable order.
std::vector<std::string> builtinProfileNames();

// Loads a built-in profile by name, or a JSON file by path. Throws
// std::runtime_error with a readable message when neither works.
nlohmann::json loadProfile(const std::string& nameOrFile);

// A 32-bit number written in JSON as a number or as a string in C notation
// ("0x40E00000", "1024").
uint32_t u32(const nlohmann::json& value);
// Same, with a default when the key is absent.
uint32_t u32(const nlohmann::json& object, const char* key, uint32_t fallback);

} // namespace sim
