// Loading gateway libraries with link, and calls into them: how many results
// a call asks for, arguments reaching a gateway uncopied, gateway errors and
// armed faults. The gateways are the tests' own fixture library.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <libintl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "ast/live_values.hxx"
#include "context.hxx"
#include "error_numbers.hxx"
#include "interp/interface_mark.hxx"
#include "interp/session.hxx"
#include "kalorix_version.h"
#include "temp_folder.hxx"

namespace
{

namespace fs = std::filesystem;
using kal::interp::Session;

const std::string fixture = FIXTURE_LIBRARY;

std::string linkAll()
{
    return "link(\"" + fixture +
           "\", \"fixture\", [\"fixture_count\" \"fixture_echo\" \"fixture_fail\" \"fixture_alloc\" "
           "\"fixture_recount\" \"fixture_nullcount\" \"fixture_shape\" \"fixture_stretch\"]);";
}

class Linked : public ::testing::Test
{
protected:
    Linked() : session(out, err)
    {
        if (!session.run(linkAll()))
        {
            ADD_FAILURE() << "the fixture did not load: " << err.str();
        }
    }

    // Runs code from a clean slate of output; the error reported, if any.
    std::optional<kal::output::Error> run(const std::string& code)
    {
        out.str("");
        err.str("");
        return session.run(code) ? std::nullopt : session.lastError();
    }

