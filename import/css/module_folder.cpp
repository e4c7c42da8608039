#include "import/css/module_folder.h"

#include "common/code_page.h"

std::u16string getModuleFolder(HMODULE module) {
    char name[261] = {};
    // A name that fills the buffer was cut short: the folder of a cut name is some other folder.
    const DWORD length = GetModuleFileNameA(module, name, sizeof name);
    if (length == 0 || length >= sizeof name) return std::u16string();
    std::u16string folder = toWide(name, CP_ACP);
    // Without its terminating NUL, so that a file name appended to it is not lost behind the NUL.
    if (!folder.empty() && folder.back() == u'\0') folder.pop_back();
    const std::size_t slash = folder.rfind(u'\\');
    if (slash != std::u16string::npos) folder.resize(slash + 1);
    return folder;
}
