#pragma once

#include <cstdint>

namespace tintora {

struct LevelsCut {
    int lo = 0;
    int hi = 255;
};

// Black and white points of a 256-count histogram and the table that stretches
// them to 0..255.
LevelsCut FindLevelsCut(const uint32_t histogram[256], double lowFraction, double highFraction, uint8_t table[256]);
void BuildLevelsTable(int lo, int hi, uint8_t table[256]);

}  // namespace tintora
