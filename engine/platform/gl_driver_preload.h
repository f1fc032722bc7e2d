#pragma once
// Loads Mesa's OpenGL driver on a thread of its own while the caller goes
// on starting the window. The driver (and the compiler it links) is the
// largest library a window's first context maps, tens of milliseconds of
// loading that otherwise happen inside the window's creation; loaded here
// first, the driver's own load of the same file finds it there.
//
// Only a hint: without Mesa, or with its drivers elsewhere, nothing is
// loaded and nothing changes. Mesa's drivers are one file under many
// names, so its software driver's name stands for whichever it picks.
#include <filesystem>
#include <optional>
#include <thread>

namespace engine {

class GlDriverPreload {
public:
    GlDriverPreload();
    ~GlDriverPreload();
    GlDriverPreload(const GlDriverPreload&) = delete;
    GlDriverPreload& operator=(const GlDriverPreload&) = delete;

    // Where Mesa would load its software driver from: the first folder of
    // LIBGL_DRIVERS_PATH (a list split by colons) that holds it, or else
    // "dri" beside Mesa's GLX library. Nothing when there is no such file.
    static std::optional<std::filesystem::path> MesaDriverFile();

private:
    std::thread thread_;
};

}  // namespace engine
