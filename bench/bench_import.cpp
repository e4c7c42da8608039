// Import of generated documents of every shape from bytes through the filter's exported entry, against
// the parser's own tree build of the same bytes in the same run. The counter "ratio" is the import's
// time over the parser's; "ms_per_MB" shows whether the cost per megabyte stays flat, "faults_per_MB"
// how many pages each side touched first. FreshHeap runs each side on a heap that gave its free
// pages back (page faults count), WarmHeap on one that keeps them (instructions and caches only).
// "import_peak_MB" and "parse_peak_MB" are the most memory each side held at once beyond what the
// process held before it, measured once per document in a child process; "peak_ratio" is their ratio.
// The styled and table shapes read their stylesheets; the table's cells are measured by a host window
// whose fonts are half an em a character, so the figures do not depend on the machine's fonts.
//   build/bin/bench_import --benchmark_filter=table
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/filter_params.h"
#include "frame/filter_result.h"
#include "host/filter_library.h"
#include "host/filter_params_builder.h"
#include "host/measuring_window.h"
#include "qdplatform/windows.h"
#include "tests/support/document_shapes.h"
#include "tests/support/half_em_measurer.h"
#include "tests/support/stylesheet_url.h"

namespace {

constexpr std::size_t kMegabyte = 1 << 20;
// The options the DOM parses a byte load with, external resources resolved as the import asks.
constexpr int kDomParseOptions = XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR;

std::string filterPath() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) throw std::runtime_error("cannot find this program's folder");
    std::string dir(self, static_cast<std::size_t>(n));
    dir.erase(dir.rfind('/'));
    return dir.substr(0, dir.rfind('/')) + "/lib/libqdxml.so";
}

// glibc merges freed small blocks only at a later large allocation or free, so without this each side
// would pay for the blocks the other freed. A request too large for its caches of small blocks makes it
// merge them now, inside the timing of the side that freed them.
void settleFreedMemory() {
    void* block = std::malloc(4096);
    benchmark::DoNotOptimize(block);
    std::free(block);
}

// Pages touched for the first time: each costs a kernel entry, so memory use shows as time.
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// How the heap stands when each side starts.
enum HeapMode {
    // Free pages went back to the system, as in a host process that has not imported before, so
    // each side pays for the pages it touches; without it one side runs on pages the other side's
    // run left mapped, and which side that is depends on where glibc happens to trim.
    kFreshHeap = 0,
    // Nothing is ever given back and both sides ran once before the timing: instructions and caches
    // only. Set for the rest of the run (glibc cannot go back to its adaptive thresholds), so these
    // benchmarks are registered last.
    kWarmHeap = 1,
};

void prepareHeap(HeapMode mode) {
    if (mode == kFreshHeap) malloc_trim(0);
}

void keepHeapWarm() {
    static const bool kept = [] {
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        return true;
    }();
    (void)kept;
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The result block is the host's: it is freed after the timing. A host window, when there is one,
// measures the cells of tables.
WORD importOnce(FilterLibrary& library, const std::string& doc, HWND window, HGLOBAL& result) {
    FilterParams params =
        FilterParamsBuilder().byteCount(static_cast<DWORD>(doc.size())).hostWindow(window).build();
    result = nullptr;
    DWORD used = 0;
    const WORD code = library.import()(nullptr, INVALID_HANDLE_VALUE,
                                       reinterpret_cast<const BYTE*>(doc.data()), &result, &params, &used);
    settleFreedMemory();
    return code;
}

void parseOnce(const std::string& doc) {
    xmlDocPtr tree =
        xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr, kDomParseOptions);
    xmlFreeDoc(tree);
    settleFreedMemory();
}

// A value of /proc/self/status in bytes, 0 when it cannot be read.
std::size_t statusBytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
    }
    return 0;
}

// The most memory `work` holds at once beyond what the process held before it: run in a child made for
// it, whose peak resident size starts from its current size, on a heap that gave its free pages back.
// 0 when it cannot be measured.
double peakMegabytes(const std::function<void()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return 0;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        malloc_trim(0);
        double peak = 0;
        // Writing 5 there starts the peak afresh from the resident size now.
        if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", clear);
            std::fclose(clear);
            const std::size_t before = statusBytes("VmRSS");
            work();
            const std::size_t high = statusBytes("VmHWM");
            peak = high > before ? static_cast<double>(high - before) / kMegabyte : 0;
        }
        const ssize_t written = write(fds[1], &peak, sizeof peak);
        _exit(written == sizeof peak ? 0 : 1);
    }
    close(fds[1]);
    double peak = 0;
    if (child < 0 || read(fds[0], &peak, sizeof peak) != sizeof peak) peak = 0;
    close(fds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return peak;
}

using MakeDocument = std::string (*)(std::int64_t);

