// Stylesheets through the companion module: where it is found, what reaches it, what comes back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/code_page.h"
#include "frame/module_handle.h"
#include "import/css/css_filter.h"
#include "import/css/css_rule_map.h"
#include "import/css/load_css_rules.h"
#include "import/css/module_folder.h"
#include "qdplatform/qdextras.h"
#include "qdplatform/windows.h"

namespace {

constexpr WORD kFailingStatus = 12;  // what the failing variant answers

// Ends in a separator, as the other two folder helpers do, because callers append a file or folder
// name directly. The case that tests a missing separator has to cut this last character off
// itself.
std::string libFolder() {
    return std::string(QD_BINARY_DIR) + "/lib/";
}
std::string variantFolder(const char* variant) {
    return libFolder() + "companion-variants/" + variant + "/";
}
// A folder that holds no companion module.
std::string emptyFolder() {
    return std::string(QD_BINARY_DIR) + "/bin/";
}

// The last unit that toWide returns is not part of the text, so it is dropped. If it stayed, every
// folder built here would carry an extra character in the middle once a file name or backslash is
// appended, and the comparisons with getModuleFolder would fail.
std::u16string wide(const std::string& narrow) {
    std::u16string w = toWide(narrow, CP_ACP);
    w.pop_back();
    return w;
}

// Holds one reference to a module for the length of a scope. The tests that count references rely
// on this: with a holder alive the count is 1 for the holder plus whatever the code under test
// still holds, and the handle stays valid for the question. Copying is deleted because a second
// destructor would release the same reference again. A failed load leaves a null handle, which
// get() hands out.
class LoadedModule {
  public:
    explicit LoadedModule(const std::string& path) : module_(LoadLibraryA(path.c_str())) {}
    ~LoadedModule() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    HMODULE get() const { return module_; }

  private:
    HMODULE module_;
};

// The folder of the filter library as its own handle names it ("X:\...\lib\").
std::u16string filterLibraryFolder() {
    // The library is released on return. Only the folder text outlives the call, so the result can
    // be used without keeping the module loaded.
    LoadedModule library(libFolder() + "libqdxml.so");
    return getModuleFolder(library.get());
}

// Five rules but four distinct selectors: p appears first with block and again with inline, so the
// end-to-end test expects four entries in the map and the later display on p.
const char kStyleSheet[] =
    "p { display: block; margin-left: 10pt; color: red; white-space: pre }\n"
    "span { display: inline; font-weight: bold }\n"
    "td { display: table-cell; border: 1px solid; padding: 2px; vertical-align: bottom }\n"
    "div { background-color: #0000ff; opacity: 0 }\n"
    "p { display: inline }\n";

TEST(ModuleFolder, RealHandleNamesItsFolderWithTheBackslash) {
    LoadedModule library(libFolder() + "libqdxml.so");
    ASSERT_NE(library.get(), nullptr);
    // The length is asserted before the tail is taken, since size() - 5 on a shorter string would
    // wrap to a huge position and make substr throw.
    const std::u16string folder = getModuleFolder(library.get());
    ASSERT_GE(folder.size(), 5u);
    EXPECT_EQ(folder.substr(folder.size() - 5), u"\\lib\\");
    EXPECT_EQ(folder.find(u'\0'), std::u16string::npos);
    // The companion beside the library is found through that folder.
    LoadedModule companion(toNarrow(folder + u"ZU32_ZOZ.DLL", CP_ACP));
    EXPECT_NE(companion.get(), nullptr);
}

// The Windows form of a path from the root.
std::u16string windowsForm(const std::filesystem::path& path) {
    std::string text = "Z:" + path.string();
    for (char& c : text)
        if (c == '/') c = '\\';
    return wide(text);
}

// A folder below root whose Windows form, with its closing backslash, is `length` characters long;
// made of folders short enough for the file system.
std::filesystem::path folderOfLength(const std::filesystem::path& root, std::size_t length) {
    // The count left is what must still be added to the root, less one for the closing backslash
    // that the caller's length includes. Each round uses up one separator plus a name of at most
    // 200 characters. With 251 left, the rounds add 200 and then 49 characters: 201 + 50 = 251.
    // The length must exceed the root's own by enough, because the subtraction is unsigned and
    // would wrap.
    std::filesystem::path folder = root;
    std::size_t left = length - windowsForm(root).size() - 1;
    while (left > 0) {
        std::size_t part = std::min<std::size_t>(left - 1, 200);
        // With 202 left, a name of 200 would leave 1, enough for a separator but not for a name
        // after it. Shortening the name to 199 leaves 2, which makes one more folder with a name
        // of one character.
        if (left - 1 - part == 1) --part;  // a single character left over would make no folder
        folder /= std::string(part, 'p');
        left -= part + 1;
    }
    std::filesystem::create_directories(folder);
    return folder;
}

// A copy of a module in a folder of its own, loaded from there.
class CopiedModule {
  public:
    // The copy gives the module a path of its own, and with it a name of the length the test
    // wants. The destructor only unloads it; the file itself stays until the fixture removes the
    // whole tree. A failed load is not reported here, so tests must check get() before using it.
    CopiedModule(const std::string& source, const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = folder / "ZU32_ZOZ.DLL";
        std::filesystem::copy_file(source, file, std::filesystem::copy_options::overwrite_existing);
        module_ = LoadLibraryA(file.string().c_str());
    }
    ~CopiedModule() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    CopiedModule(const CopiedModule&) = delete;
    CopiedModule& operator=(const CopiedModule&) = delete;
    HMODULE get() const { return module_; }

