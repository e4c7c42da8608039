// The stylesheet round: generated real-looking stylesheets through the companion module's ordinal-5
// entry, loaded as the filter loads it. Counters: "ms_per_MB" the entry's time per megabyte of
// stylesheet, "peak_bytes_per_byte" the highest heap the entry held above what was live before the
// call (its block included) per byte of stylesheet, "peak_MB" the same in megabytes, "block_KB" the
// size of the block it returned.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>

#include "bench/heap_peak.h"
#include "companion/parse_style_sheet.h"
#include "qdplatform/windows.h"
#include "tests/companion/generated_style_sheet.h"

namespace {

constexpr std::size_t kMegabyte = 1 << 20;

std::string libraryFolder() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) throw std::runtime_error("cannot find this program's folder");
    std::string dir(self, static_cast<std::size_t>(n));
    dir.erase(dir.rfind('/'));
    return dir.substr(0, dir.rfind('/')) + "/lib/";
}

class Companion {
  public:
    Companion() : module_(LoadLibraryA((libraryFolder() + "ZU32_ZOZ.DLL").c_str())) {}
    ~Companion() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    Companion(const Companion&) = delete;
    Companion& operator=(const Companion&) = delete;

    ParseStyleSheetFunction parse() const {
        return module_ == nullptr
                   ? nullptr
                   : qd::procAs<ParseStyleSheetFunction>(GetProcAddress(module_, MAKEINTRESOURCEA(5)));
    }

  private:
    HMODULE module_;
};

void BM_CompanionParse(benchmark::State& state) {
    const std::string css =
        generated_css::styleSheet(static_cast<std::size_t>(state.range(0)) * kMegabyte, 1);
    Companion companion;
    ParseStyleSheetFunction parse = companion.parse();
    if (parse == nullptr) {
        state.SkipWithError("the companion module or its ordinal 5 is missing");
        return;
    }
    double total = 0;
    std::int64_t peak = 0;
    SIZE_T blockBytes = 0;
    for ([[maybe_unused]] auto _ : state) {
        const std::int64_t base = heap_peak::liveBytes.load();
        heap_peak::restart();
        HGLOBAL block = nullptr;
        DWORD length = static_cast<DWORD>(css.size() + 1);
        const auto start = std::chrono::steady_clock::now();
        const WORD status = parse(0, -1, css.c_str(), &block, nullptr, &length);
        const auto done = std::chrono::steady_clock::now();
        peak = std::max(peak, heap_peak::peakAbove(base));
        if (status != 0) {
            state.SkipWithError(("the entry returned " + std::to_string(status)).c_str());
            break;
        }
        blockBytes = GlobalSize(block);
        GlobalFree(block);
        const double seconds = std::chrono::duration<double>(done - start).count();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    const double n = static_cast<double>(state.iterations());
    const double megabytes = static_cast<double>(css.size()) / kMegabyte;
    if (n > 0) state.counters["ms_per_MB"] = 1000 * total / n / megabytes;
    state.counters["peak_bytes_per_byte"] = static_cast<double>(peak) / static_cast<double>(css.size());
    state.counters["peak_MB"] = static_cast<double>(peak) / kMegabyte;
    state.counters["block_KB"] = static_cast<double>(blockBytes) / 1024;
    state.SetBytesProcessed(static_cast<int64_t>(css.size()) * state.iterations());
}

BENCHMARK(BM_CompanionParse)
    ->Arg(1)
    ->ArgName("MB")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompanionParse)
    ->Arg(10)
    ->ArgName("MB")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
