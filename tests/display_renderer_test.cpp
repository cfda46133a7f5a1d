// The render rules of a page window without a window: what the fitted page
// is kept under, which renders are shown or dropped, which set the worker
// renders from, and which source a display page came from.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "image/resample.h"
#include "params/param_block.h"
#include "params/pipeline.h"
#include "scoped_state.h"
#include "test_pages.h"
#include "viewer/display_renderer.h"

using namespace tintora;
using namespace tintora::test;

namespace {

constexpr int kAreaWidth = 120, kAreaHeight = 90;

// The resampling method as the program-wide set would give it; `onCall` is
// told of every read (1 for the first) once the value is taken, and may
// change things meanwhile.
int g_method = 1;
int g_calls = 0;
std::function<void(int call)> g_onCall;

int TestMethod()
{
    const int method = g_method;
    ++g_calls;
    if (g_onCall)
        g_onCall(g_calls);
    return method;
}

using Values = std::vector<std::pair<ParamIndex, int>>;

void Set(CParaBlock& params, const Values& values)
{
    for (const auto& [slot, value] : values)
        params.SetValue(slot, value);
}

bool SameImage(const CDibImage& a, const CDibImage& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() && a.BlockSize() == b.BlockSize() &&
           (a.BlockSize() == 0 || std::memcmp(a.Block(), b.Block(), a.BlockSize()) == 0);
}

// The source turned and fitted to the area, made here without any cache.
CDibImage FreshFit(const CDibImage& source, const CParaBlock& params, int areaWidth = kAreaWidth)
{
    CDibImage page(source);
    const int rotate = params.GetValue(ParamIndex::Rotate);
    if (rotate >= 1 && rotate <= 3)
        ApplyRotation(params, page);
    int w = page.Width(), h = page.Height();
    FitSizeForWindow(page, areaWidth, kAreaHeight, params, w, h);
    page.ResizeTo(w, h);
    return page;
}

// The display page a window should show for `params`.
CDibImage FreshRender(const CDibImage& source, const CParaBlock& params, bool fit, int areaWidth = kAreaWidth)
{
    if (!fit) {
        CDibImage page(source);
        EnhancePage(params, page);
        return page;
    }
    CDibImage page = FreshFit(source, params, areaWidth);
    EnhancePage(params, page, {}, {}, nullptr, {}, 1, 1);
    return page;
}

class DisplayRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_method = 1;
        g_calls = 0;
        g_onCall = {};
    }
    void TearDown() override { g_onCall = {}; }

    // A renderer on `source` with the fitted zoom and the test's area.
    void StartFitted(const CParaBlock& params)
    {
        renderer.SetFit(true);
        renderer.SetFitArea(kAreaWidth, kAreaHeight);
        renderer.SetSource(source, params);
        renderer.RenderNow(params, kAreaWidth, kAreaHeight);
    }

    const std::shared_ptr<const CDibImage> source = std::make_shared<const CDibImage>(Random(300, 200, 7));
    DisplayRenderer renderer;

private:
    const test::ScopedResizeMethodSource method_{TestMethod};
};

}  // namespace

