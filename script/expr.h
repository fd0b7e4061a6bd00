// Expressions of the command language: unsigned 32-bit values, wrapping
// arithmetic, numbers in any C base, variables and function variables.
#pragma once

#include <cstdint>

#include "script/tokenizer.h"

// Precedence levels of a call: a whole expression, the right operand of an
// additive operator, of a multiplicative operator, of a unary operator.
enum : int { EXPR_WHOLE = 0, EXPR_ADDITIVE = 1, EXPR_MULTIPLICATIVE = 2, EXPR_UNARY = 3 };

// Flags of a call: a ")" may end this expression and the end of the line
// without one is an error; this call consumes the ")" that ends it.
enum : uint32_t { EXPR_IN_PAREN = 1, EXPR_OWNS_PAREN = 2 };

// The most arguments a function variable or a dumper takes.
constexpr uint32_t MAX_FUNC_ARGS = 50;

// Reads one expression from the scan into *result (written as it goes: a
// failure after the first operand leaves that operand there). False when an
// error has been reported, or silently when the input held no operand at all
// (end of line or ","), which the caller reports in its own words.
bool evalExpr(Scan& scan, uint32_t* result, int level = EXPR_WHOLE, uint32_t flags = 0);

// Reads "(" expr "," ... ")" with exactly count expressions into args; with
// count 0 nothing is read. name only appears in the error messages.
bool parseArgs(Scan& scan, const char* name, uint32_t* args, uint32_t count);
