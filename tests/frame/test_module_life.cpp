// Loading and unloading the filter library: COM on the loading thread, the structured-exception
// translator, and a real unload. Nothing else in this program holds the library, so every test loads
// it afresh on a thread of its own.
#include <gtest/gtest.h>

#include <thread>

#include <dlfcn.h>

#include "filter_path.h"
#include "frame/filter_params.h"
#include "host/filter_library.h"

namespace {

// Runs body to its end on a fresh thread, which starts with no COM apartment and no translator,
// since both belong to a thread. The join comes before the return, so body may capture the
// caller's locals by reference. A failed ASSERT inside body leaves only body, and the test itself
// goes on.
template <class Body>
void onNewThread(Body body) {
    std::thread thread(body);
    thread.join();
}

// The translator can be read only by replacing it: install null, take what comes back, put it
// back. It concerns the calling thread alone.
_se_translator_function currentTranslator() {
    _se_translator_function current = _set_se_translator(nullptr);
    _set_se_translator(current);
    return current;
}

// The two host translators are told apart by address and are not run here. Their bodies differ, so
// a linker that folds identical functions cannot give both one address.
void hostTranslator(unsigned int, EXCEPTION_POINTERS*) {
    throw 1;
}
void otherHostTranslator(unsigned int, EXCEPTION_POINTERS*) {
    throw 2;
}

bool mapped() {
    // RTLD_NOLOAD yields a handle only when the library is already resident, but that handle
    // counts as a reference. Without the dlclose this probe would itself keep the library loaded,
    // and the check after unload would fail.
    void* handle = dlopen(filterLibraryPath, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

TEST(ModuleLife, LoadedLibraryWorksAtOnceAndUnloadsForReal) {
    onNewThread([] {
        {
            FilterLibrary library(filterLibraryPath);
            FilterInfo info{};
            // The structure's size is filled in before the call.
            info.infoSize = sizeof info;
            library.filterInfo()(&info);
            EXPECT_EQ(info.infoWordD, 47);
            HGLOBAL result = nullptr;
            DWORD used = 0;
            // Neither a file handle nor a buffer is given, so the import answers 4, the value of
            // ResultNoSource.
            EXPECT_EQ(library.import()(nullptr, INVALID_HANDLE_VALUE, nullptr, &result, nullptr, &used), 4);
            EXPECT_TRUE(mapped());
        }
        EXPECT_FALSE(mapped()) << "FreeLibrary of the last reference unloads the library";
    });
}

// One starting state of the thread. The model is read only when enterFirst is true, and
// countWhileLoaded includes the host's own entry.
struct ApartmentCase {
    const char* name;
    bool enterFirst;
    DWORD model;
    LONG countWhileLoaded;
    QdApartment apartmentWhileLoaded;
};

const ApartmentCase apartmentCases[] = {
    // The library's own CoInitialize enters a single-threaded apartment...
    {"no apartment yet", false, 0, 1, QD_APARTMENT_STA},
    // ... is answered S_FALSE and counted in one the thread has entered...
    {"single-threaded", true, COINIT_APARTMENTTHREADED, 2, QD_APARTMENT_STA},
    // ... and fails in the multithreaded one, which unload then leaves alone.
    {"multithreaded", true, COINIT_MULTITHREADED, 1, QD_APARTMENT_MTA},
};

TEST(ModuleLife, ComCountIsBalancedAgainAfterUnload) {
    for (const ApartmentCase& c : apartmentCases) {
        onNewThread([&c] {
            if (c.enterFirst) {
                ASSERT_EQ(CoInitializeEx(nullptr, c.model), S_OK) << c.name;
            }
            // Taken after the host's entry, so the count has to fall back to this and not to zero.
            // The single-threaded case goes 1, 2 while loaded, 1 after unload, then 0 after
            // CoUninitialize; the multithreaded one stays at 1 until the host leaves.
            const LONG before = qdComInitCount();
            {
                FilterLibrary library(filterLibraryPath);
                EXPECT_EQ(qdComInitCount(), c.countWhileLoaded) << c.name;
                EXPECT_EQ(qdComApartment(), c.apartmentWhileLoaded) << c.name;
            }
            EXPECT_EQ(qdComInitCount(), before) << c.name;
            if (c.enterFirst) CoUninitialize();
            EXPECT_EQ(qdComInitCount(), 0) << c.name;
        });
    }
}

TEST(ModuleLife, UnloadRestoresTheTranslatorInForceBeforeLoad) {
    onNewThread([] {
        // Has to precede the load, because the translator in force at that moment is the one
        // expected back.
        _set_se_translator(hostTranslator);
        {
            FilterLibrary library(filterLibraryPath);
            EXPECT_NE(currentTranslator(), &hostTranslator) << "the library's translator is in force";
            EXPECT_NE(currentTranslator(), nullptr);
        }
        EXPECT_EQ(currentTranslator(), &hostTranslator);
        _set_se_translator(nullptr);
    });
}

TEST(ModuleLife, CallsOnOtherThreadsGiveTheirTranslatorBack) {
    onNewThread([] {
        // Loaded on the outer thread, which then waits in join, so the library outlives both inner
        // threads' calls.
        FilterLibrary library(filterLibraryPath);
        onNewThread([&library] {
            // This thread did not load the library, so its own translator must survive each of the
            // three calls.
            _set_se_translator(otherHostTranslator);
            HGLOBAL result = nullptr;
            DWORD used = 0;
            EXPECT_EQ(library.import()(nullptr, INVALID_HANDLE_VALUE, nullptr, &result, nullptr, &used), 4);
            EXPECT_EQ(library.exportDocument()(nullptr, INVALID_HANDLE_VALUE, &result, nullptr, &used), 4);
            FilterInfo info{};
            library.filterInfo()(&info);
            EXPECT_EQ(currentTranslator(), &otherHostTranslator);
            _set_se_translator(nullptr);
        });
        // The counterpart with no translator set beforehand: null has to come back.
        onNewThread([&library] {
            HGLOBAL result = nullptr;
            DWORD used = 0;
            EXPECT_EQ(library.import()(nullptr, INVALID_HANDLE_VALUE, nullptr, &result, nullptr, &used), 4);
            EXPECT_EQ(currentTranslator(), nullptr) << "no translator into the library stays behind";
        });
    });
}

TEST(ModuleLife, ImportOnAThreadWithoutComFailsAndWorksOnceTheHostInitialisesIt) {
    onNewThread([] {
        FilterLibrary library(filterLibraryPath);
        const char xml[] = "<?xml version=\"1.0\"?><doc><p>text</p></doc>";
        onNewThread([&library, &xml] {
            // The failing pass must come first, as CoInitialize stays in effect for the rest of
            // the thread. The load on the outer thread does not help here.
            for (bool hostInitialises : {false, true}) {
                if (hostInitialises) {
                    ASSERT_EQ(CoInitialize(nullptr), S_OK);
                }
                FilterParams params{};
                // sizeof counts the closing NUL, which is not part of the document.
                params.byteCount = sizeof xml - 1;
                // Both outputs start with marker values. On failure result must become null, while
                // used must still hold 0xDEAD.
                HGLOBAL result = reinterpret_cast<HGLOBAL>(0x1);
                DWORD used = 0xDEAD;
                WORD code = library.import()(nullptr, INVALID_HANDLE_VALUE,
                                             reinterpret_cast<const BYTE*>(xml), &result, &params, &used);
                EXPECT_EQ(code, hostInitialises ? 0 : 9);
                EXPECT_EQ(result != nullptr, hostInitialises);
                EXPECT_EQ(used, hostInitialises ? params.byteCount : 0xDEADu);
                // The caller owns the returned memory and frees it in the pass that produced it.
                if (result) GlobalFree(result);
            }
            CoUninitialize();
        });
    });
}

}  // namespace
