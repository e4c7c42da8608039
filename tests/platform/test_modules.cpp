// Loading, entry points, reference counts, entry-function order and real unloading of modules.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qdplatform/windows.h"

namespace {

// Kept in Linux form with forward slashes, because dlopen and the filesystem calls need it that
// way; windowsForm converts it for LoadLibraryA.
const std::string kModuleDir = std::string(QD_BINARY_DIR) + "/lib/test-modules";

// Works on its own copy: /a/b.so becomes Z:\a\b.so. The path must be absolute, since the drive is
// put directly in front of it.
std::string windowsForm(std::string linuxPath) {
    for (char& c : linuxPath) {
        if (c == '/') c = '\\';
    }
    return "Z:" + linuxPath;
}

std::string lifecyclePath() {
    return windowsForm(kModuleDir + "/libqdtest_lifecycle.so");
}

using IntEntry = int (*)();
using InstanceEntry = HINSTANCE (*)();

class ModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        logPath_ = ::testing::TempDir() + "qd_module_events_" + std::to_string(getpid()) + ".log";
        std::remove(logPath_.c_str());
        // Must be set before a module is loaded, because the first event already comes from the
        // module's static initialisation. The old log is removed first, so events() starts out
        // empty.
        setenv("QD_TEST_MODULE_LOG", logPath_.c_str(), 1);
        qdFailReset();
    }
    void TearDown() override {
        unsetenv("QD_TEST_MODULE_LOG");
        std::remove(logPath_.c_str());
        qdFailReset();
    }
    // Reads the log from the start at each call, so a result is a snapshot. A missing file gives
    // an empty list, which is how a test sees that no module code ran.
    std::vector<std::string> events() const {
        std::vector<std::string> lines;
        std::ifstream in(logPath_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string logPath_;
};

TEST_F(ModuleTest, LoadingFailsForWhatIsNoModule) {
    std::string textFile = windowsForm(std::string(QD_SOURCE_DIR) + "/CMakeLists.txt");
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing file", windowsForm(kModuleDir + "/libqdtest_missing.so")},
        {"another drive", "C:\\libqdtest_lifecycle.so"},
        {"empty name", ""},
        {"a folder", windowsForm(kModuleDir)},
        {"not an object file", textFile},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadLibraryA(c.path.c_str()), nullptr) << c.what;
    }
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    // None of the failed loads may have got as far as running a module's code.
    EXPECT_TRUE(events().empty());
}

TEST_F(ModuleTest, InjectedFailureLoadsNothing) {
    // Only the next load fails. The second attempt with the same path works, so the failure left
    // nothing behind that blocks the module.
    qdFailAfter(QD_FAIL_LOAD_LIBRARY, 1);
    EXPECT_EQ(LoadLibraryA(lifecyclePath().c_str()), nullptr);
    EXPECT_TRUE(events().empty());
    HMODULE module = LoadLibraryA(lifecyclePath().c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModuleTest, HandleIsTheLoadBaseGivenToTheEntryFunction) {
    HMODULE module = LoadLibraryA(lifecyclePath().c_str());
    ASSERT_NE(module, nullptr);
    // The cast must name the function's real signature, as nothing checks it when the call is
    // made.
    auto attached = qd::procAs<InstanceEntry>(GetProcAddress(module, "TestAttachedInstance"));
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached(), module);
    Dl_info info{};
    // dladdr reports the address at which the object containing this function is mapped. This has
    // to happen before FreeLibrary, while the function still exists.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(attached), &info), 0);
    EXPECT_EQ(info.dli_fbase, static_cast<void*>(module));
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModuleTest, EntriesByOrdinalAndByName) {
    HMODULE module = LoadLibraryA(lifecyclePath().c_str());
    ASSERT_NE(module, nullptr);
    struct Case {
        WORD ordinal;
        const char* name;
        int value;
    } cases[] = {{5, "TestFive", 5}, {6, "TestSix", 6}, {7, "TestSeven", 7}};
    for (const Case& c : cases) {
        // MAKEINTRESOURCEA carries the number in the pointer value itself, so GetProcAddress must
        // tell such a value from a real string before reading it.
        FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(c.ordinal));
        FARPROC byName = GetProcAddress(module, c.name);
        ASSERT_NE(byOrdinal, nullptr) << c.ordinal;
        EXPECT_EQ(byOrdinal, byName) << c.name;
        EXPECT_EQ(qd::procAs<IntEntry>(byOrdinal)(), c.value);
    }
    // 4 and 8 lie just outside the registered ordinals 5 to 7, while 0 and 0xFFFF are the ends of
    // the 16-bit range. "TestFiv" would be found by a lookup that compares only the beginning of a
    // name.
    const char* missing[] = {MAKEINTRESOURCEA(0),
                             MAKEINTRESOURCEA(4),
                             MAKEINTRESOURCEA(8),
                             MAKEINTRESOURCEA(0xFFFF),
                             "DllMain",            // the entry function is not exported by name
                             "appendModuleEvent",  // internal to the module
                             "GlobalAlloc",        // a dependency's export is not the module's
                             "",
                             "TestFiv"};
    for (const char* name : missing) {
        // An ordinal is no pointer to text: making a string of MAKEINTRESOURCEA(4) would read from
        // address 4, so it is printed as a number.
        EXPECT_EQ(GetProcAddress(module, name), nullptr)
            << (IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<ULONG_PTR>(name)) : std::string(name));
    }
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModuleTest, ReferenceCountsAndOrderOfLifecycleEvents) {
    HMODULE first = LoadLibraryA(lifecyclePath().c_str());
    ASSERT_NE(first, nullptr);
    // Same file through the other spellings of the path policy.
    std::string forward = lifecyclePath();
    for (char& c : forward) {
        if (c == '\\') c = '/';
    }
    HMODULE second = LoadLibraryA(forward.c_str());
    HMODULE third = LoadLibraryA((kModuleDir + "/libqdtest_lifecycle.so").c_str());
    EXPECT_EQ(second, first);
    EXPECT_EQ(third, first);
    // Three loads through three spellings give one module with count 3. Its static objects are
    // constructed before the entry function runs, and both happen only once.
    EXPECT_EQ(qdModuleReferenceCount(first), 3);
    EXPECT_EQ(events(), (std::vector<std::string>{"lifecycle:static", "lifecycle:attach"}));

    // The count goes from 3 to 1. Until it reaches 0 the module stays usable and logs nothing new.
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(qdModuleReferenceCount(first), 1);
    EXPECT_NE(GetProcAddress(first, MAKEINTRESOURCEA(5)), nullptr);
    EXPECT_EQ(events().size(), 2u);

    EXPECT_TRUE(FreeLibrary(first));
    // The last free calls the entry function for detach before the static objects are destroyed,
    // so the entry function can still use them.
    EXPECT_EQ(events(), (std::vector<std::string>{"lifecycle:static", "lifecycle:attach", "lifecycle:detach",
                                                  "lifecycle:destructor"}));
    EXPECT_EQ(qdModuleReferenceCount(first), 0);
    EXPECT_FALSE(FreeLibrary(first));
}