// A measured shape's import sends its tables to a window of fonts of fixed widths, as the tests do,
// so what it measures does not depend on the machine's fonts.
void BM_ImportAgainstParser(benchmark::State& state, MakeDocument make, HeapMode mode, bool measured) {
    const std::string doc = make(state.range(0));
    CoInitialize(nullptr);
    {
        testhost::HalfEmMeasurer fonts;
        const qdhost::MeasuringWindow measuringWindow(fonts);
        const HWND window = measured ? measuringWindow.handle() : nullptr;
        FilterLibrary library(filterPath());
        const double importPeak = peakMegabytes([&] {
            HGLOBAL result = nullptr;
            importOnce(library, doc, window, result);
        });
        const double parsePeak = peakMegabytes([&] {
            xmlDocPtr tree =
                xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr, kDomParseOptions);
            benchmark::DoNotOptimize(tree);
        });
        if (mode == kWarmHeap) {
            keepHeapWarm();
            HGLOBAL result = nullptr;
            importOnce(library, doc, window, result);
            GlobalFree(result);
            parseOnce(doc);
        }
        double importTotal = 0;
        double parseTotal = 0;
        long importFaults = 0;
        long parseFaults = 0;
        for ([[maybe_unused]] auto _ : state) {
            prepareHeap(mode);
            const long faultsBefore = minorFaults();
            const auto start = std::chrono::steady_clock::now();
            HGLOBAL result = nullptr;
            const WORD code = importOnce(library, doc, window, result);
            const auto imported = std::chrono::steady_clock::now();
            importFaults += minorFaults() - faultsBefore;
            if (code != ResultOk) {
                state.SkipWithError(("import failed with result " + std::to_string(code)).c_str());
                break;
            }
            GlobalFree(result);
            prepareHeap(mode);
            const long parseFaultsBefore = minorFaults();
            const auto parseStart = std::chrono::steady_clock::now();
            parseOnce(doc);
            const auto parsed = std::chrono::steady_clock::now();
            parseFaults += minorFaults() - parseFaultsBefore;
            const double importSeconds = seconds(imported - start);
            importTotal += importSeconds;
            parseTotal += seconds(parsed - parseStart);
            state.SetIterationTime(importSeconds);
        }
        const double megabytes = static_cast<double>(doc.size()) / kMegabyte;
        const double n = static_cast<double>(state.iterations());
        if (n > 0 && parseTotal > 0) {
            state.counters["ratio"] = importTotal / parseTotal;
            state.counters["import_ms_per_MB"] = 1000 * importTotal / n / megabytes;
            state.counters["parse_ms_per_MB"] = 1000 * parseTotal / n / megabytes;
            state.counters["import_faults_per_MB"] = static_cast<double>(importFaults) / n / megabytes;
            state.counters["parse_faults_per_MB"] = static_cast<double>(parseFaults) / n / megabytes;
        }
        state.counters["MB"] = megabytes;
        state.counters["import_peak_MB"] = importPeak;
        state.counters["parse_peak_MB"] = parsePeak;
        if (parsePeak > 0) state.counters["peak_ratio"] = importPeak / parsePeak;
        state.SetBytesProcessed(static_cast<int64_t>(doc.size()) * state.iterations());
    }
    CoUninitialize();
}

// The stylesheets of the styled and table shapes, written once into a folder of this run's own.
struct Stylesheets {
    std::string dir;
    std::string styled;
    std::string table;
    ~Stylesheets() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

std::string writeStylesheet(const std::string& dir, const char* name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return testhost::stylesheetUrl(path);
}

const Stylesheets& stylesheets() {
    static const Stylesheets sheets = [] {
        char dir[] = "/tmp/qd-bench-XXXXXX";
        if (mkdtemp(dir) == nullptr) throw std::runtime_error("cannot make a folder for the stylesheets");
        return Stylesheets{dir, writeStylesheet(dir, "styled.css", shapes::styledStylesheet()),
                           writeStylesheet(dir, "table.css", shapes::tableStylesheet())};
    }();
    return sheets;
}

struct Shape {
    const char* name;
    const char* argName;
    MakeDocument make;
    bool measured;
    // Each size with the iterations it is timed over.
    std::vector<std::pair<std::int64_t, int>> sizes;
};

const Shape kShapes[] = {
    {"book",
     "MB",
     [](std::int64_t mb) { return shapes::bookDocument(static_cast<std::size_t>(mb) * kMegabyte); },
     false,
     {{1, 10}, {10, 4}, {50, 2}}},
    {"long_text",
     "paragraphs",
     [](std::int64_t n) { return shapes::longTextDocument(static_cast<std::size_t>(n)); },
     false,
     {{10000, 4}, {50000, 2}}},
    {"empty_elements",
     "elements",
     [](std::int64_t n) { return shapes::siblingDocument(static_cast<std::size_t>(n), "<p/>"); },
     false,
     {{100000, 10}, {1000000, 3}}},
    {"short_elements",
     "elements",
     [](std::int64_t n) { return shapes::siblingDocument(static_cast<std::size_t>(n), "<p>t</p>"); },
     false,
     {{100000, 10}, {1000000, 3}}},
    {"report",
     "MB",
     [](std::int64_t mb) { return shapes::reportDocument(static_cast<std::size_t>(mb) * kMegabyte); },
     false,
     {{3, 6}, {30, 2}}},
    {"styled",
     "MB",
     [](std::int64_t mb) {
         return shapes::styledDocument(static_cast<std::size_t>(mb) * kMegabyte, stylesheets().styled);
     },
     false,
     {{1, 10}, {10, 4}}},
    {"table",
     "rows",
     [](std::int64_t rows) {
         return shapes::tableDocument(static_cast<std::size_t>(rows), stylesheets().table);
     },
     true,
     {{1000, 10}, {10000, 4}}},
};

void registerShapes(HeapMode mode) {
    const std::string heap = mode == kFreshHeap ? "FreshHeap" : "WarmHeap";
    for (const Shape& shape : kShapes) {
        const std::string name = std::string("BM_Import/") + shape.name + "/" + heap;
        for (const auto& [size, iterations] : shape.sizes) {
            benchmark::RegisterBenchmark(
                name.c_str(),
                [make = shape.make, measured = shape.measured, mode](benchmark::State& state) {
                    BM_ImportAgainstParser(state, make, mode, measured);
                })
                ->Arg(size)
                ->ArgName(shape.argName)
                ->Iterations(iterations)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerShapes(kFreshHeap);
    registerShapes(kWarmHeap);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
