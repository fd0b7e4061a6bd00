// The platform's records and calls against its documentation (records.h),
// row by row, so that a difference names the record and the field.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform/records.h"

namespace {

TEST(PlatformRecords, EveryFieldLiesWhereTheDocumentationPutsIt) {
    for (const records::Field& f : records::kFields) {
        SCOPED_TRACE(std::string(f.record) + "::" + f.field);
        EXPECT_EQ(f.offset, f.wantOffset);
        EXPECT_EQ(f.size, f.wantSize);
    }
}

TEST(PlatformRecords, EveryRecordHasTheDocumentedSizeAndAlignment) {
    for (const records::Record& r : records::kRecords) {
        SCOPED_TRACE(r.record);
        EXPECT_EQ(r.size, r.wantSize);
        EXPECT_EQ(r.align, r.wantAlign);
    }
}

TEST(PlatformRecords, NoCallPassesWhatThePlatformPassesOtherwise) {
    for (const records::Call& c : records::kCalls) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.safe);
    }
}

// The serial port's flag word: the fields from bit 0 upward, as the
// platform's compiler allocates them.
TEST(PlatformRecords, DcbFlagBits) {
    const struct {
        const char* name;
        void (*set)(DCB&);
        uint32_t word;
    } rows[] = {
        {"fBinary", [](DCB& d) { d.fBinary = 1; }, 1u << 0},
        {"fParity", [](DCB& d) { d.fParity = 1; }, 1u << 1},
        {"fOutxCtsFlow", [](DCB& d) { d.fOutxCtsFlow = 1; }, 1u << 2},
        {"fOutxDsrFlow", [](DCB& d) { d.fOutxDsrFlow = 1; }, 1u << 3},
        {"fDtrControl", [](DCB& d) { d.fDtrControl = 3; }, 3u << 4},
        {"fDsrSensitivity", [](DCB& d) { d.fDsrSensitivity = 1; }, 1u << 6},
        {"fTXContinueOnXoff", [](DCB& d) { d.fTXContinueOnXoff = 1; }, 1u << 7},
        {"fOutX", [](DCB& d) { d.fOutX = 1; }, 1u << 8},
        {"fInX", [](DCB& d) { d.fInX = 1; }, 1u << 9},
        {"fErrorChar", [](DCB& d) { d.fErrorChar = 1; }, 1u << 10},
        {"fNull", [](DCB& d) { d.fNull = 1; }, 1u << 11},
        {"fRtsControl", [](DCB& d) { d.fRtsControl = 3; }, 3u << 12},
        {"fAbortOnError", [](DCB& d) { d.fAbortOnError = 1; }, 1u << 14},
        {"fDummy2", [](DCB& d) { d.fDummy2 = 0x1FFFF; }, 0x1FFFFu << 15},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DCB d{};
        row.set(d);
        uint32_t word = 0;
        std::memcpy(&word, reinterpret_cast<const unsigned char*>(&d) + 8, 4);
        EXPECT_EQ(word, row.word);
    }
}

// A value the platform's records hold as a 4-byte enum keeps all its bits.
TEST(PlatformRecords, PowerStatesAreFourByteValues) {
    const CEDEVICE_POWER_STATE state = PwrDeviceUnspecified;
    uint32_t word = 0;
    std::memcpy(&word, &state, sizeof state);
    EXPECT_EQ(word, 0xFFFFFFFFu);
    EXPECT_EQ(int(PwrDeviceMaximum), 5);
}

} // namespace
