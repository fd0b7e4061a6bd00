// Variables of the command language: string settings, the user variables,
// reading a variable in an expression, SET and HELP VARS.
#include "script/vars.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>

#include "output/output.h"
#include "output/text_handle.h"
#include "platform/thread.h"
#include "script/expr.h"
#include "script/name_index.h"
#include "script/tables.h"

namespace {

// What the command threads share of the variables: the user variables'
// table and the string settings' texts. Held for a look-up or a change,
// never while an expression is evaluated or a routine runs.
plat::Mutex tableLock;

} // namespace

// --- String settings -----------------------------------------------------------

// The default is registered on first use (registering it from a static
// initialiser would depend on the order in which the formatter's own tables
// come to life).
uint32_t TextSetting::handle() {
    plat::Lock lock(tableLock);
    if (handle_ == 0) handle_ = text::storeStatic(default_);
    return handle_;
}

const char* TextSetting::text() {
    const char* t = text::narrow(handle());
    return t ? t : "";
}

void TextSetting::set(const char* text) {
    const uint32_t copy = text::store(text);
    uint32_t old = 0;
    {
        plat::Lock lock(tableLock);
        if (assigned_) old = handle_;
        handle_ = copy;
        assigned_ = true;
    }
    if (old) text::release(old);
}

uint32_t varEntry::count() const {
    switch (type()) {
    case VAR_INT: return 0;
    case VAR_STRING: return std::get<StringStorage>(storage).text->assigned() ? 1 : 0;
    case VAR_BITSET: return std::get<BitsetStorage>(storage).highestIndex;
    case VAR_INTLIST: return std::get<IntListStorage>(storage).capacity;
    case VAR_ROFUNC: return std::get<RoFuncStorage>(storage).argCount;
    case VAR_RWFUNC: return std::get<RwFuncStorage>(storage).argCount;
    }
    return 0;
}

namespace {

const char* const typeNames[] = {"int", "string", "bitset", "int list", "ro func", "rw func"};

// A user variable keeps its value beside its record; records never move.
struct UserVariable {
    std::string name;
    uint32_t value = 0;
    varEntry entry;
};
std::deque<UserVariable> userVars;

// The built-in names, indexed once: the table is fixed.
const NameIndex<const varEntry>& builtinIndex() {
    static const NameIndex<const varEntry> index = [] {
        NameIndex<const varEntry> i;
        for (const varEntry& v : builtinVars)
            i.add(v.name, &v);
        return i;
    }();
    return index;
}

// The user names, indexed as SET creates them (under tableLock).
NameIndex<const varEntry> userIndex;

} // namespace

size_t userVarCount() {
    plat::Lock lock(tableLock);
    return userVars.size();
}

const varEntry& userVar(size_t index) {
    plat::Lock lock(tableLock);
    return userVars.at(index).entry;
}

uint32_t userVarValue(size_t index) {
    plat::Lock lock(tableLock);
    return userVars.at(index).value;
}

namespace {

// Caller holds the lock.
const varEntry* findUserVariable(const char* name) {
    return userIndex.find(name);
}

const varEntry* appendUserVariable(const char* name) {
    UserVariable& u = userVars.emplace_back();
    u.name = name;
    u.entry = {u.name.c_str(), nullptr, IntStorage{&u.value}};
    userIndex.add(u.name, &u.entry);
    return &u.entry;
}

// A bitset word or int list word, read and changed whole while another
// thread may be reading it (a watch that reads its mask on every pass).
std::atomic_ref<uint32_t> word(uint32_t& w) {
    return std::atomic_ref<uint32_t>(w);
}

} // namespace

const varEntry* findVar(const char* name, std::span<const varEntry> table) {
    if (table.data() == builtinVars.data() && table.size() == builtinVars.size())
        return builtinIndex().find(name);
    for (const varEntry& v : table)
        if (sameNameNoCase(name, v.name)) return &v;
    return nullptr;
}

// Built-in names first, so that a user variable never shadows one.
const varEntry* findVariable(const char* name) {
    if (const varEntry* v = builtinIndex().find(name)) return v;
    plat::Lock lock(tableLock);
    return findUserVariable(name);
}

const varEntry* newUserVar(const char* name) {
    plat::Lock lock(tableLock);
    return appendUserVariable(name);
}

// The variable SET assigns: a built-in one, or a user variable, made when no
// table holds the name (in one step, so that two threads make one).
static const varEntry* variableToSet(const char* name) {
    if (const varEntry* v = builtinIndex().find(name)) return v;
    plat::Lock lock(tableLock);
    if (const varEntry* v = findUserVariable(name)) return v;
    return appendUserVariable(name);
}

bool readVariable(const char* name, Scan& scan, uint32_t* result, std::span<const varEntry> table) {
    const varEntry* v = findVar(name, table);
    return v && readVariable(*v, scan, result, name);
}

namespace {

// The arguments of a function variable, read as the row says.
bool readFuncArgs(Scan& scan, const char* name, uint32_t argCount, uint32_t* args) {
    const uint32_t count = argCount < MAX_FUNC_ARGS ? argCount : MAX_FUNC_ARGS;
    return parseArgs(scan, name, args, count);
}

} // namespace

