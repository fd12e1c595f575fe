// The languages there are catalogues for: of the host's own message domain
// and of each domain bound since the process began (a toolbox's, by its
// loader's bindtextdomain).
#ifndef KALORIX_INTERP_CATALOGUE_LANGUAGES_HXX
#define KALORIX_INTERP_CATALOGUE_LANGUAGES_HXX

#include <set>
#include <string>

namespace kal::interp
{

// domain has been bound to a folder of catalogues.
void noteBoundDomain(const std::string& domain);

// The names of the language folders (fr, pt_BR) in which a bound domain has
// a catalogue.
std::set<std::string> catalogueLanguages();

}  // namespace kal::interp

#endif
