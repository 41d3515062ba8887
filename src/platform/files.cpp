// Text files through a small handle table over stdio, and atomic whole-file replacement.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Why the last failed call of this thread failed, in the system's words.
thread_local std::string g_last_error;

int fail_with_errno(int error, const char* otherwise = "unknown error") {
    g_last_error = error != 0 ? std::strerror(error) : otherwise;
    return kFileError;
}

struct FileEntry {
    std::mutex mutex;
    std::FILE* file = nullptr;
    bool text = false;
    bool can_read = false;
    bool can_write = false;
    bool last_was_write = false;  // stdio needs a seek between writing and reading
    ~FileEntry() {
        if (file != nullptr) std::fclose(file);
    }
};

std::mutex g_table_mutex;
std::map<int, std::shared_ptr<FileEntry>> g_files;
int g_next_handle = 1;

std::shared_ptr<FileEntry> lookup(int handle) {
    std::lock_guard<std::mutex> guard(g_table_mutex);
    auto it = g_files.find(handle);
    return it == g_files.end() ? nullptr : it->second;
}

#ifdef _WIN32
// Paths arrive as UTF-8; the narrow Windows calls would read them in the ANSI code page.
std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    }
    return w;
}

std::FILE* open_path(const char* path, const char* mode) {
    return _wfopen(wide(path).c_str(), wide(mode).c_str());
}
#endif

bool path_exists(const char* path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(reinterpret_cast<const char8_t*>(path)),
                                   ec);
}

// Binary stdio modes throughout: the line ends are ours to write, not the C library's.
const char* stdio_mode(int mode, int action, const char* path) {
    switch (mode) {
        case VAL_READ_ONLY:
            return "rb";
        case VAL_WRITE_ONLY:
            if (action == VAL_TRUNCATE) return "wb";
            if (action == VAL_APPEND) return "ab";
            return path_exists(path) ? "r+b" : "wb";
        case VAL_READ_WRITE:
            if (action == VAL_TRUNCATE) return "w+b";
            if (action == VAL_APPEND) return "a+b";
            return path_exists(path) ? "r+b" : "w+b";
        default:
            return nullptr;
    }
}

void prepare_for(FileEntry& f, bool write) {
    if (f.last_was_write != write) std::fseek(f.file, 0, SEEK_CUR);
    f.last_was_write = write;
}

}  // namespace

#ifndef _WIN32
namespace {

// Anything but a regular file is refused by its type before it is opened, so that a FIFO
// cannot hold the caller in open() and a device is not woken (opening a serial line raises
// its control lines). The open itself does not block either (O_NONBLOCK): the path might
// have been swapped for a FIFO in between, which fstat() then finds.
std::FILE* open_regular(const char* path, int mode, int action) {
    struct stat st {};
    if (::stat(path, &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            errno = 0;  // no system error: the caller names the reason
            return nullptr;
        }
    } else if (errno != ENOENT || mode == VAL_READ_ONLY) {
        return nullptr;
    }
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    switch (mode) {
        case VAL_READ_ONLY:
            flags |= O_RDONLY;
            break;
        case VAL_WRITE_ONLY:
            flags |= O_WRONLY | O_CREAT;
            break;
        default:
            flags |= O_RDWR | O_CREAT;
            break;
    }
    if (mode != VAL_READ_ONLY) {
        if (action == VAL_TRUNCATE) flags |= O_TRUNC;
        if (action == VAL_APPEND) flags |= O_APPEND;
    }
    // 0666: what the user's umask leaves of it, as any program's new file.
    const int fd = ::open(path, flags, 0666);
    if (fd < 0) return nullptr;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        errno = 0;
        return nullptr;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl != -1) (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    // fdopen() takes the access of the descriptor (it neither creates nor truncates); only the
    // append mode matters to it.
    const bool append = mode != VAL_READ_ONLY && action == VAL_APPEND;
    const char* fmode = mode == VAL_READ_ONLY    ? "rb"
                        : mode == VAL_WRITE_ONLY ? (append ? "ab" : "wb")
                                                 : (append ? "a+b" : "r+b");
    std::FILE* file = ::fdopen(fd, fmode);
    if (file == nullptr) ::close(fd);
    return file;
}

}  // namespace
#endif

