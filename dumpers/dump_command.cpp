// The DUMP command: DUMP <name>[(args...)] [filename]. The dumper prints
// through fprintf onto the file, or through the console writer without one.
#include "dumpers/dump_command.h"

#include <string>

#include "dumpers/dumpers.h"
#include "platform/wince.h"
#include "script/expr.h"
#include "script/script.h"
#include "script/tokenizer.h"
#include "shell/output.h"

namespace {

bool sameName(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (upperAscii(*a) != upperAscii(*b)) return false;
    return *a == *b;
}

const dumperEntry* findDumper(const char* name) {
    for (size_t i = 0; i < dumperCount; i++)
        if (sameName(name, dumperTable[i].name)) return &dumperTable[i];
    return nullptr;
}

struct FileCloser {
    FILE* f;
    ~FileCloser() {
        if (f) crt::fclose(f);
    }
};

} // namespace

void dumpCommand(const char** cursor) {
    const std::string name = getToken(cursor);
    if (name.empty()) {
        conPrintf(u"line %d: Dumper name expected", currentLine);
        return;
    }
    const dumperEntry* dumper = findDumper(name.c_str());
    if (!dumper) {
        conPrintf(u"line %d: No dumper %hs available, see HELP DUMP for a list", currentLine,
                  name.c_str());
        return;
    }
    uint32_t args[MAX_FUNC_ARGS] = {};
    if (!parseArgs(cursor, dumper->name, args, dumper->argCount)) return;

    const char* file = getToken(cursor);
    FileCloser out{nullptr};
    if (file[0]) {
        char path[200];
        makeProgramPath(file, path, sizeof path);
        out.f = crt::fopen(path, "wb");
        if (!out.f) {
            conPrintf(u"line %d: Cannot open file `%hs' for writing", currentLine, path);
            return;
        }
        dumper->routine(dumpPrinter{fileFprintf}, out.f, args);
    } else {
        dumper->routine(dumpPrinter{conFprintf}, nullptr, args);
    }
}
