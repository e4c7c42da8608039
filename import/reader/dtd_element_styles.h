// Styles for the elements a DTD declares, also those the document does not use: a declared
// element without a style gets one derived from the style of a declaration that contains it,
// made first, through the chain of containers, for containers that lack one.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Settles declarations one after another, each at most once as far as the outcome allows. The
// result is that of trying, for every declaration, its containers in order, each container
// settled first in the same way (skipping the declaration itself and those already being settled
// further up the chain), until one has a style. Repeating that search would cost time exponential
// in the depth of the containers; here a search that can no longer succeed is never repeated.
class DtdStyleSettler {
  public:
    // What settling asks of the document.
    class Styles {
      public:
        virtual ~Styles() = default;
        virtual bool hasStyle(std::uint64_t declaration) = 0;
        // Makes the declaration's style, derived from the container's; false when none is made.
        virtual bool makeStyle(std::uint64_t declaration, std::uint64_t container) = 0;
    };
    // The containers of a declaration, each once, in the order they are tried.
    using Containers = std::function<std::span<const std::uint64_t>(std::uint64_t)>;

    // Declarations are numbered from 1 to count.
    DtdStyleSettler(std::size_t count, Containers containers);

    // Gives the declaration a style when a chain of its containers leads to one that has a style.
    void settle(std::uint64_t declaration, Styles& styles);

  private:
    enum class State : std::uint8_t { Unknown, Open, InProgress, Styled, Dead };
    struct Frame {
        std::uint64_t node;
        std::size_t next;     // the next container to try
        std::uint64_t index;  // in the order of search, for finding closed groups of declarations
        std::uint64_t low;    // the lowest index of a search this one depends on
        std::uint64_t serial;
        std::uint64_t entryStyles;  // styles made before this search began
    };
    struct Failure {
        std::uint64_t styles = ~std::uint64_t{0};  // styles made when it failed
        std::size_t anchorDepth = 0;
        std::uint64_t anchorSerial = 0;
    };

    void learn(std::uint64_t node, Styles& styles);
    // Starts the search of an open declaration: true when it has to try its containers.
    bool enter(std::uint64_t node, Styles& styles);
    bool make(std::uint64_t node, std::uint64_t container, Styles& styles);
    // Ends the search on top: made from the container when one is given, failed otherwise.
    void finish(std::uint64_t container, Styles& styles);
    // A failed search known to fail again with the searches now in progress.
    bool failsAgain(std::uint64_t node) const;
    void closeGroup(std::uint64_t rootIndex);

    Containers containers_;
    std::vector<State> state_;
    std::vector<std::uint64_t> index_;
    std::vector<bool> grouped_;
    std::vector<Failure> failure_;
    std::vector<Frame> stack_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> group_;  // node and index, open searches
    std::vector<std::uint64_t> mark_;
    std::uint64_t nextIndex_ = 1;
    std::uint64_t nextSerial_ = 1;
    std::uint64_t stylesMade_ = 0;
    // Searches at this depth of stack_ and above began after the last style was made.
    std::size_t firstClean_ = 0;
};
