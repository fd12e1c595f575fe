// A folder of a test's own under /tmp, removed with everything in it when the
// test ends.
#ifndef TREVAK_TEST_TEMP_FOLDER_HXX
#define TREVAK_TEST_TEMP_FOLDER_HXX

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace trevak::test
{

class TempFolder
{
public:
    TempFolder()
    {
        char name[] = "/tmp/kalorix-test-XXXXXX";
        if (mkdtemp(name) == nullptr)
        {
            throw std::runtime_error("cannot make a folder in /tmp");
        }
        path = name;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path path;
};

}  // namespace trevak::test

#endif
