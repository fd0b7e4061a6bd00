// Script files: one command line per line, run to the end of the file.
#include <cstdio>
#include <cstring>
#include <memory>

#include "output/output.h"
#include "output/program.h"
#include "platform/crt.h"
#include "script/script.h"

namespace {

// Scripts may run scripts; a script that runs itself would otherwise nest
// until the stack is gone. Each level holds an open file and two buffers.
constexpr int MAX_SCRIPT_NESTING = 16;
thread_local int scriptNesting = 0;

// The line counter of the scripts that run on this thread, one inside the
// other: a script started by RUNSCRIPT from a script counts from 1 on the
// same counter and leaves it at its own last number, and the outer script
// goes on counting from there.
thread_local int32_t* scriptLineCounter = nullptr;

} // namespace

void runScript(const char* name, bool complain, const Scan* caller) {
    if (scriptNesting >= MAX_SCRIPT_NESTING) {
        const Scan none("", 0);
        lineAlert(caller ? *caller : none, u"Scripts nested too deeply, `%hs' not run", name);
        return;
    }

    char path[100];
    makeProgramPath(name, path, sizeof path);
    const crt::FileCloser file(crt::fopen(path, "r"));
    if (!file.f) {
        if (complain) conAlert(u"<0>Cannot open script file\n%hs", path);
        return;
    }

    int32_t ownCounter = 0;
    // The thread's script state is put back however the script ends: a
    // command stopped from the console ends it with an exception, and the
    // console thread goes on running lines.
    struct Level {
        bool outermost = scriptLineCounter == nullptr;
        explicit Level(int32_t* own) {
            ++scriptNesting;
            if (outermost) scriptLineCounter = own;
        }
        ~Level() {
            if (outermost) scriptLineCounter = nullptr;
            --scriptNesting;
        }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
    } level(&ownCounter);
    int32_t& lineNumber = *scriptLineCounter;
    lineNumber = 1;
    // fgets takes at most 199 characters: a longer line runs in pieces, each
    // counted as a line of its own.
    char line[200];
    while (std::fgets(line, sizeof line, file.f)) {
        size_t length = std::strlen(line);
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            line[--length] = 0;
        executeLine(line, lineNumber);
        ++lineNumber;
    }
}
