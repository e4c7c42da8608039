// A module that records its static initialisation, its entry function calls and its destructors,
// and offers three entries by name and by ordinals 5, 6 and 7.
#include "qdplatform/windows.h"

#include "event_log.h"

namespace {

struct Witness {
    Witness() { appendModuleEvent("static"); }
    ~Witness() { appendModuleEvent("destructor"); }
};
Witness witness;

HINSTANCE attachedInstance = nullptr;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        attachedInstance = instance;
        appendModuleEvent("attach");
#ifdef QD_TEST_REFUSE_ATTACH
        return FALSE;
#endif
#ifdef QD_TEST_THROW_ON_ATTACH
        throw 1;
#endif
    } else if (reason == DLL_PROCESS_DETACH) {
        appendModuleEvent(instance == attachedInstance ? "detach" : "detach-other-handle");
    }
    return TRUE;
}

extern "C" int TestFive() {
    return 5;
}
extern "C" int TestSix() {
    return 6;
}
extern "C" int TestSeven() {
    return 7;
}
extern "C" HINSTANCE TestAttachedInstance() {
    return attachedInstance;
}

QD_MODULE(DllMain, QD_ORDINAL(5, TestFive), QD_ORDINAL(6, TestSix), QD_ORDINAL(7, TestSeven));
