// The stylesheet round: generated real-looking stylesheets through the companion module's ordinal-5
// entry, loaded as the filter loads it, and through the whole import of a document that names one.
// Counters of the entry: "ms_per_MB" its time per megabyte of stylesheet, "peak_bytes_per_byte" the
// highest heap it held above what was live before the call (its block included) per byte of
// stylesheet, "peak_MB" the same in megabytes, "block_KB" the size of the block it returned. Of the
// import: "import_ms" its time, "peak_MB" its highest heap above what was live before it, and
// "peak_bytes_per_stylesheet_byte" that peak per byte of stylesheet (the document's own share
// included: compare with the run without a stylesheet).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "bench/heap_peak.h"
#include "companion/parse_style_sheet.h"
#include "frame/filter_params.h"
#include "frame/filter_result.h"
#include "host/filter_library.h"
#include "host/filter_params_builder.h"
#include "host/sources.h"
#include "qdplatform/windows.h"
#include "tests/companion/generated_style_sheet.h"

namespace {

// Binary megabyte, 1,048,576 bytes. It both turns the benchmark arguments into sizes and scales
// the counters, so the two stay in the same unit.
constexpr std::size_t kMegabyte = 1 << 20;

// Goes up from the program's own path, so the working directory does not matter: /x/build/bin/prog
// loses "/prog", then "/bin", and gives /x/build/lib/. The trailing slash is part of the result;
// callers append a bare file name.
std::string libraryFolder() {
    char self[4096];
    // readlink writes no terminating zero, which is why the string below is built from the
    // returned length.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) throw std::runtime_error("cannot find this program's folder");
    std::string dir(self, static_cast<std::size_t>(n));
    dir.erase(dir.rfind('/'));
    return dir.substr(0, dir.rfind('/')) + "/lib/";
}

// Owns the loaded module. The function that parse() returns lies inside it, so it may be called
// only while this object lives; copying is deleted because two owners would release the same
// handle twice.
class Companion {
  public:
    Companion() : module_(LoadLibraryA((libraryFolder() + "ZU32_ZOZ.DLL").c_str())) {}
    ~Companion() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    Companion(const Companion&) = delete;
    Companion& operator=(const Companion&) = delete;

    // MAKEINTRESOURCEA(5) puts the ordinal where a name would go. Null stands for either failure,
    // a module that did not load or one without that ordinal, so callers need a single check.
    ParseStyleSheetFunction parse() const {
        return module_ == nullptr
                   ? nullptr
                   : qd::procAs<ParseStyleSheetFunction>(GetProcAddress(module_, MAKEINTRESOURCEA(5)));
    }

  private:
    HMODULE module_;
};

void BM_CompanionParse(benchmark::State& state) {
    // Generated once, before the loop: the text is in neither the time nor the peak, since it is
    // already live when each iteration reads its base.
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
        // The base has to be read before the call, because the peak is later reported as the
        // height above it.
        const std::int64_t base = heap_peak::liveBytes.load();
        heap_peak::restart();
        HGLOBAL block = nullptr;
        // The length includes the terminating zero, one more than css.size(). It is passed by
        // address, so each iteration sets it again.
        DWORD length = static_cast<DWORD>(css.size() + 1);
        const auto start = std::chrono::steady_clock::now();
        const WORD status = parse(0, -1, css.c_str(), &block, nullptr, &length);
        const auto done = std::chrono::steady_clock::now();
        // Read while the returned block is still allocated, so the block counts. The highest
        // iteration is kept, whereas the times are averaged.
        peak = std::max(peak, heap_peak::peakAbove(base));
        if (status != 0) {
            state.SkipWithError(("the entry returned " + std::to_string(status)).c_str());
            break;
        }
        // The size can be asked for only before the block is freed; the counter shows the last
        // iteration's block.
        blockBytes = GlobalSize(block);
        GlobalFree(block);
        const double seconds = std::chrono::duration<double>(done - start).count();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    const double n = static_cast<double>(state.iterations());
    const double megabytes = static_cast<double>(css.size()) / kMegabyte;
    // For example, 0.5 s in total over 10 iterations of a 1 MB stylesheet gives 1000 * 0.5 / 10 /
    // 1 = 50 ms per MB. The guard avoids dividing by zero when no iteration ran.
    if (n > 0) state.counters["ms_per_MB"] = 1000 * total / n / megabytes;
    state.counters["peak_bytes_per_byte"] = static_cast<double>(peak) / static_cast<double>(css.size());
    state.counters["peak_MB"] = static_cast<double>(peak) / kMegabyte;
    state.counters["block_KB"] = static_cast<double>(blockBytes) / 1024;
    state.SetBytesProcessed(static_cast<int64_t>(css.size()) * state.iterations());
}

// A document of elements that the generated stylesheets name, and the stylesheet beside it.
class StyledDocument {
  public:
    // A size of 0 writes no stylesheet and no processing instruction, but the same body, which
    // makes that run the baseline for the others.
    explicit StyledDocument(std::size_t styleSheetBytes) {
        // mkdtemp replaces the X characters in place, so this must be a writable array.
        char pattern[] = "/tmp/qd-bench-styled-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        folder_ = pattern;
        std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        if (styleSheetBytes > 0) {
            styleSheetBytes_ = write("style.css", generated_css::styleSheet(styleSheetBytes, 1));
            doc += "<?xml-stylesheet type=\"text/css\" href=\"style.css\"?>\n";
        }
        doc += "<book><title>Styled book</title>\n";
        // Always 40 chapters of 10 paragraphs, 400 in all, so only the stylesheet's size differs
        // between runs.
        for (int c = 1; c <= 40; ++c) {
            doc += "<chapter><title>Chapter " + std::to_string(c) + "</title>\n";
            for (int p = 0; p < 10; ++p) {
                doc +=
                    "<para>Words of a paragraph with <emphasis>stress</emphasis>, <code>code</code> and a "
                    "<link>link</link>, then more words to the end of it.</para>\n";
            }
            doc += "<list><item>first</item><item>second</item></list><note>a note</note></chapter>\n";
        }
        doc += "</book>\n";
        write("doc.xml", doc);
        path_ = windowsPath(folder_ + "/doc.xml");
    }
    ~StyledDocument() { std::filesystem::remove_all(folder_); }
    StyledDocument(const StyledDocument&) = delete;
    StyledDocument& operator=(const StyledDocument&) = delete;

