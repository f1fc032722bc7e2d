#include <CLI/CLI.hpp>
#include <cstdio>

int main(int argc, char** argv) {
    CLI::App app{"Skater: ride a closed track, steer with a finger."};
    app.set_version_flag("--version", SKATER_VERSION);
    CLI11_PARSE(app, argc, argv);
    std::puts("skater " SKATER_VERSION);
    return 0;
}
