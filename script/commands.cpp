// The command dispatcher and the core commands: MESSAGE, PRINT, SLEEP,
// RUNSCRIPT, WHAMI, QUIT (and SET, whose work lives with the variables; HELP
// is script/help.cpp).
#include "script/commands.h"

#include <exception>

#include "output/format.h"
#include "output/output.h"
#include "output/stop.h"
#include "platform/devmem.h"
#include "platform/wince.h"
#include "script/expr.h"
#include "script/name_index.h"
#include "script/script.h"
#include "script/tables.h"
#include "script/tokenizer.h"
#include "script/vars.h"

// Reads the row's arguments; false (the usage alert raised) when one is
// missing or wrong.
static bool readArguments(const Command& command, CommandCall& call) {
    size_t numbers = 0;
    for (const char* a = command.arguments; *a; ++a) {
        if (*a == 'T') {
            call.text = getToken(call.scan);
        } else {
            if (!evalExpr(call.scan, &call.numbers[numbers++])) {
                lineAlert(call.scan, command.usage, command.usageText ? command.usageText : "");
                return false;
            }
        }
    }
    return true;
}

namespace {

// Every word that matches a keyword, with the first row in table order that
// it matches: for "M|ESSAGE" the words M, ME, ... MESSAGE; for "SLEEP" only
// SLEEP. A word of letters and digits cannot hold the "|", so for such a
// word one probe here answers what comparing it with every row would.
const NameIndex<const Command>& keywordIndex() {
    static const NameIndex<const Command> index = [] {
        NameIndex<const Command> i;
        for (const Command& command : commandTable) {
            const std::string_view keyword = command.keyword;
            const size_t bar = keyword.find('|');
            if (bar == std::string_view::npos) {
                i.add(keyword, &command);
                continue;
            }
            std::string spelling(keyword.substr(0, bar));
            i.add(spelling, &command);
            for (char c : keyword.substr(bar + 1)) {
                spelling += c;
                i.add(spelling, &command);
            }
        }
        return i;
    }();
    return index;
}

} // namespace

const dumperEntry* findDumper(const char* name) {
    for (const dumperEntry& d : dumperTable)
        if (sameNameNoCase(name, d.name)) return &d;
    return nullptr;
}

const Command* findCommand(const char* word) {
    bool plain = true;
    for (const char* p = word; *p && plain; ++p)
        plain = isWordChar(*p);
    if (plain) return keywordIndex().find(word);
    // A quoted keyword may hold anything: compared row by row.
    for (const Command& command : commandTable)
        if (matchKeyword(word, command.keyword)) return &command;
    return nullptr;
}

static bool dispatch(Scan& scan) {
    const char first = skipSpaces(scan);
    if (first == 0 || first == '#') return true; // empty lines and comments

    // Kept apart: the arguments overwrite the token buffer.
    const std::string keyword = getToken(scan);
    if (const Command* command = findCommand(keyword.c_str())) {
        CommandCall call{scan, {0, 0, 0, 0}, {}, false};
        if (readArguments(*command, call)) command->run(call);
        return !call.endSession;
    }
    conAlert(u"<0>Unknown keyword: `%hs'", keyword.c_str());
    return true;
}

bool executeLine(const char* line, int32_t lineNumber) {
    Scan scan(line, lineNumber);
    const CurrentScanScope current(scan);
    // Whatever a command runs into ends that command with one alert; the
    // program and the script go on.
    try {
        return dispatch(scan);
    } catch (const OutputGone&) {
        throw; // the console is gone: its command and script stop
    } catch (const CommandStopped&) {
        throw; // the console's client stopped it: so does its script
    } catch (const dev::AccessFault& fault) {
        lineAlert(scan, u"Access fault at address %08x", fault.address);
    } catch (const std::exception& e) {
        lineAlert(scan, u"Command failed: %hs", e.what());
    } catch (...) {
        lineAlert(scan, u"Command failed");
    }
    return true;
}

// --- MESSAGE and PRINT -------------------------------------------------------------

void messageCommand(CommandCall& call, MessageForm form) {
    const bool message = form == MessageForm::Alert;
    // The user's format, copied: the arguments overwrite the token buffer.
    const std::string format = getToken(call.scan);

    // Up to four values; the first that cannot be read ends the list, and
    // every value not read is 0.
    uint32_t args[4] = {0, 0, 0, 0};
    for (uint32_t& arg : args) {
        uint32_t value = 0;
        if (!evalExpr(call.scan, &value)) break;
        arg = value;
    }

    // The wide format of at most 400 characters, with the MESSAGE severity.
    const fmt::Arg formatArg[] = {fmt::Arg(format)};
    const std::u16string wide = fmt::formatWide(message ? u"<6>%hs" : u"%hs", formatArg, 400);
    if (message)
        conAlert(wide.c_str(), args[0], args[1], args[2], args[3]);
    else
        conPrintf(wide.c_str(), args[0], args[1], args[2], args[3]);
    logAppend(wide.c_str(), args[0], args[1], args[2], args[3]);
}

// --- RUNSCRIPT ---------------------------------------------------------------------

void runScriptCommand(CommandCall& call) {
    const std::string name = getToken(call.scan);
    if (name.empty()) {
        linePrint(call.scan, u"script name expected");
        return;
    }
    conPrintf(u"running %hs", name.c_str());
    // A script that cannot be opened is said so: "running" alone would look
    // as if it had run. (Only the start-up script is missed in silence.)
    runScript(name.c_str(), true, &call.scan);
}

// --- SLEEP, WHAMI, SET, QUIT -------------------------------------------------------

void sleepCommand(CommandCall& call) {
    sleepOrStop(call.numbers[0]);
}

void whamiCommand(CommandCall&) {
    conPrintf(u"whami:");
}

void setVariableCommand(CommandCall& call) {
    setCommand(call.scan);
}

void quitCommand(CommandCall& call) {
    call.endSession = true;
}