int CVI_OpenFile(const char* path, int mode, int action, int type) {
    if (path == nullptr || path[0] == '\0') return fail_with_errno(0, "no file name");
    if (action < VAL_TRUNCATE || action > VAL_OPEN_AS_IS) return kFileError;
    if (type != VAL_BINARY && type != VAL_ASCII) return kFileError;
    const char* smode = stdio_mode(mode, action, path);
    if (smode == nullptr) return kFileError;
    auto f = std::make_shared<FileEntry>();
    errno = 0;
#ifdef _WIN32
    if (!IsRegularFileOrAbsent(path)) return fail_with_errno(0, "not a regular file");
    f->file = open_path(path, smode);
#else
    f->file = open_regular(path, mode, action);
#endif
    if (f->file == nullptr) return fail_with_errno(errno, "not a regular file");
    f->text = type == VAL_ASCII;
    f->can_read = mode != VAL_WRITE_ONLY;
    f->can_write = mode != VAL_READ_ONLY;
    // Files written to go out unbuffered: each line reaches the system in one write, and a
    // write that fails leaves nothing behind in a buffer that a later flush could add to the
    // file after the stump has been cut off.
    if (f->can_write) std::setvbuf(f->file, nullptr, _IONBF, 0);
    std::lock_guard<std::mutex> guard(g_table_mutex);
    const int handle = g_next_handle++;
    g_files[handle] = std::move(f);
    return handle;
}

int WriteLine(int handle, const char* text, int count) {
    auto f = lookup(handle);
    if (!f || text == nullptr || count < -1) return kFileError;
    std::lock_guard<std::mutex> guard(f->mutex);
    if (!f->can_write) return kFileError;
    const std::size_t n = count == -1 ? std::strlen(text) : static_cast<std::size_t>(count);
    std::string out;
    out.reserve(n + 2);
    for (std::size_t i = 0; i < n; ++i) {
        // A CR LF already in the text stays one line end, not CR CR LF.
        if (f->text && text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    out += f->text ? "\r\n" : "\n";
    prepare_for(*f, true);
    std::fflush(f->file);
    struct stat before {};
    const bool sized = fstat(fileno(f->file), &before) == 0;
    // Flushed to the system at once: a crash later must not lose a line already shown.
    errno = 0;
    if (std::fwrite(out.data(), 1, out.size(), f->file) != out.size() ||
        std::fflush(f->file) != 0) {
        fail_with_errno(errno);
        std::clearerr(f->file);
        // On a full disk part of the line may have got out; the next line would be glued to
        // that stump. Cut the file back to where the line began (nothing is buffered, see
        // CVI_OpenFile), so the file holds whole lines only.
        if (sized) {
#ifdef _WIN32
            (void)_chsize_s(_fileno(f->file), before.st_size);
#else
            (void)ftruncate(fileno(f->file), before.st_size);
#endif
            std::fseek(f->file, 0, SEEK_END);
        }
        return kFileError;
    }
    return static_cast<int>(n);
}

int ReadLine(int handle, std::string& line, int maxBytes) {
    auto f = lookup(handle);
    if (!f || maxBytes < 0) return kFileError;
    std::lock_guard<std::mutex> guard(f->mutex);
    if (!f->can_read) return kFileError;
    prepare_for(*f, false);
    std::string kept;
    const auto limit = static_cast<std::size_t>(maxBytes);
    auto keep = [&](char c) {
        if (kept.size() < limit) kept += c;
    };
    bool any = false;
    bool pending_cr = false;
    for (;;) {
        const int c = std::fgetc(f->file);
        if (c == EOF) {
            if (std::ferror(f->file)) {
                fail_with_errno(errno, "read error");
                std::clearerr(f->file);
                return kFileError;
            }
            // A CR as the file's last byte is the start of a line end cut short.
            if (!any) return kFileEnd;
            break;
        }
        any = true;
        if (c == '\n') break;
        if (pending_cr) keep('\r');
        pending_cr = c == '\r';
        if (!pending_cr) keep(static_cast<char>(c));
    }
    line = std::move(kept);
    return static_cast<int>(line.size());
}

int ReadFileBytes(int handle, std::string& out, int maxBytes) {
    auto f = lookup(handle);
    if (!f || maxBytes < 0) return kFileError;
    std::lock_guard<std::mutex> guard(f->mutex);
    if (!f->can_read) return kFileError;
    prepare_for(*f, false);
    out.resize(static_cast<std::size_t>(maxBytes));
    const std::size_t n = std::fread(out.data(), 1, out.size(), f->file);
    out.resize(n);
    if (n == 0 && std::ferror(f->file)) {
        const int error = errno;
        std::clearerr(f->file);
        return fail_with_errno(error, "read error");
    }
    return static_cast<int>(n);
}

int FileStillAtPath(int handle, const char* path) {
    auto f = lookup(handle);
    if (!f || path == nullptr) return kFileError;
#ifdef _WIN32
    // An open file cannot be removed or replaced on Windows unless it was opened for that.
    std::error_code ec;
    return std::filesystem::is_regular_file(
               std::filesystem::path(reinterpret_cast<const char8_t*>(path)), ec)
               ? 1
               : 0;
#else
    std::lock_guard<std::mutex> guard(f->mutex);
    struct stat open_st {};
    struct stat path_st {};
    if (::fstat(fileno(f->file), &open_st) != 0 || ::stat(path, &path_st) != 0) return 0;
    return open_st.st_dev == path_st.st_dev && open_st.st_ino == path_st.st_ino ? 1 : 0;
#endif
}

bool IsRegularFileOrAbsent(const char* path) {
    if (path == nullptr) return false;
#ifdef _WIN32
    std::error_code ec;
    const auto st =
        std::filesystem::status(std::filesystem::path(reinterpret_cast<const char8_t*>(path)), ec);
    if (st.type() == std::filesystem::file_type::not_found) return true;
    return !ec && st.type() == std::filesystem::file_type::regular;
#else
    struct stat st {};
    if (::stat(path, &st) == 0) return S_ISREG(st.st_mode);
    return errno == ENOENT;
#endif
}

int CVI_CloseFile(int handle) {
    std::shared_ptr<FileEntry> f;
    {
        std::lock_guard<std::mutex> guard(g_table_mutex);
        auto it = g_files.find(handle);
        if (it == g_files.end()) return kFileError;
        f = std::move(it->second);
        g_files.erase(it);
    }
    std::lock_guard<std::mutex> guard(f->mutex);
    const int rc = std::fclose(f->file);
    f->file = nullptr;
    return rc == 0 ? 0 : kFileError;
}

int FindPattern(const char* buffer, int start, int count, const char* pattern, int caseSensitive,
                int fromRight) {
    if (buffer == nullptr || pattern == nullptr || start < 0 || count < -1) return -1;
    const std::size_t length = std::strlen(buffer);
    const auto from = static_cast<std::size_t>(start);
    if (from > length) return -1;
    std::size_t end = count == -1 ? length : from + static_cast<std::size_t>(count);
    if (end > length) end = length;
    const std::size_t plen = std::strlen(pattern);
    if (plen == 0 || plen > end - from) return -1;
    auto same = [&](char a, char b) {
        if (caseSensitive) return a == b;
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    auto matches_at = [&](std::size_t i) {
        for (std::size_t k = 0; k < plen; ++k) {
            if (!same(buffer[i + k], pattern[k])) return false;
        }
        return true;
    };
    const std::size_t last = end - plen;
    if (fromRight) {
        for (std::size_t i = last + 1; i-- > from;) {
            if (matches_at(i)) return static_cast<int>(i);
        }
    } else {
        for (std::size_t i = from; i <= last; ++i) {
            if (matches_at(i)) return static_cast<int>(i);
        }
    }
    return -1;
}

namespace {

// A name beside the target that no other save (of this or another process) picks at once.
std::string temporary_name(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    const auto ticks = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    return target + "." + std::to_string(pid) + "-" + std::to_string(ticks % 1000000007ULL) + "-" +
           std::to_string(counter.fetch_add(1)) + ".tmp";
}

#ifdef _WIN32

int save_replacing(const std::string& path, const std::string& content) {
    const std::wstring target = wide(path);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::wstring temp = wide(temporary_name(path));
        HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return kFileError;
        }
        bool ok = true;
        std::size_t done = 0;
        while (ok && done < content.size()) {
            const DWORD chunk =
                static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 20));
            DWORD written = 0;
            ok = WriteFile(h, content.data() + done, chunk, &written, nullptr) && written > 0;
            done += written;
        }
        ok = ok && FlushFileBuffers(h);
        ok = CloseHandle(h) && ok;
        ok = ok && MoveFileExW(temp.c_str(), target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!ok) DeleteFileW(temp.c_str());
        return ok ? 0 : kFileError;
    }
    return kFileError;
}

