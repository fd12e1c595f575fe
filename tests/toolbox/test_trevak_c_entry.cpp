// The registration entry of trevak_c, observed in the host's registry.
#include <string>

#include "registration_entry.hxx"

namespace
{

using Interface = types::Function::Interface;

// Calls the registration entry of trevak_c by function name, then reads back what it left in the
// host's registry. The fixture passes the library name to its base, which supplies entry(),
// registry() and exported(). A table pairs function names with their gateway symbol and interface;
// the tests cover exact names, near misses and a repeated call.
class TrevakCEntry : public trevak::test::RegistrationEntry
{
protected:
    TrevakCEntry() : RegistrationEntry("trevak_c") {}
};

struct Row
{
    const wchar_t* name;
    const char* gateway;
    Interface interface;
};

// One row per function the library holds; each registers itself alone.
const Row rows[] = {
    {L"c_sum", "kal_csum", Interface::Stack},
    {L"c_sub", "kal_csub", Interface::Stack},
    {L"c_multiplybypi", "kal_multiplybypi", Interface::Stack},
    {L"foo", "kal_foo", Interface::Stack},
    {L"c_error", "kal_cerror", Interface::Stack},
    {L"c_sum6", "kal_csum6", Interface::Value},
    {L"c_sub6", "kal_csub6", Interface::Value},
    {L"c_multiplybypi6", "kal_multiplybypi6", Interface::Value},
    {L"foo6", "kal_foo6", Interface::Value},
    {L"c_error6", "kal_cerror6", Interface::Value},
};

TEST_F(TrevakCEntry, RegistersExactlyTheRowThatMatches)
{
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.gateway));
        // Without this, functions from earlier rows would still be counted, and the size check
        // below would fail from the second row on.
        registry()->clear();
        EXPECT_EQ(entry(row.name), 1);
        ASSERT_EQ(registry()->functions().size(), 1u);
        const std::shared_ptr<const types::Function> function = registry()->getFunction(row.name);
        ASSERT_NE(function, nullptr);
        EXPECT_EQ(function->getModule(), L"trevak_c");
        EXPECT_EQ(function->getInterface(), row.interface);
        // Either kind of gateway becomes a void* so that one comparison serves both: c_sum6 is a
        // Value row, so its valueGateway() must be the address of kal_csum6.
        void* registered = row.interface == Interface::Stack ? reinterpret_cast<void*>(function->stackGateway())
                                                             : reinterpret_cast<void*>(function->valueGateway());
        EXPECT_EQ(registered, exported(row.gateway));
    }
}

TEST_F(TrevakCEntry, RegistersNothingForOtherNamesAndStillReturnsOne)
{
    const wchar_t* names[] = {L"C_SUM", L"c_sum ", L" c_sum", L"c_su", L"", L"c_sum6x", L"cpp_sum", L"fortran_sum"};
    for (const wchar_t* name : names)
    {
        EXPECT_EQ(entry(name), 1);
    }
    // One check after the loop covers all eight names, because nothing clears the registry between
    // them.
    EXPECT_TRUE(registry()->functions().empty());
}

TEST_F(TrevakCEntry, RegistersAgainWhenAskedAgain)
{
    entry(L"c_sub");
    entry(L"c_sub");
    // The repeated call must leave a single entry for the name, not two.
    EXPECT_EQ(registry()->functions().size(), 1u);
    EXPECT_NE(registry()->getFunction(L"c_sub"), nullptr);
}

}  // namespace
