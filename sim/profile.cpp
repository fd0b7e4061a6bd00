/*
 * Finds a profile by name or path, turns its JSON into a checked object and reads numbers from it.
 * loadProfile tries the embedded table before the disk, and both routes end in parseProfile, which
 * parses within size and depth limits before checkProfile sees the result. The number helpers
 * build on profileNumber, which reports a bad value as nullopt, while u32 turns that into an
 * exception.
 */
#include "sim/profile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/embedded.h"
#include "sim/json_reader.h"

extern const EmbeddedFileTable sim_profiles_table;

namespace sim {

std::vector<std::string> builtinProfileNames() {
    std::vector<std::string> names;
    for (unsigned long i = 0; i < sim_profiles_table.count; i++) {
        std::string file = sim_profiles_table.files[i].name;
        // Relies on each table name ending in ".json": "abc.json" becomes "abc".
        names.push_back(file.substr(0, file.size() - 5)); // drop ".json"
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// A profile is a page or two of text; a file of megabytes is a mistake.
constexpr size_t kMaxProfileBytes = 1 << 20;
constexpr unsigned kMaxProfileDepth = 16;

} // namespace

nlohmann::json parseProfile(const char* text, size_t size, const std::string& origin) {
    nlohmann::json profile =
        parseBoundedJson(text, size, origin, kMaxProfileBytes, kMaxProfileDepth);
    try {
        // Parsing stays outside the try because it is given origin itself; only errors from
        // checkProfile need the prefix.
        checkProfile(profile);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(origin + ": " + e.what());
    }
    return profile;
}

nlohmann::json loadProfile(const std::string& nameOrFile) {
    // A built-in profile wins over a file of the same name.
    for (unsigned long i = 0; i < sim_profiles_table.count; i++) {
        const EmbeddedFile& f = sim_profiles_table.files[i];
        if (nameOrFile + ".json" == f.name)
            return parseProfile(reinterpret_cast<const char*>(f.data), f.size,
                                "profile '" + nameOrFile + "'");
    }
    // With an error code the test returns false instead of throwing, so an inaccessible path gets
    // the message below too.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(nameOrFile, ec))
        throw std::runtime_error("no profile named '" + nameOrFile + "' and no such file");
    const std::string origin = "profile file '" + nameOrFile + "'";
    const std::string text = readBoundedFile(nameOrFile, origin, kMaxProfileBytes);
    return parseProfile(text.data(), text.size(), origin);
}

std::optional<int64_t> profileNumber(const nlohmann::json& value) {
    // is_number_integer is also true for unsigned values, which need the range check below.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
    if (value.is_number_unsigned()) {
        const uint64_t v = value.get<uint64_t>();
        if (v > uint64_t(INT64_MAX)) return std::nullopt;
        return int64_t(v);
    }
    if (!value.is_string()) return std::nullopt;
    // C notation: an optional minus, then decimal, 0x hexadecimal or 0 octal
    // digits, and nothing else.
    const std::string& s = value.get_ref<const std::string&>();
    const bool negative = !s.empty() && s[0] == '-';
    const char* digits = s.c_str() + (negative ? 1 : 0);
    // strtoull would itself skip blanks and accept a sign, so " 5", "+5" and "--5" must be stopped
    // here.
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return std::nullopt;
    // strtoull sets errno on overflow but does not clear it on success.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(digits, &end, 0);
    // "-0x10" gives -16 and "010" gives 8, but "08" fails because parsing stops at the 8.
    if (errno == ERANGE || end == digits || *end != 0 || v > uint64_t(INT64_MAX))
        return std::nullopt;
    return negative ? -int64_t(v) : int64_t(v);
}

// The result refers into object or to the shared empty one, so object must outlive it.
const nlohmann::json& objectOrEmpty(const nlohmann::json& object, const char* key) {
    static const nlohmann::json empty = nlohmann::json::object();
    auto it = object.find(key);
    return it != object.end() && it->is_object() ? *it : empty;
}

// Negative values wrap to their 32-bit pattern: -1 becomes 0xFFFFFFFF.
uint32_t u32(const nlohmann::json& value) {
    const std::optional<int64_t> v = profileNumber(value);
    if (!v || *v < INT32_MIN || *v > int64_t(UINT32_MAX))
        throw std::runtime_error("profile: expected a 32-bit number, got " + value.dump());
    return uint32_t(*v);
}

// The fallback covers only a missing key; a present but invalid value, null included, throws.
uint32_t u32(const nlohmann::json& object, const char* key, uint32_t fallback) {
    auto it = object.find(key);
    return it == object.end() ? fallback : u32(*it);
}

} // namespace sim
