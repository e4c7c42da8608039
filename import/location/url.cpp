/*
 * Stores a fresh copy, since parsing rewrites backslashes in place.
 */
#include "import/location/url.h"

Url::Url(std::u16string_view location) {
    assign(location);
}

void Url::assign(std::u16string_view location) {
    locationText = std::make_shared<std::u16string>(location);
    parse();
}
