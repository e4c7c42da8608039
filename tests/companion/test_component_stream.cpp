// Component values read one at a time, over a text's tokens and over values read before: both
// streams give the same values, step into blocks and functions, and build shallow values alike.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "companion/css_component_stream.h"
#include "companion/css_decoder.h"
#include "companion/css_parser.h"
#include "syntax_json.h"

namespace {

// What a reading script saw, one value or mark after another, in the test vectors' notation.
class Transcript {
  public:
    void value(const css::ComponentValue& v) { syntax_json::appendValue(items_, v); }
    void mark(const char* what) { items_.push_back(json::Value::of(what)); }
    json::Value value() const { return json::Value::list(items_); }
    bool empty() const { return items_.empty(); }

  private:
    std::vector<json::Value> items_;
};

using Script = std::function<void(css::ComponentStream&, Transcript&)>;

std::unique_ptr<css::ComponentStream> overTokens(const std::string& text) {
    return std::make_unique<css::TokenComponentStream>(text);
}

std::unique_ptr<css::ComponentStream> overValues(const std::string& text) {
    return std::make_unique<css::ValueComponentStream>(css::parseComponentValueList(css::decodeUtf8(text)));
}

// Every value of the current list, stepping into each block and function met.
void readAllSteppingIn(css::ComponentStream& in, Transcript& out) {
    std::size_t depth = 0;
    for (;;) {
        if (in.atEnd()) {
            if (depth == 0) return;
            in.leaveBlock();
            --depth;
            out.mark("left");
        } else if (css::opensValue(in.peek().type)) {
            in.enterBlock();
            ++depth;
            out.mark("entered");
        } else {
            out.value(in.take());
        }
    }
}

struct StreamCase {
    const char* text;
    const char* expected;
};

void checkBothStreams(const StreamCase& c, const Script& script) {
    for (auto make : {overTokens, overValues}) {
        std::unique_ptr<css::ComponentStream> in = make(c.text);
        Transcript out;
        script(*in, out);
        json::Value expected = json::Reader(c.expected).document();
        EXPECT_TRUE(json::equal(out.value(), expected))
            << c.text << (make == overTokens ? " over tokens" : " over values")
            << "\n  expected: " << json::dump(expected) << "\n  actual:   " << json::dump(out.value());
    }
}

TEST(ComponentStream, SteppingIntoBlocksAndFunctions) {
    const StreamCase cases[] = {
        {"a (b) c", R"j([["ident","a"]," ","entered",["ident","b"],"left"," ",["ident","c"]])j"},
        {"f(x, [y]) {z; w}",
         R"j(["entered",["ident","x"],","," ","entered",["ident","y"],"left","left"," ","entered",["ident","z"],";"," ",["ident","w"],"left"])j"},
        {"{ ) ] } q", R"j(["entered"," ",["error",")"]," ",["error","]"]," ","left"," ",["ident","q"]])j"},
        {"( [ ) ] )", R"j(["entered"," ","entered"," ",["error",")"]," ","left"," ","left"])j"},
        {"(a (b", R"j(["entered",["ident","a"]," ","entered",["ident","b"],"left","left"])j"},
        {"} x", R"j([["error","}"]," ",["ident","x"]])j"},
    };
    for (const StreamCase& c : cases) checkBothStreams(c, readAllSteppingIn);
}

// Skipped values are passed over whole, their brackets matched as they nest.
TEST(ComponentStream, SkippingValues) {
    const StreamCase cases[] = {
        // A brace inside a parenthesis closes nothing: the parenthesis runs to the end.
        {"a {b (c} d} e", R"j([["ident","a"]])j"},
        {"a {b (c) d} e", R"j([["ident","a"],["ident","e"]])j"},
        {"[x {y] z} w] v", R"j([["ident","v"]])j"},
        {"f(g(h) ] ) k", R"j([["ident","k"]])j"},
    };
    auto skipNested = [](css::ComponentStream& in, Transcript& out) {
        while (!in.atEnd()) {
            if (css::opensValue(in.peek().type) || in.peek().type == css::TokenType::Whitespace) {
                in.skip();
            } else {
                out.value(in.take());
            }
        }
    };
    for (const StreamCase& c : cases) checkBothStreams(c, skipNested);
}

// Leaving a block passes over what is left of it, nested values and the end of the text included.
TEST(ComponentStream, LeavingABlockEarly) {
    const StreamCase cases[] = {
        {"{a b c} d", R"j(["entered",["ident","a"],"left",["ident","d"]])j"},
        {"{a (b}) c} d", R"j(["entered",["ident","a"],"left",["ident","d"]])j"},
        {"(a [b) c] d) e", R"j(["entered",["ident","a"],"left",["ident","e"]])j"},
        {"{a (b", R"j(["entered",["ident","a"],"left"])j"},
    };
    auto firstOfEach = [](css::ComponentStream& in, Transcript& out) {
        while (!in.atEnd()) {
            if (in.peek().type == css::TokenType::Whitespace) {
                in.skip();
            } else if (css::opensValue(in.peek().type)) {
                in.enterBlock();
                out.mark("entered");
                out.value(in.take());
                in.leaveBlock();
                out.mark("left");
            } else {
                out.value(in.take());
            }
        }
    };
    for (const StreamCase& c : cases) checkBothStreams(c, firstOfEach);
}

// A shallow value keeps the values inside it; those inside them are left out.
TEST(ComponentStream, ShallowValuesKeepOneLevel) {
    const StreamCase cases[] = {
        {"f(a, g(b, h(c)), [d [e]])j",
         R"j([["function","f",["ident","a"],","," ",["function","g"],","," ",["[]"]]])j"},
        {"(((x)))", R"j([["()",["()"]]])j"},
        {"rgb(1, 2, 3)",
         R"j([["function","rgb",["number","1",1,"integer"],","," ",["number","2",2,"integer"],","," ",["number","3",3,"integer"]]])j"},
        {"x", R"j([["ident","x"]])j"},
        {"f(g(", R"j([["function","f",["function","g"]]])j"},
    };
    for (const StreamCase& c : cases) {
        checkBothStreams(c, [](css::ComponentStream& in, Transcript& out) { out.value(in.takeShallow()); });
    }
}

}  // namespace
