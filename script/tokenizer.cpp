// The scanner of the command language.
#include "script/tokenizer.h"

#include <cstring>
#include <string>
#include <vector>

bool isBlank(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 1 && u <= 13) || u == ' ';
}

bool isWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool sameNameNoCase(const char* a, const char* b) {
    while (*a && upperAscii(*a) == upperAscii(*b)) {
        ++a;
        ++b;
    }
    return upperAscii(*a) == upperAscii(*b);
}

char skipSpaces(Scan& scan) {
    const char* p = scan.cursor;
    while (isBlank(*p))
        ++p;
    scan.cursor = p;
    return *p;
}

const char* getToken(Scan& scan) {
    char* tokenBuffer = scan.token;
    const char* p = scan.cursor;
    while (isBlank(*p))
        ++p;
    if (*p == 0) {
        // The trailing blanks stay unconsumed; no caller cares.
        tokenBuffer[0] = 0;
        return tokenBuffer;
    }

    const bool quoted = *p == '"' || *p == '\'';
    const char* start = p;
    size_t length = 0;
    if (quoted) {
        const char quote = *p;
        start = ++p;
        while (p[length] && p[length] != quote)
            ++length;
    } else {
        while (isWordChar(p[length]))
            ++length;
    }

    const size_t kept = length < TOKEN_BUFFER_SIZE - 1 ? length : TOKEN_BUFFER_SIZE - 1;
    std::memcpy(tokenBuffer, start, kept);
    tokenBuffer[kept] = 0;

    p = start + kept;
    // Behind a quoted token comes its closing quote, or, after a cut, the
    // character that follows the last one kept; either is stepped over.
    if (quoted && *p) ++p;
    scan.cursor = p;
    return tokenBuffer;
}

bool matchKeyword(const char* word, const char* keyword) {
    while (*word && *keyword && upperAscii(*word) == upperAscii(*keyword)) {
        ++word;
        ++keyword;
    }
    if (*word == 0 && *keyword == 0) return true;
    if (*keyword != '|') return false;
    // The rest of the word must be a prefix of the optional part.
    ++keyword;
    while (*word && *keyword && upperAscii(*word) == upperAscii(*keyword)) {
        ++word;
        ++keyword;
    }
    return *word == 0;
}

namespace {

thread_local const Scan* threadScan = nullptr;

} // namespace

const Scan* currentScan() {
    return threadScan;
}

CurrentScanScope::CurrentScanScope(const Scan& scan) : outer_(threadScan) {
    threadScan = &scan;
}

CurrentScanScope::~CurrentScanScope() {
    threadScan = outer_;
}

namespace {

// The prefixed format, with the line number as the first argument.
void withLine(const Scan& scan, const char16_t* prefix, const char16_t* format,
              std::span<const fmt::Arg> args,
              void (*out)(const char16_t*, std::span<const fmt::Arg>)) {
    const std::u16string full = std::u16string(prefix) + format;
    std::vector<fmt::Arg> all;
    all.reserve(args.size() + 1);
    all.emplace_back(scan.line);
    all.insert(all.end(), args.begin(), args.end());
    out(full.c_str(), all);
}

} // namespace

void lineAlertv(const Scan& scan, const char16_t* format, std::span<const fmt::Arg> args) {
    withLine(scan, u"<0>line %d: ", format, args, conAlertv);
}

void linePrintv(const Scan& scan, const char16_t* format, std::span<const fmt::Arg> args) {
    // Every complaint of a line printed on the console is an error of it.
    errorsReported++;
    withLine(scan, u"line %d: ", format, args, conPrintfv);
}
