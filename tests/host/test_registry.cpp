// The function registry: what a lookup finds, on the thread that made the
// change and on others, and how long a function let go of stays alive.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "context.hxx"

namespace
{

using In = std::vector<types::InternalType*>;
using Out = std::vector<types::InternalType*>;
using types::Callable;

Callable::ReturnValue nothing(In&, int, Out&) { return Callable::OK; }

void add(const std::wstring& name, const std::wstring& library)
{
    symbol::Context::getInstance()->addFunction(types::Function::createFunction(name, nothing, library));
}

// The library of what a lookup of name finds, or "nothing".
std::wstring found(const std::wstring& name)
{
    const std::shared_ptr<types::Function> function = symbol::Context::getInstance()->getFunction(name);
    return function == nullptr ? L"nothing" : function->getModule();
}

// A thread of its own that runs one task at a time, for as long as a test
// needs the same thread (and so the same recent lookups).
class Worker
{
public:
    ~Worker()
    {
        run([this] { m_done = true; });
        m_thread.join();
    }
    void run(std::function<void()> task)
    {
        std::unique_lock lock(m_mutex);
        m_task = std::move(task);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_task; });
    }

private:
    void loop()
    {
        std::unique_lock lock(m_mutex);
        while (!m_done)
        {
            m_changed.wait(lock, [&] { return bool(m_task); });
            m_task();
            m_task = nullptr;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_task;
    bool m_done = false;
    std::thread m_thread{[this] { loop(); }};  // last: starts once the rest is made
};

TEST(Registry, ReplacesAFunctionRegisteredAgainAndRefusesNull)
{
    auto* registry = symbol::Context::getInstance();
    auto first = [](In&, int, Out&) { return Callable::OK; };
    auto second = [](char*, void*) { return 0; };
    registry->addFunction(types::Function::createFunction(L"twice", +first, L"one"));
    registry->addFunction(types::Function::createFunction(L"twice", +second, L"two"));
    const std::shared_ptr<const types::Function> function = registry->getFunction(L"twice");
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->getModule(), L"two");
    EXPECT_EQ(function->getInterface(), types::Function::Interface::Stack);
    EXPECT_EQ(function->objectGateway(), nullptr);
    EXPECT_FALSE(registry->addFunction(nullptr));
    registry->removeFunction(L"twice");
    EXPECT_EQ(registry->getFunction(L"twice"), nullptr);
}

// A lookup repeated on the same thread is answered without the lock: it must
// still see every change made since the one before, whichever thread made it.
TEST(Registry, ALookupSeesEveryChangeSinceTheLastOne)
{
    auto* registry = symbol::Context::getInstance();
    struct Case
    {
        const char* change;
        std::function<void()> make;
        const wchar_t* expected;  // the library of what is found
    };
    const std::vector<Case> cases{
        {"registered", [] { add(L"changing", L"first"); }, L"first"},
        {"registered again", [] { add(L"changing", L"second"); }, L"second"},
        {"another name registered", [] { add(L"other", L"other"); }, L"second"},
        {"removed", [&] { registry->removeFunction(L"changing"); }, L"nothing"},
        {"registered after removal", [] { add(L"changing", L"third"); }, L"third"},
        {"registry cleared", [&] { registry->clear(); }, L"nothing"},
    };
    Worker other;
    for (const bool elsewhere : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.change) + (elsewhere ? ", on another thread" : ", on this thread"));
            if (elsewhere)
            {
                other.run(c.make);
            }
            else
            {
                c.make();
            }
            EXPECT_EQ(found(L"changing"), c.expected);
            EXPECT_EQ(found(L"changing"), c.expected) << "from what the first lookup left";
        }
    }
}

// Names the recent lookups must tell apart: of every length from one
// character to past the string's own buffer, differing in one character at
// each place, so that the last one found is checked against each of them.
TEST(Registry, TellsApartNamesThatDifferInOneCharacter)
{
    for (std::size_t length = 1; length <= 9; ++length)
    {
        const std::wstring name(length, L'a');
        add(name, name);
        for (std::size_t place = 0; place < length; ++place)
        {
            std::wstring differing = name;
            differing[place] = static_cast<wchar_t>(L'a' + 0x10000);  // in a high bit only
            SCOPED_TRACE("length " + std::to_string(length) + ", place " + std::to_string(place));
            EXPECT_EQ(found(name), name);
            EXPECT_EQ(found(differing), L"nothing");
            add(differing, differing);
            EXPECT_EQ(found(name), name);
            EXPECT_EQ(found(differing), differing);
            EXPECT_EQ(found(name), name);
            symbol::Context::getInstance()->removeFunction(differing);
        }
        EXPECT_EQ(found(name + L"a"), L"nothing") << "a longer name";
        EXPECT_EQ(found(name.substr(1)), length == 1 ? L"nothing" : name.substr(1)) << "a shorter name";
    }
    for (std::size_t length = 1; length <= 9; ++length)
    {
        symbol::Context::getInstance()->removeFunction(std::wstring(length, L'a'));
    }
}

// A thread keeps what it found last; once the registry has changed, its next
// lookup, whatever the name, lets go of what was replaced or removed (and at
// once when the change is its own).
TEST(Registry, AThreadLetsGoOfAFunctionReplacedElsewhereAtItsNextLookup)
{
    auto* registry = symbol::Context::getInstance();
    struct Change
    {
        const char* name;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"registered again", [] { add(L"kept", L"second"); }},
        {"removed", [&] { registry->removeFunction(L"kept"); }},
        {"registry cleared", [&] { registry->clear(); }},
    };
    const wchar_t* nextLookups[] = {L"kept", L"another", L"not registered"};
    Worker caller;
    for (const Change& change : changes)
    {
        for (const wchar_t* next : nextLookups)
        {
            SCOPED_TRACE(testing::Message() << change.name << ", then a lookup of " << next);
            add(L"kept", L"first");
            add(L"another", L"another");
            std::weak_ptr<types::Function> first;
            caller.run([&] {
                first = registry->getFunction(L"kept");
                registry->getFunction(L"kept");  // the second from the thread's recent lookups
            });
            ASSERT_FALSE(first.expired());
            change.make();
            caller.run([&] { registry->getFunction(next); });
            EXPECT_TRUE(first.expired()) << "kept by the thread's recent lookups";
        }
        SCOPED_TRACE(testing::Message() << change.name << " by the thread itself");
        add(L"kept", L"first");
        std::weak_ptr<types::Function> first;
        caller.run([&] {
            first = registry->getFunction(L"kept");
            change.make();
        });
        EXPECT_TRUE(first.expired()) << "kept by the thread's recent lookups";
    }
    registry->removeFunction(L"kept");
    registry->removeFunction(L"another");
}

}  // namespace
