/*
 * Keeps the text as two strings that meet at the cursor; take and seek move units between them,
 * while insert touches only the unread one.
 */
#include "import/dtd/scan_buffer.h"

#include <algorithm>

void ScanBuffer::assign(std::u16string_view text, std::uint32_t start) {
    const std::size_t cut = std::min<std::size_t>(start, text.size());
    consumed_.assign(text.substr(0, cut));
    pending_.assign(text.rbegin(), text.rend() - static_cast<std::ptrdiff_t>(cut));
}

void ScanBuffer::clear() {
    consumed_ = std::u16string();
    pending_ = std::u16string();
}

char16_t ScanBuffer::take() {
    if (pending_.empty()) return u'\0';
    const char16_t unit = pending_.back();
    pending_.pop_back();
    consumed_.push_back(unit);
    return unit;
}

// With "abc" consumed, seek(1) appends c, then b, so b is read next.
void ScanBuffer::seek(std::uint32_t position) {
    if (position >= consumed_.size()) return;
    pending_.append(consumed_.rbegin(), consumed_.rend() - static_cast<std::ptrdiff_t>(position));
    consumed_.resize(position);
}

void ScanBuffer::insert(std::u16string_view text) {
    // Inserting "xy" before "c" makes the reversed store "cyx", so x comes first.
    pending_.append(text.rbegin(), text.rend());
}

std::u16string ScanBuffer::text() const {
    std::u16string whole = consumed_;
    whole.append(pending_.rbegin(), pending_.rend());
    return whole;
}
