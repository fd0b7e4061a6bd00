// Handheld profiles: JSON descriptions built into the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

// Names of the built-in profiles, in a stable order.
std::vector<std::string> builtinProfileNames();

// Loads a built-in profile by name, or a JSON file by path, and checks it
// (checkProfile). Throws std::runtime_error with a readable message when
// neither works or the profile is wrong.
nlohmann::json loadProfile(const std::string& nameOrFile);

// Parses the text of a profile (bounded in size and nesting) and checks it;
// origin names it in error messages.
nlohmann::json parseProfile(const char* text, size_t size, const std::string& origin);

// Checks every key the handheld reads: its JSON type, the range of its
// numbers, the length of its lists. Throws std::runtime_error naming the key
// ("key 'ceVersion.major': expected a 32-bit number, not \"0x\"").
void checkProfile(const nlohmann::json& profile);

// An integer written in JSON as a number or as a string in C notation
// ("0x40E00000", "1024", "-1"); none for anything else, for a fraction and
// for a number beyond 64 bits.
std::optional<int64_t> profileNumber(const nlohmann::json& value);

// A 32-bit number written in JSON as a number or as a string in C notation
// ("0x40E00000", "1024"); negative numbers down to -2^31 wrap. Throws for
// anything else.
uint32_t u32(const nlohmann::json& value);
// The object under key, or an empty object when there is none (or the key
// holds something else).
const nlohmann::json& objectOrEmpty(const nlohmann::json& object, const char* key);
// Same, with a default when the key is absent.
uint32_t u32(const nlohmann::json& object, const char* key, uint32_t fallback);

} // namespace sim
