#pragma once

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// A file in the temporary directory holding the given text, removed again
// when the object goes.
class TempXml {
public:
    explicit TempXml(std::string const& content)
    {
        static std::atomic<int> counter{0};
        path = (std::filesystem::temp_directory_path() /
                ("zentor_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".xml"))
                   .string();
        std::ofstream(path, std::ios::binary) << content;
    }
    ~TempXml() { std::remove(path.c_str()); }
    TempXml(TempXml const&) = delete;
    TempXml& operator=(TempXml const&) = delete;

    std::string path;
};
