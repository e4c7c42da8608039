// Which encoding a stylesheet's bytes are read in, and the text they give.
#include <gtest/gtest.h>

#include "companion/css_decoder.h"

namespace {

using css::Encoding;

// Tables pair raw bytes with the encoding that decodeStyleSheet must choose and the text it must
// return. A UTF-8 byte order mark wins and is removed, then comes a well-formed @charset rule with
// a known label, then UTF-8 if the bytes are valid, and otherwise Windows-1252. The rule must be
// lower case, use double quotes and close with an immediate semicolon; its label may have spaces
// around it and any case. An unknown label counts as no rule. Bytes that are invalid in a chosen
// UTF-8 become U+FFFD.
TEST(CssDecoder, EncodingChoiceAndText) {
    struct Case {
        const char* bytes;
        Encoding encoding;
        std::u32string text;
    } cases[] = {
        {"p{}", Encoding::Utf8, U"p{}"},
        {"\xEF\xBB\xBFp{}", Encoding::Utf8, U"p{}"},
        {"\xEF\xBB\xBF\xE9", Encoding::Utf8, U"\uFFFD"},
        {"\xC3\xA9", Encoding::Utf8, U"\u00E9"},
        {"\xE9", Encoding::Windows1252, U"\u00E9"},
        {"\x80\x81\x9F", Encoding::Windows1252, U"\u20AC\u0081\u0178"},
        {"\xC0\xAF", Encoding::Windows1252, U"\u00C0\u00AF"},
        {"\xED\xA0\x80", Encoding::Windows1252, U"\u00ED\u00A0\u20AC"},
        {"\xF4\x90\x80\x80", Encoding::Windows1252, U"\u00F4\u0090\u20AC\u20AC"},
        {"\xE2\x82", Encoding::Windows1252, U"\u00E2\u201A"},
        {"@charset \"utf-8\"; \xE9\xC3\xA9", Encoding::Utf8, U"@charset \"utf-8\"; \uFFFD\u00E9"},
        {"@charset \"UTF8\"; \xE2\x82", Encoding::Utf8, U"@charset \"UTF8\"; \uFFFD"},
        {"@charset \"utf-16le\"; \xE9", Encoding::Utf8, U"@charset \"utf-16le\"; \uFFFD"},
        {"@charset \"windows-1252\"; \xC3\xA9", Encoding::Windows1252,
         U"@charset \"windows-1252\"; \u00C3\u00A9"},
        {"@charset \"ISO-8859-1\";\xC3\xA9", Encoding::Windows1252, U"@charset \"ISO-8859-1\";\u00C3\u00A9"},
        {"@charset \"US-ASCII\";\x80", Encoding::Windows1252, U"@charset \"US-ASCII\";\u20AC"},
        {"@charset \" latin1 \";", Encoding::Windows1252, U"@charset \" latin1 \";"},
        {"@charset \"iso-8859-5\"; \xC3\xA9", Encoding::Utf8, U"@charset \"iso-8859-5\"; \u00E9"},
        {"@charset \"iso-8859-5\"; \xE9", Encoding::Windows1252, U"@charset \"iso-8859-5\"; \u00E9"},
        {"@charset 'windows-1252'; \xC3\xA9", Encoding::Utf8, U"@charset 'windows-1252'; \u00E9"},
        {"@CHARSET \"windows-1252\"; \xC3\xA9", Encoding::Utf8, U"@CHARSET \"windows-1252\"; \u00E9"},
        {"@charset \"windows-1252\" ; \xC3\xA9", Encoding::Utf8, U"@charset \"windows-1252\" ; \u00E9"},
        {"@charset \"windows-1252\"", Encoding::Utf8, U"@charset \"windows-1252\""},
        {"\xEF\xBB\xBF@charset \"windows-1252\"; \xC3\xA9", Encoding::Utf8,
         U"@charset \"windows-1252\"; \u00E9"},
    };
    for (const Case& c : cases) {
        css::DecodedStyleSheet decoded = css::decodeStyleSheet(c.bytes);
        EXPECT_EQ(decoded.encoding, c.encoding) << c.bytes;
        EXPECT_TRUE(decoded.text == c.text) << c.bytes;
    }
}

// The @charset rule counts only when it closes within the first 1024 bytes.
TEST(CssDecoder, CharsetRuleWithinTheFirst1024Bytes) {
    // Spaces around a label are ignored, so the padding changes the rule's length but not its
    // meaning.
    auto withLabel = [](std::size_t padding) {
        return "@charset \"" + std::string(padding, ' ') + "windows-1252\";\xC3\xA9";
    };
    // The bare rule is 24 bytes, so 1000 spaces put its semicolon on byte 1024 exactly.
    const std::size_t fixed = std::string("@charset \"windows-1252\";").size();
    EXPECT_EQ(css::detectEncoding(withLabel(1024 - fixed)), Encoding::Windows1252);
    // One more space moves the semicolon to byte 1025. The rule no longer counts, and the valid
    // pair C3 A9 decides for UTF-8.
    EXPECT_EQ(css::detectEncoding(withLabel(1024 - fixed + 1)), Encoding::Utf8);
}

}  // namespace
