/*
 * Reads CSS component values one at a time, from text through the tokenizer or from values built
 * earlier. The token stream holds one token of lookahead and a stack of the closing brackets it
 * waits for; the value stream holds a stack of lists with a position in each. In both, each
 * enterBlock() needs a matching leaveBlock().
 */
#include "companion/css_component_stream.h"

namespace css {
namespace {

TokenType closingOf(TokenType opening) {
    switch (opening) {
        case TokenType::OpenSquare:
            return TokenType::CloseSquare;
        case TokenType::OpenCurly:
            return TokenType::CloseCurly;
        default:
            return TokenType::CloseParen;  // a function or a parenthesis
    }
}

}  // namespace

bool opensValue(TokenType type) {
    return type == TokenType::Function || type == TokenType::OpenParen || type == TokenType::OpenSquare ||
           type == TokenType::OpenCurly;
}

ComponentValues ComponentStream::takeBlockContents() {
    ComponentValues contents;
    enterBlock();
    while (!atEnd()) contents.push_back(take());
    leaveBlock();
    return contents;
}

// The closing bracket is only looked at here; leaveBlock() takes it. Inside a curly block a stray
// ")" does not match the innermost entry, so it is read as an ordinary value.
bool TokenComponentStream::atEnd() {
    const Token& next = peek();
    return next.type == TokenType::Eof || (!closings_.empty() && next.type == closings_.back());
}

const Token& TokenComponentStream::peek() {
    if (!peeked_) {
        next_ = tokenizer_.next();
        peeked_ = true;
    }
    return next_;
}

// peek() makes sure next_ is filled. Moving it out leaves any reference that peek() returned
// earlier without its contents.
Token TokenComponentStream::takeToken() {
    peek();
    peeked_ = false;
    return std::move(next_);
}

// Functions and blocks are built with an explicit stack, so nesting depth costs no call depth; the
// end of the text closes whatever is open (the tokenizer gives its end again on every call). Inside
// a value only its innermost bracket can close: any other closing bracket is a token of its own.
ComponentValue TokenComponentStream::build(bool shallow) {
    Token lead = takeToken();
    if (!opensValue(lead.type)) return ComponentValue(ComponentValue::Kind::Token, std::move(lead));
    auto kindOf = [](TokenType type) {
        return type == TokenType::Function ? ComponentValue::Kind::Function : ComponentValue::Kind::Block;
    };
    std::vector<ComponentValue> open;
    // The kind is worked out before the constructor can move the token, as emplace_back receives
    // only a reference to it.
    open.emplace_back(kindOf(lead.type), std::move(lead));
    for (;;) {
        Token token = takeToken();
        if (token.type == TokenType::Eof || token.type == closingOf(open.back().token().type)) {
            ComponentValue done = std::move(open.back());
            open.pop_back();
            if (open.empty()) return done;
            // A closed value becomes the last child of the one around it, so children keep their
            // source order.
            open.back().children().push_back(std::move(done));
        } else if (!opensValue(token.type)) {
            open.back().children().emplace_back(ComponentValue::Kind::Token, std::move(token));
        } else if (shallow) {
            // For "f(a g(b) c)" the children are a, g and c with the white space between them; b
            // is dropped and g stays childless.
            TokenType closing = closingOf(token.type);
            open.back().children().emplace_back(kindOf(token.type), std::move(token));
            skipUpTo(closing);
        } else {
            open.emplace_back(kindOf(token.type), std::move(token));
        }
    }
}

ComponentValue TokenComponentStream::take() {
    return build(false);
}

ComponentValue TokenComponentStream::takeShallow() {
    return build(true);
}

void TokenComponentStream::skip() {
    Token lead = takeToken();
    if (opensValue(lead.type)) skipUpTo(closingOf(lead.type));
}

// Past the closing bracket of a value whose opening one was taken, or to the end.
void TokenComponentStream::skipUpTo(TokenType closing) {
    // Nested brackets are tracked so that an inner one cannot end the skip: when waiting for ")",
    // the first ")" in "[)])" belongs to the square block and is passed over.
    std::vector<TokenType> closings{closing};
    while (!closings.empty()) {
        Token token = takeToken();
        if (token.type == TokenType::Eof) return;
        if (token.type == closings.back()) {
            closings.pop_back();
        } else if (opensValue(token.type)) {
            closings.push_back(closingOf(token.type));
        }
    }
}

// The next token must open a value, since closingOf() answers ")" for any other type.
void TokenComponentStream::enterBlock() {
    closings_.push_back(closingOf(takeToken().type));
}

void TokenComponentStream::leaveBlock() {
    while (!atEnd()) skip();
    // At the end of the text there is no bracket to take, yet the entry still has to go.
    if (peek().type == closings_.back()) takeToken();
    closings_.pop_back();
}

bool ValueComponentStream::atEnd() {
    const Level& level = levels_.back();
    return level.next >= level.values.size();
}

// There is no bounds check: the caller must have seen atEnd() return false.
const Token& ValueComponentStream::peek() {
    const Level& level = levels_.back();
    return level.values[level.next].token();
}

// The value is moved out of its list, so it can be read only once.
ComponentValue ValueComponentStream::take() {
    Level& level = levels_.back();
    return std::move(level.values[level.next++]);
}

ComponentValue ValueComponentStream::takeShallow() {
    ComponentValue value = take();
    for (ComponentValue& child : value.children()) child.children().clear();
    return value;
}

void ValueComponentStream::skip() {
    ++levels_.back().next;
}

void ValueComponentStream::enterBlock() {
    // take() has already advanced the outer level past the block, which is why leaveBlock() need
    // only drop the inner level, read to its end or not.
    ComponentValue block = take();
    levels_.push_back(Level{std::move(block.children())});
}

void ValueComponentStream::leaveBlock() {
    levels_.pop_back();
}

}  // namespace css
