// The text a DTD scan reads: a cursor that moves forward one unit at a time, can be set back to a
// place it passed, and inserts text right at itself. The units still to read are kept in reverse
// order, so that reading and inserting at the cursor cost nothing for the rest of the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class ScanBuffer {
  public:
    // The text, with the cursor at start (clamped to its length).
    void assign(std::u16string_view text, std::uint32_t start);
    void clear();

    // The unit at the cursor; 0 when none is left.
    char16_t peek() const { return pending_.empty() ? u'\0' : pending_.back(); }
    // The unit at the cursor, which the cursor then passes; 0 (and no move) when none is left.
    char16_t take();
    // The unit just before the cursor; 0 at the start.
    char16_t before() const { return consumed_.empty() ? u'\0' : consumed_.back(); }
    std::uint32_t position() const { return static_cast<std::uint32_t>(consumed_.size()); }
    // Sets the cursor back to a place it passed (a later one is ignored).
    void seek(std::uint32_t position);
    // Inserts the text at the cursor, which then stands before it.
    void insert(std::u16string_view text);
    // The whole text, for inspection.
    std::u16string text() const;

  private:
    std::u16string consumed_;
    std::u16string pending_;  // reversed: the next unit is the last
};
