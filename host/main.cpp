// kalorix [--toolbox DIR... | --no-toolbox] [--keep-going] [--trace] [--fault-walk] [--step-limit SECONDS]
//         [-e CODE | FILE | -]
// kalorix --check [--update] FILE...
// kalorix --help | -h | --version
// Loads the toolboxes (each DIR/loader.kal in turn, by default the one built
// beside this binary), then runs CODE, FILE, standard input or an
// interactive prompt.
// Exit status: 0 no error reported, 1 an error reported (output that could not
// be written included), 2 misuse.
#include <fcntl.h>
#include <getopt.h>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/core.hxx"
#include "core/trace.hxx"
#include "crash_report.hxx"
#include "descriptor.hxx"
#include "interp/allocation_retry.hxx"
#include "interp/checked_script.hxx"
#include "interp/crash_place.hxx"
#include "interp/fault_walk.hxx"
#include "interp/messages.hxx"
#include "interp/parser.hxx"
#include "interp/session.hxx"
#include "out_of_memory.hxx"
#include "prompt.hxx"
#include "standard_streams.hxx"

namespace fs = std::filesystem;

namespace
{

using kal::interp::format;

// Turns a command line into one way of running kalorix code and the outcome into an exit status.
// Control goes from main to run, which has parseArguments fill an Options, opens or tests the
// files named, and then checks scripts, or loads the toolboxes and feeds code to a session. A
// misuse is thrown as UsageError from wherever it is noticed and ends in run's one handler, before
// a loader or script has run. A script FILE is opened once, and that descriptor is what gets read
// later.
constexpr int misuseStatus = 2;

// The command line as parseArguments read it. The optional members keep "not given" apart from an
// empty or zero value: -e '' still counts as a script. An empty toolboxes without noToolbox makes
// run add the default folder.
struct Options
{
    std::vector<fs::path> toolboxes;  // the folders holding loader.kal, in the order given
    bool noToolbox = false;
    bool keepGoing = false;
    bool trace = false;
    bool faultWalk = false;
    bool check = false;
    bool update = false;
    std::vector<fs::path> checked;    // the scripts --check runs
    std::optional<double> stepLimit;  // seconds
    std::optional<std::string> code;  // -e
    std::optional<fs::path> file;
    bool fromStdin = false;  // -
    bool help = false;
    bool version = false;
};

// What went wrong with the command line, as one line.
struct UsageError
{
    std::string message;
};

fs::path exeFolder()
{
    // The overload taking an error code doesn't throw. Where the link cannot be read, the paths
    // built on this folder resolve against the working directory.
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path(".") : exe.parent_path();
}

void usage(std::ostream& out)
{
    // One line for each form, the others after "or:", as help2man reads
    // them for the man page's synopsis.
    out << gettext("Usage: kalorix [--toolbox DIR... | --no-toolbox] [--keep-going] [--trace] [--fault-walk] "
                   "[--step-limit SECONDS] [-e CODE | FILE | -]\n"
                   "  or:  kalorix --check [--update] FILE...\n"
                   "  or:  kalorix --help | -h | --version\n"
                   "Runs kalorix code: CODE, the script FILE, standard input (with - or when it is not\n"
                   "a terminal), or else an interactive prompt.\n"
                   "  --toolbox DIR  load the toolbox laid out in DIR (runs DIR/loader.kal); given again,\n"
                   "                 load each in turn, a later one's functions replacing an earlier one's\n"
                   "  --no-toolbox   load no toolbox (the default loads the one built beside kalorix)\n"
                   "  --keep-going   after an error, go on with the next statement\n"
                   "  --trace        write each gateway call's host operations on standard error\n"
                   "  --fault-walk   run each statement once per fallible host operation it reaches,\n"
                   "                 failing that one, and report what the gateways did\n"
                   "  --step-limit SECONDS\n"
                   "                 with --fault-walk, end a step still running after SECONDS (10 by\n"
                   "                 default) and report it as a breach\n"
                   "  --check        run each checked script FILE, a .kal file whose statements are\n"
                   "                 followed by \"#> \" lines of what they must show, and report\n"
                   "                 each difference\n"
                   "  --update       with --check, write what each statement showed into FILE as\n"
                   "                 its expectations\n"
                   "  -e CODE        run CODE\n"
                   "  -h, --help     show this help\n"
                   "  --version      show the version\n"
                   "A value may also be joined to its option (-eCODE, --toolbox=DIR), and a long option\n"
                   "may be shortened while it stays unambiguous (--keep for --keep-going). After --, no\n"
                   "argument is an option, not even one that begins with -.\n"
                   "Each statement may be at most 1 GiB long.\n"
                   "Exit status: 0 when no error was reported, 1 when one was (output that could not be\n"
                   "written included), 2 for a misuse of the command.\n");
}

// Has to be called before a source is stored, since it looks only for one already there. With "-e
// 1 a.kal" the call for -e finds nothing, and the call for a.kal finds code set and throws.
void oneScript(const Options& options)
{
    if (options.code || options.file || options.fromStdin)
    {
        throw UsageError{gettext("only one script can be given (-e CODE, FILE or -)")};
    }
}

// Long options without a short form get values beyond any character, so
// that getopt_long's optopt tells them from short ones.
enum LongOnly
{
    // Must stay the smallest of these values: parseArguments takes any refused option at or above
    // it for a long one and looks its name up with longName.
    ToolboxOption = 256,
    NoToolboxOption,
    KeepGoingOption,
    HelpOption,
    VersionOption,
    TraceOption,
    FaultWalkOption,
    CheckOption,
    UpdateOption,
    StepLimitOption
};

// The null third field makes getopt_long return the fourth as its result. The entry of nulls ends
// the table for getopt_long and for the loops in badLongOption and longName, so new options go
// before it.
constexpr option longOptions[] = {
    {"toolbox", required_argument, nullptr, ToolboxOption},
    {"no-toolbox", no_argument, nullptr, NoToolboxOption},
    {"keep-going", no_argument, nullptr, KeepGoingOption},
    {"help", no_argument, nullptr, HelpOption},
    {"version", no_argument, nullptr, VersionOption},
    {"trace", no_argument, nullptr, TraceOption},
    {"fault-walk", no_argument, nullptr, FaultWalkOption},
    {"check", no_argument, nullptr, CheckOption},
    {"update", no_argument, nullptr, UpdateOption},
    {"step-limit", required_argument, nullptr, StepLimitOption},
    {nullptr, 0, nullptr, 0},
};

// The option getopt_long refused, as typed but without its value.
std::string refused(const char* arg)
{
    // "--frob=3" gives "--frob". Without a '=' find returns npos, and substr then keeps the whole
    // text.
    const std::string text = arg;
    return text.substr(0, text.find('='));
}

// getopt_long says no more than "?" for an unknown or an ambiguous long
// option; which of the two it was is found here.
UsageError badLongOption(const char* arg)
{
    const std::string typed = refused(arg);
    std::string candidates;
    int count = 0;
    for (const option* o = longOptions; o->name != nullptr; ++o)
    {
        // Dropping the two leading dashes leaves the prefix to compare. "--t" matches toolbox and
        // trace, so count ends at 2 and the message offers "--toolbox, --trace".
        if (std::string_view(o->name).starts_with(std::string_view(typed).substr(2)))
        {
            candidates += (count++ == 0 ? "--" : ", --") + std::string(o->name);
        }
    }
    // A prefix that fits a single option is accepted by getopt_long and doesn't get here, so below
    // two matches the option is unknown.
    if (count > 1)
    {
        return UsageError{format(gettext("option %s is ambiguous: it may be %s (see kalorix --help)"), typed.c_str(),
                                 candidates.c_str())};
    }
    return UsageError{format(gettext("unknown option %s (see kalorix --help)"), typed.c_str())};
}

// Turns the value getopt_long leaves in optopt back into the option's name for a message; empty
// when the table has no such value.
const char* longName(int value)
{
    for (const option* o = longOptions; o->name != nullptr; ++o)
    {
        if (o->val == value)
        {
            return o->name;
        }
    }
    return "";
}

// The value of --step-limit: seconds, as a decimal number in range.
double stepLimit(const char* text)
{
    const std::string_view typed = text;
    double seconds = 0;
    // from_chars ignores the locale that run has set, so the decimal sign is a point everywhere.
    // It skips neither blanks nor a plus sign, and stops at the first character that doesn't fit:
    // for "5s" it reads 5 but leaves end before the s, which the test below refuses.
    const auto [end, error] = std::from_chars(typed.data(), typed.data() + typed.size(), seconds);
    // isfinite is needed because from_chars also reads "inf" and "nan", and a NaN would pass both
    // range tests, every comparison with it being false.
    if (error != std::errc{} || end != typed.data() + typed.size() || !std::isfinite(seconds) ||
        seconds < kal::interp::kLeastStepLimit || seconds > kal::interp::kMostStepLimit)
    {
        // The bounds are spelled out in the text, and in its translations, so they don't follow a
        // change of kLeastStepLimit or kMostStepLimit.
        throw UsageError{
            format(gettext("--step-limit takes a number of seconds from 0.001 to 1000000, not '%s'"), text)};
    }
    return seconds;
}

// Reads the options first, then the operands, and only then tests which go together, so that their
// order on the command line doesn't matter. Since the whole line is read before run acts on help
// or version, "--help --bogus" is still a misuse. Throws UsageError at the first thing wrong.
Options parseArguments(int argc, char** argv)
{
    Options options;
    opterr = 0;  // every complaint is ours, one line, translated
    // ':' first: a missing value is told apart from an unknown option.
    for (int got; (got = getopt_long(argc, argv, ":e:h", longOptions, nullptr)) != -1;)
    {
        switch (got)
        {
        case 'e':
            oneScript(options);
            options.code = optarg;
            break;
        case 'h':
        case HelpOption:
            options.help = true;
            break;
        case VersionOption:
            options.version = true;
            break;
        case ToolboxOption:
            if (*optarg == '\0')
            {
                throw UsageError{gettext("--toolbox needs a folder")};  // not the current folder by accident
            }
            options.toolboxes.emplace_back(optarg);
            break;
        case NoToolboxOption:
            options.noToolbox = true;
            break;
        case KeepGoingOption:
            options.keepGoing = true;
            break;
        case TraceOption:
            options.trace = true;
            break;
        case FaultWalkOption:
            options.faultWalk = true;
            break;
        case CheckOption:
            options.check = true;
            break;
        case UpdateOption:
            options.update = true;
            break;
        case StepLimitOption:
            options.stepLimit = stepLimit(optarg);
            break;
        case ':':
            // For a missing value optopt holds the option's own value, a character or a LongOnly
            // one. The last branch stands for --toolbox, the one other option with a required
            // value; another such option needs a branch of its own.
            throw UsageError{optopt == 'e'               ? gettext("-e needs the code to run")
                             : optopt == StepLimitOption ? gettext("--step-limit needs a number of seconds")
                                                         : gettext("--toolbox needs a folder")};
        default:
            // optopt is 0 for a long option that is unknown or ambiguous. getopt_long has already
            // stepped past it, so it is the argument before optind.
            if (optopt == 0)
            {
                throw badLongOption(argv[optind - 1]);
            }
            // A long option that takes no value was given one: "--trace=1" leaves TraceOption in
            // optopt.
            if (optopt >= ToolboxOption)
            {
                throw UsageError{format(gettext("option --%s takes no value (see kalorix --help)"), longName(optopt))};
            }
            const std::string shortOption = {'-', static_cast<char>(optopt)};
            throw UsageError{format(gettext("unknown option %s (see kalorix --help)"), shortOption.c_str())};
        }
    }
    // With --check every operand is a script to check, "-" included, which run refuses later. The
    // loop after this one then starts at argc and does nothing.
    for (int i = optind; i < argc && options.check; ++i)
    {
        options.checked.emplace_back(argv[i]);
    }
    // A second operand is caught by oneScript. A lone "-" means standard input even after "--"; a
    // file of that name can be given as "./-".
    for (int i = options.check ? argc : optind; i < argc; ++i)
    {
        oneScript(options);
        if (std::strcmp(argv[i], "-") == 0)
        {
            options.fromStdin = true;
        }
        else
        {
            options.file = argv[i];
        }
    }
    if (!options.toolboxes.empty() && options.noToolbox)
    {
        throw UsageError{gettext("--toolbox and --no-toolbox exclude each other")};
    }
    if (options.update && !options.check)
    {
        throw UsageError{gettext("--update needs --check")};
    }
    // file and fromStdin need no test here, since with --check the operands went to checked.
    // --trace and the toolbox options may be combined with it.
    if (options.check && (options.code || options.faultWalk || options.keepGoing))
    {
        throw UsageError{gettext("--check runs checked scripts alone: not with -e, --fault-walk or --keep-going")};
    }
    if (options.check && options.checked.empty())
    {
        throw UsageError{gettext("--check needs at least one checked script")};
    }
    if (options.stepLimit && !options.faultWalk)
    {
        throw UsageError{gettext("--step-limit applies to --fault-walk alone")};
    }
    // Only a terminal is refused: piped input is walked without a "-", just as a plain run would
    // read it.
    if (options.faultWalk && !options.code && !options.file && !options.fromStdin && isatty(STDIN_FILENO))
    {
        throw UsageError{gettext("--fault-walk needs a script (-e CODE, FILE or -)")};
    }
    return options;
}

// The script, opened once and read from that one descriptor: a pipe or a
// terminal gives its bytes to one reader only.
int openScript(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        throw UsageError{format(gettext("cannot open %s: %s"), file.c_str(), std::strerror(errno))};
    }
    struct stat status = {};
    // Opening a folder for reading succeeds, so it has to be told apart here, or it would fail
    // only once read. The descriptor is a bare int, closed by hand before the throw. On success it
    // passes to the caller, which must close it or keep it.
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode))
    {
        ::close(fd);
        throw UsageError{format(gettext("%s is a folder, not a script"), file.c_str())};
    }
    return fd;
}

