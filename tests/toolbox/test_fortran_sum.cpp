// trevak_fortran: its registration entry observed in the host's registry, and
// fortran_sum through the host with every misuse and every failure of a host
// operation.
#include "registration_entry.hxx"
#include "toolbox_session.hxx"

namespace
{

using trevak::test::Error;
using trevak::test::Expect;
using trevak::test::Failure;
using trevak::test::Result;

// Tests the trevak_fortran library in two parts. The first calls its registration entry directly
// and then inspects the host's registry, because the entry returns 1 whether or not it knows the
// name. The second calls fortran_sum from session statements and checks results, errors, the
// failures of host operations and the French messages. The two parts use separate fixtures, one
// built on the registration entry and one on a toolbox session.
class TrevakFortranEntry : public trevak::test::RegistrationEntry
{
protected:
    TrevakFortranEntry() : RegistrationEntry("trevak_fortran") {}
};

TEST_F(TrevakFortranEntry, RegistersFortranSumOnTheStackInterface)
{
    EXPECT_EQ(entry(L"fortran_sum"), 1);
    // Exactly one entry, so a call for one name must not register others along with it.
    ASSERT_EQ(registry()->functions().size(), 1u);
    const std::shared_ptr<const types::Function> function = registry()->getFunction(L"fortran_sum");
    // Ends the test on a null pointer, which the lines below would dereference.
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->getModule(), L"trevak_fortran");
    EXPECT_EQ(function->getInterface(), types::Function::Interface::Stack);
    // Compares addresses: the registered gateway must be the very function that the library
    // exports as kal_fsum.
    EXPECT_EQ(reinterpret_cast<void*>(function->stackGateway()), exported("kal_fsum"));
}

TEST_F(TrevakFortranEntry, RegistersNothingForOtherNamesAndStillReturnsOne)
{
    // Near misses of the real name: other case, a blank after or before it, one letter short,
    // empty, and the name of another function. Only an exact match may register anything.
    for (const wchar_t* name : {L"FORTRAN_SUM", L"Fortran_sum", L"fortran_sum ", L" fortran_sum", L"fortran_su", L"",
                                L"c_sum"})
    {
        EXPECT_EQ(entry(name), 1);
    }
    // The return value is 1 in every case above, so only the registry can show that the names were
    // refused.
    EXPECT_TRUE(registry()->functions().empty());
}

class FortranSum : public trevak::test::ToolboxSession
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(run("x = 2; a = [1 2; 3 4]; s = \"text\"; e = [];"));
        watched = {"x", "a", "s", "e"};
    }
};

struct Case
{
    const char* call;
    Expect want;
};

const char* const inputsMessage = "fortran_sum: Wrong number of input argument(s): 2 expected.\n";

// Builds the type error for one input: position 2 gives "fortran_sum: Wrong type for input
// argument #2: A scalar expected." and a newline.
std::string typeMessage(int position)
{
    return "fortran_sum: Wrong type for input argument #" + std::to_string(position) + ": A scalar expected.\n";
}

// The counterpart of typeMessage for an input that has the right type but is not 1x1.
std::string sizeMessage(int position)
{
    return "fortran_sum: Wrong size for input argument #" + std::to_string(position) + ": A scalar expected.\n";
}