    std::ostringstream out;
    std::ostringstream err;
    Session session;
};

using trevak::test::TempFolder;

// Every failure of link is an error of one line. An entry is what the
// library itself defines under its own name: not a routine that dlsym finds
// in one of its dependencies, nor another function of its own; both are
// refused before anything is called.
TEST(Link, FailuresAreErrors)
{
    TempFolder folder;
    const std::string borrowed = (folder.path / "libKalerror.so").string();  // Kalerror: the host's
    const std::string renamed = (folder.path / "libother.so").string();
    fs::copy_file(fixture, borrowed);
    fs::copy_file(fixture, renamed);
    struct Case
    {
        std::string code;
        int number;
        std::string message;  // the start of it where the loader's own text follows
        bool prefix = false;
    };
    const std::string notLibrary = TREVAK_SOURCE_DIR "/tests/interp/CMakeLists.txt";
    const Case cases[] = {
        {"link(\"/nonexistent/libnone.so\", \"e\", \"f\")", 999,
         "link: Cannot load /nonexistent/libnone.so: /nonexistent/libnone.so: cannot open shared object file", true},
        {"link(\"" + notLibrary + "\", \"e\", \"f\")", 999, "link: Cannot load " + notLibrary + ": ", true},
        {"link(\"" + fixture + "\", \"no_such_entry\", \"fixture_count\")", 999,
         "link: " + fixture + " has no entry no_such_entry.\n"},
        {"link(\"" + fixture + "\", \"fixture\", \"ghost\")", 999,
         "link: " + fixture + " registered no function ghost.\n"},
        {"link(\"" + fixture + "\", \"fixture\", [\"fixture_count\"; \"ghost\"])", 999,
         "link: " + fixture + " registered no function ghost.\n"},
        {"link(1, \"e\", \"f\")", 999, "link: Wrong type for input argument #1: A string expected.\n"},
        {"link(\"a\", [\"e\" \"f\"], \"f\")", 999, "link: Wrong type for input argument #2: A string expected.\n"},
        {"link(\"a\", \"e\", 3)", 999, "link: Wrong type for input argument #3: A string matrix expected.\n"},
        {"link(\"a\", \"e\")", 77, "link: Wrong number of input argument(s): 3 expected.\n"},
        {"x = link(\"a\", \"e\", \"f\")", 999, "link gives no value.\n"},
        {"link(\"" + borrowed + "\", \"Kalerror\", \"fixture_count\")", 999,
         "link: " + borrowed + " does not define the entry Kalerror itself.\n"},
        {"link(\"" + renamed + "\", \"fixture\", \"fixture_count\")", 999,
         "link: The entry of " + renamed + " must be named other, not fixture.\n"},
        {"link(\"" + fixture + "\", \"Kalerror\", \"fixture_count\")", 999,
         "link: " + fixture + " does not define the entry Kalerror itself.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        std::ostringstream out;
        std::ostringstream err;
        Session session(out, err);
        EXPECT_FALSE(session.run(c.code));
        ASSERT_TRUE(session.lastError());
        EXPECT_EQ(session.lastError()->number, c.number);
        if (c.prefix)
        {
            EXPECT_EQ(session.lastError()->message.rfind(c.message, 0), 0u) << session.lastError()->message;
        }
        else
        {
            EXPECT_EQ(session.lastError()->message, c.message);
            // nothing printed by a borrowed routine called as an entry
            EXPECT_EQ(err.str(), "error " + std::to_string(c.number) + ": " + c.message);
        }
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str().find('\n'), err.str().size() - 1) << "one line: " << err.str();
    }
}

// A copy of the fixture whose interface mark says another version, or whose
// note is no mark at all (its owner renamed), as a library built against
// other headers would carry.
void copyMarked(const fs::path& to, std::optional<std::uint32_t> version)
{
    std::ifstream in(fixture, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::uint32_t header[] = {8, 4, KALORIX_NOTE_TYPE};
    const std::string note = std::string(reinterpret_cast<const char*>(header), sizeof header) + "Kalorix" + '\0';
    const std::size_t at = bytes.find(note);
    ASSERT_NE(at, std::string::npos) << "the fixture carries no mark";
    if (version)
    {
        std::memcpy(bytes.data() + at + note.size(), &*version, sizeof *version);
    }
    else
    {
        bytes[at + sizeof header] = 'k';
    }
    std::ofstream(to, std::ios::binary) << bytes;
}

// A library built for another interface version, or before there was one,
// is refused from its file: never opened, nothing of it run or registered.
TEST(Link, RefusesALibraryOfAnotherInterfaceVersionBeforeOpeningIt)
{
    TempFolder folder;
    const std::string host = std::to_string(KALORIX_INTERFACE_VERSION);
    struct Case
    {
        std::optional<std::uint32_t> version;
        std::string message;  // after "link: <path> "
    };
    const Case cases[] = {
        {std::nullopt, "carries no interface version, so it was built against an older kalorix; this host has "
                       "interface version " + host + ": rebuild it against this host.\n"},
        {KALORIX_INTERFACE_VERSION + 1, "was built for interface version " + std::to_string(KALORIX_INTERFACE_VERSION + 1) +
                                            " of kalorix, and this host has interface version " + host +
                                            ": rebuild it against this host.\n"},
        {0, "was built for interface version 0 of kalorix, and this host has interface version " + host +
                ": rebuild it against this host.\n"},
    };
    int made = 0;
    for (const Case& c : cases)
    {
        const fs::path sub = folder.path / std::to_string(made++);
        fs::create_directory(sub);
        const fs::path library = sub / "libfixture.so";
        copyMarked(library, c.version);
        SCOPED_TRACE(c.message);
        std::ostringstream out;
        std::ostringstream err;
        Session session(out, err);
        const auto before = symbol::Context::getInstance()->functions();
        EXPECT_FALSE(session.run("link(\"" + library.string() + "\", \"fixture\", \"fixture_greedy\")"));
        EXPECT_EQ(err.str(), "error 999: link: " + library.string() + " " + c.message);
        EXPECT_EQ(symbol::Context::getInstance()->functions(), before);
        EXPECT_EQ(dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "it was opened";
    }
    // The mark itself is what is read: the same copy with this host's version loads.
    copyMarked(folder.path / "libfixture.so", KALORIX_INTERFACE_VERSION);
    std::ostringstream out;
    std::ostringstream err;
    Session session(out, err);
    EXPECT_TRUE(session.run("link(\"" + (folder.path / "libfixture.so").string() + "\", \"fixture\", \"fixture_echo\")"))
        << err.str();
}

// A script link refuses, and the one line it says.
struct Refusal
{
    std::string code;
    std::string message;
};

// The refusal's code, run in a fresh session, fails with error 999 and the
// message alone.
void expectRefusal(const Refusal& refusal)
{
    SCOPED_TRACE(refusal.code);
    std::ostringstream out;
    std::ostringstream err;
    Session session(out, err);
    EXPECT_FALSE(session.run(refusal.code));
    EXPECT_EQ(err.str(), "error 999: " + refusal.message);
}

// What a C string cannot hold, and what is no file to load, are refused
// before any library is opened; a named pipe would block the open for good.
TEST(Link, RefusesNulBytesAndWhatIsNoRegularFileBeforeOpening)
{
    TempFolder folder;
    const fs::path pipe = folder.path / "libpipe.so";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(folder.path / "libfolder.so");
    const Refusal refusals[] = {
        {"link(\"" + fixture + "\\x00junk\", \"fixture\", \"fixture_count\")",
         "link: Wrong value for input argument #1: A string without NUL bytes expected.\n"},
        {"link(\"" + fixture + "\", \"fixture\\x00\", \"fixture_count\")",
         "link: Wrong value for input argument #2: A string without NUL bytes expected.\n"},
        {"link(\"" + fixture + "\", \"fixture\", [\"fixture_echo\" \"fixture_count\\x00x\"])",
         "link: Wrong value for input argument #3: Element 2 holds a NUL byte.\n"},
        {"link(\"" + pipe.string() + "\", \"pipe\", \"f\")",
         "link: Cannot load " + pipe.string() + ": it is not a regular file.\n"},
        {"link(\"" + (folder.path / "libfolder.so").string() + "\", \"folder\", \"f\")",
         "link: Cannot load " + (folder.path / "libfolder.so").string() + ": it is not a regular file.\n"},
        {"bindtextdomain(\"trevak\\x00probe\", \"x\")",
         "bindtextdomain: Wrong value for input argument #1: A string without NUL bytes expected.\n"},
        {"bindtextdomain(\"trevak_probe\", \"x\\x00y\")",
         "bindtextdomain: Wrong value for input argument #2: A string without NUL bytes expected.\n"},
    };
    for (const Refusal& refusal : refusals)
    {
        const auto before = symbol::Context::getInstance()->functions();
        expectRefusal(refusal);
        EXPECT_EQ(symbol::Context::getInstance()->functions(), before);
    }
}

// The mark in a note segment of alignment 8, after a note whose padding
// differs at 4 and at 8, is read as the format lays it out there.
TEST(Link, ReadsTheMarkInANoteSegmentOfAlignment8)
{
    std::ostringstream out;
    std::ostringstream err;
    Session session(out, err);
    EXPECT_TRUE(session.run("link(\"" ALIGNED_NOTES_LIBRARY "\", \"aligned_notes\", [])")) << err.str();
    EXPECT_EQ(err.str(), "");
    // The library is as it says: its mark's segment has alignment 8.
    const auto alignedNotes = [](dl_phdr_info* library, std::size_t, void*) {
        if (std::strcmp(library->dlpi_name, ALIGNED_NOTES_LIBRARY) != 0) return 0;
        for (int i = 0; i < library->dlpi_phnum; ++i)
        {
            if (library->dlpi_phdr[i].p_type == PT_NOTE && library->dlpi_phdr[i].p_align == 8) return 1;
        }
        return 0;
    };
    EXPECT_EQ(dl_iterate_phdr(alignedNotes, nullptr), 1);
}

// The ELF header of a library built for this host, as a hand-made file starts.
ElfW(Ehdr) hostHeader()
{
    ElfW(Ehdr) elf{};
    std::ifstream(fixture, std::ios::binary).read(reinterpret_cast<char*>(&elf), sizeof elf);
    return elf;
}

void write(const fs::path& to, const std::string& bytes) { std::ofstream(to, std::ios::binary) << bytes; }

std::string bytesOf(const auto& object) { return std::string(reinterpret_cast<const char*>(&object), sizeof object); }

// An ELF file for another byte order, word size or machine than the host's is
// refused with what it is for, before the loader sees it.
TEST(Link, SaysWhatAnotherMachinesFileIsFor)
{
    TempFolder folder;
    const bool little = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    const std::string host = kal::interp::machineName(kal::interp::hostMachine());
    const bool onAArch64 = kal::interp::hostMachine() == EM_AARCH64;
    struct Case
    {
        const char* file;
        void (*change)(ElfW(Ehdr)&);
        std::string message;  // after "link: Cannot load <path>: "
    };
    const Case cases[] = {
        {"liborder.so", [](ElfW(Ehdr)& elf) { elf.e_ident[EI_DATA] ^= ELFDATA2LSB ^ ELFDATA2MSB; },
         little ? "it is a big-endian ELF file, and this host is little-endian.\n"
                : "it is a little-endian ELF file, and this host is big-endian.\n"},
        {"libclass.so", [](ElfW(Ehdr)& elf) { elf.e_ident[EI_CLASS] ^= ELFCLASS32 ^ ELFCLASS64; },
         sizeof(void*) == 8 ? "it is a 32-bit ELF file, and this host is 64-bit.\n"
                            : "it is a 64-bit ELF file, and this host is 32-bit.\n"},
        {"libmachine.so",
         [](ElfW(Ehdr)& elf) { elf.e_machine = elf.e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64; },
         std::string("it is an ELF file for ") + (onAArch64 ? "x86-64" : "AArch64") + ", and this host runs on " +
             host + ".\n"},
        {"libunknown.so", [](ElfW(Ehdr)& elf) { elf.e_machine = 0x5a5a; },
         "it is an ELF file for machine number 23130, and this host runs on " + host + ".\n"},
    };
    for (const Case& c : cases)
    {
        const fs::path file = folder.path / c.file;
        ElfW(Ehdr) elf = hostHeader();
        c.change(elf);
        write(file, bytesOf(elf));
        expectRefusal({"link(\"" + file.string() + "\", \"x\", \"f\")",
                       "link: Cannot load " + file.string() + ": " + c.message});
    }
}

// A file of many note segments over one large region is read up to a bound
// on the bytes of notes, whatever the count of segments: a mark past it is
// not looked for, and the file is refused as unmarked. Within the bound the
// same mark is found, and the loader then says what the file is.
TEST(Link, ReadsABoundedAmountOfNotes)
{
    TempFolder folder;
    constexpr std::uint64_t region = 1 << 19;
    const std::uint32_t mark[] = {8, 4, KALORIX_NOTE_TYPE, 0, 0, KALORIX_INTERFACE_VERSION};
    struct Case
    {
        int segments;  // over the region, then one of the mark
        std::string message;
        bool prefix;
    };
    const fs::path file = folder.path / "libnotes.so";
    const Case cases[] = {
        {65534, "link: " + file.string() + " carries no interface version, so it was built against an older kalorix; "
                "this host has interface version " + std::to_string(KALORIX_INTERFACE_VERSION) +
                ": rebuild it against this host.\n", false},
        {1, "link: Cannot load " + file.string() + ": ", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.segments);
        ElfW(Ehdr) elf = hostHeader();
        elf.e_phoff = sizeof elf;
        elf.e_phnum = static_cast<decltype(elf.e_phnum)>(c.segments + 1);
        const std::uint64_t regionAt = sizeof elf + std::uint64_t{elf.e_phnum} * sizeof(ElfW(Phdr));
        std::string bytes = bytesOf(elf);
        ElfW(Phdr) segment{};
        segment.p_type = PT_NOTE;
        segment.p_align = 4;
        segment.p_offset = regionAt;
        segment.p_filesz = region;
        for (int i = 0; i < c.segments; ++i) bytes += bytesOf(segment);
        segment.p_offset = regionAt + region;
        segment.p_filesz = sizeof mark;
        bytes += bytesOf(segment);
        bytes.resize(regionAt + region);
        std::string markBytes = bytesOf(mark);
        std::memcpy(markBytes.data() + 12, KALORIX_NOTE_NAME, sizeof KALORIX_NOTE_NAME);
        write(file, bytes + markBytes);

        std::ostringstream out;
        std::ostringstream err;
        Session session(out, err);
        EXPECT_FALSE(session.run("link(\"" + file.string() + "\", \"notes\", \"f\")"));
        ASSERT_TRUE(session.lastError());
        if (c.prefix)
        {
            EXPECT_EQ(session.lastError()->message.rfind(c.message, 0), 0u) << session.lastError()->message;
            EXPECT_EQ(session.lastError()->message.find("interface version"), std::string::npos);
        }
        else
        {
            EXPECT_EQ(session.lastError()->message, c.message);
        }
    }
}

// Each name asked for must be registered by this library's entry, and no
// other name along with it: a name another library already holds, or one
// registered on the side, is refused.
TEST(Link, EachNameAskedForIsRegisteredByThisLibraryAlone)
{
    const std::string trevakC = TREVAK_TOOLBOX_DIR "/libtrevak_c.so";
    const Refusal refusals[] = {
        {"link(\"" + trevakC + "\", \"trevak_c\", \"c_sum\"); link(\"" + fixture + "\", \"fixture\", \"c_sum\")",
         "link: " + fixture + " registered no function c_sum.\n"},
        {"link(\"" + fixture + "\", \"fixture\", \"fixture_greedy\")",
         "link: " + fixture + " registered fixture_count when asked for fixture_greedy.\n"},
    };
    for (const Refusal& refusal : refusals)
    {
        expectRefusal(refusal);
    }
    // Asked again, a library registers its name anew: that is its own, and
    // hides nothing.
    std::ostringstream out;
    std::ostringstream err;
    Session session(out, err);
    EXPECT_TRUE(session.run(linkAll() + linkAll())) << err.str();
    EXPECT_EQ(err.str(), "");
}

TEST_F(Linked, HowManyResultsACallAsksFor)
{
    struct Case
    {
        const char* code;
        const char* out;  // each output is [inputs, results asked for]
    };
    const Case cases[] = {
        {"fixture_count()", "ans = 1x2 double\n  0 1\n"},
        {"fixture_count", "ans = 1x2 double\n  0 1\n"},  // a bare name calls with no arguments
        {"fixture_count(1, \"a\", true)", "ans = 1x2 double\n  3 1\n"},
        {"x = fixture_count(1)", "x = 1x2 double\n  1 1\n"},
        {"[x] = fixture_count(1)", "x = 1x2 double\n  1 1\n"},
        {"[a, b, c] = fixture_count(1, 2)",
         "a = 1x2 double\n  2 3\nb = 1x2 double\n  2 3\nc = 1x2 double\n  2 3\n"},
        {"[a b] = fixture_count", "a = 1x2 double\n  0 2\nb = 1x2 double\n  0 2\n"},
        {"[a, b] = fixture_echo(fixture_count(5, 6), 1)", "a = 1x2 double\n  2 1\nb = 1\n"},  // an argument asks for 1
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_FALSE(run(c.code));
        EXPECT_EQ(out.str(), c.out);
    }
}

TEST_F(Linked, ArgumentsReachTheGatewayUncopied)
{
    ASSERT_FALSE(run("x = [1 2; 3 4]; y = fixture_echo(x); [p, q] = fixture_echo(y, x);"));
    const types::InternalType* x = session.variable("x").get();
    EXPECT_EQ(session.variable("y").get(), x);
    EXPECT_EQ(session.variable("p").get(), x);
    EXPECT_EQ(session.variable("q").get(), x);

    // Calls release what they made: the count of live values stays put.
    const std::string calls = "y = fixture_echo(x); z = fixture_count(x, [1 2], \"s\"); fixture_count;";
    ASSERT_FALSE(run(calls));
    const long live = kal::ast::liveValues();
    ASSERT_FALSE(run(calls));
    EXPECT_EQ(kal::ast::liveValues(), live);
}

// The session keeps the room of a call's arguments and results from
// statement to statement, never the values in it: once the variables let go
// of a value, whatever the statement that passed it on did, only its maker
// holds it.
TEST_F(Linked, NoValueOutlivesTheStatementThatPassedItOn)
{
    struct Case
    {
        const char* code;
        bool clean;
    };
    const Case cases[] = {
        {"a = fixture_echo(v);", true},
        {"a = fixture_echo(v)", true},  // shown, then kept
        {"fixture_echo(fixture_echo(v));", true},
        {"[a, b] = fixture_echo(v, v, v);", true},
        {"[a, b] = fixture_echo(v, v)", true},
        {"[a] = v;", true},
        {"a = [fixture_echo(v) 1];", false},         // an element of four
        {"fixture_echo(v, nope);", false},           // an argument after it fails
        {"[a, b, c] = fixture_echo(v, v);", false},  // fewer values than asked for
        {"a = fixture_echo(fixture_echo(v), fixture_fail());", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        auto value = std::make_shared<types::Double>(2, 2);
        std::fill_n(value->get(), 4, 1.0);
        session.setVariable("v", value);
        EXPECT_EQ(run(c.code).has_value(), !c.clean);
        for (const char* name : {"v", "a", "b", "c", "ans"})
        {
            session.setVariable(name, nullptr);
        }
        EXPECT_EQ(value.use_count(), 1);
    }
}

TEST_F(Linked, GatewayErrorsAreReportedAndAssignNothing)
{
    struct Case
    {
        const char* code;
        int number;
        const char* message;
    };
    const Case cases[] = {
        {"r = fixture_fail()", 999, "fixture_fail: This function always fails.\n"},
        {"r = fixture_echo(fixture_fail())", 999, "fixture_fail: This function always fails.\n"},
        {"[r, s] = fixture_echo(1)", 78, "fixture_echo: Wrong number of output argument(s): at most 1 expected.\n"},
        {"r = fixture_echo()", 78, "fixture_echo: Wrong number of output argument(s): at most 0 expected.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        ASSERT_FALSE(run("r = 0; s = 0;"));
        std::optional<kal::output::Error> error = run(c.code);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->number, c.number);
        EXPECT_EQ(error->message, c.message);
        EXPECT_EQ(out.str(), "");
        EXPECT_FALSE(run("r, s"));
        EXPECT_EQ(out.str(), "ans = 0\nans = 0\n");
    }
}

// What a gateway writes through what the host handed it (its input count, an
// output slot, from its own context or from none) is the gateway's: the host
// counts, places and checks with what it keeps of its own, and a later call
// reads nothing an earlier one wrote.
TEST_F(Linked, AGatewaysWritesChangeNoCountOfTheHost)
{
    struct Case
    {
        const char* code;
        const char* out;
        int number = 0;  // the host's error, when not 0
        const char* message = "";
    };
    const Case cases[] = {
        {"fixture_recount(1)", "ans = 2\n"},
        {"fixture_recount(1, 5, 6)", "ans = 4\n"},  // 1 to 3 inputs: the host's own 3
        {"fixture_recount(100000)", "ans = 100001\n"},
        {"fixture_recount(-1, 7)", "ans = -1\n"},  // position 1 is input 1
        {"fixture_recount(-3, 5, 6, 7)", "", 77,
         "fixture_recount: Wrong number of input argument(s): 1 to 3 expected.\n"},
        {"fixture_recount(-5)", "", 21, "fixture_recount: Invalid position -4 for a new variable."},
        {"fixture_nullcount()", "ans = 1x2 double\n  0 0\n"},
        {"fixture_nullcount()", "ans = 1x2 double\n  0 0\n"},  // not the 77s of the call before
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        std::optional<kal::output::Error> error = run(c.code);
        EXPECT_EQ(out.str(), c.out);
        ASSERT_EQ(error.has_value(), c.number != 0) << (error ? error->message : "");
        if (error)
        {
            EXPECT_EQ(error->number, c.number);
            EXPECT_EQ(error->message, c.message);
        }
    }
}

// An object gateway may write a value's dimensions: a value it made may take
// any shape that holds its elements, and the host refuses one that does not;
// an input keeps the dimensions it had, and the call that changed them fails.
TEST_F(Linked, AGatewaysWritesToDimensionsLeaveEveryShapeWhole)
{
    const std::string noMatch =
        "fixture_shape: The gateway gave a value whose dimensions do not match its element count for output 1.\n";
    struct Case
    {
        const char* code;
        const char* out;
        std::string message;  // the host's error, when not empty
    };
    const Case cases[] = {
        {"fixture_shape(2, 3)", "ans = 2x3 double\n  1 3 5\n  2 4 6\n", ""},
        {"fixture_shape(6, 1)", "ans = 6x1 double\n  1\n  2\n  3\n  4\n  5\n  6\n", ""},
        {"fixture_shape(3, 3)", "", noMatch},
        {"fixture_shape(3, 0)", "", noMatch},
        {"fixture_shape(-2, -3)", "", noMatch},
        {"fixture_shape(100000, 100000)", "", noMatch},
        {"x = [1 2 3]; fixture_stretch(x)", "",
         "fixture_stretch: The gateway changed the dimensions of input argument #1.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        std::optional<kal::output::Error> error = run(c.code);
        EXPECT_EQ(out.str(), c.out);
        ASSERT_EQ(error.has_value(), !c.message.empty()) << (error ? error->message : "");
        if (error)
        {
            EXPECT_EQ(error->number, kal::errors::ContractError);
            EXPECT_EQ(error->message, c.message);
        }
    }
    ASSERT_FALSE(run("x = [4 5 6];"));
    ASSERT_TRUE(run("fixture_stretch(x)"));
    ASSERT_FALSE(run("x, size(x)"));
    EXPECT_EQ(out.str(), "ans = 1x3 double\n  4 5 6\nans = 1x2 double\n  1 3\n");
}

TEST_F(Linked, AnArmedFaultHitsTheNextGatewayCallOnly)
{
    std::optional<kal::output::Error> error = run("inject_fault(1); zeros(2); fixture_alloc()");
    ASSERT_TRUE(error) << "builtins are no gateway calls: the fault waits for fixture_alloc";
    EXPECT_EQ(error->message, "fixture_alloc: No more memory.\n");
    EXPECT_FALSE(run("fixture_alloc()"));
    EXPECT_EQ(out.str(), "ans = 1\n");
    EXPECT_FALSE(run("inject_fault(1); inject_fault(0); fixture_alloc()"));
    EXPECT_EQ(out.str(), "ans = 1\n");
}

TEST(Link, RelativePathsResolveAgainstTheScriptsFolder)
{
    TempFolder folder;
    fs::copy_file(fixture, folder.path / "libfixture.so");
    fs::create_directory(folder.path / "sub");
    std::ofstream(folder.path / "sub" / "load.kal") << "link(\"../libfixture.so\", \"fixture\", \"fixture_count\");\n"
                                                       "bindtextdomain(\"trevak_probe\", \"catalogues\");\n";
    std::ostringstream out;
    std::ostringstream err;
    Session session(out, err);

    EXPECT_TRUE(session.runFile(folder.path / "sub" / "load.kal")) << err.str();
    EXPECT_EQ(std::string(bindtextdomain("trevak_probe", nullptr)), (folder.path / "sub" / "catalogues").string());

    EXPECT_TRUE(session.run("link(\"libfixture.so\", \"fixture\", \"fixture_count\")", folder.path)) << err.str();
    EXPECT_FALSE(session.run("link(\"libfixture.so\", \"fixture\", \"fixture_count\")", folder.path / "sub"));
    EXPECT_EQ(session.lastError()->message.rfind("link: Cannot load " + (folder.path / "sub" / "libfixture.so").string(), 0),
              0u);
    EXPECT_TRUE(session.run("bindtextdomain(\"trevak_probe\", \"/elsewhere\")", folder.path));
    EXPECT_EQ(std::string(bindtextdomain("trevak_probe", nullptr)), "/elsewhere");
}

}  // namespace
