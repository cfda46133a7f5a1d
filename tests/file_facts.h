#pragma once

// What replacing a file must keep besides its name: owner, group, mode and
// extended attributes (the ACLs among them), with the bytes for comparing
// sources. ForeignFile gives a file another user's owner and group, a mode,
// a user attribute and an access ACL, as a file of someone else would have.

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "file_bytes.h"

namespace tintora::test {

// Owners no account on a test machine is likely to have.
inline constexpr uid_t kOtherUid = 4321;
inline constexpr gid_t kOtherGid = 5432;
inline constexpr uid_t kAclUid = 6543;

struct FileFacts {
    bool exists = false;
    uid_t uid = 0;
    gid_t gid = 0;
    unsigned mode = 0;  // the permission and set-id bits
    std::map<std::string, std::string> attributes;
    std::string bytes;

    // Everything but the bytes, for messages.
    std::string Describe() const
    {
        if (!exists)
            return "missing";
        char head[64];
        std::snprintf(head, sizeof head, "uid %u gid %u mode %04o", unsigned(uid), unsigned(gid), mode);
        std::string text = head;
        for (const auto& [name, value] : attributes)
            text += " " + name + "(" + std::to_string(value.size()) + ")";
        return text;
    }
    bool SameOwnerModeAndAttributes(const FileFacts& o) const
    {
        return exists == o.exists && uid == o.uid && gid == o.gid && mode == o.mode && attributes == o.attributes;
    }
};

inline FileFacts FactsOf(const std::string& path)
{
    FileFacts f;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return f;
    f.exists = true;
    f.uid = st.st_uid;
    f.gid = st.st_gid;
    f.mode = st.st_mode & 07777;
    char names[4096];
    const ssize_t n = ::listxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; n > 0 && at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t v = ::getxattr(path.c_str(), names + at, value, sizeof value);
        f.attributes[names + at] = v < 0 ? "<unreadable>" : std::string(value, static_cast<size_t>(v));
    }
    f.bytes = ReadText(path);
    return f;
}

// The "system.posix_acl_access" value of mode `mode` that also lets the user
// kAclUid read: version 2, then (tag, permissions, id) entries in order.
inline std::string AccessAcl(unsigned mode)
{
    std::string v;
    auto put = [&v](uint32_t x, int bytes) {
        for (int i = 0; i < bytes; ++i)
            v += static_cast<char>((x >> (8 * i)) & 0xFF);
    };
    constexpr uint32_t kUndefined = 0xFFFFFFFFu;
    put(2, 4);
    auto entry = [&](uint16_t tag, unsigned perm, uint32_t id) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    };
    entry(0x01, (mode >> 6) & 7, kUndefined);        // owner
    entry(0x02, 4, kAclUid);                         // a named user
    entry(0x04, (mode >> 3) & 7, kUndefined);        // owning group
    entry(0x10, ((mode >> 3) & 7) | 4, kUndefined);  // mask
    entry(0x20, mode & 7, kUndefined);               // others
    return v;
}

// Makes `path` a file of kOtherUid:kOtherGid with `mode`, a user attribute
// and, where the file system has ACLs, an access ACL. Needs root. Returns an
// empty text, or why the file system cannot hold what the test needs.
inline std::string ForeignFile(const std::string& path, unsigned mode, bool withAcl = true)
{
    static const std::string kNote = "kept with the page";
    if (::setxattr(path.c_str(), "user.tintora.note", kNote.data(), kNote.size(), 0) != 0)
        return std::string("no user extended attributes here: ") + std::strerror(errno);
    if (withAcl) {
        const std::string acl = AccessAcl(mode);
        if (::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 && errno != ENOTSUP &&
            errno != EOPNOTSUPP)
            return std::string("cannot set an ACL: ") + std::strerror(errno);
    }
    if (::chown(path.c_str(), kOtherUid, kOtherGid) != 0)
        return std::string("cannot give the file away: ") + std::strerror(errno);
    // After the owner: a change of owner clears the set-id bits.
    if (::chmod(path.c_str(), mode) != 0)
        return std::string("cannot set the mode: ") + std::strerror(errno);
    return {};
}

}  // namespace tintora::test
