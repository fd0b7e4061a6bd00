// JSON texts read in one pass, in time linear in their size, with their
// limits checked as they are read: the size before anything is read, the
// nesting at every value. A list of many entries (a scenario's events) can
// be handed over entry by entry, so that whoever takes them checks its own
// limits before the rest of the text is read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace sim {

// Reads a JSON text of at most maxBytes, nested at most maxDepth deep.
// Throws std::runtime_error (starting with origin) when it cannot.
nlohmann::json parseBoundedJson(const char* text, size_t size, const std::string& origin,
                                size_t maxBytes, unsigned maxDepth);

// Reads a text as parseBoundedJson does, except for one list: the value at
// the top when it is an array, or else the member listKey of the object at
// the top when that is an array. Each entry of the list goes to entry as
// soon as it has been read, in order, and is not kept; listStart is called
// when the list begins (again for a second member of that name, whose
// entries replace the first's, as the last of equal members is the one that
// counts). Returns the value read, with that list left empty. What entry or
// listStart throws ends the reading and passes out as it is.
nlohmann::json readJsonList(const char* text, size_t size, const std::string& origin,
                            size_t maxBytes, unsigned maxDepth, const char* listKey,
                            const std::function<void()>& listStart,
                            const std::function<void(nlohmann::json&& entry)>& entry);

// Reads a whole file for parseBoundedJson; throws when it cannot be read
// or is larger than maxBytes.
std::string readBoundedFile(const std::string& path, const std::string& origin, size_t maxBytes);

} // namespace sim
