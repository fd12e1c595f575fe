// The fixture of the checked-script tests: a folder of their own, the
// scripts written into it and read back.
#ifndef TREVAK_TESTS_SCRIPT_FOLDER_HXX
#define TREVAK_TESTS_SCRIPT_FOLDER_HXX

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "temp_folder.hxx"

namespace trevak::test
{

class ScriptFolder : public ::testing::Test
{
protected:
    // A checked script of the folder, by its path.
    std::string script(const std::string& name, const std::string& text)
    {
        const std::filesystem::path file = folder.path / name;
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }

    static std::string contents(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The names in the folder, so that a temporary left behind shows.
    std::set<std::string> entries() const
    {
        std::set<std::string> names;
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder.path))
        {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    TempFolder folder;
};

}  // namespace trevak::test

#endif
