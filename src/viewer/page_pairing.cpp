/*
 * Computes spreads by replaying the pairing from page 1 on every call, so each query costs steps
 * up to the page asked for. The next, previous and shift operations all build on SpreadOf.
 */
#include "viewer/page_pairing.h"

namespace tintora {

Spread SpreadOf(uint32_t index, uint32_t count, const PairingRules& rules, const WidePage& wide)
{
    if (index == 0 || index > count)
        return {};
    auto isWide = [&wide](uint32_t i) { return wide && wide(i); };
    uint32_t start = 1;
    for (;;) {
        // The test start == count comes first, so wide is never asked for a page past the list.
        // For example, five pages with the cover alone give {1}, {2,3}, {4,5}; with aloneAt {2}
        // they give {1}, {2}, {3,4}, {5}.
        const bool alone = start == count || (start == 1 && rules.coverAlone) || rules.aloneAt.count(start) != 0 ||
                           isWide(start) || isWide(start + 1);
        const uint32_t last = alone ? start : start + 1;
        if (index <= last)
            return {start, last};
        start = last + 1;
    }
}

Spread NextSpread(const Spread& current, uint32_t count, const PairingRules& rules, const WidePage& wide)
{
    if (current.first == 0 || current.last >= count)
        return current;
    return SpreadOf(current.last + 1, count, rules, wide);
}

Spread PrevSpread(const Spread& current, uint32_t count, const PairingRules& rules, const WidePage& wide)
{
    if (current.first <= 1)
        return current;
    return SpreadOf(current.first - 1, count, rules, wide);
}

bool ShiftPairing(const Spread& current, PairingRules& rules)
{
    if (current.first == 0)
        return false;
    // Erasing first lets a second shift at the same page undo the first, before the alone test
    // below can refuse it.
    if (rules.aloneAt.erase(current.first) != 0)
        return true;
    if (current.Alone())
        return false;
    rules.aloneAt.insert(current.first);
    return true;
}

}  // namespace tintora
