// The ad fuzz targets' surroundings: a home folder of their own (settings,
// caches) and a movie player that finds no plugins, so every film fails at
// once and nothing leaves the machine.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path adsFuzzHome(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("velmora-fuzz-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("VELMORA_HOME", dir.c_str(), 1);
    ::setenv("GST_PLUGIN_SYSTEM_PATH_1_0", (dir / "no-plugins").c_str(), 1);
    ::setenv("GST_PLUGIN_PATH_1_0", (dir / "no-plugins").c_str(), 1);
    ::setenv("GST_REGISTRY_1_0", (dir / "registry.bin").c_str(), 1);
    return dir;
}
