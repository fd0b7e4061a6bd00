// The variable row: what a subsystem declares for each of its settings and
// function variables (in its own rows.h), and what the command language reads
// and assigns. The top of the program assembles the rows into builtinVars.
//
// A row names its storage with its type: an int, string, bitset or int list
// row points at a field of its owner's settings struct; a function row holds
// the routine that reads (and writes) the hardware behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

// Routine behind a function variable: (write, evaluated arguments, value to
// write) -> the value read (a write's result is ignored).
using varFunc = uint32_t (*)(bool write, const uint32_t* args, uint32_t value);

// Types in the order of their numbers ("int" 0 ... "rw func" 5).
enum varType : uint32_t {
    VAR_INT = 0,
    VAR_STRING = 1,
    VAR_BITSET = 2,
    VAR_INTLIST = 3,
    VAR_ROFUNC = 4,
    VAR_RWFUNC = 5,
};

// A string setting: the built-in default until SET stores a copy. Its value
// in an expression is a text handle (printable with "%hs").
class TextSetting {
  public:
    constexpr explicit TextSetting(const char* defaultText) : default_(defaultText) {}
    TextSetting(const TextSetting&) = delete;
    TextSetting& operator=(const TextSetting&) = delete;

    uint32_t handle();
    const char* text();
    // Replaces the text with a copy of text (the earlier copy is released).
    void set(const char* text);
    // Whether SET has stored a copy (the default is no longer in use).
    bool assigned() const { return assigned_; }

  private:
    const char* default_;
    uint32_t handle_ = 0; // registered on first use
    bool assigned_ = false;
};

struct IntStorage {
    uint32_t* value;
};
struct StringStorage {
    TextSetting* text;
};
// Bit i is bit (i mod 32) of word (i div 32); valid indexes 0..highestIndex.
struct BitsetStorage {
    uint32_t* words;
    uint32_t highestIndex;
};
// Word 0 is one more than the number of values; the values follow.
struct IntListStorage {
    uint32_t* words;
    uint32_t capacity; // in words, word 0 included
};
struct RoFuncStorage {
    varFunc routine;
    uint32_t argCount;
};
struct RwFuncStorage {
    varFunc routine;
    uint32_t argCount;
};
// The alternatives stand in the order of varType.
using varStorage = std::variant<IntStorage, StringStorage, BitsetStorage, IntListStorage,
                                RoFuncStorage, RwFuncStorage>;

// A bitset over an array of words that holds exactly the valid indexes.
template <size_t N> constexpr BitsetStorage bitsetOf(uint32_t (&words)[N], uint32_t highestIndex) {
    if (highestIndex / 32 + 1 != N) throw "the array does not fit the highest index";
    return {words, highestIndex};
}
template <size_t N> constexpr IntListStorage intListOf(uint32_t (&words)[N]) {
    return {words, uint32_t(N)};
}

struct varEntry {
    const char* name;
    const char* description; // null for user variables
    varStorage storage;
    void (*changed)() = nullptr; // called after a string assignment

    varType type() const { return varType(storage.index()); }
    // The record's count: bitset: highest valid index; int list: capacity in
    // words; func: number of arguments; string: 1 once SET stored a copy,
    // else 0; int: 0.
    uint32_t count() const;
};
