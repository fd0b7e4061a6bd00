// Names looked up without regard to ASCII case, in one hash probe instead of
// a comparison with every name of a table: the variable names and every
// spelling of every keyword. Bytes of 128 and above compare as they are, as
// upperAscii leaves them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "script/tokenizer.h"

struct NoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const {
        uint64_t h = 0xcbf29ce484222325ull; // FNV-1a over the upper-case bytes
        for (char c : s)
            h = (h ^ uint8_t(upperAscii(c))) * 0x100000001b3ull;
        return size_t(h);
    }
};

struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); i++)
            if (upperAscii(a[i]) != upperAscii(b[i])) return false;
        return true;
    }
};

template <class T> class NameIndex {
  public:
    // Adds the name unless it is there already (in any case): the first
    // entry added for a name is the one found.
    void add(std::string_view name, T* entry) { map_.try_emplace(std::string(name), entry); }
    T* find(std::string_view name) const {
        auto it = map_.find(name);
        return it == map_.end() ? nullptr : it->second;
    }
    size_t size() const { return map_.size(); }

  private:
    std::unordered_map<std::string, T*, NoCaseHash, NoCaseEqual> map_;
};
