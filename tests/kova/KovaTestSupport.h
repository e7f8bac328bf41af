// A fresh home folder per test: VELMORA_HOME points into a scratch folder
// that does not exist yet, and the shared preference store, the launch
// flags and the record of failed saves start as at process start.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "kova/KOVAPreferences.h"
#include "kova/KOVAStats.h"
#include "platform/bundle/Home.h"
#include "platform/plist/AtomicFile.h"
#include "support/ScratchDir.h"

class KovaHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = testsupport::freshDir("kova-scratch", testsupport::currentTestName());
        home_ = root_ / "home";
        homeEnv_.emplace("VELMORA_HOME", home_.string());
        KOVAPreferences::resetSharedInstanceForTesting();
        KOVAStats::resetForTesting();
        KOVAStats::setStatisticsReporter(nullptr);
        ns::home::resetSaveFailuresForTesting();
    }

    void TearDown() override {
        ns::plist::setWriteFailureHook(nullptr);
        ns::home::resetSaveFailuresForTesting();
        KOVAPreferences::resetSharedInstanceForTesting();
        KOVAStats::resetForTesting();
        KOVAStats::setStatisticsReporter(nullptr);
        homeEnv_.reset();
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
    std::optional<testsupport::ScopedEnv> homeEnv_;
};
