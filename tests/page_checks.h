#pragma once

// Checks that the tests of the page operations share.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "image/dib_image.h"
#include "test_pages.h"

namespace tintora::test {

// An operation on 24-bit pages refuses (returns 0) an empty page, which it
// leaves without a block, and an 8-bit page, which it leaves as it was.
inline void ExpectRefusesEmptyAndEightBit(const std::string& name, const std::function<int(CDibImage&)>& run,
                                          const CDibImage& eight = EightBitPage())
{
    CDibImage empty;
    EXPECT_EQ(run(empty), 0) << name;
    EXPECT_FALSE(empty.HasBlock()) << name;
    CDibImage got(eight);
    EXPECT_EQ(run(got), 0) << name;
    EXPECT_TRUE(SameBlock(got, eight)) << name;
}

}  // namespace tintora::test
