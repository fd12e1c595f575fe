// A toolbox library opened as the host opens it, its registration entry at
// hand, and the host's registry empty around each test, so that a test sees
// exactly what the entry registered.
#ifndef TREVAK_TESTS_REGISTRATION_ENTRY_HXX
#define TREVAK_TESTS_REGISTRATION_ENTRY_HXX

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "context.hxx"

namespace trevak::test
{

class RegistrationEntry : public ::testing::Test
{
protected:
    using Entry = int (*)(const wchar_t*);

    // name: the library's, which is also its entry's.
    explicit RegistrationEntry(std::string name) : m_library(std::move(name)) {}

    void SetUp() override
    {
        const std::string path = TREVAK_TOOLBOX_DIR "/lib" + m_library + ".so";
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        entry = reinterpret_cast<Entry>(dlsym(library, m_library.c_str()));
        ASSERT_NE(entry, nullptr);
        registry()->clear();
    }
    void TearDown() override { registry()->clear(); }

    static symbol::Context* registry() { return symbol::Context::getInstance(); }
    void* exported(const char* name) const { return dlsym(library, name); }

    void* library = nullptr;
    Entry entry = nullptr;

private:
    std::string m_library;
};

}  // namespace trevak::test

#endif
