// Preloaded into a test's child process, it makes the disk fail as a bad sector does: a read of a
// file below the folder QUIRREL_FAILING_READ_FOLDER gives the file's first
// QUIRREL_FAILING_READ_AFTER bytes, then fails with the error number QUIRREL_FAILING_READ_ERROR
// (0: the file ends there, as one cut short since its length was taken). Every other read is the
// C library's. Built without the sanitizers: it runs before their runtime is loaded.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);

ReadFunction systemRead = nullptr;
const char* folder = nullptr;
size_t folderLength = 0;
off_t goodBytes = 0;
int failure = EIO;

__attribute__((constructor)) void takeFault()
{
    systemRead = reinterpret_cast<ReadFunction>(::dlsym(RTLD_NEXT, "read"));
    folder = std::getenv("QUIRREL_FAILING_READ_FOLDER");
    folderLength = folder ? std::strlen(folder) : 0;
    if (const char* after = std::getenv("QUIRREL_FAILING_READ_AFTER"))
        goodBytes = std::atoll(after);
    if (const char* error = std::getenv("QUIRREL_FAILING_READ_ERROR"))
        failure = std::atoi(error);
}

bool inFailingFolder(int fd)
{
    if (folderLength == 0)
        return false;
    char link[32];
    char path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, path, sizeof path);
    return length > static_cast<ssize_t>(folderLength) && std::memcmp(path, folder, folderLength) == 0
        && path[folderLength] == '/';
}

} // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    const int callersError = errno;
    if (!inFailingFolder(fd)) {
        errno = callersError;
        return systemRead(fd, buffer, count);
    }
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    errno = callersError;
    if (position < 0)
        return systemRead(fd, buffer, count);
    if (position >= goodBytes) {
        if (failure == 0)
            return 0;
        errno = failure;
        return -1;
    }
    const size_t left = static_cast<size_t>(goodBytes - position);
    return systemRead(fd, buffer, count < left ? count : left);
}
