/*
 * Runs the Win32-style file calls against real files in a temporary directory: opening, reading,
 * writing, sizes, positions, and the ways each call refuses. The fixture makes a new directory for
 * each test, and clears injected failures and shares before and after it, because both outlive a
 * test. A test usually puts bytes on disk with write, names the file through wide, opens it, and
 * checks what the handle reports.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "kernel/utf.h"
#include "qdplatform/kernel.h"
#include "qdplatform/qdextras.h"

namespace {

class Files : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array rather than a
        // pointer to a literal.
        char pattern[] = "/tmp/qdfilesXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        qdFailReset();
        qdShareClear();
    }
    void TearDown() override {
        qdFailReset();
        qdShareClear();
        std::string cmd = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    // Z: stands for the root of the Unix file system, so the result names the same file that write
    // creates under dir_.
    std::u16string wide(const std::string& name) const { return qd::utf8ToUtf16("Z:" + dir_ + "/" + name); }
    void write(const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before a test opens it.
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    }
    HANDLE openRead(const std::u16string& path) {
        return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    std::string dir_;
};

TEST_F(Files, ReadSizeAndPosition) {
    write("a.txt", "hello world");
    HANDLE h = openRead(wide("a.txt"));
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Starts non-zero to show that the call stores the high part even when it is 0.
    DWORD high = 77;
    EXPECT_EQ(GetFileSize(h, &high), 11u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(GetFileSize(h, nullptr), 11u);
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    char buf[16] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(h, buf, 3, &got, nullptr));
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::string(buf, 3), "wor");
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 9u) << "left after the bytes read";
    // The position is 9 of 11, so a request for 16 bytes yields the 2 that are left.
    EXPECT_TRUE(ReadFile(h, buf, 16, &got, nullptr));
    EXPECT_EQ(got, 2u);
    EXPECT_TRUE(ReadFile(h, buf, 16, &got, nullptr)) << "end of file is success";
    EXPECT_EQ(got, 0u);
    // From the end, 11 - 4 gives 7; from there, 7 - 2 gives 5. Going back 6 more would land at -1,
    // so that move is refused and the position stays 5.
    EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 7u);
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_CURRENT), 5u);
    EXPECT_EQ(SetFilePointer(h, -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 5u) << "a failed move leaves the position";
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, 3), INVALID_SET_FILE_POINTER);
    EXPECT_FALSE(WriteFile(h, "x", 1, &got, nullptr)) << "opened for reading only";
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(Files, WriteCreateAndReopen) {
    std::u16string path = wide("out.bin");
    HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    // The data holds a NUL in the middle: all seven bytes count, as the length decides and not a
    // terminator.
    EXPECT_TRUE(WriteFile(h, "abc\0def", 7, &put, nullptr));
    EXPECT_EQ(put, 7u);
    char buf[4];
    // Starts at 9 so that the 0 below can only come from the failed read clearing it.
    DWORD got = 9;
    EXPECT_FALSE(ReadFile(h, buf, 4, &got, nullptr)) << "opened for writing only";
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(CloseHandle(h));

    // The file holds seven bytes by now, so a size of 0 shows they were discarded.
    h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(h, nullptr), 0u) << "CREATE_ALWAYS truncates";
    EXPECT_TRUE(CloseHandle(h));
    // The file exists, which is exactly what CREATE_NEW refuses.
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(openRead(wide("never-made")), INVALID_HANDLE_VALUE);
}

TEST_F(Files, PositionsBeyond32Bits) {
    std::u16string path = wide("sparse");
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The high part goes in and comes back through this variable: 1 * 4294967296 + 16 is the
    // position asked for.
    LONG high = 1;
    EXPECT_EQ(SetFilePointer(h, 16, &high, FILE_BEGIN), 16u);
    EXPECT_EQ(high, 1);
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(h, "z", 1, &put, nullptr));
    DWORD sizeHigh = 0;
    // One byte written at 4294967312 makes the size 4294967313, which splits into high 1 and low
    // 17.
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 17u) << "the low part";
    EXPECT_EQ(sizeHigh, 1u);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 17u);
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(Files, OnlyRegularFilesOpen) {
    ASSERT_EQ(::mkdir((dir_ + "/sub").c_str(), 0700), 0);
    // A plain POSIX open of a FIFO for reading waits for a writer, so the loop below would hang if
    // the call did not avoid that.
    ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
    // A directory, a FIFO, two devices, a drive other than Z:, an empty name, and a share nobody
    // added, since SetUp cleared them.
    const std::u16string refused[] = {
        wide("sub"),  wide("fifo"), u"Z:\\dev\\null",        u"Z:\\dev\\zero",
        u"C:\\a.txt", u"",          u"\\\\nobody\\share\\a",
    };
    for (const std::u16string& path : refused) {
        EXPECT_EQ(openRead(path), INVALID_HANDLE_VALUE) << qd::utf16ToUtf8(path);
    }
    // Writing to a FIFO without a reader fails at once too.
    std::u16string fifo = wide("fifo");
    EXPECT_EQ(CreateFileW(fifo.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    std::u16string sub = wide("sub");
    EXPECT_EQ(CreateFileW(sub.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

TEST_F(Files, BadArgumentsFail) {
    write("a.txt", "data");
    std::u16string path = wide("a.txt");
    EXPECT_EQ(CreateFileW(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // 0 and 9 lie on either side of the valid dispositions, which run from CREATE_NEW (1) to
    // TRUNCATE_EXISTING (5).
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, 0, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, 9, 0, nullptr), INVALID_HANDLE_VALUE);
    HANDLE h = openRead(path);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD got = 5;
    EXPECT_FALSE(ReadFile(h, nullptr, 4, &got, nullptr));
    // Nothing is mapped at such a low address: the read has to report failure instead of crashing
    // the process.
    EXPECT_FALSE(ReadFile(h, reinterpret_cast<void*>(std::uintptr_t{0x10}), 4, &got, nullptr));
    char buf[4];
    EXPECT_TRUE(ReadFile(h, buf, 0, &got, nullptr));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(CloseHandle(h));
}

// Handles that name no open file: every call fails without touching anything.
TEST_F(Files, InvalidHandlesFail) {
    write("a.txt", "data");
    HANDLE closed = openRead(wide("a.txt"));
    ASSERT_TRUE(CloseHandle(closed));
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 4);
    int onStack = 0;
    // Several of these are real addresses, of a memory block or a stack variable, so being
    // non-null is not enough: a call must recognise an open file before using the value as one.
    const HANDLE bad[] = {
        nullptr, INVALID_HANDLE_VALUE, closed, memory, &onStack, reinterpret_cast<HANDLE>(std::uintptr_t{3})};
    for (HANDLE h : bad) {
        char buf[4];
        // Set again for each handle, so the 0 checked below comes from this ReadFile.
        DWORD n = 7;
        EXPECT_FALSE(ReadFile(h, buf, 4, &n, nullptr)) << h;
        EXPECT_EQ(n, 0u);
        EXPECT_FALSE(WriteFile(h, buf, 4, &n, nullptr)) << h;
        EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE) << h;
        EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER) << h;
        EXPECT_FALSE(CloseHandle(h)) << h;
    }
    // The block was among the handles passed to CloseHandle; its size still reads 4, so it was not
    // freed and is released here by its own call.
    EXPECT_EQ(GlobalSize(memory), 4u) << "CloseHandle leaves memory blocks alone";
    GlobalFree(memory);
}

TEST_F(Files, InjectedShortRead) {
    write("a.txt", "0123456789");
    HANDLE h = openRead(wide("a.txt"));
    char buf[10];
    DWORD got = 0;
    qdFailAfter(QD_FAIL_READ_FILE_SHORT, 1);
    EXPECT_TRUE(ReadFile(h, buf, 10, &got, nullptr));
    EXPECT_LT(got, 10u);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), got);
    // The length is worked out before the call overwrites got. If the first read gave 4 bytes,
    // this one asks for 6 and ends at 10.
    EXPECT_TRUE(ReadFile(h, buf, 10 - got, &got, nullptr));
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u) << "only one read comes up short";
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(Files, NamesInEveryForm) {
    write("caf\xc3\xa9.txt", "x");
    // Maps the share to the test's directory, without which the two \\srv\docs forms below would
    // name nothing.
    ASSERT_TRUE(qdShareAdd(u"\\\\srv\\docs", dir_.c_str()));
    // The same file by drive letter, by plain Unix path, and by share with back or forward
    // slashes.
    const std::u16string opened[] = {
        wide("caf\xc3\xa9.txt"),
        qd::utf8ToUtf16(dir_ + "/caf\xc3\xa9.txt"),
        u"\\\\srv\\docs\\caf\u00e9.txt",
        u"//srv/docs/caf\u00e9.txt",
    };
    for (const std::u16string& path : opened) {
        HANDLE h = openRead(path);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << qd::utf16ToUtf8(path);
        CloseHandle(h);
    }
    // The share was added as docs, so DOCS does not match it.
    EXPECT_EQ(openRead(u"\\\\srv\\DOCS\\caf\u00e9.txt"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(openRead(wide("CAF\xc3\x89.txt")), INVALID_HANDLE_VALUE) << "case is significant";
    // The A form takes Windows-1252 bytes.
    std::string ansi = "Z:" + dir_ + "\\caf\xe9.txt";
    // On disk the é is the two bytes C3 A9, but here it is the single byte E9, so the file is
    // found only if the name is converted.
    HANDLE h = CreateFileA(ansi.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

}  // namespace
