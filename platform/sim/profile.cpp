/*
 * Finds profiles as JSON and reads 32-bit numbers out of them. Lookup tries the embedded table
 * before the file system, so a built-in name wins over a file of the same name. The number readers
 * take JSON integers and C-notation strings, and throw on other types.
 */
#include "platform/sim/profile.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/embedded.h"

extern const EmbeddedFileTable sim_profiles_table;

namespace sim {

std::vector<std::string> builtinProfileNames() {
    std::vector<std::string> names;
    for (unsigned long i = 0; i < sim_profiles_table.count; i++) {
        std::string file = sim_profiles_table.files[i].name;
        // Relies on table names ending in the five characters ".json".
        names.push_back(file.substr(0, file.size() - 5)); // drop ".json"
    }
    std::sort(names.begin(), names.end());
    return names;
}

nlohmann::json loadProfile(const std::string& nameOrFile) {
    for (unsigned long i = 0; i < sim_profiles_table.count; i++) {
        const EmbeddedFile& f = sim_profiles_table.files[i];
        if (nameOrFile + ".json" == f.name) return nlohmann::json::parse(f.data, f.data + f.size);
    }
    std::ifstream in(nameOrFile);
    if (!in) throw std::runtime_error("no profile named '" + nameOrFile + "' and no such file");
    try {
        return nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("profile file '" + nameOrFile + "': " + e.what());
    }
}

uint32_t u32(const nlohmann::json& value) {
    // The cast keeps the low 32 bits, so -1 becomes 0xFFFFFFFF.
    if (value.is_number_integer()) return uint32_t(value.get<int64_t>());
    if (value.is_number_unsigned()) return uint32_t(value.get<uint64_t>());
    if (value.is_string()) {
        const std::string s = value.get<std::string>();
        char* end = nullptr;
        unsigned long long v = std::strtoull(s.c_str(), &end, 0);
        // Trailing text such as "12x" leaves end short of the terminator and is refused. An empty
        // string would pass that test, hence the separate check. Base 0 reads "0x10" as 16 and
        // "010" as 8.
        if (end && *end == 0 && !s.empty()) return uint32_t(v);
        long long sv = std::strtoll(s.c_str(), &end, 0);
        if (end && *end == 0 && !s.empty()) return uint32_t(sv);
    }
    throw std::runtime_error("profile: expected a 32-bit number, got " + value.dump());
}

uint32_t u32(const nlohmann::json& object, const char* key, uint32_t fallback) {
    auto it = object.find(key);
    // The fallback covers only an absent key; a present null still throws.
    return it == object.end() ? fallback : u32(*it);
}

} // namespace sim
