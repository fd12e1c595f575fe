// A gateway that is running when Ctrl-C comes, without a race: it says
// "waiting" on standard output, then waits until a signal has been handled,
// and gives 1. Registered by interrupt_fixture as fixture_wait. Asked for
// waiting_entry, the entry itself waits so, within the built-in link, before
// it registers the same gateway under that name.
#include <signal.h>

#include <cstdio>
#include <cwchar>

#include "context.hxx"
#include "function.hxx"

namespace
{

void waitForSignal()
{
    // SIGINT stays blocked from before "waiting" until sigsuspend lets it
    // in, so that one sent on seeing "waiting" cannot be missed.
    sigset_t interrupt;
    sigset_t before;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, &before);
    std::puts("waiting");
    std::fflush(stdout);
    sigset_t open = before;
    sigdelset(&open, SIGINT);
    sigsuspend(&open);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

types::Callable::ReturnValue waitThenGiveOne(std::vector<types::InternalType*>&, int,
                                             std::vector<types::InternalType*>& out)
{
    waitForSignal();
    auto* one = new types::Double(1, 1);
    one->get()[0] = 1;
    out.push_back(one);
    return types::Callable::OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int interrupt_fixture(const wchar_t* name)
{
    if (std::wcscmp(name, L"fixture_wait") == 0)
    {
        symbol::Context::getInstance()->addFunction(
            types::Function::createFunction(L"fixture_wait", waitThenGiveOne, L"interrupt_fixture"));
    }
    if (std::wcscmp(name, L"waiting_entry") == 0)
    {
        waitForSignal();
        symbol::Context::getInstance()->addFunction(
            types::Function::createFunction(L"waiting_entry", waitThenGiveOne, L"interrupt_fixture"));
    }
    return 1;
}
