// A fresh home folder per test: VELMORA_HOME points into a scratch folder
// that does not exist yet, and the shared preference store and the launch
// flags start as at process start.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "kova/KOVAPreferences.h"
#include "kova/KOVAStats.h"
#include "platform/plist/AtomicFile.h"

class KovaHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("VELMORA_HOME");
        if (base) oldHome_ = base;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) / "kova-scratch" /
                (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(root_);
        home_ = root_ / "home";
        ::setenv("VELMORA_HOME", home_.c_str(), 1);
        KOVAPreferences::resetSharedInstanceForTesting();
        KOVAStats::resetForTesting();
        KOVAStats::setStatisticsReporter(nullptr);
    }

    void TearDown() override {
        ns::plist::setWriteFailureHook(nullptr);
        KOVAPreferences::resetSharedInstanceForTesting();
        KOVAStats::resetForTesting();
        KOVAStats::setStatisticsReporter(nullptr);
        if (oldHome_)
            ::setenv("VELMORA_HOME", oldHome_->c_str(), 1);
        else
            ::unsetenv("VELMORA_HOME");
    }

    std::filesystem::path documents() const { return home_ / "Documents"; }
    std::filesystem::path prefsFile() const { return documents() / "preferences.plist"; }

    static void writeText(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string readText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path root_;
    std::filesystem::path home_;
    std::optional<std::string> oldHome_;
};
