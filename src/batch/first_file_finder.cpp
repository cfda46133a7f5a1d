/*
 * Returns the path of the first file the scan reports: OnFile records it and sets `stop`, so no
 * further file is reported.
 */
#include "batch/first_file_finder.h"

namespace tintora {

std::string FirstFileFinder::Run(std::string_view root, std::string_view patterns, bool recurseIn,
                                 std::string_view excluded)
{
    result.clear();
    Configure(patterns, recurseIn, excluded);
    ScanTree(root);
    return result;
}

void FirstFileFinder::OnFile(const std::string& path, const FindData&)
{
    result = path;
    stop = true;
}

}  // namespace tintora
