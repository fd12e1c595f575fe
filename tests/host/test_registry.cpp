// The function registry and a caller's lookup of one name: what a lookup
// finds after changes made on its own thread and on others, and how long a
// function let go of by the registry stays alive.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "context.hxx"

namespace
{

using In = std::vector<types::InternalType*>;
using Out = std::vector<types::InternalType*>;
using types::Callable;
using Lookup = symbol::Context::Lookup;

Callable::ReturnValue nothing(In&, int, Out&) { return Callable::OK; }

symbol::Context& registry() { return *symbol::Context::getInstance(); }

void add(const std::wstring& name, const std::wstring& library)
{
    registry().addFunction(types::Function::createFunction(name, nothing, library));
}

// The library of what the lookup finds, or "nothing".
std::wstring found(Lookup& lookup)
{
    const types::Function* function = lookup.get();
    return function == nullptr ? L"nothing" : function->getModule();
}

// A thread of its own that runs one task at a time, for a lookup that lives
// on another thread than the test's. Handing a task over synchronises the
// two threads, as any caller must before it relies on another's change.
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
    auto first = [](In&, int, Out&) { return Callable::OK; };
    auto second = [](char*, void*) { return 0; };
    registry().addFunction(types::Function::createFunction(L"twice", +first, L"one"));
    registry().addFunction(types::Function::createFunction(L"twice", +second, L"two"));
    const std::shared_ptr<const types::Function> function = registry().getFunction(L"twice");
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->getModule(), L"two");
    EXPECT_EQ(function->getInterface(), types::Function::Interface::Stack);
    EXPECT_EQ(function->objectGateway(), nullptr);
    EXPECT_FALSE(registry().addFunction(nullptr));
    registry().removeFunction(L"twice");
    EXPECT_EQ(registry().getFunction(L"twice"), nullptr);
}

// A lookup answers without the lock while the registry has not changed: it
// must still see every change at once, whichever thread made it, both from
// the lookup on the thread that made the change and from one on another.
// Both lookups are made before the name is registered.
TEST(Registry, ALookupSeesEveryChangeAtOnce)
{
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
        {"another name removed", [] { registry().removeFunction(L"other"); }, L"second"},
        {"removed", [] { registry().removeFunction(L"changing"); }, L"nothing"},
        {"removed when it is not there", [] { registry().removeFunction(L"changing"); }, L"nothing"},
        {"registered after removal", [] { add(L"changing", L"third"); }, L"third"},
        {"registry cleared", [] { registry().clear(); }, L"nothing"},
    };
    Worker other;
    std::optional<Lookup> elsewhere;
    other.run([&] { elsewhere.emplace(L"changing"); });
    Lookup here(L"changing");
    ASSERT_EQ(found(here), L"nothing");
    for (const bool onOtherThread : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.change) + (onOtherThread ? ", on the other thread" : ", on this thread"));
            if (onOtherThread)
            {
                other.run(c.make);
            }
            else
            {
                c.make();
            }
            EXPECT_EQ(found(here), c.expected);
            EXPECT_EQ(found(here), c.expected) << "asked again, with no change in between";
            std::wstring there;
            other.run([&] { there = found(*elsewhere); });
            EXPECT_EQ(there, c.expected) << "by the other thread's lookup";
            EXPECT_EQ(Lookup(L"changing").get(), here.get()) << "by a lookup made now";
        }
    }
    other.run([&] { elsewhere.reset(); });
}

// Names that differ in one character, at each place, up to names past the
// string's own buffer: a lookup finds its own name's function, never the
// other's, through every change of the other.
TEST(Registry, TellsApartNamesThatDifferInOneCharacter)
{
    for (std::size_t length = 1; length <= 9; ++length)
    {
        const std::wstring name(length, L'a');
        add(name, name);
        Lookup lookup(name);
        for (std::size_t place = 0; place < length; ++place)
        {
            std::wstring differing = name;
            differing[place] = static_cast<wchar_t>(L'a' + 0x10000);  // in a high bit only
            SCOPED_TRACE("length " + std::to_string(length) + ", place " + std::to_string(place));
            Lookup other(differing);
            EXPECT_EQ(found(lookup), name);
            EXPECT_EQ(found(other), L"nothing");
            add(differing, differing);
            EXPECT_EQ(found(lookup), name);
            EXPECT_EQ(found(other), differing);
            registry().removeFunction(differing);
            EXPECT_EQ(found(lookup), name);
            EXPECT_EQ(found(other), L"nothing");
        }
        EXPECT_EQ(Lookup(name + L"a").get(), nullptr) << "a longer name";
        Lookup shorter(name.substr(1));
        EXPECT_EQ(found(shorter), length == 1 ? L"nothing" : name.substr(1)) << "a shorter name";
    }
    for (std::size_t length = 1; length <= 9; ++length)
    {
        registry().removeFunction(std::wstring(length, L'a'));
    }
}

// What a lookup found lives, whatever another thread does to the registry,
// until the lookup's next get() or its end, and no longer.
TEST(Registry, ALookupLetsGoOfAReplacedFunctionAtItsNextGetOrItsEnd)
{
    struct Change
    {
        const char* name;
        std::function<void()> make;
        const wchar_t* then;  // the library found at the next get()
    };
    const Change changes[] = {
        {"registered again", [] { add(L"kept", L"second"); }, L"second"},
        {"removed", [] { registry().removeFunction(L"kept"); }, L"nothing"},
        {"registry cleared", [] { registry().clear(); }, L"nothing"},
    };
    Worker writer;
    for (const Change& change : changes)
    {
        for (const bool byItsEnd : {false, true})
        {
            SCOPED_TRACE(testing::Message() << change.name << ", let go of by the lookup's "
                                            << (byItsEnd ? "end" : "next get()"));
            add(L"kept", L"first");
            std::weak_ptr<types::Function> first = registry().getFunction(L"kept");
            std::optional<Lookup> lookup(std::in_place, L"kept");
            const types::Function* held = lookup->get();
            ASSERT_NE(held, nullptr);
            writer.run(change.make);
            ASSERT_FALSE(first.expired()) << "destroyed while the lookup holds it";
            EXPECT_EQ(held->getModule(), L"first");
            if (byItsEnd)
            {
                lookup.reset();
            }
            else
            {
                EXPECT_EQ(found(*lookup), change.then);
            }
            EXPECT_TRUE(first.expired()) << "kept after the lookup let go of it";
        }
    }
    registry().removeFunction(L"kept");
}

// One thread calls through its lookup while another registers the name again
// and again: each function the lookup hands out must stay whole until the
// next get() (the sanitizer presets catch one destroyed too soon).
TEST(Registry, WhatALookupHandsOutSurvivesConcurrentRegistrations)
{
    add(L"busy", L"0");
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int k = 1; k <= 2000; ++k)
        {
            add(L"busy", std::to_wstring(k));
            if (k % 3 == 0)
            {
                registry().removeFunction(L"busy");
            }
        }
        add(L"busy", L"last");
        writing = false;
    });
    Lookup lookup(L"busy");
    while (writing)
    {
        if (const types::Function* function = lookup.get())
        {
            EXPECT_FALSE(function->getModule().empty());  // reads the function it holds
        }
    }
    writer.join();
    EXPECT_EQ(found(lookup), L"last") << "after the writer was joined";
    registry().removeFunction(L"busy");
    EXPECT_EQ(found(lookup), L"nothing");
}

}  // namespace
