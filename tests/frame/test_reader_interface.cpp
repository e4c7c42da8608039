// The roles the frame converts through: the reader's name, ownership through the interfaces, and the
// interfaces that must not be copied.
#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

#include "com_apartment.h"
#include "frame/qd_filter_factory.h"
#include "frame/xml_filter.h"
#include "host/filter_params_builder.h"
#include "import/reader/qd_css_formatter.h"
#include "model/fmt_object.h"

namespace {

// These are checked while compiling: an interface that becomes copyable breaks the build, not a
// test run.
static_assert(!std::is_copy_constructible_v<QdFilterFactory> && !std::is_copy_assignable_v<QdFilterFactory>);
static_assert(!std::is_copy_constructible_v<FmtVisitor> && !std::is_copy_assignable_v<FmtVisitor>);
static_assert(!std::is_copy_constructible_v<QdReader> && !std::is_copy_assignable_v<QdReader>);
static_assert(!std::is_copy_constructible_v<XMLFilter> && !std::is_copy_assignable_v<XMLFilter>);
// Owners hold these objects as unique_ptr to the base, and deleting a derived object that way is
// undefined without a virtual destructor.
static_assert(std::has_virtual_destructor_v<QdReader> && std::has_virtual_destructor_v<FmtVisitor> &&
              std::has_virtual_destructor_v<QdFilterFactory> && std::has_virtual_destructor_v<QdFilterBase>);

// Supplies a stub generate so that the name handling can be tested alone; the test does not call
// it.
class NamedReader : public QdReader {
  public:
    std::shared_ptr<FmtObject> generate(const BYTE*, DWORD*, bool) override { return nullptr; }
};

TEST(ReaderName, StartsEmptyAndKeepsItselfWhenGivenItself) {
    NamedReader reader;
    EXPECT_EQ(reader.getName(), "");
    reader.setName("Z:\\docs\\");
    EXPECT_EQ(reader.getName(), "Z:\\docs\\");
    // If the argument refers to the stored name, a setter that cleared before copying would lose
    // it.
    reader.setName(reader.getName());
    EXPECT_EQ(reader.getName(), "Z:\\docs\\");
    reader.setName("");
    EXPECT_EQ(reader.getName(), "");
}

TEST(ReaderOwnership, DeletingTheXmlReaderThroughTheInterfaceReleasesItsShareOfTheDocument) {
    // Declared first and so destroyed last, after the reader and its parameters.
    ComApartment apartment;
    FilterParams params = FilterParamsBuilder().byteCount(4).build();
    std::unique_ptr<QdReader> reader = std::make_unique<QdCssFormatter>(&params);
    const BYTE bytes[] = {'<', 'a', '/', '>'};
    DWORD count = sizeof bytes;
    // The returned shared_ptr is a temporary that dies with this statement, so the weak pointer
    // stays alive only through the reader's share.
    std::weak_ptr<FmtObject> document = reader->generate(bytes, &count, true);
    ASSERT_FALSE(document.expired()) << "the reader keeps its own share";
    reader.reset();
    EXPECT_TRUE(document.expired());
}

}  // namespace
