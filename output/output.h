// The output channels: every text the program produces leaves through
// conPrintf (remote console), conAlert (console, or a message box), logAppend
// (the main dialog's log box) and logStatus (its status line); dumpers print
// through a dumpPrinter, which is fprintf on a file or conFprintf towards
// the console.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <span>

#include "output/value.h"
#include "platform/wince.h"
#include "resources/resource.h"

// The console output routine (text, caption or null); set only by the remote
// console while a connection lasts. Atomic: the console thread sets and
// clears it while other threads print.
using OutputHookFn = void (*)(const char16_t* text, const char16_t* caption);
extern std::atomic<OutputHookFn> outputHook;
// While no console is connected (outputHook null), console text goes to the
// system's debug output (OutputDebugStringW): nothing the handheld shows, so
// it is as good as dropped, but a debugger or a host that runs the handheld
// may show it. Alerts are not affected: without a console they are message
// boxes.

// Errors reported so far, from every thread: alerts of error severity
// ("<0>".."<2>") and the complaints of command lines printed on the console
// (linePrint). A host reads it for the status a run ends with.
extern std::atomic<uint32_t> errorsReported;

// Thrown through the output routines by the console output hook, on the
// console's own thread, once its connection can take no more output (the
// client has gone or stopped reading): the command that printed stops there,
// and so does a script the console runs. Not an error to report: there is
// nobody left to report it to.
struct OutputGone {};

void conPrintfv(const char16_t* format, std::span<const fmt::Arg> args);
void conAlertv(const char16_t* format, std::span<const fmt::Arg> args);
void logAppendv(const char16_t* format, std::span<const fmt::Arg> args);
void logStatusv(const char16_t* format, std::span<const fmt::Arg> args);

template <class... A> void conPrintf(const char16_t* format, const A&... a) {
    const fmt::Arg args[] = {fmt::Arg(a)..., fmt::Arg(0)};
    conPrintfv(format, std::span(args, sizeof...(A)));
}
template <class... A> void conAlert(const char16_t* format, const A&... a) {
    const fmt::Arg args[] = {fmt::Arg(a)..., fmt::Arg(0)};
    conAlertv(format, std::span(args, sizeof...(A)));
}
template <class... A> void logAppend(const char16_t* format, const A&... a) {
    const fmt::Arg args[] = {fmt::Arg(a)..., fmt::Arg(0)};
    logAppendv(format, std::span(args, sizeof...(A)));
}
template <class... A> void logStatus(const char16_t* format, const A&... a) {
    const fmt::Arg args[] = {fmt::Arg(a)..., fmt::Arg(0)};
    logStatusv(format, std::span(args, sizeof...(A)));
}

// A routine with the shape of fprintf (stream, narrow format, arguments).
using PrinterFn = int (*)(void* stream, const char* format, std::span<const fmt::Arg> args);

// fprintf through the program's formatter onto a FILE*.
int fileFprintf(void* stream, const char* format, std::span<const fmt::Arg> args);
// The console writer: formats into 512 bytes and hands the text to conPrintf
// with "%hs\t", so that only LF characters inside the text end lines.
int conFprintf(void* stream, const char* format, std::span<const fmt::Arg> args);

// The printer a dumper is given: printer(stream, "fmt", a, b, ...).
struct dumpPrinter {
    PrinterFn fn;
    template <class... A> int operator()(void* stream, const char* format, const A&... a) const {
        const fmt::Arg args[] = {fmt::Arg(a)..., fmt::Arg(0)};
        return fn(stream, format, std::span(args, sizeof...(A)));
    }
};
