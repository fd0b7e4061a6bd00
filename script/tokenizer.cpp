// The scanner of the command language.
#include "script/tokenizer.h"

#include <cstring>

char tokenBuffer[TOKEN_BUFFER_SIZE];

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

char skipSpaces(const char** cursor) {
    const char* p = *cursor;
    while (isBlank(*p))
        ++p;
    *cursor = p;
    return *p;
}

const char* getToken(const char** cursor) {
    const char* p = *cursor;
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
    *cursor = p;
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
