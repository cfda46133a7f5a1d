// Command-line helper for bench/compare.sh: writes the A4 test page as a
// binary PPM, and resizes a PPM with ResizeTo so that our resize can be timed
// as a whole program beside the peers' command-line tools.
//   page_tool make OUT.ppm
//   page_tool resize IN.ppm OUT.ppm PERCENT      (bicubic method)
//   page_tool bombs DIR                           (the files of tests/bomb_files.h, for bench/bombs.sh)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/bomb_files.h"
#include "bench_page.h"
#include "image/dib_image.h"
#include "image/resample.h"

using namespace tintora;

namespace {

// PPM rows are top-down RGB; the page's stored rows are bottom-up BGR.
bool WritePpm(const CDibImage& page, const char* path)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", page.Width(), page.Height());
    std::vector<uint8_t> row(static_cast<size_t>(page.Width()) * 3);
    bool ok = true;
    for (int y = page.Height() - 1; y >= 0 && ok; --y) {
        const uint8_t* s = page.Row(y);
        for (int x = 0; x < page.Width(); ++x) {
            row[3 * x] = s[3 * x + 2];
            row[3 * x + 1] = s[3 * x + 1];
            row[3 * x + 2] = s[3 * x];
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    return std::fclose(f) == 0 && ok;
}

bool ReadPpm(CDibImage& page, const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    int w = 0, h = 0, maxval = 0;
    bool ok = std::fscanf(f, "P6 %d %d %d", &w, &h, &maxval) == 3 && maxval == 255 && std::fgetc(f) != EOF &&
              page.Create(w, h);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int y = h - 1; y >= 0 && ok; --y) {
        ok = std::fread(row.data(), 1, row.size(), f) == row.size();
        uint8_t* d = page.Row(y);
        for (int x = 0; x < w && ok; ++x) {
            d[3 * x] = row[3 * x + 2];
            d[3 * x + 1] = row[3 * x + 1];
            d[3 * x + 2] = row[3 * x];
        }
    }
    std::fclose(f);
    return ok;
}

int Bicubic()
{
    return 1;
}

// One line per file on stdout: its name and the outcome the reader must give
// ("page" for the whole pages made from little data, which are only timed).
int WriteBombs(const std::string& dir)
{
    std::vector<test::Bomb> all = test::AllBombs();
    const size_t bombs = all.size();
    for (test::Bomb& page : test::FullPagesFromLittleData())
        all.push_back(std::move(page));
    for (size_t i = 0; i < all.size(); ++i) {
        const test::Bomb& bomb = all[i];
        const std::string path = dir + "/" + bomb.name;
        FILE* f = std::fopen(path.c_str(), "wb");
        bool ok = f && std::fwrite(bomb.bytes.data(), 1, bomb.bytes.size(), f) == bomb.bytes.size();
        if (f)
            ok = std::fclose(f) == 0 && ok;
        if (!ok) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        const char* outcome = i >= bombs                                      ? "page"
                              : bomb.outcome == test::BombOutcome::TooLarge   ? "too-large"
                              : bomb.outcome == test::BombOutcome::Unreadable ? "unreadable"
                                                                              : "reads";
        std::printf("%s %s\n", bomb.name, outcome);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "make") == 0)
        return WritePpm(bench::MakeScanPage(), argv[2]) ? 0 : 1;
    if (argc == 5 && std::strcmp(argv[1], "resize") == 0) {
        SetResizeMethodSource(Bicubic);
        CDibImage page;
        if (!ReadPpm(page, argv[2]))
            return 1;
        const int percent = std::atoi(argv[4]);
        const int64_t W = int64_t{page.Width()} * percent / 100, H = int64_t{page.Height()} * percent / 100;
        if (!page.ResizeTo(static_cast<int>(W), static_cast<int>(H)))
            return 1;
        return WritePpm(page, argv[3]) ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "bombs") == 0)
        return WriteBombs(argv[2]);
    std::fprintf(stderr,
                 "usage: page_tool make OUT.ppm | page_tool resize IN.ppm OUT.ppm PERCENT | page_tool bombs DIR\n");
    return 2;
}
