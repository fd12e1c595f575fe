// The registration entry of trevak_cpp, observed in the host's registry, and
// what the library links against.
#include <cwchar>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kalorix_process.hxx"
#include "kalorix_version.h"
#include "output_stream/error_slot.hxx"
#include "registration_entry.hxx"

namespace
{

using Interface = types::Function::Interface;

const char library_path[] = TREVAK_TOOLBOX_DIR "/libtrevak_cpp.so";

class TrevakCppEntry : public trevak::test::RegistrationEntry
{
protected:
    TrevakCppEntry() : RegistrationEntry("trevak_cpp") {}
};

struct Row
{
    const wchar_t* name;
    Interface interface;
    // How the registered object gateway answers a call with no argument: it
    // tells which gateway it is.
    const char* answer;
};

// The answers also show that a gateway may report under a name other than its registered one:
// cpp_foo answers as cppfoo. The stack row has no answer, since the test leaves that row before
// reading it.
const Row rows[] = {
    {L"cpp_find", Interface::Stack, nullptr},
    {L"cpp_error", Interface::Object, "cerror: I'm waiting for only one argument.\n"},
    {L"cpp_foo", Interface::Object, "cppfoo: Wrong number of input argument(s): 2 expected.\n"},
    {L"cpp_sum", Interface::Object, "cpp_sum: Wrong number of input argument(s): 2 expected.\n"},
    {L"cpp_sub", Interface::Object, "cpp_sub: Wrong number of input argument(s): 2 expected.\n"},
    {L"cpp_multiplybypi", Interface::Object, "cppmultiplybypi: Wrong number of input argument(s): 1 expected.\n"},
};

TEST_F(TrevakCppEntry, RegistersExactlyTheRowThatMatchesOnItsInterface)
{
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.name, row.name + std::wcslen(row.name)));  // the names are ASCII
        // Without this, functions registered for earlier rows would remain, and the size of one
        // below would not show that this name added exactly one.
        registry()->clear();
        EXPECT_EQ(entry(row.name), 1);
        ASSERT_EQ(registry()->functions().size(), 1u);
        const std::shared_ptr<const types::Function> function = registry()->getFunction(row.name);
        ASSERT_NE(function, nullptr);
        EXPECT_EQ(function->getName(), row.name);
        EXPECT_EQ(function->getModule(), L"trevak_cpp");
        ASSERT_EQ(function->getInterface(), row.interface);
        if (row.interface == Interface::Stack)
        {
            // A stack gateway is identified by its address, which must be that of the symbol the
            // library exports.
            EXPECT_EQ(reinterpret_cast<void*>(function->stackGateway()), exported("kal_cpp_find"));
            continue;
        }
        ASSERT_NE(function->objectGateway(), nullptr);
        std::vector<types::InternalType*> in;
        std::vector<types::InternalType*> out;
        // This drops any error still held from before, so the one taken after the call can only
        // come from the call.
        kal::output::takeError();
        // One output is requested of every gateway, though cpp_foo needs two. It still answers
        // about its inputs, because it checks their count first.
        EXPECT_EQ(function->objectGateway()(in, 1, out), types::Callable::Error);
        const std::optional<kal::output::Error> reported = kal::output::takeError();
        ASSERT_TRUE(reported);
        EXPECT_EQ(reported->message, row.answer);
        EXPECT_TRUE(out.empty());
    }
}

// The replacement has the same seven characters in length, so it can be written over the storage
// the entry was given. A registry that kept the pointer would then hold xxxxxxx and not find
// cpp_sum.
TEST_F(TrevakCppEntry, KeepsItsOwnCopyOfTheName)
{
    std::wstring asked = L"cpp_sum";
    entry(asked.c_str());
    asked = L"xxxxxxx";
    EXPECT_NE(registry()->getFunction(L"cpp_sum"), nullptr);
}

// The match must be exact: a change of case, a space at either end, a missing or extra character,
// or the exported symbol's name all register nothing. The return value is 1 either way, so only
// the registry tells whether a name was known.
TEST_F(TrevakCppEntry, RegistersNothingForOtherNamesAndStillReturnsOne)
{
    const wchar_t* names[] = {L"c_sum", L"fortran_sum", L"CPP_FOO", L"cpp_foo ", L" cpp_foo", L"cpp_fo",
                              L"", L"cpp_multiplybypi6", L"kal_cpp_find", L"trevak_cpp"};
    for (const wchar_t* name : names)
    {
        EXPECT_EQ(entry(name), 1);
    }
    EXPECT_TRUE(registry()->functions().empty());
}

TEST_F(TrevakCppEntry, RegistersAgainWhenAskedAgain)
{
    entry(L"cpp_foo");
    ASSERT_NE(registry()->getFunction(L"cpp_foo"), nullptr);
    // The gateway pointer is copied out before the second registration, so the comparison does not
    // depend on the first function object staying in the registry.
    const types::Function::GW_FUNC gateway = registry()->getFunction(L"cpp_foo")->objectGateway();
    entry(L"cpp_foo");
    EXPECT_EQ(registry()->functions().size(), 1u);
    ASSERT_NE(registry()->getFunction(L"cpp_foo"), nullptr);
    EXPECT_EQ(registry()->getFunction(L"cpp_foo")->objectGateway(), gateway);
}

// The lines a command prints; it must succeed.
std::vector<std::string> linesOf(const std::vector<std::string>& command)
{
    // The status check is not fatal because gtest allows fatal assertions only in functions that
    // return void. After a failed command the caller still gets whatever lines were printed.
    const trevak::test::Run run = trevak::test::run(command);
    EXPECT_EQ(run.status, 0) << command.at(0) << ": " << run.err;
    std::vector<std::string> lines;
    std::istringstream text(run.out);
    for (std::string line; std::getline(text, line);)
    {
        lines.push_back(line);
    }
    return lines;
}

TEST(TrevakCppLibrary, IsLinkedAgainstLibcarithAndTheHostLibraries)
{
    std::set<std::string> needed;
    for (const std::string& line : linesOf({TREVAK_READELF, "-d", library_path}))
    {
        const std::size_t open = line.find("Shared library: [");
        if (open != std::string::npos)
        {
            // 17 is the length of the text searched for, so start is the first character of the
            // name. The name runs to the closing bracket: [libcarith.so] gives libcarith.so.
            const std::size_t start = open + 17;
            needed.insert(line.substr(start, line.find(']', start) - start));
        }
    }
    EXPECT_TRUE(needed.count("libcarith.so"));
    // The host libraries by their sonames, which carry the interface version.
    const std::string version = "." + std::to_string(KALORIX_INTERFACE_VERSION);
    // Only presence is checked, so further dependencies do not fail the test. With an interface
    // version of 3, the second name would be libast.so.3.
    for (const char* library : {"libapi_kalorix.so", "libast.so", "liboutput_stream.so", "libcore.so"})
    {
        EXPECT_TRUE(needed.count(library + version)) << library + version;
    }
}

}  // namespace
