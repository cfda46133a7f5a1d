// Leaks inside system libraries that the tests reach, not ours: libemf2svg
// loses a few bytes on some records (POLYLINE16 among them) and fontconfig
// keeps its font cache for the life of the process once text is drawn;
// x265 (the HEVC encoder the HEIF tests make their files with through
// libheif) keeps its per-depth tables allocated.
// Read by LeakSanitizer only in sanitizer builds.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libemf2svg.so\nleak:libfontconfig.so\nleak:libx265.so\n";
}
