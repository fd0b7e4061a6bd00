// Files of the object store through the platform's file calls, as the
// device build's C library uses them.
#include <gtest/gtest.h>

#include "platform/wince.h"
#include "sim/handheld.h"
#include "sim/os/store_files.h"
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

} // namespace
