// Each test process gets a HOME of its own, removed when the process ends.
//
// CTest runs the test processes in parallel; with one shared HOME, the
// settings, library and theme files one test writes would be read by another
// (the window, the theme start-up and the updater all keep files there).

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
class ProcessHome final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        for (const auto* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        {
            const char* value = std::getenv (name);
            saved_.push_back ({ name, value ? std::optional<std::string> (value) : std::nullopt });
            ::unsetenv (name);
        }
        home_ = std::make_unique<zib::test::ScratchFolder> ("velka-home");
        ::setenv ("HOME", home_->folder().getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        for (const auto& [name, value] : saved_)
        {
            if (value)
                ::setenv (name.c_str(), value->c_str(), 1);
            else
                ::unsetenv (name.c_str());
        }
        home_.reset();
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::unique_ptr<zib::test::ScratchFolder> home_;
};

// Registered before main runs; GoogleTest owns and deletes it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new ProcessHome());
} // namespace