  private:
    HMODULE module_ = nullptr;
};

// Gives each test a scratch tree whose name carries the process id, so that test processes running
// side by side do not share it. TearDown runs after the test body, when the copied modules
// declared there have already been unloaded, and takes an error code so that a failed removal does
// not throw.
class LongModuleNames : public ::testing::Test {
  protected:
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    const std::filesystem::path root_ =
        std::filesystem::temp_directory_path() / ("qd-module-folder-" + std::to_string(getpid()));
};

TEST_F(LongModuleNames, ANameCutAtTheBufferGivesNoFolder) {
    // The module's whole name, folder and "ZU32_ZOZ.DLL" together: up to 260 characters fit.
    const struct {
        std::size_t nameLength;
        bool folder;
    } cases[] = {{259, true}, {260, true}, {261, false}, {262, false}, {600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nameLength);
        // The file name takes 12 characters, so for a whole name of 260 the folder with its
        // closing backslash gets 248. Each length works below its own subfolder, which keeps the
        // copies of different rounds apart.
        const std::filesystem::path folder =
            folderOfLength(root_ / std::to_string(c.nameLength), c.nameLength - 12);
        CopiedModule module(libFolder() + "ZU32_ZOZ.DLL", folder);
        ASSERT_NE(module.get(), nullptr);
        EXPECT_EQ(getModuleFolder(module.get()), c.folder ? windowsForm(folder) + u"\\" : u"");
    }
}

TEST_F(LongModuleNames, ALibraryWhoseNameWasCutLoadsNoModuleFromAnotherFolder) {
    // Cut at 260 characters, the library's name ends inside the folder below `outer`: the folder of
    // the cut name would be `outer`, which holds a module of another kind.
    const std::filesystem::path outer = folderOfLength(root_, 250);
    CopiedModule planted(variantFolder("failing-status") + "ZU32_ZOZ.DLL", outer);
    // The outer folder takes 250 characters with its backslash, the inner one 31 and the file name
    // 12, which makes 293. A cut at 260 therefore falls ten characters into the run of s, and the
    // last backslash before it is the one that closes the outer folder.
    CopiedModule library(libFolder() + "ZU32_ZOZ.DLL", outer / std::string(30, 's'));
    ASSERT_NE(library.get(), nullptr);
    // The public overload takes its folder from this global handle, so the test swaps it for the
    // call and puts it back before the first expectation. Tests that run later then see the old
    // value whatever the outcome here.
    const HMODULE saved = moduleHandle;
    moduleHandle = library.get();
    CssRuleMap rules;
    const std::u16string second = wide(libFolder());
    const FilterResult result = loadCssRules(nullptr, "em { display: inline }", rules, second.c_str());
    moduleHandle = saved;
    // Each wrong turn would give a different result: the planted module answers kFailingStatus,
    // and the working module in the second folder would give ResultOk. ResultFailed with an empty
    // map shows that neither was used.
    EXPECT_EQ(result, ResultFailed);
    EXPECT_TRUE(rules.empty());
}

TEST(ModuleFolder, UnknownHandleGivesNoFolder) {
    // The address of a local variable is a non-null handle value that belongs to no loaded module.
    int notAModule = 0;
    EXPECT_TRUE(getModuleFolder(reinterpret_cast<HMODULE>(&notAModule)).empty());
}

// Loaded and complete are separate because a module that lacks an ordinal stays loaded and keeps
// the entries that were found, while load() still returns false. The last three flags stand in the
// order 7, 5, 6, which matters when a row is added.
struct FilterLoadCase {
    const char* name;
    std::string path;
    bool loaded;
    bool complete;
    bool has7, has5, has6;
};

TEST(CSSFilterLoad, EntriesByOrdinal) {
    const FilterLoadCase cases[] = {
        {"real", libFolder() + "ZU32_ZOZ.DLL", true, true, true, true, true},
        {"noOrdinal5", variantFolder("no-ordinal-5") + "ZU32_ZOZ.DLL", true, false, true, false, true},
        {"noOrdinals6And7", variantFolder("no-ordinals-6-7") + "ZU32_ZOZ.DLL", true, false, false, true,
         false},
        {"missing", emptyFolder() + "ZU32_ZOZ.DLL", false, false, false, false, false},
    };
    for (const FilterLoadCase& k : cases) {
        CSSFilter filter;
        EXPECT_EQ(filter.load(k.path.c_str()), k.complete) << k.name;
        EXPECT_EQ(filter.module() != nullptr, k.loaded) << k.name;
        EXPECT_EQ(filter.entry7() != nullptr, k.has7) << k.name;
        EXPECT_EQ(filter.parseStyleSheet() != nullptr, k.has5) << k.name;
        EXPECT_EQ(filter.entry6() != nullptr, k.has6) << k.name;
    }
}

TEST(CSSFilterLoad, ReloadingFreesTheFirstModuleAndTheDestructorTheLast) {
    // These two holders keep both modules loaded throughout, so their counts can still be read
    // after the filter has let go. A count of 2 means the holder and the filter, a count of 1 the
    // holder alone.
    LoadedModule real(libFolder() + "ZU32_ZOZ.DLL");
    LoadedModule variant(variantFolder("no-ordinal-5") + "ZU32_ZOZ.DLL");
    {
        CSSFilter filter;
        filter.load((libFolder() + "ZU32_ZOZ.DLL").c_str());
        EXPECT_EQ(qdModuleReferenceCount(real.get()), 2);
        filter.load((variantFolder("no-ordinal-5") + "ZU32_ZOZ.DLL").c_str());
        EXPECT_EQ(qdModuleReferenceCount(real.get()), 1);
        EXPECT_EQ(qdModuleReferenceCount(variant.get()), 2);
        // A failed load leaves no module and no entries behind.
        EXPECT_FALSE(filter.load((emptyFolder() + "ZU32_ZOZ.DLL").c_str()));
        EXPECT_EQ(qdModuleReferenceCount(variant.get()), 1);
        EXPECT_EQ(filter.entry7(), nullptr);
        // Loads once more after the failed load so that the destructor, at the end of this inner
        // scope, has a module to free. The count after the scope would otherwise prove nothing
        // about it.
        filter.load((libFolder() + "ZU32_ZOZ.DLL").c_str());
    }
    EXPECT_EQ(qdModuleReferenceCount(real.get()), 1);
}

TEST(LoadCssRules, RealCompanionEndToEnd) {
    CssRuleMap rules;
    ASSERT_EQ(loadCssRules(filterLibraryFolder(), nullptr, kStyleSheet, rules, nullptr), ResultOk);
    EXPECT_EQ(rules.size(), 4u);

    const CCSSStyleDef* p = rules.find(u"p");
    ASSERT_NE(p, nullptr);
    // The module merges a selector's declarations itself: the later display wins there.
    EXPECT_EQ(p->display, 6);
    EXPECT_EQ(p->whiteSpace, 26);
    // Lengths arrive in twips, 20 to a point, so the 10pt margin becomes 200. It is expected both
    // in the CSS margins and as the paragraph's left indent.
    EXPECT_EQ(p->margins[0], 200);
    EXPECT_EQ(p->record().paraDef.leftIndent, 200);
    EXPECT_EQ(p->record().colour, 0x000000FFu);
    EXPECT_EQ(p->record().charPresence & 0x80, 0x80u);

    const CCSSStyleDef* span = rules.find(u"span");
    ASSERT_NE(span, nullptr);
    EXPECT_EQ(span->display, 6);
    EXPECT_EQ(span->record().fontRecord.lfWeight, 700);

    const CCSSStyleDef* td = rules.find(u"td");
    ASSERT_NE(td, nullptr);
    EXPECT_EQ(td->display, 19);
    for (int side = 0; side < 4; ++side) {
        // At 96 pixels to the inch a pixel is 1440 / 96 = 15 twips, so the 1px border gives 15 and
        // the 2px padding 30. Both shorthands have to reach all four sides.
        EXPECT_EQ(td->borderWidths[side], 15) << side;
        EXPECT_EQ(td->paddings[side], 30) << side;
    }
    EXPECT_EQ(td->borderSides, 0xFu);
    EXPECT_EQ(td->verticalAlign & 0xFF, 2u);
    EXPECT_EQ(td->boxBackground, 0x80000000u);

    const CCSSStyleDef* div = rules.find(u"div");
    ASSERT_NE(div, nullptr);
    // The sheet asks for blue, which would be 0x00FF0000 in this byte order, with red in the low
    // byte. Because the same rule sets opacity to 0, white is expected instead.
    EXPECT_EQ(div->record().paraDef.paraBackground, 0x00FFFFFFu);
    EXPECT_EQ(div->record().charPresence & 0x100, 0u);
}

TEST(LoadCssRules, FormatsOfTheCompanionReachTheRule) {
    CssRuleMap rules;
    ASSERT_EQ(loadCssRules(filterLibraryFolder(), nullptr,
                           "li { display: list-item; list-style-type: square; font-size: 12pt;"
                           " text-align: center; line-height: 150%; font-family: serif; width: 1in;"
                           " height: 0.5in; direction: rtl; font-style: italic }",
                           rules, nullptr),
              ResultOk);
    const CCSSStyleDef* li = rules.find(u"li");
    ASSERT_NE(li, nullptr);
    const StyleRecord& r = li->record();
    EXPECT_EQ(li->display, 23);
    EXPECT_EQ(r.paraDef.listType, 2);
    EXPECT_EQ(r.paraDef.bulletChar, 0x25AA);
    EXPECT_EQ(r.paraPresence & 0x800, 0x800u);
    // 12pt is 240 twips. The sign is negative because a LOGFONT height below zero means the
    // character height rather than the cell height.
    EXPECT_EQ(r.fontRecord.lfHeight, -240);
    EXPECT_EQ(r.paraDef.alignment(), 2);
    EXPECT_EQ(r.paraDef.lineSpacing, 150);
    EXPECT_STREQ(r.fontRecord.lfFaceName, "Times New Roman");
    EXPECT_EQ(r.fontRecord.lfItalic, 1);
    EXPECT_EQ(li->cssWidth, 1440);
    EXPECT_EQ(li->cssHeight, 720);
    EXPECT_EQ(li->direction, 1);
    // Masking and comparing with the same value demands all three bits; a test for non-zero would
    // pass with just one of them. Other bits are left unchecked.
    EXPECT_EQ(r.charPresence & 0xB, 0xBu);
}

TEST(LoadCssRules, ExistingRulesKeepTheirSelectors) {
    CssRuleMap rules;
    auto star = std::make_unique<CCSSStyleDef>(nullptr, u"*");
    // The value differs from the 6 that inline gives, so finding 13 after the load proves that the
    // rule already in the map was neither replaced nor merged with the sheet's rule for the same
    // selector.
    star->display = 13;
    rules.insert(u"*", std::move(star));
    ASSERT_EQ(loadCssRules(filterLibraryFolder(), nullptr, "* { display: inline } em { display: inline }",
                           rules, nullptr),
              ResultOk);
    EXPECT_EQ(rules.find(u"*")->display, 13);
    EXPECT_EQ(rules.find(u"em")->display, 6);
    // A second stylesheet adds nothing for a selector it repeats.
    ASSERT_EQ(loadCssRules(filterLibraryFolder(), nullptr, "em { display: block } b { display: inline }",
                           rules, nullptr),
              ResultOk);
    EXPECT_EQ(rules.find(u"em")->display, 6);
    EXPECT_NE(rules.find(u"b"), nullptr);
}

TEST(LoadCssRules, OnlyTheTextBeforeANulReachesTheModule) {
    // The length is given explicitly: 21 characters, the NUL and 21 more make 43. Built from the
    // literal alone, the view would end at the NUL, and the second rule would never be handed to
    // loadCssRules at all.
    const std::string_view text("a { display: inline }\0b { display: inline }", 43);
    CssRuleMap rules;
    ASSERT_EQ(loadCssRules(filterLibraryFolder(), nullptr, text, rules, nullptr), ResultOk);
    EXPECT_NE(rules.find(u"a"), nullptr);
    EXPECT_EQ(rules.find(u"b"), nullptr);
    EXPECT_EQ(rules.size(), 1u);
}

struct FolderCase {
    const char* name;
    std::u16string libraryFolder;
    std::u16string cssModuleFolder;  // empty: none given
    FilterResult result;
};

class ModuleFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ModuleFolders, FindTheModuleInOrder) {
    const FolderCase& k = GetParam();
    CssRuleMap rules;
    // An empty folder in the table becomes a null pointer here, meaning that no second folder was
    // given. An empty string passed as such is covered by the test that runs from the library
    // folder.
    const WCHAR* second = k.cssModuleFolder.empty() ? nullptr : k.cssModuleFolder.c_str();
    EXPECT_EQ(loadCssRules(k.libraryFolder, nullptr, "em { display: inline }", rules, second), k.result);
    EXPECT_EQ(rules.find(u"em") != nullptr, k.result == ResultOk);
    // The map must stay empty on each failing row, so a failed import leaves no partial rules
    // behind.
    EXPECT_EQ(rules.size(), k.result == ResultOk ? 1u : 0u);
}

