// A folder of a test's own for the files it writes: made empty under the system's temporary
// folder, named after the test and a random number so that runs side by side do not meet, and
// removed with everything in it when the test ends, whether it passed, failed or stopped early.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

struct TempFolder {
    std::filesystem::path path;

    TempFolder() {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "tileview";
        if (test) {
            name += std::string("_") + test->test_suite_name() + "_" + test->name();
        }
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
                c = '_';  // parameterised names carry slashes
            }
        }
        std::random_device random;
        path = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(random()));
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The path of a file in the folder.
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// A TempFolder that is the working folder while it lives, for code and tools that take plain
// file names; the previous working folder comes back before the folder is removed.
struct TempWorkingFolder {
    TempFolder folder;
    std::filesystem::path previous = std::filesystem::current_path();

    TempWorkingFolder() { std::filesystem::current_path(folder.path); }
    ~TempWorkingFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
    }
    TempWorkingFolder(const TempWorkingFolder&) = delete;
    TempWorkingFolder& operator=(const TempWorkingFolder&) = delete;
};
