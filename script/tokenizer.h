// The scanner of the command language: blanks, tokens and abbreviated
// keywords, read from one command line. There is no separate lexer pass:
// every operation moves the line's cursor forward.
//
// A Scan is one command line being read: its cursor, its number and the
// buffer of the last token taken. It belongs to the call that executes the
// line, so two threads running command lines never share one. Every message
// that names the line ("line %d: ...") is raised through lineAlert or
// linePrint, which add that prefix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "output/output.h"

constexpr size_t TOKEN_BUFFER_SIZE = 1000;

struct Scan {
    Scan(const char* text, int32_t lineNumber) : cursor(text), line(lineNumber) {}
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    const char* cursor; // the rest of the line
    int32_t line;       // the line's number, quoted by every "line %d:" message
    // The last token taken. getToken overwrites it on every call: a caller
    // that must keep a token across another scan copies it first.
    char token[TOKEN_BUFFER_SIZE] = {};
};

// Blanks are the codes 1 to 13 and the space; the zero byte ends the line.
bool isBlank(char c);
// Letters A-Z, a-z and the digits; bytes of 128 and above are none.
bool isWordChar(char c);
// ASCII upper case, independent of any locale.
char upperAscii(char c);
// Equal without regard to ASCII case, in full.
bool sameNameNoCase(const char* a, const char* b);

// Moves the cursor past blanks and returns the character it now points at
// (0 at the end of the line).
char skipSpaces(Scan& scan);

// Takes the next token into scan.token and returns scan.token: a quoted text
// ("..." or '...', no escapes) or the longest run of letters and digits,
// possibly empty (the cursor then stays on the punctuation that stopped it),
// cut to 999 characters.
const char* getToken(Scan& scan);

// Compares a word with a keyword such as "M|ESSAGE", without regard to case:
// the part before the '|' is the shortest accepted abbreviation; a keyword
// without '|' must be given in full.
bool matchKeyword(const char* word, const char* keyword);

// The scan of the line the calling thread is executing, for the routines
// that the language calls through fixed conventions (function variables,
// dumpers, the memory routines) and that quote the line in a message; null
// outside a command line. executeLine sets it for the duration of the line.
const Scan* currentScan();
class CurrentScanScope {
  public:
    explicit CurrentScanScope(const Scan& scan);
    ~CurrentScanScope();
    CurrentScanScope(const CurrentScanScope&) = delete;
    CurrentScanScope& operator=(const CurrentScanScope&) = delete;

  private:
    const Scan* outer_;
};

// "<0>line %d: " + format as an alert at level Error, and "line %d: " +
// format as console text, with the line number before the arguments: the
// scan's, or without one the line the thread is executing (0 outside one).
// Both are errors of the line (counted in errorsReported).
void lineAlertv(const Scan& scan, const char16_t* format, std::span<const fmt::Arg> args);
void linePrintv(const Scan& scan, const char16_t* format, std::span<const fmt::Arg> args);

template <class... A> void lineAlert(const char16_t* format, const A&... a) {
    const fmt::Arg args[] = {fmt::Arg(a)..., fmt::Arg(0)};
    const Scan none("", 0);
    const Scan* scan = currentScan();
    lineAlertv(scan ? *scan : none, format, std::span(args, sizeof...(A)));
}
template <class... A> void lineAlert(const Scan& scan, const char16_t* format, const A&... a) {
    const fmt::Arg args[] = {fmt::Arg(a)..., fmt::Arg(0)};
    lineAlertv(scan, format, std::span(args, sizeof...(A)));
}
template <class... A> void linePrint(const Scan& scan, const char16_t* format, const A&... a) {
    const fmt::Arg args[] = {fmt::Arg(a)..., fmt::Arg(0)};
    linePrintv(scan, format, std::span(args, sizeof...(A)));
}
