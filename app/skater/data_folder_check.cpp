/*
 * Tests by doing: the folder is created if need be and a small probe file is made in it, and the
 * first step that fails becomes the message, with the system's reason.
 */
#include "app/skater/data_folder_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/storage/data_folder.h"

std::string DataFolderProblem() {
    const std::filesystem::path& folder = engine::DataFolder::Path();
    auto problem = [&](const std::string& why) {
        return "the data folder \"" + folder.string() + "\" cannot keep the game's progress (" + why +
               "); choose another with --data-dir";
    };
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return problem(error.message());
    // A file of our own that nothing else uses, made and removed at once.
    const std::filesystem::path probe = folder / (".skater-write-check-" + std::to_string(::getpid()));
    // O_EXCL makes a name already there a failure instead of opening it, and the process id keeps
    // two running games' names apart.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return problem(std::strerror(errno));
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}
