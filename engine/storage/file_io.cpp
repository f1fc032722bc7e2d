#include "engine/storage/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

namespace {

std::string Describe(const fs::path& path, std::string_view what, int err) {
    std::string s = "Cannot ";
    s += what;
    s += " \"" + path.string() + "\": ";
    s += std::strerror(err);
    return s;
}

bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

FileCommittedHook g_committed = nullptr;

void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Creates the temporary file new. O_EXCL never follows a link, so whatever
// stands under the name (a writer of an earlier process with our pid, or a
// planted link) is removed, not written through.
int CreateTemporary(const fs::path& temp) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(temp.c_str(), kFlags, 0644);
    if (fd < 0 && errno == EEXIST && ::unlink(temp.c_str()) == 0) fd = ::open(temp.c_str(), kFlags, 0644);
    return fd;
}

// A writer killed mid-save leaves its temporary file ("<name>.tmp-<pid>")
// behind; those of processes that no longer run are removed once a save
// has succeeded, so a phone that kills the game often does not fill up.
void RemoveStaleTemporaries(const fs::path& path) {
    const std::string prefix = path.filename().string() + ".tmp-";
    std::error_code ec;
    fs::directory_iterator it(path.has_parent_path() ? path.parent_path() : ".", ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        int pid = 0;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        const auto [end, fault] = std::from_chars(first, last, pid);
        if (fault != std::errc() || end != last || pid <= 0) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // still running, or not ours to judge
        std::error_code ignored;
        fs::remove(it->path(), ignored);
    }
}

bool IsRetryable(int err) { return err == EMFILE || err == ENFILE || err == ENOMEM || err == EAGAIN || err == EINTR; }

std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "of another kind";
}

fs::path FreeDamagedName(const fs::path& path) {
    std::error_code ec;
    for (int n = 1; n < 1000; ++n) {
        fs::path aside = path;
        aside += n == 1 ? std::string(".damaged") : ".damaged-" + std::to_string(n);
        // symlink_status: a dangling link under the name is taken, too.
        if (fs::symlink_status(aside, ec).type() == fs::file_type::not_found) return aside;
    }
    return {};
}

}  // namespace

FileResult WriteFileAtomically(const fs::path& path, std::string_view bytes) {
    const fs::path folder = path.parent_path();
    std::error_code ec;
    if (!folder.empty()) fs::create_directories(folder, ec);

    // The temporary name is unique per process so two writers never share it.
    fs::path temp = path;
    temp += ".tmp-" + std::to_string(::getpid());
    const int fd = CreateTemporary(temp);
    if (fd < 0) return {false, Describe(temp, "create", errno)};
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return {false, Describe(temp, "write", err)};
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return {false, Describe(temp, "write", err)};
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return {false, Describe(path, "replace", err)};
    }
    SyncFolder(folder);
    RemoveStaleTemporaries(path);
    if (g_committed) g_committed(path);
    return {};
}

void SetFileCommittedHook(FileCommittedHook hook) { g_committed = hook; }

ReadResult ReadWholeFile(const fs::path& path) {
    ReadResult result;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int err = errno;
        std::error_code ec;
        result.missing = !fs::exists(path, ec);
        result.error = Describe(path, "open", err ? err : ENOENT);
        return result;
    }
    // Read in one go when the size is known (asset files are megabytes);
    // whatever is left after it (a file that grew, or one with no size) is
    // read to its end.
    std::string bytes;
    std::error_code sizeError;
    const std::uintmax_t size = fs::is_regular_file(path, sizeError) ? fs::file_size(path, sizeError) : 0;
    if (!sizeError && size > 0) {
        bytes.resize(static_cast<size_t>(size));
        in.read(bytes.data(), static_cast<std::streamsize>(size));
        bytes.resize(static_cast<size_t>(in.gcount()));
        if (!in.bad()) in.clear();
    }
    if (!in.bad() && in.peek() != std::ifstream::traits_type::eof()) {
        std::ostringstream rest;
        rest << in.rdbuf();
        bytes += std::move(rest).str();
    }
    if (in.bad()) {
        result.error = Describe(path, "read", errno);
        return result;
    }
    result.bytes = std::move(bytes);
    return result;
}

ReadResult ReadDataFile(const fs::path& path, std::uintmax_t maxBytes, std::string_view kind) {
    ReadResult result;
    // O_NONBLOCK: opening a pipe must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        result.missing = err == ENOENT;
        result.retryable = IsRetryable(err);
        struct stat link {};
        if (err == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            result.error = "\"" + path.string() + "\" is a symbolic link, which is never followed";
        else
            result.error = Describe(path, "open", err);
        return result;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result.retryable = IsRetryable(errno);
        result.error = Describe(path, "examine", errno);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.error = "\"" + path.string() + "\" is not a regular file (it is " + KindOf(st.st_mode) + ")";
        return result;
    }
    const auto tooLarge = [&](std::uintmax_t size) {
        result.error = "\"" + path.string() + "\" holds " + std::to_string(size) + " bytes, more than " +
                       std::string(kind) + " can (" + std::to_string(maxBytes) + ")";
    };
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    if (size > maxBytes) {
        tooLarge(size);
        return result;
    }
    // Read at most one byte past the limit, so a file that grows while it
    // is read is refused rather than read without end.
    std::string bytes(static_cast<size_t>(size) + 1, '\0');
    size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() > maxBytes) break;
            bytes.resize(std::min<std::uintmax_t>(maxBytes + 1, bytes.size() * 2));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.retryable = IsRetryable(errno) && errno != EAGAIN;
            result.error = Describe(path, "read", errno);
            return result;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    if (done > maxBytes) {
        tooLarge(done);
        return result;
    }
    bytes.resize(done);
    result.bytes = std::move(bytes);
    return result;
}

fs::path KeepDamagedFileAside(const fs::path& path) {
    const fs::path aside = FreeDamagedName(path);
    if (aside.empty()) return {};
    std::error_code ec;
    fs::rename(path, aside, ec);
    if (ec) return {};
    if (g_committed) g_committed(aside);
    return aside;
}

fs::path KeepDamagedCopy(const fs::path& path, std::string_view bytes) {
    const fs::path aside = FreeDamagedName(path);
    if (aside.empty() || !WriteFileAtomically(aside, bytes)) return {};
    return aside;
}

}  // namespace engine
