// The DUMP command: DUMP <name>[(args...)] [filename]. The dumper prints
// through fprintf onto the file, or through the console writer without one.
#include "dumpers/dump_command.h"

#include <cstdio>
#include <string>

#include "dumpers/dumpers.h"
#include "output/output.h"
#include "output/program.h"
#include "platform/crt.h"
#include "platform/wince.h"
#include "script/commands.h"
#include "script/expr.h"
#include "script/tokenizer.h"

void dumpCommand(CommandCall& call) {
    Scan& scan = call.scan;
    const std::string name = getToken(scan);
    if (name.empty()) {
        linePrint(scan, u"Dumper name expected");
        return;
    }
    const dumperEntry* dumper = findDumper(name.c_str());
    if (!dumper) {
        linePrint(scan, u"No dumper %hs available, see HELP DUMP for a list", name.c_str());
        return;
    }
    uint32_t args[MAX_FUNC_ARGS] = {};
    if (!parseArgs(scan, dumper->name, args, dumper->argCount)) return;

    const char* file = getToken(scan);
    crt::FileCloser out;
    if (file[0]) {
        char path[200];
        makeProgramPath(file, path, sizeof path);
        out.f = crt::fopen(path, "wb");
        if (!out.f) {
            linePrint(scan, u"Cannot open file `%hs' for writing", path);
            return;
        }
        dumper->routine(dumpPrinter{fileFprintf}, out.f, args);
        // A write or the close that failed (a full disk) leaves the file
        // short of what the dumper printed.
        FILE* const written = out.f;
        out.f = nullptr;
        const bool failed = std::ferror(written) != 0;
        if (crt::fclose(written) != 0 || failed) conAlert(u"<0>Write to file failed\n%hs", path);
    } else {
        dumper->routine(dumpPrinter{conFprintf}, nullptr, args);
    }
}