    // Points into path_, so it is valid only as long as this object.
    const WCHAR* path() const { return path_.c_str(); }
    std::size_t styleSheetBytes() const { return styleSheetBytes_; }

  private:
    // The stream is a temporary that closes at the end of its statement, so the file is flushed
    // before an import opens it. Returns the length of the text.
    std::size_t write(const char* name, const std::string& text) {
        std::ofstream(folder_ + "/" + name, std::ios::binary) << text;
        return text.size();
    }

    std::string folder_;
    std::u16string path_;
    std::size_t styleSheetBytes_ = 0;
};

void BM_ImportWithStyleSheet(benchmark::State& state) {
    const StyledDocument doc(static_cast<std::size_t>(state.range(0)) * kMegabyte);
    CoInitialize(nullptr);
    {
        // Declared in an inner block so that the library is destroyed before CoUninitialize runs.
        FilterLibrary library(libraryFolder() + "libqdxml.so");
        double total = 0;
        std::int64_t peak = 0;
        for ([[maybe_unused]] auto _ : state) {
            // Built anew each time: stylesheetLocation is freed after the call, and reused
            // parameters would carry the stale handle into the next import.
            FilterParams params = FilterParamsBuilder().sourcePath(doc.path()).build();
            HGLOBAL result = nullptr;
            DWORD used = 0;
            const std::int64_t base = heap_peak::liveBytes.load();
            heap_peak::restart();
            const auto start = std::chrono::steady_clock::now();
            // No bytes and no file handle are given; the document is named only by the source path
            // in params.
            const WORD code =
                library.import()(nullptr, INVALID_HANDLE_VALUE, nullptr, &result, &params, &used);
            const auto done = std::chrono::steady_clock::now();
            peak = std::max(peak, heap_peak::peakAbove(base));
            // Freed before the result code is checked, so a failed import releases it too, and
            // after the peak is read, so it counts there.
            if (params.stylesheetLocation != nullptr) GlobalFree(params.stylesheetLocation);
            if (code != ResultOk) {
                state.SkipWithError(("import failed with result " + std::to_string(code)).c_str());
                break;
            }
            GlobalFree(result);
            const double seconds = std::chrono::duration<double>(done - start).count();
            total += seconds;
            state.SetIterationTime(seconds);
        }
        const double n = static_cast<double>(state.iterations());
        if (n > 0) state.counters["import_ms"] = 1000 * total / n;
        state.counters["peak_MB"] = static_cast<double>(peak) / kMegabyte;
        // Left out of the baseline run, where the divisor would be 0.
        if (doc.styleSheetBytes() > 0) {
            state.counters["peak_bytes_per_stylesheet_byte"] =
                static_cast<double>(peak) / static_cast<double>(doc.styleSheetBytes());
        }
    }
    CoUninitialize();
}

// Registered once per size because the iteration counts differ: 10 for 1 MB, 3 for 10 MB.
// UseManualTime makes the library report the times given to SetIterationTime, which leave out
// freeing the block.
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

// The run without a stylesheet; its peak is the document's own share of the 1 MB run below.
BENCHMARK(BM_ImportWithStyleSheet)
    ->Arg(0)
    ->ArgName("stylesheet_MB")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportWithStyleSheet)
    ->Arg(1)
    ->ArgName("stylesheet_MB")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
