// Script files: one command line per line, run to the end of the file.
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/crt.h"
#include "script/commands.h"
#include "script/script.h"
#include "shell/output.h"

int32_t currentLine = 0;

namespace {

// Scripts may run scripts; a script that runs itself would otherwise nest
// until the stack is gone. Each level holds an open file and two buffers.
constexpr int MAX_SCRIPT_NESTING = 16;
int scriptNesting = 0;

struct FileCloser {
    void operator()(FILE* f) const { crt::fclose(f); }
};

} // namespace

void runScript(const char* name, bool complain) {
    // The whole script runs under the command lock: its lines count on
    // currentLine from one line to the next.
    std::lock_guard<std::recursive_mutex> lock(commandLock());
    if (scriptNesting >= MAX_SCRIPT_NESTING) {
        conAlert(u"<0>line %d: Scripts nested too deeply, `%hs' not run", currentLine, name);
        return;
    }

    char path[100];
    makeProgramPath(name, path, sizeof path);
    std::unique_ptr<FILE, FileCloser> file(crt::fopen(path, "r"));
    if (!file) {
        if (complain) conAlert(u"<0>Cannot open script file\n%hs", path);
        return;
    }

    ++scriptNesting;
    currentLine = 1;
    // fgets takes at most 199 characters: a longer line runs in pieces, each
    // counted as a line of its own.
    char line[200];
    while (std::fgets(line, sizeof line, file.get())) {
        size_t length = std::strlen(line);
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            line[--length] = 0;
        executeLine(line, currentLine);
        ++currentLine;
    }
    --scriptNesting;
}
