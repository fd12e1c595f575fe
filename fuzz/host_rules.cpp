/*
 * Loads the toolbox for the fuzz targets and compares two host counts around each input; a failed
 * load or a changed count prints its reason to stderr and aborts.
 */
#include "host_rules.hxx"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "ast/live_values.hxx"
#include "core/core.hxx"
#include "interp/session.hxx"

void trevak::fuzz::loadToolbox()
{
    // The session ends with this function; the registered functions are later read through the
    // symbol::Context singleton.
    const std::filesystem::path loader = TREVAK_LOADER;
    std::ostringstream out;
    std::ostringstream err;
    kal::interp::Session session(out, err);
    if (!session.runFile(loader))
    {
        std::fprintf(stderr, "cannot load the toolbox from %s:\n%s", loader.c_str(), err.str().c_str());
        std::abort();
    }
}

void trevak::fuzz::broken(const char* rule)
{
    std::fprintf(stderr, "host rule broken: %s\n", rule);
    std::abort();
}

// Build this before the input's session or arguments exist, and call check() once they are
// destroyed, or their own blocks and values count as left over.
trevak::fuzz::HostBaseline::HostBaseline()
    : heapBlocks(kal::core::heapOutstanding()), values(kal::ast::liveValues())
{
}

void trevak::fuzz::HostBaseline::check() const
{
    if (kal::core::heapOutstanding() != heapBlocks)
    {
        broken("a block taken on the host heap was not given back");
    }
    if (kal::ast::liveValues() != values)
    {
        broken("a value object outlived everything that held it");
    }
}
