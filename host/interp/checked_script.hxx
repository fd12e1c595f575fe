// kalorix --check: scripts that say what each statement must show.
//
//   c_sum(3, 8)
//   #> ans = 11
//   c_sum("a", 1)
//   #> error 999: c_sum: Wrong type for input argument #1: A scalar expected.
//
// The lines that begin with "#>" after the statements before them are what
// those statements must show, results and errors in the order shown; a
// statement followed by none must show nothing. Result lines are compared by
// their tokens (a string's quoted text byte for byte), error lines exactly.
// An error 998, a gateway's broken contract, passes only where a line "#>!"
// expects it, as a script that shows one on purpose marks it:
//
//   [a, b] = c_sum6(1, 2)
//   #>! error 998: c_sum6: The gateway gave no value for output 2.
//
// A statement that leaves a host-heap block, a value that no variable
// holds, or C-heap bytes each time it runs (c_heap_kept.hxx) behind fails.
// A comment "# language: fr" before the first statement runs the file in
// that language (through the catalogues); without one, messages are
// untranslated. Of a Markdown file (.md, .markdown), the indented code
// blocks and the ```kalorix blocks are read, so that a reference's examples
// can be checked.
#ifndef KALORIX_INTERP_CHECKED_SCRIPT_HXX
#define KALORIX_INTERP_CHECKED_SCRIPT_HXX

#include <filesystem>
#include <ostream>
#include <vector>

namespace kal::interp
{

bool isMarkdown(const std::filesystem::path& file);

// Runs each file in a process of its own, in a fresh session after the
// toolboxes' loaders (as loadToolboxes runs them, trace then on or off), and
// writes one report per mismatch and a summary to out. With update, writes
// what each file showed into it as its expectations instead of comparing,
// each statement that none followed given its own right after it, unless
// it showed an error 998 that no "#>!" line expected; counts the files
// written. True when every file passed.
bool checkScripts(const std::vector<std::filesystem::path>& files, const std::vector<std::filesystem::path>& loaders,
                  bool trace, bool update, std::ostream& out);

}  // namespace kal::interp

#endif