// Where a second folder is given beside a usable or broken first one, its module would answer
// differently, so the result tells which was used. The failing variant in the first row would give
// 12 instead of ResultOk. A module that is found but lacks ordinal 5, or that reports a failure,
// ends the search, and so does an empty library folder. The table is filled at program start,
// which already loads and frees the filter library.
const FolderCase kFolders[] = {
    {"besideTheLibrarySecondNotConsulted", filterLibraryFolder(), wide(variantFolder("failing-status")),
     ResultOk},
    {"onlyInTheSecondFolder", wide(emptyFolder()), wide(variantFolder("no-ordinals-6-7")), ResultOk},
    {"secondFolderWithoutModule", wide(emptyFolder()), wide(emptyFolder()), ResultFailed},
    {"noSecondFolder", wide(emptyFolder()), u"", ResultFailed},
    {"emptyLibraryFolder", u"", filterLibraryFolder(), ResultFailed},
    {"noOrdinal5SecondNotTried", wide(variantFolder("no-ordinal-5")), filterLibraryFolder(), ResultFailed},
    {"noOrdinals6And7Used", wide(variantFolder("no-ordinals-6-7")), u"", ResultOk},
    {"statusPassedOn", wide(variantFolder("failing-status")), filterLibraryFolder(), kFailingStatus},
    {"nullBlock", wide(variantFolder("null-block")), u"", ResultFailed},
    {"minusOneBlock", wide(variantFolder("minus-one-block")), u"", ResultFailed},
    // The second folder is a prefix as it stands: without its separator the name runs into it.
    {"secondFolderWithoutSeparator", wide(emptyFolder()), wide(libFolder().substr(0, libFolder().size() - 1)),
     ResultFailed},
};

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores only; a hyphen would be rejected.
INSTANTIATE_TEST_SUITE_P(Binding, ModuleFolders, ::testing::ValuesIn(kFolders),
                         [](const auto& info) { return std::string(info.param.name); });

