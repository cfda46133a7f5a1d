/*
 * Tests how a list of pages is paired into spreads: SpreadOf finds the spread holding a page,
 * NextSpread and PrevSpread step between spreads, and ShiftPairing edits the rules' aloneAt set.
 * Layout turns a whole list into text such as "1|2-3|4" by starting at page 1 and stepping
 * forward, so one table of cases can check covers, wide pages and shifted pairs. The WidePage
 * callback tells which pages must stand alone. One test checks that the callback is asked only
 * about pages near the spread in question.
 */
#include "viewer/page_pairing.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace tintora;

namespace {

// Every spread of the list from the first page, as "1|2-3|4".
std::string Layout(uint32_t count, const PairingRules& rules, const std::set<uint32_t>& wide)
{
    // Only page numbers in `wide` are reported as wide, so an empty set means every page can be
    // paired.
    const WidePage isWide = [&wide](uint32_t i) { return wide.count(i) != 0; };
    std::string text;
    Spread s = SpreadOf(1, count, rules, isWide);
    // An empty list gives Spread{} from SpreadOf, whose first is 0, so the walk adds nothing and
    // the layout is "".
    while (s.first != 0) {
        if (!text.empty())
            text += '|';
        text += std::to_string(s.first);
        if (!s.Alone())
            text += '-' + std::to_string(s.last);
        const Spread next = NextSpread(s, count, rules, isWide);
        // NextSpread returns the same spread at the end of the list, so this check is what ends
        // the walk.
        if (next == s)
            break;
        s = next;
    }
    return text;
}

PairingRules Rules(bool coverAlone, std::set<uint32_t> aloneAt = {})
{
    PairingRules rules;
    rules.coverAlone = coverAlone;
    rules.aloneAt = std::move(aloneAt);
    return rules;
}

TEST(PagePairing, Layouts)
{
    struct Case {
        const char* name;
        uint32_t count;
        PairingRules rules;
        std::set<uint32_t> wide;
        const char* expected;
    };
    const Case cases[] = {
        {"cover alone, last page alone", 6, Rules(true), {}, "1|2-3|4-5|6"},
        {"cover alone, even end", 5, Rules(true), {}, "1|2-3|4-5"},
        {"no cover", 5, Rules(false), {}, "1-2|3-4|5"},
        {"a wide page in the middle stands alone, pairing resumes after it", 8, Rules(true), {4}, "1|2-3|4|5-6|7-8"},
        {"a wide page after an odd page leaves it alone", 7, Rules(true), {3}, "1|2|3|4-5|6-7"},
        {"two wide pages together", 6, Rules(false), {2, 3}, "1|2|3|4-5|6"},
        {"a wide cover", 4, Rules(false), {1}, "1|2-3|4"},
        {"shifted at page 4", 8, Rules(true, {4}), {}, "1|2-3|4|5-6|7-8"},
        {"shifted at page 2", 6, Rules(true, {2}), {}, "1|2|3-4|5-6"},
        {"a single page", 1, Rules(false), {}, "1"},
        {"an empty list", 0, Rules(true), {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Layout(c.count, c.rules, c.wide), c.expected) << c.name;
}

TEST(PagePairing, SpreadOfAnyPageOfAPair)
{
    const PairingRules rules = Rules(true);
    // With the cover alone, pairs start on even pages: 12 pairs with 13, and either page of the
    // pair gives the same spread.
    EXPECT_EQ(SpreadOf(12, 200, rules, {}), (Spread{12, 13}));
    EXPECT_EQ(SpreadOf(13, 200, rules, {}), (Spread{12, 13}));
    EXPECT_EQ(SpreadOf(200, 200, rules, {}), (Spread{200, 200}));
    // Page 0 and pages past the count give the empty spread.
    EXPECT_EQ(SpreadOf(0, 200, rules, {}), Spread{});
    EXPECT_EQ(SpreadOf(201, 200, rules, {}), Spread{});
}

TEST(PagePairing, StepsStopAtTheEnds)
{
    const PairingRules rules = Rules(true);
    const Spread first{1, 1}, last{6, 6};
    EXPECT_EQ(PrevSpread(first, 6, rules, {}), first);
    EXPECT_EQ(NextSpread(last, 6, rules, {}), last);
    EXPECT_EQ(PrevSpread(Spread{4, 5}, 6, rules, {}), (Spread{2, 3}));
    EXPECT_EQ(PrevSpread(Spread{2, 3}, 6, rules, {}), first);
}

TEST(PagePairing, WideAskedOnlyUpToThePageAfterTheSpread)
{
    uint32_t highest = 0;
    // Records the highest page asked about; for spread 5-6 nothing past page 7 may be asked.
    const WidePage wide = [&highest](uint32_t i) {
        highest = std::max(highest, i);
        return false;
    };
    EXPECT_EQ(SpreadOf(5, 1000, Rules(false), wide), (Spread{5, 6}));
    EXPECT_LE(highest, 7u);
}

TEST(PagePairing, ShiftMovesLaterPairsAndUndoes)
{
    PairingRules rules = Rules(true);
    // Shifting at 4-5 adds 4 to aloneAt, so 4 stands alone and the later pairs move by one page.
    EXPECT_TRUE(ShiftPairing(Spread{4, 5}, rules));
    EXPECT_EQ(Layout(8, rules, {}), "1|2-3|4|5-6|7-8");
    // Pressed again on the page it made stand alone: the pairs are back.
    EXPECT_TRUE(ShiftPairing(Spread{4, 4}, rules));
    EXPECT_EQ(Layout(8, rules, {}), "1|2-3|4-5|6-7|8");
    // A page alone for its own reason stays as it is.
    EXPECT_FALSE(ShiftPairing(Spread{1, 1}, rules));
    EXPECT_FALSE(ShiftPairing(Spread{}, rules));
    EXPECT_TRUE(rules.aloneAt.empty());
}

}  // namespace
