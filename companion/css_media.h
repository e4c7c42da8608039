// Which @media rules apply to a printed document: those whose media query list is empty or has a
// query that surely matches the print medium. A query matches by its media type (all or print;
// "not" turns the match round, "only" changes nothing) and its conditions. Of the media features
// only colour is known (the document keeps its colours): (color) holds and (monochrome) does not;
// any other feature, a feature with a value and a range cannot be decided for a page not yet
// printed, and a query that depends on one does not apply. A query that breaks the grammar matches
// nothing, while the other queries of its list still count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "companion/css_component_stream.h"
#include "companion/css_syntax_tree.h"

namespace css {

// Conditions are true, false or unknown (a feature that cannot be decided); a query matches only
// when it comes out true.
enum class Truth : std::uint8_t { False, Unknown, True };

// A condition, read one item at a time: "not" and one term, or terms joined all by "and" or
// (where allowed) all by "or". A term is a parenthesis or a function (unknown, as anything in
// parentheses that is neither a condition nor a feature).
class MediaCondition {
  public:
    explicit MediaCondition(bool orAllowed) : orAllowed_(orAllowed) {}
    void word(const std::u32string& ident);
    void term(Truth truth);
    void other();
    // None for what breaks the grammar or stops short.
    std::optional<Truth> truth() const;
    // The truth of a parenthesis with these contents: a condition, a lone feature, or unknown.
    Truth parenthesis() const;

  private:
    void count() {
        if (items_ < 2) ++items_;
    }

    // Small: one is kept for every parenthesis open.
    enum class Step : std::uint8_t { Start, AfterNot, AfterNotTerm, AfterTerm, AfterJoiner, Broken };
    enum class Joiner : std::uint8_t { None, And, Or };
    bool orAllowed_;
    Step step_ = Step::Start;
    Joiner joiner_ = Joiner::None;
    Truth result_ = Truth::True;
    // 0, 1, or 2 for more.
    std::uint8_t items_ = 0;
    // When the first item is an ident: its truth as a feature.
    std::optional<Truth> feature_;
};

// A media query list, read as it comes: parentheses are stepped into rather than built, and nest
// as deep as the text makes them without call depth.
class MediaQueryListReader {
  public:
    // The next value of the prelude: taken or stepped through.
    void add(ComponentStream& in);
    bool appliesToPrint();

  private:
    enum class Step { Start, AfterNot, AfterOnly, AfterType, InCondition, InTypeCondition, Broken };
    void word(const std::u32string& ident);
    void term(Truth truth);
    void other();
    void endQuery();

    // The query being read.
    Step step_ = Step::Start;
    bool negative_ = false;
    Truth type_ = Truth::True;
    MediaCondition condition_{true};
    // The parentheses stepped into, innermost last.
    std::vector<MediaCondition> open_;
    bool empty_ = true;
    bool matched_ = false;
};

bool mediaAppliesToPrint(ComponentValues prelude);

}  // namespace css
