// A gateway that crashes is reported as the crash it is: the output shown
// before it, then one line on standard error naming the signal, the function
// called and its statement's place, then kalorix ends by that signal, so
// that the shell sees it and a core is kept where the system keeps cores. A
// fault that is the allocator's own failure to find address space is memory
// running out instead (out_of_memory.hxx). A crash outside any gateway call
// is left to the signal's default action.
#ifndef KALORIX_CRASH_REPORT_HXX
#define KALORIX_CRASH_REPORT_HXX

namespace kal
{

// Called first, after catchOutOfMemory: the handler, on a stack of its own
// so that a stack overflow is reported too. A sanitizer's build keeps the
// sanitizer's handlers, and its report.
void reportCrashes();

// Called once the message catalogue is bound: the line in the user's language.
void translateCrashReport();

}  // namespace kal

#endif
