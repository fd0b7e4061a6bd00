// The platform's records and calls checked where they are compiled: on the
// host by the tests' build, and for the handheld by the device build's check
// of the program's objects. A failure here names no row; records_test.cpp
// does.
#include "tests/platform/records.h"

static_assert(records::allFieldsMatch(), "a field lies elsewhere than the documentation says");
static_assert(records::allRecordsMatch(), "a record's size or alignment is not the documented one");
static_assert(records::allCallsSafe(),
              "a call passes or returns what the platform passes otherwise");

// Text crosses as UTF-16.
static_assert(std::is_same_v<WCHAR, char16_t>);

// Handles and the message parameters are as wide as a pointer: 32 bits on
// the handheld.
static_assert(sizeof(HANDLE) == sizeof(void*));
static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*));
static_assert(sizeof(LRESULT) == sizeof(void*) && sizeof(INT_PTR) == sizeof(void*));
static_assert(sizeof(ws::SOCKET) == sizeof(void*));

#if defined(__arm__)
static_assert(sizeof(void*) == 4);
// The toolchain's enums are 4 bytes only with -fno-short-enums; the
// platform's records hold 4-byte enums.
enum PlainEnum { OnlyValue };
static_assert(sizeof(PlainEnum) == 4, "compile for the handheld with -fno-short-enums");
#endif