// Both types are checked before either size, and input 1 before input 2 within each kind. So ([1 2
// 3], s) reports the type of input 2, while (a, [1 2]) reports the size of input 1. Empty inputs
// count as a wrong size, not a wrong type.
const Case cases[] = {
    {"fortran_sum(2, 3)", Result("5")},
    {"fortran_sum(x, 3)", Result("5")},
    {"fortran_sum(0.1, 0.2)", Result("0.30000000000000004")},
    {"fortran_sum(-0, -0)", Result("-0")},
    {"fortran_sum(Inf, -Inf)", Result("NaN")},
    {"fortran_sum(1e308, 1e308)", Result("Inf")},
    {"fortran_sum(complex(1, 2), 3)", Result("4")},  // a complex scalar counts by its real part
    {"fortran_sum(1)", Failure(77, inputsMessage)},
    {"fortran_sum()", Failure(77, inputsMessage)},
    {"fortran_sum(1, 2, 3)", Failure(77, inputsMessage)},
    {"[p, q] = fortran_sum(1, 2)", Failure(78, "fortran_sum: Wrong number of output argument(s): 1 expected.\n")},
    {"fortran_sum(s, s)", Failure(999, typeMessage(1))},
    {"fortran_sum(true, 1)", Failure(999, typeMessage(1))},
    {"fortran_sum(1, s)", Failure(999, typeMessage(2))},
    {"fortran_sum([1 2 3], s)", Failure(999, typeMessage(2))},  // types before sizes
    {"fortran_sum([1 2], 3)", Failure(999, sizeMessage(1))},
    {"fortran_sum(a, [1 2])", Failure(999, sizeMessage(1))},  // input 1 first
    {"fortran_sum([1; 2], 3)", Failure(999, sizeMessage(1))},
    {"fortran_sum(a, 3)", Failure(999, sizeMessage(1))},
    {"fortran_sum(e, 3)", Failure(999, sizeMessage(1))},
    {"fortran_sum(3, e)", Failure(999, sizeMessage(2))},
    {"fortran_sum(3, [1 2])", Failure(999, sizeMessage(2))},
};

TEST_F(FortranSum, GivesItsResultOrItsExactError)
{
    for (const Case& c : cases)
    {
        check(c.call, c.want);
    }
}

TEST_F(FortranSum, GivesARealOneByOneDouble)
{
    // The cast gives null for any other type, and the assertion below stops the test before the
    // pointer is used.
    auto result = std::dynamic_pointer_cast<types::Double>(value("fortran_sum(2, 3)"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->getRows(), 1);
    EXPECT_EQ(result->getCols(), 1);
    // The shown text alone would not settle the type, the shape and the missing imaginary part.
    EXPECT_FALSE(result->isComplex());
}

TEST_F(FortranSum, ReportsEveryFailureOfAHostOperation)
{
    // The gateway alternates between the inputs: it looks up both, then reads from each, then
    // reads from each again, and creates the output at position 3 last. That is why the two read
    // errors appear twice: they belong to separate operations with the same report.
    const std::vector<Error> want = {
        {21, "fortran_sum: No variable at position 1."},
        {21, "fortran_sum: No variable at position 2."},
        {23, "fortran_sum: Unable to read the variable at position 1."},
        {23, "fortran_sum: Unable to read the variable at position 2."},
        {23, "fortran_sum: Unable to read the variable at position 1."},
        {23, "fortran_sum: Unable to read the variable at position 2."},
        {26, "fortran_sum: No more memory for the variable at position 3."},
    };
    EXPECT_EQ(walkFaults("fortran_sum(2, 3)"), want);
}

TEST_F(FortranSum, TranslatesItsMessagesInTheDefaultDomain)
{
    // One call for each message and position: type and size for inputs 1 and 2, then both count
    // errors. Each call has only one mistake, so the order of the checks plays no part here.
    trevak::test::inFrench([&] {
        check("fortran_sum(s, 1)",
              Failure(999, "fortran_sum : Type erroné de l'argument d'entrée n°1 : un scalaire est attendu.\n"));
        check("fortran_sum(1, s)",
              Failure(999, "fortran_sum : Type erroné de l'argument d'entrée n°2 : un scalaire est attendu.\n"));
        check("fortran_sum([1 2], 1)",
              Failure(999, "fortran_sum : Taille erronée de l'argument d'entrée n°1 : un scalaire est attendu.\n"));
        check("fortran_sum(1, [1 2])",
              Failure(999, "fortran_sum : Taille erronée de l'argument d'entrée n°2 : un scalaire est attendu.\n"));
        check("fortran_sum(1)",
              Failure(77, "fortran_sum : Nombre d'arguments d'entrée incorrect : 2 attendu(s).\n"));
        check("[p, q] = fortran_sum(1, 2)",
              Failure(78, "fortran_sum : Nombre d'arguments de sortie incorrect : 1 attendu(s).\n"));
    });
}

}  // namespace