// The walk reads its script through a session as the run of it would, a
// file from its one open (script).
bool runFaultWalk(const Options& options, int script)
{
    // Picks the source in the same order as run does: code, file, standard input. The session
    // comes from faultWalk, so the one run made is not used in this mode. options is captured by
    // reference and must outlive the walk.
    const auto read = [&options, script](kal::interp::Session& reader) {
        if (options.code)
        {
            return reader.run(*options.code, kal::interp::workingDirectory(), options.keepGoing);
        }
        if (options.file)
        {
            return reader.runOpenFile(script, *options.file, options.keepGoing);
        }
        return reader.runStandardInput(options.keepGoing);
    };
    return kal::interp::faultWalk(read, options.stepLimit.value_or(kal::interp::kDefaultStepLimit), std::cout,
                                  std::cerr);
}

fs::path historyFile()
{
    // An empty HOME is treated like an unset one, as joining the name to it would put the history
    // in the working directory. With HOME=/tmp the result is /tmp/.kalorix_history.
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? fs::path(home) / ".kalorix_history" : fs::path();
}

// Gathers lines in pending until they make complete input, runs that, and starts over. Errors in
// statements don't affect the status returned; only output that cannot be written makes it a
// failure.
int interactive(kal::interp::Session& session, bool keepGoing)
{
    std::cout << format(gettext("kalorix %s: functions() lists the functions, Ctrl-D leaves.\n"), KALORIX_VERSION);
    kal::Prompt prompt(session, historyFile());
    std::string pending;
    std::string line;
    for (;;)
    {
        const kal::Prompt::Read got = prompt.read(pending.empty() ? "--> " : "... ", line);
        // Lines still in pending when the input ends are discarded, not run.
        if (got == kal::Prompt::Read::End)
        {
            break;
        }
        if (got == kal::Prompt::Read::Dropped)
        {
            // Drops the earlier lines of an unfinished statement too, so the next prompt is "--> "
            // again.
            pending.clear();
            continue;
        }
        pending += line;
        pending += '\n';
        if (kal::interp::needsMoreInput(pending))
        {
            continue;
        }
        // Comes before the run, so a statement is remembered with all its lines whether or not it
        // reports an error.
        prompt.remember(pending);
        session.run(pending, kal::interp::workingDirectory(), keepGoing);
        pending.clear();
        if (!kal::standardOutputWritten())
        {
            return EXIT_FAILURE;  // what follows would be lost too; the failure is reported at the end
        }
    }
    // Ends the prompt's line, so that what the shell writes next starts on a line of its own.
    std::cout << '\n';
    return EXIT_SUCCESS;
}

