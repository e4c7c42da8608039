/*
 * Decides whether an @media prelude applies to print by walking its component values once, without
 * recursion. add() feeds each value to a state machine for the current query, while every open
 * parenthesis gets its own MediaCondition on a stack; when it closes, its truth is handed to the
 * level outside. A comma at the top level, or the end of the prelude, closes the query and folds
 * its result into matched_. The verdict must be asked for after the last value, because that call
 * closes the final query.
 */
#include "companion/css_media.h"

#include "companion/css_keyword.h"

namespace css {
namespace {

// Unknown stays Unknown, so a "not" before an undecidable feature cannot make a query match.
Truth negated(Truth t) {
    return t == Truth::True ? Truth::False : t == Truth::False ? Truth::True : Truth::Unknown;
}

// False is tested before Unknown: one false operand settles an "and" even when the other cannot be
// decided.
Truth both(Truth a, Truth b) {
    return a == Truth::False || b == Truth::False       ? Truth::False
           : a == Truth::Unknown || b == Truth::Unknown ? Truth::Unknown
                                                        : Truth::True;
}

// By De Morgan: either(Unknown, True) is negated(both(Unknown, False)), that is negated(False), so
// True. Unknown with False stays Unknown.
Truth either(Truth a, Truth b) {
    return negated(both(negated(a), negated(b)));
}

bool isMediaType(const std::u32string& ident) {
    for (const char* reserved : {"only", "not", "and", "or", "layer"}) {
        if (isKeyword(ident, reserved)) return false;
    }
    return true;
}

// A feature on its own: known for colour only.
Truth booleanFeature(const std::u32string& name) {
    if (isKeyword(name, "color")) return Truth::True;
    if (isKeyword(name, "monochrome")) return Truth::False;
    return Truth::Unknown;
}

}  // namespace

void MediaCondition::word(const std::u32string& ident) {
    // Noted before count() because only the first item can be a lone feature. For (color) the step
    // below becomes Broken, yet parenthesis() still finds one item with a known truth.
    if (items_ == 0) feature_ = booleanFeature(ident);
    count();
    Joiner joiner = isKeyword(ident, "and")                ? Joiner::And
                    : orAllowed_ && isKeyword(ident, "or") ? Joiner::Or
                                                           : Joiner::None;
    // "not" counts only as the first item, and the first joiner fixes the one for the rest: a
    // condition that mixes "and" with "or" ends in Broken.
    if (step_ == Step::Start && isKeyword(ident, "not")) {
        step_ = Step::AfterNot;
    } else if (step_ == Step::AfterTerm && joiner != Joiner::None &&
               (joiner_ == Joiner::None || joiner_ == joiner)) {
        joiner_ = joiner;
        step_ = Step::AfterJoiner;
    } else {
        step_ = Step::Broken;
    }
}

void MediaCondition::term(Truth truth) {
    count();
    switch (step_) {
        case Step::Start:
            result_ = truth;
            step_ = Step::AfterTerm;
            break;
        case Step::AfterNot:
            result_ = negated(truth);
            step_ = Step::AfterNotTerm;
            break;
        case Step::AfterJoiner:
            result_ = joiner_ == Joiner::And ? both(result_, truth) : either(result_, truth);
            step_ = Step::AfterTerm;
            break;
        default:
            step_ = Step::Broken;
    }
}

void MediaCondition::other() {
    count();
    step_ = Step::Broken;
}

std::optional<Truth> MediaCondition::truth() const {
    // Stopping after "not" or after a joiner leaves the condition unfinished, so only the two
    // steps that follow a term give a result.
    if (step_ == Step::AfterTerm || step_ == Step::AfterNotTerm) return result_;
    return std::nullopt;
}

Truth MediaCondition::parenthesis() const {
    if (std::optional<Truth> condition = truth()) return *condition;
    // Reached when the contents are no condition. Something like (min-width: 10cm) has more than
    // one item and so comes out Unknown, not as a grammar error.
    if (items_ == 1 && feature_) return *feature_;
    return Truth::Unknown;
}

void MediaQueryListReader::add(ComponentStream& in) {
    // One value of the prelude; a parenthesis is read through to its end, level by level.
    do {
        // The level is popped before term() runs, so that term() reaches the enclosing condition,
        // or the query itself when this was the outermost. continue jumps to the loop test, which
        // then ends the call without skipping another value.
        if (!open_.empty() && in.atEnd()) {
            Truth inside = open_.back().parenthesis();
            open_.pop_back();
            in.leaveBlock();
            term(inside);
            continue;
        }
        const Token& next = in.peek();
        if (next.type == TokenType::OpenParen) {
            in.enterBlock();
            open_.emplace_back(true);
            continue;
        }
        if (next.type == TokenType::Whitespace) {
            // Nothing: white space only separates.
        } else if (next.type == TokenType::Ident) {
            word(next.value);
        } else if (next.type == TokenType::Function) {
            term(Truth::Unknown);
        } else if (next.type == TokenType::Comma && open_.empty()) {
            endQuery();
        } else {
            other();
        }
        in.skip();
    } while (!open_.empty());
}

void MediaQueryListReader::word(const std::u32string& ident) {
    empty_ = false;
    if (!open_.empty()) {
        open_.back().word(ident);
        return;
    }
    switch (step_) {
        case Step::Start:
            if (isKeyword(ident, "not")) {
                // Either a type (not print) or a condition (not (color)) may follow, so the
                // meaning of "not" waits for the next item.
                step_ = Step::AfterNot;
            } else if (isKeyword(ident, "only")) {
                step_ = Step::AfterOnly;
            } else if (isMediaType(ident)) {
                type_ = isKeyword(ident, "all") || isKeyword(ident, "print") ? Truth::True : Truth::False;
                step_ = Step::AfterType;
            } else {
                step_ = Step::Broken;
            }
            break;
        case Step::AfterNot:
        case Step::AfterOnly:
            if (isMediaType(ident)) {
                // Has to be read before step_ is overwritten below.
                negative_ = step_ == Step::AfterNot;
                type_ = isKeyword(ident, "all") || isKeyword(ident, "print") ? Truth::True : Truth::False;
                step_ = Step::AfterType;
            } else {
                step_ = Step::Broken;
            }
            break;
        case Step::AfterType:
            if (isKeyword(ident, "and")) {
                // After a media type "or" is not allowed at this level, only inside parentheses.
                condition_ = MediaCondition(false);
                step_ = Step::InTypeCondition;
            } else {
                step_ = Step::Broken;
            }
            break;
        case Step::InCondition:
        case Step::InTypeCondition:
            condition_.word(ident);
            break;
        case Step::Broken:
            break;
    }
}

void MediaQueryListReader::term(Truth truth) {
    empty_ = false;
    if (!open_.empty()) {
        open_.back().term(truth);
        return;
    }
    switch (step_) {
        case Step::Start:
        case Step::AfterNot:
            condition_ = MediaCondition(true);
            // Replays the "not" held back in step_; the condition then does the negation itself
            // and negative_ stays false.
            if (step_ == Step::AfterNot) condition_.word(U"not");
            condition_.term(truth);
            step_ = Step::InCondition;
            break;
        case Step::InCondition:
        case Step::InTypeCondition:
            condition_.term(truth);
            break;
        default:
            step_ = Step::Broken;
    }
}

void MediaQueryListReader::other() {
    empty_ = false;
    if (!open_.empty()) {
        open_.back().other();
    } else if (step_ == Step::InCondition || step_ == Step::InTypeCondition) {
        condition_.other();
    } else {
        step_ = Step::Broken;
    }
}

void MediaQueryListReader::endQuery() {
    empty_ = false;
    std::optional<Truth> truth;
    switch (step_) {
        case Step::AfterType:
            truth = type_;
            break;
        case Step::InTypeCondition:
            if (std::optional<Truth> rest = condition_.truth()) truth = both(type_, *rest);
            break;
        case Step::InCondition:
            truth = condition_.truth();
            break;
        default:
            break;
    }
    // The negation covers type and conditions together: in "not screen and (width)", both(False,
    // Unknown) is False, so the query matches. A broken query has no truth and is not turned
    // round.
    if (truth && negative_) truth = negated(*truth);
    if (truth == Truth::True) matched_ = true;
    // type_ and condition_ need no reset, because the steps that read them are entered only after
    // assigning them.
    step_ = Step::Start;
    negative_ = false;
}

bool MediaQueryListReader::appliesToPrint() {
    if (empty_) return true;
    endQuery();
    return matched_;
}

bool mediaAppliesToPrint(ComponentValues prelude) {
    ValueComponentStream in(std::move(prelude));
    MediaQueryListReader reader;
    while (!in.atEnd()) reader.add(in);
    return reader.appliesToPrint();
}

}  // namespace css
