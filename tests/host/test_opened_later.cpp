// The host libraries keep their thread-locals in the process's static block
// (-ftls-model=initial-exec, host/CMakeLists.txt). A program that opens them
// with dlopen rather than linking them gets them only while their
// thread-locals fit the room the C library keeps for that; this test links
// none of them but core.
#include <dlfcn.h>

#include <gtest/gtest.h>

namespace
{

TEST(OpenedLater, TheHostLibrariesOpenInAProgramThatDidNotLinkThem)
{
    void* api = dlopen(API_LIBRARY, RTLD_NOW | RTLD_LOCAL);  // and with it ast and output_stream
    ASSERT_NE(api, nullptr) << dlerror();
    EXPECT_EQ(dlclose(api), 0) << dlerror();
}

}  // namespace
