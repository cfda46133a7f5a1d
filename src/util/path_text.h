#pragma once

// Paths taken apart as text, with '/' the only separator (a backslash is an
// ordinary character of a name here). Nothing is looked up on disk.

#include <string>
#include <string_view>

namespace tintora {

// The name after the last '/' (the whole text without one).
inline std::string FileNameOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The text up to and including the last '/', "" for a bare name, so that
// FolderPrefixOf(p) + FileNameOf(p) == p. For building paths beside a file.
inline std::string FolderPrefixOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
}

// The folder holding `path` as a name the system opens: without the trailing
// '/', "/" for an entry of the root and "." for a bare name.
inline std::string ParentFolderOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return std::string(1, '.');
    return slash == 0 ? std::string(1, '/') : std::string(path.substr(0, slash));
}

// `folder` ending in one '/' added when missing ("" becomes "/").
inline std::string WithTrailingSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// `folder` without its trailing '/'s; the root stays "/".
inline std::string WithoutTrailingSlash(std::string_view folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    return std::string(folder);
}

// `path` with the extension of its name (from the name's last '.') replaced
// by `ext`, or `ext` appended when the name has no '.'.
inline std::string ReplaceExtension(std::string_view path, std::string_view ext)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    std::string out(dot == std::string_view::npos || dot < nameStart ? path : path.substr(0, dot));
    out += ext;
    return out;
}

}  // namespace tintora