bool readVariable(const varEntry& v, Scan& scan, uint32_t* result, const char* typedName) {
    const char* name = typedName ? typedName : v.name;
    switch (v.type()) {
    case VAR_INT: *result = *std::get<IntStorage>(v.storage).value; return true;
    case VAR_STRING: *result = std::get<StringStorage>(v.storage).text->handle(); return true;
    case VAR_BITSET: {
        const BitsetStorage& b = std::get<BitsetStorage>(v.storage);
        uint32_t index = 0;
        if (!parseArgs(scan, name, &index, 1)) return false;
        if (index > b.highestIndex) {
            lineAlert(scan, u"Index out of range (0..%d)", b.highestIndex);
            return false;
        }
        *result = (word(b.words[index / 32]).load(std::memory_order_relaxed) >> (index % 32)) & 1;
        return true;
    }
    case VAR_INTLIST: {
        // The number of values in the list.
        const uint32_t* words = std::get<IntListStorage>(v.storage).words;
        *result = words[0] ? words[0] - 1 : 0;
        return true;
    }
    case VAR_ROFUNC: {
        const RoFuncStorage& f = std::get<RoFuncStorage>(v.storage);
        uint32_t args[MAX_FUNC_ARGS] = {};
        if (!readFuncArgs(scan, name, f.argCount, args)) return false;
        *result = f.routine(false, args, 0);
        return true;
    }
    case VAR_RWFUNC: {
        const RwFuncStorage& f = std::get<RwFuncStorage>(v.storage);
        uint32_t args[MAX_FUNC_ARGS] = {};
        if (!readFuncArgs(scan, name, f.argCount, args)) return false;
        *result = f.routine(false, args, 0);
        return true;
    }
    }
    return false;
}

// SET LIST lists the user variables, one console line each: the name as it
// was first typed, a tab, and the value as 0x%08x (the built-in variables are
// listed by HELP VARS). A variable cannot be named LIST.
static void listUserVars() {
    for (size_t i = 0, n = userVarCount(); i < n; ++i)
        conPrintf(u"%hs\t0x%08x", userVar(i).name, userVarValue(i));
}

void setCommand(Scan& scan) {
    const std::string name = getToken(scan);
    if (name.empty()) {
        lineAlert(scan, u"Expected either <varname> or `LIST'");
        return;
    }
    if (sameNameNoCase(name.c_str(), "LIST")) {
        listUserVars();
        return;
    }
    const varEntry* v = variableToSet(name.c_str()); // a new one stays even when the value is wrong

    switch (v->type()) {
    case VAR_INT:
        // Written in place: an expression that fails after its first operand
        // has stored that operand already.
        if (!evalExpr(scan, std::get<IntStorage>(v->storage).value))
            lineAlert(scan, u"Expected numeric <value>");
        return;
    case VAR_STRING:
        std::get<StringStorage>(v->storage).text->set(getToken(scan));
        if (v->changed) v->changed();
        return;
    case VAR_BITSET: {
        const BitsetStorage& b = std::get<BitsetStorage>(v->storage);
        uint32_t index = 0, value = 0;
        if (!evalExpr(scan, &index) || !evalExpr(scan, &value)) {
            lineAlert(scan, u"Expected <index> <value>");
            return;
        }
        if (index > b.highestIndex) {
            lineAlert(scan, u"Index out of range (0..%d)", b.highestIndex);
            return;
        }
        const uint32_t bit = 1u << (index % 32);
        if (value)
            word(b.words[index / 32]).fetch_or(bit, std::memory_order_relaxed);
        else
            word(b.words[index / 32]).fetch_and(~bit, std::memory_order_relaxed);
        return;
    }
    case VAR_INTLIST: {
        // The list is replaced; the end of the line ends it.
        const IntListStorage& l = std::get<IntListStorage>(v->storage);
        uint32_t i = 1;
        while (i < l.capacity && evalExpr(scan, &l.words[i]))
            ++i;
        l.words[0] = i;
        return;
    }
    case VAR_ROFUNC: lineAlert(scan, u"`%hs' is a read-only variable", v->name); return;
    case VAR_RWFUNC: {
        const RwFuncStorage& f = std::get<RwFuncStorage>(v->storage);
        uint32_t args[MAX_FUNC_ARGS] = {};
        if (!readFuncArgs(scan, v->name, f.argCount, args)) return;
        uint32_t value = 0;
        if (!evalExpr(scan, &value)) {
            lineAlert(scan, u"Expected <value>");
            return;
        }
        f.routine(true, args, value);
        return;
    }
    }
}

void helpVars() {
    conPrintf(u"Name\tType\tDescription");
    conPrintf(u"-----------------------------------------------------------");
    for (const varEntry& v : builtinVars) {
        char suffix[16] = "";
        if ((v.type() == VAR_ROFUNC || v.type() == VAR_RWFUNC) && v.count() != 0)
            std::snprintf(suffix, sizeof suffix, "(%u)", unsigned(v.count()));
        conPrintf(u"%hs%hs\t%hs\t%hs", v.name, suffix, typeNames[v.type()], v.description);
    }
}

// --- Access by name, for inspection ----------------------------------------------

static const varEntry* variableOfType(const char* name, varType a, varType b) {
    const varEntry* v = findVariable(name);
    if (!v || (v->type() != a && v->type() != b))
        throw std::invalid_argument(std::string("no variable of that type: ") + name);
    return v;
}

uint32_t& intVar(const char* name) {
    return *std::get<IntStorage>(variableOfType(name, VAR_INT, VAR_INT)->storage).value;
}

const char* stringVar(const char* name) {
    return std::get<StringStorage>(variableOfType(name, VAR_STRING, VAR_STRING)->storage)
        .text->text();
}

const uint32_t* wordsVar(const char* name) {
    const varEntry* v = variableOfType(name, VAR_BITSET, VAR_INTLIST);
    if (v->type() == VAR_BITSET) return std::get<BitsetStorage>(v->storage).words;
    return std::get<IntListStorage>(v->storage).words;
}
