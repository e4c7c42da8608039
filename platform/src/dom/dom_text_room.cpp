#include "dom/dom_text_room.h"

#include <libxml/xmlmemory.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace qd::dom {

namespace {

// Less spare room than this stays: giving it back would cost more than it saves.
constexpr std::size_t kWorthGivingBack = 64;

}  // namespace

TextRoom::TextRoom() {
    xmlFreeFunc freeFunc = nullptr;
    xmlMallocFunc mallocFunc = nullptr;
    xmlReallocFunc reallocFunc = nullptr;
    xmlStrdupFunc strdupFunc = nullptr;
    measurable_ = xmlMemGet(&freeFunc, &mallocFunc, &reallocFunc, &strdupFunc) == 0 &&
                  freeFunc == std::free && mallocFunc == std::malloc && reallocFunc == std::realloc;
}

void TextRoom::fit(xmlNodePtr text) const {
    xmlChar* content = text->content;
    // Short texts live inside their node, and some in the document's dictionary: neither has
    // room of its own.
    if (!measurable_ || !content || content == reinterpret_cast<xmlChar*>(&text->properties)) return;
    if (text->doc && text->doc->dict && xmlDictOwns(text->doc->dict, content)) return;
    const std::size_t room = malloc_usable_size(content);
    if (room < kWorthGivingBack) return;
    const std::size_t used = std::strlen(reinterpret_cast<const char*>(content)) + 1;
    if (room - used < kWorthGivingBack) return;
    // A shrink that fails leaves the string as it was.
    if (void* fitted = std::realloc(content, used)) text->content = static_cast<xmlChar*>(fitted);
}

}  // namespace qd::dom
