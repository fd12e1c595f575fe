// kalorix [--toolbox DIR | --no-toolbox] [--keep-going] [-e CODE | FILE | -]
// Loads the toolbox (DIR/loader.kal, by default the one built beside this
// binary), then runs CODE, FILE, standard input or an interactive prompt.
// Exit status: 0 no error reported, 1 an error reported, 2 misuse.
#include <libintl.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "core/core.hxx"
#include "interp/parser.hxx"
#include "interp/session.hxx"

namespace fs = std::filesystem;

namespace
{

constexpr int misuseStatus = 2;

struct Options
{
    std::optional<fs::path> toolbox;  // the folder holding loader.kal
    bool noToolbox = false;
    bool keepGoing = false;
    std::optional<std::string> code;  // -e
    std::optional<fs::path> file;
    bool fromStdin = false;  // -
    bool help = false;
};

// What went wrong with the command line, as one line.
struct Misuse
{
    std::string message;
};

fs::path exeFolder()
{
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path(".") : exe.parent_path();
}

fs::path currentFolder()
{
    std::error_code error;
    fs::path here = fs::current_path(error);
    return error ? fs::path(".") : here;
}

void usage(std::ostream& out)
{
    out << gettext("Usage: kalorix [--toolbox DIR | --no-toolbox] [--keep-going] [-e CODE | FILE | -]\n"
                   "Runs kalorix code: CODE, the script FILE, standard input (with - or when it is not\n"
                   "a terminal), or else an interactive prompt.\n"
                   "  --toolbox DIR  load the toolbox laid out in DIR (runs DIR/loader.kal)\n"
                   "  --no-toolbox   load no toolbox (the default loads the one built beside kalorix)\n"
                   "  --keep-going   after an error, go on with the next statement\n"
                   "  -e CODE        run CODE\n"
                   "  --help         show this help\n"
                   "Exit status: 0 when no error was reported, 1 when one was, 2 for a misuse of the command.\n");
}

void oneScript(const Options& options)
{
    if (options.code || options.file || options.fromStdin)
    {
        throw Misuse{gettext("only one script can be given (-e CODE, FILE or -)")};
    }
}

Options parseArguments(int argc, char** argv)
{
    Options options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-')
        {
            oneScript(options);
            options.file = arg;
            continue;
        }
        if (arg == "--")
        {
            optionsEnded = true;
        }
        else if (arg == "-")
        {
            oneScript(options);
            options.fromStdin = true;
        }
        else if (arg == "--help" || arg == "-h")
        {
            options.help = true;
        }
        else if (arg == "--no-toolbox")
        {
            options.noToolbox = true;
        }
        else if (arg == "--keep-going")
        {
            options.keepGoing = true;
        }
        else if (arg == "--toolbox" || arg.rfind("--toolbox=", 0) == 0)
        {
            if (arg == "--toolbox" && i + 1 >= argc)
            {
                throw Misuse{gettext("--toolbox needs a folder")};
            }
            options.toolbox = arg == "--toolbox" ? fs::path(argv[++i]) : fs::path(arg.substr(10));
        }
        else if (arg == "-e")
        {
            if (i + 1 >= argc)
            {
                throw Misuse{gettext("-e needs the code to run")};
            }
            oneScript(options);
            options.code = argv[++i];
        }
        else
        {
            throw Misuse{std::string(gettext("unknown option ")) + arg + gettext(" (see kalorix --help)")};
        }
    }
    if (options.toolbox && options.noToolbox)
    {
        throw Misuse{gettext("--toolbox and --no-toolbox exclude each other")};
    }
    return options;
}

void checkScriptFile(const fs::path& file)
{
    std::error_code error;
    if (fs::is_directory(file, error))
    {
        throw Misuse{file.string() + gettext(" is a folder, not a script")};
    }
    std::ifstream probe(file);
    if (!probe)
    {
        throw Misuse{std::string(gettext("cannot open ")) + file.string() + ": " + std::strerror(errno)};
    }
}

int interactive(kal::interp::Session& session, bool keepGoing)
{
    std::string history;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    {
        history = (fs::path(home) / ".kalorix_history").string();
        read_history(history.c_str());
    }
    std::string pending;
    while (char* line = readline(pending.empty() ? "--> " : "... "))
    {
        std::string text = line;
        if (text.find_first_not_of(" \t") != std::string::npos)
        {
            add_history(line);
            if (!history.empty())
            {
                // Each line at once, so that a session killed by a signal keeps its history.
                std::error_code error;
                fs::exists(history, error) ? append_history(1, history.c_str()) : write_history(history.c_str());
            }
        }
        std::free(line);
        pending += text;
        pending += '\n';
        if (kal::interp::needsMoreInput(pending))
        {
            continue;
        }
        session.run(pending, currentFolder(), keepGoing);
        pending.clear();
        std::cout.flush();
    }
    std::cout << '\n';
    if (!history.empty())
    {
        history_truncate_file(history.c_str(), 1000);
    }
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv)
{
    kal::core::keepLargeBlocks();
    const fs::path here = exeFolder();
    std::setlocale(LC_ALL, "");
    bindtextdomain("kalorix", (here / ".." / "share" / "locale").c_str());
    bind_textdomain_codeset("kalorix", "UTF-8");
    textdomain("kalorix");

    Options options;
    std::optional<fs::path> loader;
    try
    {
        options = parseArguments(argc, argv);
        if (options.help)
        {
            usage(std::cout);
            return EXIT_SUCCESS;
        }
        if (!options.noToolbox)
        {
            loader = options.toolbox.value_or(here / ".." / "toolbox") / "loader.kal";
            std::error_code error;
            if (!fs::is_regular_file(*loader, error))
            {
                throw Misuse{std::string(gettext("no toolbox loader at ")) + loader->lexically_normal().string()};
            }
        }
        if (options.file)
        {
            checkScriptFile(*options.file);
        }
    }
    catch (const Misuse& misuse)
    {
        std::cerr << "kalorix: " << misuse.message << '\n';
        return misuseStatus;
    }

    kal::interp::Session session(std::cout, std::cerr);
    if (loader && !session.runFile(*loader))
    {
        return EXIT_FAILURE;
    }
    bool clean = true;
    if (options.code)
    {
        clean = session.run(*options.code, currentFolder(), options.keepGoing);
    }
    else if (options.file)
    {
        clean = session.runFile(*options.file, options.keepGoing);
    }
    else if (options.fromStdin || !isatty(STDIN_FILENO))
    {
        std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
        clean = session.run(text, currentFolder(), options.keepGoing);
    }
    else
    {
        return interactive(session, true);  // a prompt shows each error and goes on
    }
    std::cout.flush();
    return clean ? EXIT_SUCCESS : EXIT_FAILURE;
}