TEST_F(ModuleTest, LastFreeLibraryReallyUnloads) {
    HMODULE module = LoadLibraryA(lifecyclePath().c_str());
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(FreeLibrary(module));
    EXPECT_EQ(events().back(), "lifecycle:destructor");
    // RTLD_NOLOAD answers only for an object that is already in memory, so null proves that the
    // file was unmapped and not merely forgotten by the handle table.
    void* still = dlopen((kModuleDir + "/libqdtest_lifecycle.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr);
    // A hit would have added a reference, which must be given back even when the test has failed.
    if (still != nullptr) dlclose(still);
    // A fresh load initialises the module again.
    module = LoadLibraryA(lifecyclePath().c_str());
    ASSERT_NE(module, nullptr);
    // The first life leaves four events (static, attach, detach, destructor) and the new load adds
    // two, so index 4 is the first event of the second life.
    EXPECT_EQ(events().size(), 6u);
    EXPECT_EQ(events()[4], "lifecycle:static");
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModuleTest, RefusedAttachUnloadsAndAnswersNull) {
    // An exception out of the entry function counts as a refusal.
    for (std::string name : {"refusing", "throwing"}) {
        // Both modules write to the same log, so it is cleared for each round to compare one
        // module's events alone.
        std::remove(logPath_.c_str());
        EXPECT_EQ(LoadLibraryA(windowsForm(kModuleDir + "/libqdtest_" + name + ".so").c_str()), nullptr)
            << name;
        // Detach is still called after a refused attach, and the destructors follow, so a module
        // must cope with a detach after an attach that did not finish.
        EXPECT_EQ(events(), (std::vector<std::string>{name + ":static", name + ":attach", name + ":detach",
                                                      name + ":destructor"}));
    }
}

TEST_F(ModuleTest, ModuleWithoutRegistrationHasNamesOnly) {
    HMODULE module = LoadLibraryA(windowsForm(kModuleDir + "/libqdtest_plain.so").c_str());
    ASSERT_NE(module, nullptr);
    auto plain = qd::procAs<IntEntry>(GetProcAddress(module, "TestPlain"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain(), 9);
    // Ordinals exist only where a module registers them; the same function can be found by its
    // name alone.
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_EQ(qdModuleReferenceCount(module), 1);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(FreeLibrary(module));
}

TEST_F(ModuleTest, AnsiFileNamesMapToUtf8Files) {
    // "caf\xE9" in Windows-1252 is the UTF-8 file "café".
    std::string folder = ::testing::TempDir() + "qd_modules_" + std::to_string(getpid());
    // On disk the letter takes the two UTF-8 bytes C3 A9, while the ANSI name below holds the
    // single byte E9. The load succeeds only if the name is converted.
    std::string linuxCopy = folder + "/libqdtest_caf\xC3\xA9.so";
    std::filesystem::create_directories(folder);
    // Overwriting lets the test run even if an earlier run left its copy behind.
    std::filesystem::copy_file(kModuleDir + "/libqdtest_lifecycle.so", linuxCopy,
                               std::filesystem::copy_options::overwrite_existing);
    std::string ansiName = windowsForm(folder + "/libqdtest_caf\xE9.so");
    HMODULE module = LoadLibraryA(ansiName.c_str());
    ASSERT_NE(module, nullptr);
    char buffer[1024];
    DWORD n = GetModuleFileNameA(module, buffer, sizeof buffer);
    // The name must come back in the ANSI form it was given in. n does not count the terminator,
    // so it is the exact text length.
    EXPECT_EQ(std::string(buffer, n), ansiName);
    EXPECT_TRUE(FreeLibrary(module));
    std::filesystem::remove_all(folder);
}

TEST_F(ModuleTest, ConcurrentLoadsAndFreesKeepOneCount) {
    const std::string path = lifecyclePath();
    // This reference keeps the count at 1 or more, so the threads never unload the module and must
    // get the same handle in each round.
    HMODULE held = LoadLibraryA(path.c_str());
    ASSERT_NE(held, nullptr);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                HMODULE m = LoadLibraryA(path.c_str());
                if (m != held) ++mismatches;
                if (!FreeLibrary(m)) ++mismatches;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
    // The threads' 800 loads and 800 frees cancel out, which leaves the reference taken at the
    // start. A lost update would show here as another number.
    EXPECT_EQ(qdModuleReferenceCount(held), 1);
    EXPECT_EQ(events(), (std::vector<std::string>{"lifecycle:static", "lifecycle:attach"}));
    EXPECT_TRUE(FreeLibrary(held));
}

TEST_F(ModuleTest, BadHandlesAreRejected) {
    HMODULE freed = LoadLibraryA(lifecyclePath().c_str());
    ASSERT_NE(freed, nullptr);
    // An address within the mapped module but not its base. It is tried while the module is
    // loaded, when a lookup by address range would accept it, and again after the unload.
    HMODULE inside = reinterpret_cast<HMODULE>(reinterpret_cast<char*>(freed) + 16);
    char buffer[MAX_PATH + 1] = "x";
    EXPECT_EQ(GetModuleFileNameA(inside, buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetProcAddress(inside, "TestFive"), nullptr);
    EXPECT_FALSE(FreeLibrary(inside));
    ASSERT_TRUE(FreeLibrary(freed));

    HMODULE bad[] = {nullptr, reinterpret_cast<HMODULE>(0x1234), freed, inside,
                     reinterpret_cast<HMODULE>(static_cast<LONG_PTR>(-1))};
    for (HMODULE h : bad) {
        EXPECT_FALSE(FreeLibrary(h)) << h;
        EXPECT_EQ(GetProcAddress(h, "TestFive"), nullptr) << h;
        EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCEA(5)), nullptr) << h;
        // Null is left out because GetModuleFileNameA takes it to mean the running program, as
        // FileNameOfTheProgram shows.
        if (h != nullptr) {
            EXPECT_EQ(GetModuleFileNameA(h, buffer, sizeof buffer), 0u) << h;
        }
    }
}

TEST_F(ModuleTest, FileNameInWindowsFormWithWindowsTruncation) {
    HMODULE module = LoadLibraryA(lifecyclePath().c_str());
    ASSERT_NE(module, nullptr);
    const std::string full = lifecyclePath();
    const DWORD length = static_cast<DWORD>(full.size());
    char buffer[1024];
    // The size includes the terminator. With length + 1 the name just fits; with length it loses
    // its last character, yet both return length, so only the text tells them apart. A size of 5
    // keeps 4 characters and returns 5.
    struct Case {
        DWORD size;
        DWORD result;
        std::string text;
    } cases[] = {
        {sizeof buffer, length, full},
        {length + 1, length, full},
        {length, length, full.substr(0, length - 1)},  // cut and terminated
        {5, 5, full.substr(0, 4)},
        {1, 1, ""},
    };
    for (const Case& c : cases) {
        // The filler shows that the terminator is written by the call: without one, the string
        // built from the buffer would run on into the # signs.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GetModuleFileNameA(module, buffer, c.size), c.result) << c.size;
        EXPECT_EQ(std::string(buffer), c.text) << c.size;
    }
    std::memset(buffer, '#', sizeof buffer);
    // A size of 0 leaves no room even for a terminator, so the buffer must stay untouched.
    EXPECT_EQ(GetModuleFileNameA(module, buffer, 0), 0u);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModuleTest, FileNameOfTheProgram) {
    char buffer[1024];
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    ASSERT_GT(n, 3u);
    std::string name(buffer, n);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(name.rfind("Z:\\", 0), 0u) << name;
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_NE(name.find("platform_test_modules"), std::string::npos) << name;
}

}  // namespace