// A path counts as absolute if it begins with a slash of either kind, or with a letter, a colon
// and then a slash. Other names would leave LoadLibrary to search for the file or to start from a
// current folder.
TEST(ModulePath, OnlyAbsolutePathsAreLoaded) {
    const struct {
        const char* path;
        bool absolute;
    } cases[] = {
        {"Z:\\lib\\ZU32_ZOZ.DLL", true},
        {"z:/lib/ZU32_ZOZ.DLL", true},
        {"\\\\server\\share\\ZU32_ZOZ.DLL", true},
        {"//server/share/ZU32_ZOZ.DLL", true},
        {"\\lib\\ZU32_ZOZ.DLL", true},  // from the root of the current drive: no search
        {"/lib/ZU32_ZOZ.DLL", true},
        {"ZU32_ZOZ.DLL", false},
        {"lib\\ZU32_ZOZ.DLL", false},
        {".\\ZU32_ZOZ.DLL", false},
        {"..\\lib\\ZU32_ZOZ.DLL", false},
        {"Z:ZU32_ZOZ.DLL", false},  // relative to the drive's current folder
        {"Z:", false},
        {"1:\\ZU32_ZOZ.DLL", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isAbsoluteModulePath(c.path), c.absolute) << (c.path ? c.path : "null");
}

// Runs a test from another current folder and goes back afterwards.
class CurrentFolder {
  public:
    // The old folder is read in the initialiser, before the body changes it; the other way round
    // the destructor would return to the new one.
    explicit CurrentFolder(const std::string& folder) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() { std::filesystem::current_path(saved_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

  private:
    std::filesystem::path saved_;
};

TEST(LoadCssRules, EmptyAndRelativeFoldersLoadNothingEvenBesideTheModule) {
    // The current folder holds the module: a relative or empty folder would find it there.
    const CurrentFolder inLib(libFolder());
    // Here the second folder is passed as a string even when empty, not as null. A relative
    // library folder is merely passed over, so an absolute second folder still succeeds, unlike
    // the empty library folder in the table above, which fails outright.
    const struct {
        const char* name;
        std::u16string libraryFolder;
        std::u16string cssModuleFolder;
        FilterResult result;
    } cases[] = {
        {"emptySecond", wide(emptyFolder()), u"", ResultFailed},
        {"dotSecond", wide(emptyFolder()), u".\\", ResultFailed},
        {"upAndBackSecond", wide(emptyFolder()), u"..\\lib\\", ResultFailed},
        {"driveRelativeSecond", wide(emptyFolder()), u"Z:", ResultFailed},
        {"relativeLibrary", u"..\\lib\\", u"", ResultFailed},
        {"relativeLibraryThenAbsoluteSecond", u".\\", wide(libFolder()), ResultOk},
        {"absoluteSecond", wide(emptyFolder()), wide(libFolder()), ResultOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CssRuleMap rules;
        EXPECT_EQ(loadCssRules(c.libraryFolder, nullptr, "em { display: inline }", rules,
                               c.cssModuleFolder.c_str()),
                  c.result);
        EXPECT_EQ(rules.size(), c.result == ResultOk ? 1u : 0u);
    }
    CSSFilter filter;
    EXPECT_FALSE(filter.load("ZU32_ZOZ.DLL"));
    EXPECT_EQ(filter.module(), nullptr);
}

TEST(LoadCssRules, ModuleIsFreedOnEveryWayOut) {
    // Null stands for the real module. The variants lead out of loadCssRules by a missing entry, a
    // reported status, a null block and a success without the optional ordinals.
    const char* variants[] = {nullptr, "no-ordinal-5", "failing-status", "null-block", "no-ordinals-6-7"};
    for (const char* variant : variants) {
        const std::string folder = variant == nullptr ? libFolder() : variantFolder(variant);
        LoadedModule held(folder + "ZU32_ZOZ.DLL");
        ASSERT_NE(held.get(), nullptr) << folder;
        CssRuleMap rules;
        // The result is ignored on purpose, since it differs between the variants. What counts is
        // that only the holder's reference remains afterwards.
        loadCssRules(wide(folder), nullptr, "em { display: inline }", rules, nullptr);
        EXPECT_EQ(qdModuleReferenceCount(held.get()), 1) << folder;
    }
}

TEST(LoadCssRules, FailedLockOfTheBlockGivesNoMemory) {
    // The module locks its block once while writing it; the second lock is the filter's.
    CssRuleMap rules;
    qdFailAfter(QD_FAIL_GLOBAL_LOCK, 2);
    const FilterResult result =
        loadCssRules(filterLibraryFolder(), nullptr, "em { display: inline }", rules, nullptr);
    // Asked before the reset, which would disarm the fault. If the fault were still pending here,
    // the lock under test would not have been the one that failed. The reset then comes before the
    // expectations so that no later test inherits it.
    const bool consumed = !qdShouldFail(QD_FAIL_GLOBAL_LOCK);
    qdFailReset();
    EXPECT_EQ(result, ResultNoMemory);
    EXPECT_TRUE(consumed);
    EXPECT_TRUE(rules.empty());
}

TEST(LoadCssRules, PublicEntryFindsTheModuleThroughThisLibrarysHandle) {
    LoadedModule library(libFolder() + "libqdxml.so");
    ASSERT_NE(library.get(), nullptr);
    const HMODULE saved = moduleHandle;
    moduleHandle = library.get();
    CssRuleMap rules;
    const FilterResult result = loadCssRules(nullptr, "em { display: inline }", rules, nullptr);
    moduleHandle = saved;
    EXPECT_EQ(result, ResultOk);
    EXPECT_NE(rules.find(u"em"), nullptr);
}

TEST(LoadCssRules, PublicEntryWithoutAFolderTriesTheSecond) {
    int notAModule = 0;
    const HMODULE saved = moduleHandle;
    // With a handle that names no module the library folder comes out empty, and the call ends in
    // ResultFailed with an empty map although the second folder holds a working module.
    moduleHandle = reinterpret_cast<HMODULE>(&notAModule);
    CssRuleMap rules;
    const std::u16string second = wide(libFolder());
    const FilterResult result = loadCssRules(nullptr, "em { display: inline }", rules, second.c_str());
    moduleHandle = saved;
    EXPECT_EQ(result, ResultFailed);
    EXPECT_TRUE(rules.empty());
}

}  // namespace
