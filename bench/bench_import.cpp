// Import of generated book-like documents from bytes through the filter's exported entry, against
// the parser's own tree build of the same bytes in the same run. The counter "ratio" is the import's
// time over the parser's; "ms_per_MB" shows whether the cost per megabyte stays flat, "faults_per_MB"
// how many pages each side touched first. FreshHeap runs each side on a heap that gave its free
// pages back (page faults count), WarmHeap on one that keeps them (instructions and caches only).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "frame/filter_params.h"
#include "frame/filter_result.h"
#include "host/filter_library.h"
#include "host/filter_params_builder.h"
#include "qdplatform/windows.h"

namespace {

constexpr std::size_t kMegabyte = 1 << 20;
// The options the DOM parses a byte load with, external resources resolved as the import asks.
constexpr int kDomParseOptions = XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR;

// Sections of headings and paragraphs with inline elements, character references, built-in and
// declared entities, until the document has the given size.
std::string bookDocument(std::size_t bytes) {
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE book [<!ENTITY co \"Quill &amp; Daughters\">]>\n<book>\n<title>Generated book</title>\n";
    const char* words[] = {"river",  "valley", "stone", "delta",  "current", "bank",
                           "spring", "flood",  "clay",  "meadow", "estuary", "source"};
    std::size_t w = 0;
    int section = 0;
    while (doc.size() < bytes) {
        const std::string number = std::to_string(++section);
        doc += "<section id=\"s" + number + "\">\n<heading>Chapter " + number + "</heading>\n";
        for (int p = 0; p < 12 && doc.size() < bytes; ++p) {
            doc += "<para>";
            for (int s = 0; s < 6; ++s) {
                for (int k = 0; k < 9; ++k) {
                    doc += words[w++ % 12];
                    doc += ' ';
                }
                switch (s) {
                    case 1:
                        doc += "<em>emphasised words</em> ";
                        break;
                    case 2:
                        doc += "&amp; &lt;tags&gt; caf&#233; ";
                        break;
                    case 3:
                        doc += "<b>bold <i>and italic</i></b> ";
                        break;
                    case 4:
                        doc += "by &co; ";
                        break;
                    default:
                        break;
                }
                doc += "ends here.\n";
            }
            doc += "</para>\n";
        }
        doc += "</section>\n";
    }
    doc += "</book>\n";
    return doc;
}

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

// The result block is the host's: it is freed after the timing.
WORD importOnce(FilterLibrary& library, const std::string& doc, HGLOBAL& result) {
    FilterParams params = FilterParamsBuilder().byteCount(static_cast<DWORD>(doc.size())).build();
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

void BM_ImportAgainstParser(benchmark::State& state, HeapMode mode) {
    const std::string doc = bookDocument(static_cast<std::size_t>(state.range(0)) * kMegabyte);
    CoInitialize(nullptr);
    {
        FilterLibrary library(filterPath());
        if (mode == kWarmHeap) {
            keepHeapWarm();
            HGLOBAL result = nullptr;
            importOnce(library, doc, result);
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
            const WORD code = importOnce(library, doc, result);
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
        state.SetBytesProcessed(static_cast<int64_t>(doc.size()) * state.iterations());
    }
    CoUninitialize();
}

void registerSizes(HeapMode mode) {
    const char* name =
        mode == kFreshHeap ? "BM_ImportAgainstParser/FreshHeap" : "BM_ImportAgainstParser/WarmHeap";
    const std::pair<int64_t, int> sizes[] = {{1, 10}, {10, 4}, {50, 2}};
    for (const auto& [megabytes, iterations] : sizes) {
        benchmark::RegisterBenchmark(name,
                                     [mode](benchmark::State& state) { BM_ImportAgainstParser(state, mode); })
            ->Arg(megabytes)
            ->ArgName("MB")
            ->Iterations(iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerSizes(kFreshHeap);
    registerSizes(kWarmHeap);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
