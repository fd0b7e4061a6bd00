// The scanner of the command language: blanks, tokens and abbreviated
// keywords, read through a cursor into a zero-terminated narrow line. Every
// operation moves the cursor forward; there is no separate lexer pass.
#pragma once

#include <cstddef>

constexpr size_t TOKEN_BUFFER_SIZE = 1000;

// The last token taken. getToken overwrites it on every call: a caller that
// must keep a token across another scan copies it first.
extern char tokenBuffer[TOKEN_BUFFER_SIZE];

// Blanks are the codes 1 to 13 and the space; the zero byte ends the line.
bool isBlank(char c);
// Letters A-Z, a-z and the digits; bytes of 128 and above are none.
bool isWordChar(char c);
// ASCII upper case, independent of any locale.
char upperAscii(char c);

// Moves the cursor past blanks and returns the character it now points at
// (0 at the end of the line).
char skipSpaces(const char** cursor);

// Takes the next token into tokenBuffer and returns tokenBuffer: a quoted
// text ("..." or '...', no escapes) or the longest run of letters and digits,
// possibly empty (the cursor then stays on the punctuation that stopped it),
// cut to 999 characters.
const char* getToken(const char** cursor);

// Compares a word with a keyword such as "M|ESSAGE", without regard to case:
// the part before the '|' is the shortest accepted abbreviation; a keyword
// without '|' must be given in full.
bool matchKeyword(const char* word, const char* keyword);
