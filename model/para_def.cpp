/*
 * Fills the default tab stop table by constant initialisation, with positions running from 1134 to
 * 1134 x 14 = 15876.
 */
#include "model/para_def.h"

namespace {

constexpr TabStop tabStop(int k) {
    return TabStop{1, static_cast<std::uint16_t>(kTabStopSpacing * k)};
}

}  // namespace

const TabStop defaultTabStops[kTabStopCount] = {
    tabStop(1), tabStop(2), tabStop(3),  tabStop(4),  tabStop(5),  tabStop(6),  tabStop(7),
    tabStop(8), tabStop(9), tabStop(10), tabStop(11), tabStop(12), tabStop(13), tabStop(14)};
