#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "import/location/url.h"

namespace {

namespace fs = std::filesystem;

// In a child process whose address space is limited to 1 GiB: 0 when reading gives nothing.
[[noreturn]] void fetchWithLittleMemory(const std::u16string& location) {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = rlim_t{1} << 30;
    setrlimit(RLIMIT_AS, &limit);
    const Url url(location);
    std::_Exit(url.fetch() == nullptr && url.readLocalFile() == nullptr ? 0 : 1);
}

// A sparse file just under 4 GiB: its buffer cannot be had, and the fetch must then answer
// nothing instead of raising.
TEST(FetchMemory, ExhaustedMemoryGivesNothing) {
    const fs::path file = fs::temp_directory_path() / ("qd-location-huge-" + std::to_string(getpid()));
    std::ofstream(file).close();
    fs::resize_file(file, 0xFFFFFF00u);
    const std::string path = file.string();
    const std::u16string location = u"file:///Z:" + std::u16string(path.begin(), path.end());

    EXPECT_EXIT(fetchWithLittleMemory(location), ::testing::ExitedWithCode(0), "");
    fs::remove(file);
}

}  // namespace