#else

int save_replacing(const std::string& path, const std::string& content) {
    // A link is followed: the file it points to is replaced, and the link stays a link.
    std::string target = path;
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        const auto resolved = std::filesystem::weakly_canonical(path, ec);
        if (ec) return kFileError;
        target = resolved.string();
    }
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) {  // a directory, a device...
        errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        return kFileError;
    }

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = temporary_name(target);
        // 0666 less the umask, as any new file of the user's: the temporary becomes the file.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return kFileError;
    }
    if (fd < 0) return kFileError;
    bool ok = true;
    // The file keeps the permissions it had; a save must not open it up or lock its owner out.
    if (replacing) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    std::size_t done = 0;
    while (ok && done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // Written through to the disk before the rename, so a crash right after it cannot leave an
    // empty file in the old one's place.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return kFileError;
    }
    // The rename itself reaches the disk with its directory.
    const auto dir = std::filesystem::path(target).parent_path();
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
    return 0;
}

#endif

}  // namespace

int SaveFileAtomically(const std::string& path, const std::string& content) {
    if (path.empty()) return fail_with_errno(0, "no file name");
    if (!IsRegularFileOrAbsent(path.c_str())) return fail_with_errno(0, "not a regular file");
    // On any failure the temporary goes and the old file stays whole.
    errno = 0;
    const int rc = save_replacing(path, content);
    if (rc != 0) {
        // Taking the temporary away again leaves errno as the failed step set it.
        fail_with_errno(errno, "the file could not be replaced");
    }
    return rc;
}

std::string LastFileError() {
    return g_last_error;
}