// Every value the fitted page depends on is part of what it is kept under:
// changing one makes a new fitted page, and the page shown is the one a
// fresh render makes. Tone and other later steps reuse the kept page.
TEST_F(DisplayRendererTest, FittedPageIsKeptUnderEverythingItWasMadeFor)
{
    struct Case {
        const char* name;
        Values change;
        int method;
        int areaWidth;
        bool newFittedPage;
    };
    const Case cases[] = {
        {"rotation", {{ParamIndex::Rotate, 1}}, 1, kAreaWidth, true},
        {"half turn", {{ParamIndex::Rotate, 3}}, 1, kAreaWidth, true},
        {"left margin", {{ParamIndex::CroppingLeft_P, 100}}, 1, kAreaWidth, true},
        {"top margin", {{ParamIndex::CroppingTop_P, 100}}, 1, kAreaWidth, true},
        {"right margin", {{ParamIndex::CroppingRight_P, 100}}, 1, kAreaWidth, true},
        {"bottom margin", {{ParamIndex::CroppingBottom_P, 100}}, 1, kAreaWidth, true},
        {"fill", {{ParamIndex::FillBlank, 1}}, 1, kAreaWidth, true},
        {"resampling method", {}, 0, kAreaWidth, true},
        {"area", {}, 1, kAreaWidth - 30, true},
        {"brightness", {{ParamIndex::Brightness, 150}}, 1, kAreaWidth, false},
        {"contrast and gamma", {{ParamIndex::Contrast, 60}, {ParamIndex::Gamma, 140}}, 1, kAreaWidth, false},
        {"sharpen, negate", {{ParamIndex::Sharpen, 3}, {ParamIndex::Negate, 1}}, 1, kAreaWidth, false},
        {"grey", {{ParamIndex::GreyScale, 1}}, 1, kAreaWidth, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_method = 1;
        DisplayRenderer fresh;
        CParaBlock base;
        Set(base, {{ParamIndex::CroppingLeft_P, 40}, {ParamIndex::CroppingBottom_P, 30}});
        fresh.SetFit(true);
        fresh.SetSource(source, base);
        fresh.RenderNow(base, kAreaWidth, kAreaHeight);
        const std::shared_ptr<const CDibImage> kept = fresh.FittedPage();
        ASSERT_TRUE(kept);

        CParaBlock changed;
        changed.CopyFrom(base);
        Set(changed, c.change);
        g_method = c.method;
        fresh.RenderNow(changed, c.areaWidth, kAreaHeight);
        ASSERT_TRUE(fresh.FittedPage());
        EXPECT_EQ(fresh.FittedPage() != kept, c.newFittedPage);

        ASSERT_TRUE(fresh.Shown().page);
        EXPECT_TRUE(SameImage(*fresh.Shown().page, FreshRender(*source, changed, true, c.areaWidth)));
        EXPECT_EQ(fresh.Shown().source, source);
    }
}

// The method is read when the key is made and again by the resize; a page
// made while it changed may not match its key, so it is not kept (the next
// render makes it again). What was rendered is still shown.
TEST_F(DisplayRendererTest, FittedPageMadeWhileTheMethodChangedIsNotKept)
{
    CParaBlock params;
    g_method = 0;
    g_onCall = [](int call) {
        if (call == 1)
            g_method = 1;  // changed right after the key took its value
    };
    StartFitted(params);
    EXPECT_GT(g_calls, 1);
    EXPECT_FALSE(renderer.FittedPage());
    EXPECT_TRUE(renderer.Shown().page);

    g_onCall = {};
    renderer.RenderNow(params, kAreaWidth, kAreaHeight);
    const std::shared_ptr<const CDibImage> kept = renderer.FittedPage();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(SameImage(*kept, FreshFit(*source, params)));
    renderer.RenderNow(params, kAreaWidth, kAreaHeight);
    EXPECT_EQ(renderer.FittedPage(), kept);
}

// The window changes its set while the worker renders (here: when the
// resize asks for the method, in the middle of making the fitted page). The
// render, and the fitted page it keeps, come from the set as the pass began;
// the change is the next pass's, and after it nothing is rendered again.
TEST_F(DisplayRendererTest, WorkerRendersFromTheSetAsItsPassBegan)
{
    CParaBlock working;
    StartFitted(working);
    Set(working, {{ParamIndex::Brightness, 150}, {ParamIndex::CroppingLeft_P, 100}});
    CParaBlock asBegun;
    asBegun.CopyFrom(working);
    g_calls = 0;
    g_onCall = [&working](int call) {
        if (call == 2)
            Set(working, {{ParamIndex::Brightness, 60}, {ParamIndex::CroppingLeft_P, 200}, {ParamIndex::Rotate, 2}});
    };
    ASSERT_TRUE(renderer.RenderChanged(working, {}));
    g_onCall = {};
    int shown = 0;
    renderer.TakeFinished([&shown] { ++shown; });
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(SameImage(*renderer.Shown().page, FreshRender(*source, asBegun, true)));
    EXPECT_TRUE(SameImage(*renderer.FittedPage(), FreshFit(*source, asBegun)));
    EXPECT_EQ(renderer.RenderedParams().GetValue(ParamIndex::CroppingLeft_P), 100);
    EXPECT_EQ(renderer.RenderedParams().GetValue(ParamIndex::Brightness), 150);

    ASSERT_TRUE(renderer.RenderChanged(working, {}));
    renderer.TakeFinished({});
    EXPECT_TRUE(SameImage(*renderer.Shown().page, FreshRender(*source, working, true)));
    EXPECT_TRUE(SameImage(*renderer.FittedPage(), FreshFit(*source, working)));
    EXPECT_FALSE(renderer.RenderChanged(working, {}));
    EXPECT_EQ(renderer.AcceptedCount(), 2);
}

// Many changes between two passes: one render, of the newest set; the set
// the window started with is not rendered again.
TEST_F(DisplayRendererTest, NewestParametersWin)
{
    CParaBlock working;
    Set(working, {{ParamIndex::Contrast, 80}});
    renderer.SetSource(source, working);
    renderer.RenderNow(working, 0, 0);
    EXPECT_FALSE(renderer.RenderChanged(working, {}));
    for (int value = 101; value <= 140; ++value)
        working.SetValue(ParamIndex::Brightness, value);
    EXPECT_TRUE(renderer.RenderChanged(working, {}));
    EXPECT_FALSE(renderer.RenderChanged(working, {}));
    renderer.TakeFinished({});
    EXPECT_EQ(renderer.AcceptedCount(), 1);
    EXPECT_TRUE(SameImage(*renderer.Shown().page, FreshRender(*source, working, false)));
}

// A finished render is shown only if nothing it was made for has changed
// since it started: a new page, zoom on or off and a render of the window's
// own drop it; a new area does not (only fitted pages depend on it, and the
// window renders those again itself).
TEST_F(DisplayRendererTest, FinishedRendersOfAnEarlierStateAreDropped)
{
    struct Case {
        const char* name;
        std::function<void(DisplayRenderer&, const CParaBlock&)> meanwhile;
        bool dropped;
    };
    const auto other = std::make_shared<const CDibImage>(Random(80, 60, 9));
    const Case cases[] = {
        {"new page", [&other](DisplayRenderer& r, const CParaBlock& p) { r.SetSource(other, p); }, true},
        {"zoom on", [](DisplayRenderer& r, const CParaBlock&) { r.SetFit(true); }, true},
        {"window's render", [](DisplayRenderer& r, const CParaBlock& p) { r.RenderNow(p, 50, 50); }, true},
        {"zoom unchanged", [](DisplayRenderer& r, const CParaBlock&) { r.SetFit(false); }, false},
        {"new area", [](DisplayRenderer& r, const CParaBlock&) { r.SetFitArea(50, 50); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayRenderer r;
        CParaBlock working;
        r.SetSource(source, working);
        r.RenderNow(working, kAreaWidth, kAreaHeight);
        const std::shared_ptr<const CDibImage> before = r.Shown().page;
        working.SetValue(ParamIndex::Negate, 1);
        ASSERT_TRUE(r.RenderChanged(working, {}));
        c.meanwhile(r, working);
        const std::shared_ptr<const CDibImage> shownMeanwhile = r.Shown().page;
        r.TakeFinished({});
        EXPECT_EQ(r.DroppedCount(), c.dropped ? 1 : 0);
        EXPECT_EQ(r.AcceptedCount(), c.dropped ? 0 : 1);
        if (c.dropped) {
            EXPECT_EQ(r.Shown().page, shownMeanwhile);
        } else {
            EXPECT_NE(r.Shown().page, before);
            EXPECT_TRUE(SameImage(*r.Shown().page, FreshRender(*source, working, false)));
        }
        // Whatever is shown was made from the page shown with it.
        if (r.Shown().page) {
            EXPECT_EQ(r.Shown().source, r.Source());
        }
    }
}

// The window's reaction to a shown page may render again (a new page size
// refits the page): a later page in the same hand-over is then stale.
TEST_F(DisplayRendererTest, RenderDuringTheHandOverDropsTheRest)
{
    CParaBlock working;
    renderer.SetSource(source, working);
    renderer.RenderNow(working, 0, 0);
    working.SetValue(ParamIndex::Brightness, 120);
    ASSERT_TRUE(renderer.RenderChanged(working, {}));
    working.SetValue(ParamIndex::Brightness, 140);
    ASSERT_TRUE(renderer.RenderChanged(working, {}));
    int shown = 0;
    renderer.TakeFinished([&] {
        ++shown;
        renderer.RenderNow(working, 0, 0);
    });
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(renderer.AcceptedCount(), 1);
    EXPECT_EQ(renderer.DroppedCount(), 1);
    EXPECT_TRUE(SameImage(*renderer.Shown().page, FreshRender(*source, working, false)));
}

// A display page is shown with the source it was made from, also when the
// window took another page after the render started.
TEST_F(DisplayRendererTest, DisplayPageComesWithItsSource)
{
    CParaBlock working;
    renderer.SetSource(source, working);
    working.SetValue(ParamIndex::Contrast, 130);
    ASSERT_TRUE(renderer.RenderChanged(working, {}));
    renderer.TakeFinished({});
    EXPECT_EQ(renderer.Shown().source, source);

    const auto next = std::make_shared<const CDibImage>(Random(90, 70, 3));
    working.SetValue(ParamIndex::Contrast, 70);
    ASSERT_TRUE(renderer.RenderChanged(working, {}));
    renderer.SetSource(next, working);
    EXPECT_FALSE(renderer.Shown().page);
    EXPECT_FALSE(renderer.Shown().source);
    renderer.RenderNow(working, 0, 0);
    renderer.TakeFinished({});
    EXPECT_EQ(renderer.Shown().source, next);
    EXPECT_EQ(renderer.Shown().page->Width(), 90);
}

// A render stopped on the way is never queued; nothing is rendered without a
// page to render.
TEST_F(DisplayRendererTest, StoppedRendersAndMissingPagesShowNothing)
{
    CParaBlock working;
    renderer.SetSource(source, working);
    working.SetValue(ParamIndex::Sharpen, 4);
    EXPECT_FALSE(renderer.RenderChanged(working, [] { return true; }));
    renderer.TakeFinished({});
    EXPECT_EQ(renderer.AcceptedCount() + renderer.DroppedCount(), 0);

    for (const std::shared_ptr<const CDibImage>& none :
         {std::shared_ptr<const CDibImage>(), std::make_shared<const CDibImage>()}) {
        DisplayRenderer empty;
        empty.SetSource(none, working);
        EXPECT_FALSE(empty.HasSource());
        empty.RenderNow(working, kAreaWidth, kAreaHeight);
        EXPECT_FALSE(empty.Shown().page);
        working.SetValue(ParamIndex::Sharpen, working.GetValue(ParamIndex::Sharpen) + 1);
        EXPECT_FALSE(empty.RenderChanged(working, {}));
    }
}

// In per-window mode the program-wide set is another window's: a window's
// page is resampled with its own set's method, whichever set is program-wide
// while it renders, so activating another window cannot leave it showing a
// page of another method.
TEST(DisplayRendererMethod, FittedPageUsesTheResizeMethodOfItsOwnSet)
{
    const test::ScopedParams saved;
    const auto source = std::make_shared<const CDibImage>(Random(300, 200, 7));
    CParaBlock own;
    own.SetValue(ParamIndex::ResizeType, 2);  // nearest
    own.SetValue(ParamIndex::Brightness, 120);
    const auto render = [&](int programWideMethod) {
        CurrentParams.SetValue(ParamIndex::ResizeType, programWideMethod);
        DisplayRenderer renderer;
        renderer.SetFit(true);
        renderer.SetSource(source, own);
        renderer.RenderNow(own, kAreaWidth, kAreaHeight);
        return *renderer.Shown().page;
    };
    const CDibImage expected = render(2);
    for (int method : {0, 1}) {
        SCOPED_TRACE(method);
        EXPECT_TRUE(SameImage(render(method), expected));
    }
}

// A fixed scale sizes the page whatever zoom to window and the area say,
// enlarging too, turns with the page, and a change of scale drops the
// renders started before it.
TEST_F(DisplayRendererTest, ScaleSizesThePage)
{
    struct Case {
        const char* name;
        int scale;
        int rotate;
        bool fit;
        int width, height;
    };
    const Case cases[] = {
        {"half, fit off", 500, 0, false, 150, 100},
        {"half, fit on", 500, 0, true, 150, 100},
        {"double", 2000, 0, false, 600, 400},
        {"quarter turn", 500, 1, false, 100, 150},
        {"tiny", 1, 0, false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CParaBlock params;
        params.SetValue(ParamIndex::Rotate, c.rotate);
        DisplayRenderer scaled;
        scaled.SetFit(c.fit);
        scaled.SetScale(c.scale);
        scaled.SetSource(source, params);
        scaled.RenderNow(params, kAreaWidth, kAreaHeight);
        ASSERT_TRUE(scaled.Shown().page);
        EXPECT_EQ(scaled.Shown().page->Width(), c.width);
        EXPECT_EQ(scaled.Shown().page->Height(), c.height);
    }

    CParaBlock params;
    StartFitted(params);
    CParaBlock working;
    working.SetValue(ParamIndex::Brightness, 130);
    ASSERT_TRUE(renderer.RenderChanged(working, {}));
    renderer.SetScale(500);
    renderer.TakeFinished({});
    EXPECT_EQ(renderer.DroppedCount(), 1);
    renderer.RenderNow(working, kAreaWidth, kAreaHeight);
    EXPECT_EQ(renderer.Shown().page->Width(), 150);
}
