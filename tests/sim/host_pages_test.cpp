// Copies out of anonymous host storage: the bytes are those of the storage,
// whatever state each page is in, and a page that was never touched is still
// not committed after it has been read.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "sim/hw/bus.h"
#include "sim/hw/host_pages.h"
#include "tests/sim/sim_test_util.h"

namespace {

enum class Page { Untouched, Read, Written, Discarded };

class HostPages : public ::testing::Test {
  protected:
    // Pages 0..15 in the states below, repeated: each state lies beside
    // each other one.
    static constexpr Page kStates[] = {Page::Untouched, Page::Written,   Page::Untouched,
                                       Page::Read,      Page::Written,   Page::Written,
                                       Page::Discarded, Page::Untouched, Page::Untouched};
    static constexpr size_t kPages = 16;

    void SetUp() override {
        page_ = size_t(sysconf(_SC_PAGESIZE));
        void* p = mmap(nullptr, kPages * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        base_ = static_cast<uint8_t*>(p);
        expected_.assign(kPages * page_, 0);
        volatile uint8_t sink = 0;
        for (size_t i = 0; i < kPages; i++) {
            uint8_t* at = base_ + i * page_;
            switch (state(i)) {
            case Page::Untouched: break;
            case Page::Read: sink = sink + at[100]; break;
            case Page::Written:
            case Page::Discarded:
                for (size_t b = 0; b < page_; b++)
                    at[b] = uint8_t(i * 31 + b * 7 + 1);
                if (state(i) == Page::Discarded)
                    madvise(at, page_, MADV_DONTNEED);
                else
                    std::memcpy(&expected_[i * page_], at, page_);
                break;
            }
        }
    }
    void TearDown() override { munmap(base_, kPages * page_); }

    static Page state(size_t i) { return kStates[i % std::size(kStates)]; }
    bool committed(size_t i) const {
        unsigned char v = 0;
        return mincore(base_ + i * page_, page_, &v) == 0 && (v & 1);
    }

    size_t page_ = 4096;
    uint8_t* base_ = nullptr;
    std::vector<uint8_t> expected_;
};

TEST_F(HostPages, CopiesTheBytesOfEveryPageState) {
    struct Case {
        size_t offset, size; // in bytes from the start of the storage
    };
    const size_t p = page_;
    const Case cases[] = {
        {0, kPages * p},         // all of it, page aligned
        {100, kPages * p - 200}, // starting and ending inside a page
        {3 * p - 1, 6 * p + 2},  // one byte of the pages at either end
        {p + 5, 2 * p},          // too few pages to ask the host: a plain copy
        {0, 0},                  // nothing
        {7 * p + 17, 1},         // one byte of an untouched page
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.size + 2, 0xEE);
        sim::copyAnonymous(out.data() + 1, base_ + c.offset, c.size);
        EXPECT_EQ(out.front(), 0xEE) << c.offset;
        EXPECT_EQ(out.back(), 0xEE) << c.offset;
        EXPECT_TRUE(std::equal(out.begin() + 1, out.end() - 1, expected_.begin() + c.offset))
            << "offset " << c.offset << " size " << c.size;
    }
}

TEST_F(HostPages, UntouchedPagesStayUncommitted) {
    std::vector<uint8_t> out(kPages * page_);
    sim::copyAnonymous(out.data(), base_, out.size());
    for (size_t i = 0; i < kPages; i++) {
        if (state(i) == Page::Untouched || state(i) == Page::Discarded) {
            EXPECT_FALSE(committed(i)) << "page " << i;
        } else if (state(i) == Page::Written) {
            EXPECT_TRUE(committed(i)) << "page " << i;
        }
    }
}

// RAM of a handheld is such storage; what was written to it comes out
// through the bus beside pages nothing has touched.
TEST(HostPagesOfRam, BusCopiesSparselyWrittenRam) {
    auto machine = simtest::buildHandheld("hw6515");
    sim::Bus& bus = machine->bus();
    const uint32_t pa = 0xA0800000, size = 0x40000;
    std::vector<uint8_t> expected(size, 0);
    for (uint32_t off = 0x1FFE; off < size; off += 0x3000) {
        bus.write32(pa + off, 0xA1B2C3D4 + off);
        const uint32_t v = 0xA1B2C3D4 + off;
        std::memcpy(&expected[off], &v, 4);
    }
    std::vector<uint8_t> out(size, 0xEE);
    ASSERT_TRUE(bus.copyOut(out.data(), pa, size));
    EXPECT_EQ(out, expected);
    // A range that is not one memory region is not copied.
    EXPECT_FALSE(bus.copyOut(out.data(), 0x40E00000, 16));
}

} // namespace
