/*
 * Tests for helpers that take path text apart, with '/' as the only separator. FileNameOf gives
 * the text after the last slash and FolderPrefixOf gives the text up to and including it, so the
 * two join back into the input in every case. ParentFolderOf drops one slash from that prefix,
 * keeps "/" for the root, and gives "." when the path has no slash. The trailing-slash and
 * extension helpers are checked on empty, root, doubled-slash and dotted inputs.
 */
#include "util/path_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tintora {
namespace {

TEST(PathText, TakesAPathApart)
{
    struct Case {
        const char* path;
        const char* name;
        const char* prefix;  // FolderPrefixOf
        const char* parent;  // ParentFolderOf
    };
    const Case cases[] = {
        {"", "", "", "."},
        {"page.jpg", "page.jpg", "", "."},
        {"/page.jpg", "page.jpg", "/", "/"},
        {"/", "", "/", "/"},
        {"in/page.jpg", "page.jpg", "in/", "in"},
        {"/a/b/c.jpg", "c.jpg", "/a/b/", "/a/b"},
        {"in/", "", "in/", "in"},
        {"in//page", "page", "in//", "in/"},
        {"./page", "page", "./", "."},
        {"a\\b.jpg", "a\\b.jpg", "", "."},  // a backslash is part of the name
        {"卷一/第1话.png", "第1话.png", "卷一/", "卷一"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileNameOf(c.path), c.name);
        EXPECT_EQ(FolderPrefixOf(c.path), c.prefix);
        EXPECT_EQ(ParentFolderOf(c.path), c.parent);
        // Prefix plus name must rebuild the path exactly, so no byte is lost or doubled at the
        // split.
        EXPECT_EQ(FolderPrefixOf(c.path) + FileNameOf(c.path), c.path);
    }
}

TEST(PathText, AddsOneTrailingSlashWhenMissing)
{
    EXPECT_EQ(WithTrailingSlash(""), "/");
    EXPECT_EQ(WithTrailingSlash("/"), "/");
    EXPECT_EQ(WithTrailingSlash("in"), "in/");
    EXPECT_EQ(WithTrailingSlash("in/"), "in/");
    // A slash is added only when none ends the text, so "in//" keeps both of its slashes.
    EXPECT_EQ(WithTrailingSlash("in//"), "in//");
}

TEST(PathText, RemovesEveryTrailingSlashButTheRoot)
{
    struct Case {
        const char* folder;
        const char* expected;
    };
    // Every trailing slash is removed, but text made only of slashes keeps a single "/". An empty
    // folder stays empty.
    const Case cases[] = {
        {"", ""}, {"/", "/"}, {"//", "/"}, {"in", "in"}, {"in/", "in"}, {"/a/b//", "/a/b"}, {"a/./", "a/."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithoutTrailingSlash(c.folder), c.expected) << c.folder;
}

TEST(PathText, ReplacesTheExtensionOfTheNameOnly)
{
    struct Case {
        const char* path;
        const char* ext;
        const char* expected;
    };
    // Only a dot inside the file name counts. A name without one gets ext appended, and ".hidden"
    // is all extension, so it becomes "in/.png".
    const Case cases[] = {
        {"a.bmp", ".jpg", "a.jpg"},         {"a", ".jpg", "a.jpg"},
        {"in/a.b.c", ".png", "in/a.b.png"}, {"in.d/a", ".png", "in.d/a.png"},  // the folder's dot is not the name's
        {"in/.hidden", ".png", "in/.png"},  {"in/a.", ".tif", "in/a.tif"},
        {"/x/y.JPG", ".jp2", "/x/y.jp2"},   {"", ".jpg", ".jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceExtension(c.path, c.ext), c.expected) << c.path;
}

}  // namespace
}  // namespace tintora
