// The document class in the platform's class table.
#include "dom/dom_document.h"
