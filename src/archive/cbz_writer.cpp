/*
 * Builds a stored-only ZIP with libarchive's writer, whose output callback pushes every byte into
 * a SafeFileWriter. Open sets up the file and the archive, Add writes one header and its data, and
 * Commit closes the archive before committing the file, so the end of the ZIP is written before
 * the file takes the target's name. A failure in Add, AddFile or Commit abandons the whole writer,
 * so later calls find it closed.
 */
#include "archive/cbz_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <ctime>

#include "archive/archive_backend.h"
#include "archive/archive_names.h"
#include "formats/mapped_file.h"
#include "formats/reason.h"
#include "formats/safe_file.h"

namespace tintora {

struct CbzWriter::Impl {
    SafeFileWriter file;
    archive* zip = nullptr;
    size_t count = 0;
    bool failed = false;

    // Drop runs both here and from Commit and sets zip to null, so the handle is freed only once.
    ~Impl() { Drop(); }
    void Drop()
    {
        if (zip) {
            archive_write_free(zip);
            zip = nullptr;
        }
    }
    // Returning -1 tells libarchive that the write failed, which then shows as a failed result in
    // Add or Commit.
    static la_ssize_t WriteCb(archive*, void* self, const void* data, size_t n)
    {
        auto* impl = static_cast<Impl*>(self);
        return impl->file.Write(data, n) ? la_ssize_t(n) : -1;
    }
};

CbzWriter::CbzWriter() = default;

CbzWriter::~CbzWriter()
{
    Abandon();
}

int CbzWriter::Open(const std::string& target, std::string* reason)
{
    // Abandoning first means a second Open discards any unfinished archive from an earlier one.
    Abandon();
    auto impl = std::make_unique<Impl>();
    if (!impl->file.Open(target, reason))
        return 0;
    // The UTF-8 locale is held around every libarchive call that handles names, here and in Add
    // and Commit.
    archive_detail::ScopedUtf8Locale utf8;
    impl->zip = archive_write_new();
    if (!impl->zip)
        return Fail(reason, "out of memory");
    // Names go in as UTF-8 with the ZIP's UTF-8 flag; data stored as it is.
    if (archive_write_set_format_zip(impl->zip) != ARCHIVE_OK ||
        archive_write_set_options(impl->zip, "zip:compression=store,zip:hdrcharset=UTF-8") != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(impl->zip, 1) != ARCHIVE_OK ||
        archive_write_open2(impl->zip, impl.get(), nullptr, &Impl::WriteCb, nullptr, nullptr) != ARCHIVE_OK) {
        // impl is destroyed on return and impl_ is never set, so the writer stays closed.
        const char* text = archive_error_string(impl->zip);
        if (reason)
            *reason = text ? text : "cannot write";
        return 0;
    }
    impl_ = std::move(impl);
    return 1;
}

int CbzWriter::Add(std::string_view entryName, const uint8_t* data, size_t size, int64_t unixTime, std::string* reason)
{
    if (!impl_ || impl_->failed)
        return Fail(reason, "not open");
    // A nonzero InnerNameFlags means the name would need sanitising, and it is refused; a bad name
    // abandons the whole archive, not only this entry.
    if (entryName.empty() || entryName.back() == '/' || InnerNameFlags(entryName) != 0) {
        Abandon();
        return Fail(reason, "bad entry name");
    }
    archive_detail::ScopedUtf8Locale utf8;
    archive_entry* e = archive_entry_new();
    const std::string name(entryName);
    archive_entry_copy_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, la_int64_t(size));
    // A negative time takes the current time at this call.
    archive_entry_set_mtime(e, unixTime >= 0 ? time_t(unixTime) : std::time(nullptr), 0);
    bool ok = archive_write_header(impl_->zip, e) == ARCHIVE_OK;
    archive_entry_free(e);
    size_t done = 0;
    // archive_write_data may take fewer bytes than given, so the loop resumes at done; a zero or
    // negative return stops it as a failure.
    while (ok && done < size) {
        const la_ssize_t n = archive_write_data(impl_->zip, data + done, size - done);
        ok = n > 0;
        if (ok)
            done += size_t(n);
    }
    if (!ok) {
        const char* text = archive_error_string(impl_->zip);
        if (reason)
            *reason = text ? text : "cannot write";
        Abandon();
        return 0;
    }
    ++impl_->count;
    return 1;
}

int CbzWriter::AddFile(std::string_view entryName, const std::string& path, std::string* reason)
{
    if (!impl_)
        return Fail(reason, "not open");
    struct stat st {};
    // A file whose stat fails still goes in, dated now through Add's rule for a negative time.
    const int64_t mtime = stat(path.c_str(), &st) == 0 ? int64_t(st.st_mtime) : -1;
    std::string why;
    const int ok = UseFileBytes(
        path, [&](const uint8_t* data, size_t size) { return Add(entryName, data, size, mtime, &why); }, &why);
    if (!ok) {
        if (reason)
            *reason = why;
        Abandon();
    }
    return ok;
}

int CbzWriter::Commit(std::string* reason)
{
    if (!impl_ || impl_->failed)
        return Fail(reason, "not open");
    archive_detail::ScopedUtf8Locale utf8;
    // Closing writes the end of the ZIP through WriteCb; Drop then frees the handle, so only the
    // file is left to commit.
    const bool closed = archive_write_close(impl_->zip) == ARCHIVE_OK;
    impl_->Drop();
    if (!closed) {
        Abandon();
        return Fail(reason, "cannot write");
    }
    const bool ok = impl_->file.Commit(reason);
    // impl_ is reset whatever the outcome, so once Commit returns the writer is closed and Count()
    // is 0.
    impl_.reset();
    return ok ? 1 : 0;
}

void CbzWriter::Abandon()
{
    if (!impl_)
        return;
    impl_->Drop();
    impl_->file.Abandon();
    impl_.reset();
}

size_t CbzWriter::Count() const
{
    return impl_ ? impl_->count : 0;
}

}  // namespace tintora
