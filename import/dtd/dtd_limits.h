// The bounds the DTD reader keeps against hostile texts, all in one place. A well-formed DTD
// never comes near them; reaching any of them ends the parse at once, and every declaration
// stored before stays. The size of the text itself is bounded by the fetch, which counts a
// resource above its cap as one that could not be read.
#pragma once

#include <cstddef>

namespace dtdlimits {

// References expanded inside the reading of other references (through comment openers and names).
inline constexpr int kMaxReferenceNesting = 32;
// Replacement text of entities inserted into the text by one parse, in UTF-16 units: bounds the
// growth that entities referring to entities several times over would cause.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// The fuzzing build stops entities multiplying far sooner: an input that reaches the bound costs what
// the fuzzer would otherwise spend on thousands of inputs, and the bound's own path is the same.
inline constexpr std::size_t kMaxSplicedUnits = std::size_t{1} << 15;
#else
inline constexpr std::size_t kMaxSplicedUnits = std::size_t{1} << 21;
#endif
// Groups inside groups of one content model.
inline constexpr int kMaxGroupNesting = 100;
// Included conditional sections inside included sections.
inline constexpr int kMaxSectionNesting = 100;

}  // namespace dtdlimits