int run(int argc, char** argv)
{

    const fs::path here = exeFolder();
    // The locale and the text domain must be set before anything is translated, including
    // parseArguments' complaints. The two translate calls follow for the same reason: main had the
    // out-of-memory report prepared in English, and this replaces it.
    std::setlocale(LC_ALL, "");
    bindtextdomain("kalorix", (here / KALORIX_LOCALE_FROM_BINARY).c_str());
    bind_textdomain_codeset("kalorix", "UTF-8");
    textdomain("kalorix");
    kal::translateOutOfMemory();
    kal::translateCrashReport();

    Options options;
    std::vector<fs::path> loaders;
    // Declared outside the try because the script is read long after it, from the descriptor
    // opened there.
    kal::Descriptor script;
    try
    {
        options = parseArguments(argc, argv);
        if (options.help)
        {
            usage(std::cout);
            return EXIT_SUCCESS;
        }
        if (options.version)
        {
            std::cout << "kalorix " KALORIX_VERSION "\n";
            return EXIT_SUCCESS;
        }
        // The default toolbox is tested below like a given one, so a missing one is a misuse
        // unless --no-toolbox is given.
        if (!options.noToolbox && options.toolboxes.empty())
        {
            options.toolboxes.push_back(here / KALORIX_TOOLBOX_FROM_BINARY);
        }
        for (const fs::path& toolbox : options.toolboxes)
        {
            // Tidies the path by its text alone, without looking at the disk: "./box//loader.kal"
            // becomes "box/loader.kal", the form messages show.
            const fs::path loader = (toolbox / "loader.kal").lexically_normal();
            std::error_code error;
            // With an error code passed, a failure such as a missing folder yields false instead
            // of an exception, and so ends in the same message.
            if (!fs::is_regular_file(loader, error))
            {
                throw UsageError{format(gettext("no toolbox loader at %s"), loader.c_str())};
            }
            // Unreadable is as fatal as missing: the toolbox cannot load.
            if (access(loader.c_str(), R_OK) != 0)
            {
                throw UsageError{
                    format(gettext("cannot read the toolbox loader %s: %s"), loader.c_str(), std::strerror(errno))};
            }
            loaders.push_back(loader);
        }
        if (options.file)
        {
            // Opened before any loader runs, so a script that cannot be opened is a misuse with
            // status 2 and has no side effects.
            script.fd = openScript(*options.file);
        }
        for (const fs::path& file : options.checked)
        {
            // Each is read in a process of its own, and perhaps rewritten:
            // a file, not a pipe, which is not opened here to find out.
            if (file == "-")
            {
                throw UsageError{gettext("--check reads its scripts from files, not from standard input (-)")};
            }
            struct stat status = {};
            // A missing file or a folder is let through on purpose: openScript below has the
            // fitting message for each.
            if (::stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
            {
                throw UsageError{
                    format(gettext("%s is not a regular file: a checked script is read twice"), file.c_str())};
            }
            ::close(openScript(file));
            // Markdown files can be checked but not updated. Coming after the open, this leaves a
            // missing file reported as one that cannot be opened.
            if (options.update && kal::interp::isMarkdown(file))
            {
                throw UsageError{
                    format(gettext("--update writes checked scripts, not the Markdown file %s"), file.c_str())};
            }
        }
    }
    catch (const UsageError& misuse)
    {
        kal::complain(misuse.message);
        return misuseStatus;
    }

    // Set before the toolboxes load, so that their loaders are traced as well.
    kal::trace::setPrinting(options.trace);
    if (options.code)
    {
        kal::crash::nameCodeGivenAsText("-e");
    }
    if (options.check)
    {
        // The loaders are passed on instead of being run here, because each script is read in a
        // process of its own.
        const bool passed = kal::interp::checkScripts(options.checked, loaders, options.trace, options.update, std::cout);
        return passed ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    // A failed loader ends the program with status 1 even under --keep-going, which applies to the
    // user's statements only.
    if (!kal::interp::loadToolboxes(loaders, options.trace, std::cout, std::cerr))
    {
        return EXIT_FAILURE;
    }
    kal::interp::Session session(std::cout, std::cerr);
    bool clean = true;
    // Tested first because --fault-walk goes along with any of the sources below and changes what
    // is done with them.
    if (options.faultWalk)
    {
        clean = runFaultWalk(options, script.fd);
    }
    else if (options.code)
    {
        clean = session.run(*options.code, kal::interp::workingDirectory(), options.keepGoing);
    }
    else if (options.file)
    {
        clean = session.runOpenFile(script.fd, *options.file, options.keepGoing);
    }
    else if (options.fromStdin || !isatty(STDIN_FILENO))
    {
        // Input that is not a terminal is taken as a script even without "-", so "kalorix < a.kal"
        // shows no prompt.
        clean = session.runStandardInput(options.keepGoing);
    }
    else
    {
        return interactive(session, true);  // a prompt shows each error and goes on
    }
    return clean ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

// Puts the process-wide handlers in place before run, so that they already cover reading the
// command line. Of exceptions, only bad_alloc is caught here; others reach the terminate handler
// that catchOutOfMemory installed, which hands them to the runtime's own.
int main(int argc, char** argv)
{
    kal::holdStandardDescriptors();
    kal::catchOutOfMemory();
    kal::interp::giveBackBeforeAllocationsFail();
    kal::reportCrashes();
    // Stays as it is when bad_alloc cuts run short, so running out of memory exits with status 1.
    int status = EXIT_FAILURE;
    try
    {
        status = run(argc, argv);
    }
    catch (const std::bad_alloc&)
    {
        // The session reports its own; this is for memory running out around it.
        kal::reportOutOfMemory();
    }
    // Both ways out of the try come through here, and the value returned is the exit status, so
    // output that fails to be written at the very end can still count as an error.
    return kal::closeStandardStreams(status);
}
