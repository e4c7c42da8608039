// What a stylesheet processing instruction names: its target and the "href" of its data.
#pragma once

#include <string>
#include <string_view>

// True for the targets "xml-stylesheet" and "xml:stylesheet" in any letter case, and nothing else.
bool isStylesheetTarget(std::u16string_view target);

// The stylesheet location that the instruction's data names: the unquoted value of its last "href"
// pseudo-attribute; empty when there is none or when a "type" other than "text/css" is given.
// Pseudo-attributes are separated by single spaces and split at "=", as the data stands: no white
// space is skipped and a quoted value is not read past a space or an "=" inside it.
std::u16string stylesheetHref(const std::u16string& data);
