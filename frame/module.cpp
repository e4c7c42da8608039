// The library's module: its static objects (built at load in this order, destroyed at unload in the reverse
// order), its entry function, its own operator new and the three exported functions.
#include "frame/com_initializer.h"
#include "frame/filter_info.h"
#include "frame/filter_params.h"
#include "frame/module_handle.h"
#include "frame/scoped_translator.h"
#include "frame/throw_code.h"
#include "frame/xml_filter.h"
#include "qdplatform/module_new.h"
#include "qdplatform/windows.h"

namespace {

// The filter object the exports dispatch through; building it installs the structured-exception translator on
// the loading thread.
QdFilterBase* const theFilter = &XMLFilter::instance();
// Initialises COM on the loading thread after the filter object exists.
ComInitializer comInitializer;

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        moduleHandle = instance;
        _set_new_handler(throwOutOfMemory);
    }
    return TRUE;
}

// Each call puts the translator in force on the calling thread for its duration.
QD_API WORD QD_Import(HGLOBAL xml, HANDLE file, const BYTE* bytes, HGLOBAL* result, FilterParams* params,
                      DWORD* used) {
    ScopedTranslator translator;
    return theFilter->importDocument(xml, file, bytes, result, params, used);
}

QD_API WORD QD_Export(HGLOBAL source, HANDLE file, HGLOBAL* result, FilterParams* params, DWORD* used) {
    ScopedTranslator translator;
    return theFilter->exportDocument(source, file, result, params, used);
}

QD_API void GetFilterInfo(FilterInfo* info) {
    ScopedTranslator translator;
    theFilter->getFilterInfo(info);
}

QD_MODULE(DllMain, QD_ORDINAL(5, QD_Import), QD_ORDINAL(6, QD_Export), QD_ORDINAL(7, GetFilterInfo));
