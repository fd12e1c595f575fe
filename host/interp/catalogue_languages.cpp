/*
 * Finds languages by looking on disk, at each call, for LC_MESSAGES/domain.mo under the language
 * folders of each domain noted so far and of the current one. A domain must be noted before the
 * call to be looked for.
 */
#include "interp/catalogue_languages.hxx"

#include <libintl.h>

#include <filesystem>
#include <system_error>

namespace kal::interp
{
namespace
{

std::set<std::string>& boundDomains()
{
    static std::set<std::string> domains;
    return domains;
}

}  // namespace

void noteBoundDomain(const std::string& domain) { boundDomains().insert(domain); }

std::set<std::string> catalogueLanguages()
{
    std::set<std::string> domains = boundDomains();
    domains.insert(textdomain(nullptr));
    std::set<std::string> languages;
    for (const std::string& domain : domains)
    {
        const char* folder = bindtextdomain(domain.c_str(), nullptr);
        if (folder == nullptr) continue;
        std::error_code error;
        // Given an error code, a folder that cannot be opened yields no entries instead of
        // throwing.
        for (const auto& language : std::filesystem::directory_iterator(folder, error))
        {
            const std::filesystem::path catalogue = language.path() / "LC_MESSAGES" / (domain + ".mo");
            if (std::filesystem::is_regular_file(catalogue, error)) languages.insert(language.path().filename());
        }
    }
    return languages;
}

}  // namespace kal::interp
