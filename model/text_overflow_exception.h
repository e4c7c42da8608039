// Raised by an append that would take a text block past its limit.
#pragma once

class TextOverflowException {};
