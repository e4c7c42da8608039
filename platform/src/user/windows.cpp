// The window registry and the messages sent to its windows.
#include <map>
#include <mutex>

#include "kernel/table_lock.h"
#include "qdplatform/qdextras.h"
#include "qdplatform/user.h"

namespace {

// Keeps a process-wide table from window handles to a procedure and one user value, and delivers
// messages by calling the procedure directly on the sender's thread. Every table access takes the
// same mutex, and SendMessageA releases it before the call. A handle that is not in the table
// yields 0 or FALSE instead of an error.
struct Window {
    WNDPROC procedure;
    LONG_PTR userData;
};

struct WindowTable {
    qd::TableLock mutex;  // held for a lookup, an insert or an erase
    std::map<HWND, Window> windows;
    // Handles are counted up in steps of 4, so the first two are 0x10000 and 0x10004. A destroyed
    // window's value is not given out again, so an old handle cannot reach a newer window.
    ULONG_PTR nextHandle = 0x10000;
};

WindowTable& windowTable() {
    static WindowTable* table = new WindowTable;  // usable from any static destructor
    return *table;
}

}  // namespace

QD_API HWND qdCreateWindow(WNDPROC windowProcedure, LONG_PTR userData) {
    // Refusing null here, and again in SetWindowLongPtrA, keeps each stored procedure non-null;
    // SendMessageA calls it without a check.
    if (windowProcedure == nullptr) return nullptr;
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    HWND window = reinterpret_cast<HWND>(table.nextHandle);
    table.nextHandle += 4;
    table.windows[window] = Window{windowProcedure, userData};
    return window;
}

QD_API BOOL DestroyWindow(HWND window) {
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    return table.windows.erase(window) != 0 ? TRUE : FALSE;
}

QD_API BOOL IsWindow(HWND window) {
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    return table.windows.count(window) != 0 ? TRUE : FALSE;
}

QD_API LONG_PTR GetWindowLongPtrA(HWND window, int index) {
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    auto it = table.windows.find(window);
    // A result of 0 is ambiguous: unknown window, unsupported index, or a stored user value of 0.
    if (it == table.windows.end()) return 0;
    switch (index) {
        case GWLP_USERDATA:
            return it->second.userData;
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(it->second.procedure);
        default:
            return 0;
    }
}

QD_API LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    WindowTable& table = windowTable();
    std::lock_guard lock(table.mutex);
    auto it = table.windows.find(window);
    if (it == table.windows.end()) return 0;
    Window& w = it->second;
    LONG_PTR previous = 0;
    switch (index) {
        case GWLP_USERDATA:
            previous = w.userData;
            w.userData = value;
            return previous;
        case GWLP_WNDPROC:
            // A zero procedure is rejected and the current one stays in place.
            if (value == 0) return 0;
            previous = reinterpret_cast<LONG_PTR>(w.procedure);
            w.procedure = reinterpret_cast<WNDPROC>(value);
            return previous;
        default:
            return 0;
    }
}

QD_API LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure = nullptr;
    {
        WindowTable& table = windowTable();
        std::lock_guard lock(table.mutex);
        auto it = table.windows.find(window);
        // Messages to unknown windows return before the counter is raised, so only delivered ones
        // are counted.
        if (it == table.windows.end()) return 0;
        procedure = it->second.procedure;
    }
    // Called without the lock: a procedure may send, create and destroy windows itself.
    qdCounterAdd(QD_COUNT_SEND_MESSAGE, 1);
    return procedure(window, message, wParam, lParam);
}

QD_API LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}
