// The automatic margin trim of a page window's renders: the window's and the
// worker's renders show the page without its scanner border, fitted or not,
// the fitted page is kept apart for trimmed and whole pages, and a render
// started before the option changed is never shown.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "params/param_block.h"
#include "params/pipeline.h"
#include "scoped_state.h"
#include "test_pages.h"
#include "viewer/display_renderer.h"

namespace tintora {
namespace {

// A random 200 x 300 picture with a white border of 40 left, 60 right, 30
// top and 70 bottom.
std::shared_ptr<const CDibImage> BorderedScan()
{
    auto scan = std::make_shared<CDibImage>(test::Uniform(300, 400, 250, 250, 250));
    const CDibImage picture = test::Random(200, 300, 11);
    for (int y = 0; y < 300; ++y)
        std::memcpy(scan->Row(y + 70) + 3 * 40, picture.Row(y), 3 * 200);
    return scan;
}

struct Size {
    int width, height;
    bool operator==(const Size&) const = default;
};

Size Shown(const DisplayRenderer& r)
{
    const auto& page = r.Shown().page;
    return page ? Size{page->Width(), page->Height()} : Size{0, 0};
}

// The size a page of width x height is fitted to in the area.
Size Fitted(int width, int height, int areaWidth, int areaHeight)
{
    Size out{};
    FitSizeForWindow(test::Uniform(width, height, 0, 0, 0), areaWidth, areaHeight, CParaBlock(), out.width, out.height);
    return out;
}

TEST(DisplayRendererTrim, RendersCutTheBorderFittedOrNot)
{
    const test::ScopedParams scoped;
    const auto scan = BorderedScan();
    CParaBlock params;
    DisplayRenderer r;
    r.SetSource(scan, params);
    EXPECT_FALSE(r.AutoTrim());
    r.SetAutoTrim(true);
    r.RenderNow(params, 0, 0);
    EXPECT_EQ(Shown(r), (Size{200, 300}));
    EXPECT_EQ(r.Shown().source, scan);  // shown with the page it came from

    r.SetFit(true);
    r.RenderNow(params, 100, 150);
    EXPECT_EQ(Shown(r), Fitted(200, 300, 100, 150));
    r.SetAutoTrim(false);
    r.RenderNow(params, 100, 150);  // the fitted trimmed page is not taken for the whole one
    EXPECT_EQ(Shown(r), Fitted(300, 400, 100, 150));
    EXPECT_NE(Fitted(300, 400, 100, 150), Fitted(200, 300, 100, 150));

    // The worker renders with the option as it stands.
    r.SetAutoTrim(true);
    r.SetFitArea(100, 150);
    CParaBlock brighter;
    brighter.SetValue(ParamIndex::Brightness, 120);
    ASSERT_TRUE(r.RenderChanged(brighter, {}));
    r.TakeFinished({});
    EXPECT_EQ(Shown(r), Fitted(200, 300, 100, 150));

    // A page without a border renders whole.
    const auto photo = std::make_shared<CDibImage>(test::Random(60, 40, 2));
    r.SetSource(photo, params);
    r.SetFit(false);
    r.RenderNow(params, 0, 0);
    EXPECT_EQ(Shown(r), (Size{60, 40}));
}

TEST(DisplayRendererTrim, ARenderStartedBeforeTheChangeIsDropped)
{
    const test::ScopedParams scoped;
    CParaBlock params;
    DisplayRenderer r;
    r.SetSource(BorderedScan(), params);
    r.RenderNow(params, 0, 0);
    CParaBlock brighter;
    brighter.SetValue(ParamIndex::Brightness, 120);
    ASSERT_TRUE(r.RenderChanged(brighter, {}));
    r.SetAutoTrim(true);
    r.TakeFinished({});
    EXPECT_EQ(r.DroppedCount(), 1);
    EXPECT_EQ(Shown(r), (Size{300, 400}));
}

}  // namespace
}  // namespace tintora
