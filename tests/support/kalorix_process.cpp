#include "kalorix_process.hxx"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace trevak::test
{
namespace
{

std::string slurp(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

Run kalorix(const std::vector<std::string>& args, const std::string& input,
            const std::map<std::string, std::string>& env, const std::function<void()>& inChild)
{
    char folder[] = "/tmp/kalorix-run-XXXXXX";
    if (mkdtemp(folder) == nullptr)
    {
        return {};
    }
    const std::string in = std::string(folder) + "/in";
    const std::string out = std::string(folder) + "/out";
    const std::string err = std::string(folder) + "/err";
    std::ofstream(in, std::ios::binary) << input;

    const std::string binary = TREVAK_BUILD_DIR "/bin/kalorix";
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& arg : args)
    {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0)
    {
        for (const auto& [name, value] : env)
        {
            value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
        }
        const int fds[] = {open(in.c_str(), O_RDONLY), open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                           open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
        for (int target = 0; target < 3; ++target)
        {
            dup2(fds[target], target);
            close(fds[target]);
        }
        if (inChild)
        {
            inChild();
        }
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    Run run;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
    {
        run.status = WEXITSTATUS(status);
    }
    run.out = slurp(out);
    run.err = slurp(err);
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(err.c_str());
    rmdir(folder);
    return run;
}

RunningKalorix::RunningKalorix(const std::vector<std::string>& args, const std::map<std::string, std::string>& env)
{
    char folder[] = "/tmp/kalorix-running-XXXXXX";
    int in[2];
    if (mkdtemp(folder) == nullptr || pipe2(in, O_CLOEXEC) != 0)
    {
        return;
    }
    m_folder = folder;
    const std::string out = m_folder + "/out";
    const std::string err = m_folder + "/err";
    const std::string binary = TREVAK_BUILD_DIR "/bin/kalorix";
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& arg : args)
    {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    m_child = fork();
    if (m_child == 0)
    {
        for (const auto& [name, value] : env)
        {
            value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
        }
        const int fds[] = {in[0], open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                           open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
        for (int target = 0; target < 3; ++target)
        {
            dup2(fds[target], target);
        }
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    m_input = in[1];
}

RunningKalorix::~RunningKalorix() { finish(); }

bool RunningKalorix::run(const std::string& code)
{
    for (std::size_t written = 0; written < code.size();)
    {
        const ssize_t wrote = ::write(m_input, code.data() + written, code.size() - written);
        if (wrote <= 0)
        {
            return false;
        }
        written += static_cast<std::size_t>(wrote);
    }
    // Done when the pipe is empty and kalorix sleeps reading it: it reads
    // only once the statements it holds have run. (The CTest timeout bounds
    // the wait, should it never come.)
    const std::string wchan = "/proc/" + std::to_string(m_child) + "/wchan";
    while (true)
    {
        int unread = 0;
        std::string waiting;
        std::ifstream(wchan) >> waiting;
        if (waitpid(m_child, nullptr, WNOHANG) != 0)
        {
            return false;
        }
        if (ioctl(m_input, FIONREAD, &unread) == 0 && unread == 0 && waiting.find("pipe_read") != std::string::npos)
        {
            return true;
        }
        usleep(1000);
    }
}

Run RunningKalorix::finish()
{
    Run run;
    if (m_finished || m_child <= 0)
    {
        return run;
    }
    m_finished = true;
    close(m_input);
    int status = 0;
    if (waitpid(m_child, &status, 0) == m_child && WIFEXITED(status))
    {
        run.status = WEXITSTATUS(status);
    }
    for (const char* name : {"/out", "/err"})
    {
        const std::string path = m_folder + name;
        (name[1] == 'o' ? run.out : run.err) = slurp(path);
        std::remove(path.c_str());
    }
    rmdir(m_folder.c_str());
    return run;
}

std::string tokens(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    std::string result;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string word;
        std::string joined;
        while (words >> word)
        {
            if (!joined.empty())
            {
                joined += ' ';
            }
            joined += word;
        }
        if (!result.empty())
        {
            result += '\n';
        }
        result += joined;
    }
    return result;
}

const std::map<std::string, std::string> untranslatedEnvironment = {{"LANGUAGE", ""}, {"LC_ALL", "C"}};
const std::map<std::string, std::string> frenchEnvironment = {{"LANGUAGE", "fr"}, {"LC_ALL", "C.UTF-8"}};

void expectCommand(const Command& command)
{
    std::string line;
    for (const std::string& arg : command.args)
    {
        line += " '" + arg + "'";
    }
    SCOPED_TRACE("kalorix" + line);
    const Run run = kalorix(command.args, command.input, command.env);
    EXPECT_EQ(run.status, command.status);
    EXPECT_EQ(tokens(run.out), tokens(command.out));
    EXPECT_EQ(run.err, command.err);
}

void expectAsShown(std::span<const Script> scripts, const std::map<std::string, std::string>& env)
{
    for (const Script& script : scripts)
    {
        SCOPED_TRACE(script.code);
        const Run run = kalorix({"-e", script.code}, "", env);
        EXPECT_EQ(run.status, script.status);
        EXPECT_EQ(tokens(run.out), script.out);
        EXPECT_EQ(tokens(run.err), script.err);
    }
}

}  // namespace trevak::test
