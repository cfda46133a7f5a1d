#pragma once

// The fixture of a test that works in a temporary folder of its own: a fresh
// TempTree for every test, removed after it whatever the outcome.

#include <gtest/gtest.h>

#include <string>

#include "temp_tree.h"

namespace tintora::test {

class TempFolderTest : public ::testing::Test {
protected:
    std::string Path(const std::string& rel) const { return tree_.Path(rel); }

    TempTree tree_;
};

}  // namespace tintora::test
