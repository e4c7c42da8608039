// A decoded document as readable text: styles, then each block's paragraphs with their text and
// style names, runs with font, colours and link, fonts, paragraph formats, table rows and cells,
// cell formats, links with their URLs and font names. Meant for people; the JSON rendering is the
// complete one.
#pragma once

#include <string>

#include "host/decoded_document.h"

namespace qdhost {

std::string renderText(const DecodedDocument& document);

}  // namespace qdhost
