// Files of the object store through the platform's file calls, as the
// device build's C library uses them.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/wince.h"
#include "sim/handheld.h"
#include "sim/os/store_files.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/handheld_fixture.h"

namespace {

struct StoreFiles : ::testing::Test {
    testsupport::TempDir root{"store"};
    sim::Handheld machine{[this] {
        sim::Options o = testsupport::fastOptions();
        o.root = root.path();
        return o;
    }()};
};

TEST_F(StoreFiles, WrittenReadBackAndPositioned) {
    HANDLE f = CreateFileW(u"\\log.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(f, "hello world", 11, &done, nullptr));
    EXPECT_EQ(done, 11u);
    EXPECT_EQ(SetFilePointer(f, 6, nullptr, FILE_BEGIN), 6u);
    char text[16] = {};
    EXPECT_TRUE(ReadFile(f, text, sizeof text, &done, nullptr));
    EXPECT_EQ(std::string(text, done), "world");
    EXPECT_EQ(SetFilePointer(f, 0, nullptr, FILE_END), 11u);
    EXPECT_TRUE(FlushFileBuffers(f));
    EXPECT_TRUE(CloseHandle(f));
    EXPECT_EQ(root.read("log.txt"), "hello world");
    EXPECT_FALSE(ReadFile(f, text, 1, &done, nullptr));
    EXPECT_EQ(GetFileAttributesW(u"\\LOG.TXT"), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(StoreFiles, MissingFilesFoldersAndPathsOutOfTheRootAreRefused) {
    std::filesystem::create_directory(root.path() / "folder");
    const struct {
        const char16_t* name;
        DWORD disposition;
        DWORD error;
    } cases[] = {
        {u"\\missing.txt", OPEN_EXISTING, 2},
        {u"\\folder", OPEN_EXISTING, 5},
        {u"\\..\\..\\etc\\passwd", OPEN_EXISTING, 2},
        {u"\\folder", 9, 87},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CreateFileW(c.name, GENERIC_READ, 0, nullptr, c.disposition, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(GetFileAttributesW(u"\\folder"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(u"\\missing.txt"), INVALID_FILE_ATTRIBUTES);
    // A device name is still a device file.
    EXPECT_EQ(CreateFileW(u"XYZ9:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

// A FIFO is no file of the store: refused at once, for reading and writing,
// as a folder is, instead of holding the open until its other end is opened.
TEST_F(StoreFiles, AFifoIsRefusedAtOnceLikeAFolder) {
    const std::filesystem::path fifo = root.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const DWORD access : {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE}) {
        EXPECT_EQ(CreateFileW(u"\\fifo", access, 0, nullptr, OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE)
            << access;
        EXPECT_EQ(GetLastError(), 5u) << access;
    }
}

// A disk that fills up: the write says how much reached the file, fails, and
// the error is the full disk's.
TEST_F(StoreFiles, AWriteOnAFullDiskFailsWithWhatReachedTheFile) {
    constexpr rlim_t kRoom = 500;
    HANDLE f = CreateFileW(u"\\full.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    const std::string data(2000, 'x');
    DWORD done = 0;
    BOOL written;
    {
        const testsupport::FileSizeLimit full(kRoom);
        written = WriteFile(f, data.data(), DWORD(data.size()), &done, nullptr);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(done, kRoom);
    EXPECT_EQ(GetLastError(), 112u); // ERROR_DISK_FULL
    EXPECT_TRUE(CloseHandle(f));
    EXPECT_EQ(root.read("full.bin").size(), kRoom);
}

} // namespace
