// The command-line host: every source kind prints the same document; failures give the result
// code and its name and a non-zero exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// What one run of the host left behind: stdout and stderr merged in the order they arrived, and
// the exit status, which is -1 when the pipe could not be opened or the process did not exit
// normally.
struct Outcome {
    int status;
    std::string output;
};

// The arguments are pasted into a shell command line as they stand, so a caller must quote a path
// that holds spaces and may add redirections of its own.
Outcome run(const std::string& arguments) {
    const std::string command = std::string(QD_BINARY_DIR) + "/bin/qdxml-import " + arguments + " 2>&1";
    Outcome result{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    // The output is read to its end before pclose waits for the process; waiting first could block
    // for good once the child had filled the pipe.
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The temporary stream is closed at the end of its statement, so the text is on disk before the
// path is returned. A file of the same name is overwritten.
std::string writeFixture(const std::string& name, const std::string& text) {
    const std::string path = std::string(QD_BINARY_DIR) + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The printed document without its path line, which names the folder of a path source only.
std::string withoutPath(const std::string& output) {
    // The cut runs from the newline before the path line up to the newline that ends it, so one
    // newline stays: "a\npath /x\nb" becomes "a\nb". The path line must therefore end in a
    // newline.
    const std::size_t at = output.find("\npath ");
    if (at == std::string::npos) return output;
    return output.substr(0, at) + output.substr(output.find('\n', at + 1));
}

TEST(CommandLine, EverySourceKindPrintsTheSameDocument) {
    const std::string doc = writeFixture("cli_doc.xml", "<doc><p>one <i>two</i></p><e/></doc>");
    const Outcome path = run("--source path " + doc);
    ASSERT_EQ(path.status, 0) << path.output;
    // The host prints a paragraph's newline escaped, so a backslash and the letter n are searched
    // for here, not a line break.
    EXPECT_NE(path.output.find("\"one\\n\""), std::string::npos) << path.output;
    for (const char* kind : {"bytes", "global", "file", "dom"}) {
        const Outcome other = run(std::string("--source ") + kind + " " + doc);
        EXPECT_EQ(other.status, 0) << kind << other.output;
        EXPECT_EQ(withoutPath(other.output), withoutPath(path.output)) << kind;
    }
    const Outcome json = run("--json " + doc);
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.output.front(), '{');
}

TEST(CommandLine, TheExampleComesOutWithItsStylesheetsFormatsAndLink) {
    const Outcome out = run("--links " + std::string(QD_SOURCE_DIR) + "/examples/book.xml");
    ASSERT_EQ(out.status, 0) << out.output;
    const char* expected[] = {
        "style 1 \"book\": paragraph",             // the base style named after the document element
        "style 2 \"title\": paragraph, parent 1",  // derived from it
        "font \"Georgia\" height -440 weight 700",
        "italic",
        "underline",
        "alignment 2",
        "alignment 3",
        "list type 3",  // numbered list items
        "list type 2",  // bulleted list items
        "link 1: \"https://example.org/rivers\"",
    };
    // Each text is searched for in the whole output, so neither the order of the lines nor the
    // element they belong to is checked.
    for (const char* text : expected) EXPECT_NE(out.output.find(text), std::string::npos) << text;
    // The hidden element's text is not imported.
    EXPECT_EQ(out.output.find("Editor:"), std::string::npos);
}

TEST(CommandLine, FailuresNameTheResultCode) {
    const std::string bad = writeFixture("cli_bad.xml", "<doc><p>open</doc>");
    const Outcome parse = run("--source bytes " + bad);
    EXPECT_NE(parse.status, 0);
    EXPECT_NE(parse.output.find("result 11 ResultParseError"), std::string::npos) << parse.output;
    // The file exists, so this failure comes from the unknown source kind alone and ends in the
    // usage text instead of a result code.
    const Outcome usage = run("--source nowhere " + bad);
    EXPECT_NE(usage.status, 0);
    EXPECT_NE(usage.output.find("usage"), std::string::npos) << usage.output;
}

TEST(CommandLine, EverySourceKindReadsAFileNamedOutsideAscii) {
    const std::string folder = std::string(QD_BINARY_DIR) + "/cli_caf\xC3\xA9 \xE6\x97\xA5";
    std::filesystem::create_directories(folder);
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the c of "c.xml" would become part of \xB6.
    const std::string doc = folder +
                            "/d\xC3\xB6"
                            "c.xml";
    std::ofstream(doc, std::ios::binary) << "<doc><p>named</p></doc>";
    for (const char* kind : {"path", "bytes", "global", "file", "dom"}) {
        // The folder's name contains a space, so the path is put in single quotes to reach the
        // host as one argument.
        const Outcome outcome = run(std::string("--source ") + kind + " '" + doc + "'");
        EXPECT_EQ(outcome.status, 0) << kind << outcome.output;
        EXPECT_NE(outcome.output.find("style 3 \"p\", format 1: \"named\""), std::string::npos)
            << kind << outcome.output;
    }
}

TEST(CommandLine, HelpPrintsTheUsageAndSucceeds) {
    for (const char* option : {"--help", "-h", "--json --help"}) {
        const Outcome help = run(std::string(option) + " 2>/dev/null");
        EXPECT_EQ(help.status, 0) << option;
        // rfind with position 0 can match only at the very start, so this is a test for a prefix.
        EXPECT_EQ(help.output.rfind("usage: qdxml-import ", 0), 0u) << option << help.output;
    }
}

TEST(CommandLine, ADocumentTheHostsDomDoesNotLoadIsReportedWithItsParseError) {
    const struct {
        const char* what;
        std::string document;
        std::vector<std::string> reported;
    } cases[] = {
        {"not well-formed",
         writeFixture("cli_dom_bad.xml", "<doc>\n  <p>open</doc>"),
         {"the DOM does not load", "mismatch", "line 2", "column 16", "result 4 ResultNoSource"}},
        {"an illegal character",
         writeFixture("cli_dom_nul.xml", std::string("<doc>a\x01</doc>")),
         {"the DOM does not load", "code 0xC00CE508", "line 1", "column 7"}},
        {"missing",
         std::string(QD_BINARY_DIR) + "/cli_dom_missing.xml",
         {"the DOM does not load", "cannot be read", "result 4 ResultNoSource"}},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run("--source dom " + c.document);
        EXPECT_NE(outcome.status, 0) << c.what;
        for (const std::string& part : c.reported)
            EXPECT_NE(outcome.output.find(part), std::string::npos) << c.what << ": " << part << "\n"
                                                                    << outcome.output;
    }
    // The counterpart: a document that loads must not bring up the message, so the cases above
    // cannot pass on text that is printed every time.
    const Outcome good = run("--source dom " + writeFixture("cli_dom_good.xml", "<doc>fine</doc>"));
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.output.find("does not load"), std::string::npos) << good.output;
}

}  // namespace
