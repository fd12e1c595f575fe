/* Runs a command and writes its peak resident memory, in KiB, to a file;
   exits as the command did.
     trevak_bench_peak_memory FILE COMMAND [ARG...]
   The benchmarks measure a process's memory through it: the peak the kernel
   reports for a process includes that of the memory it started in, which
   for a child of the benchmarks (started with vfork, as posix_spawn does)
   is theirs, tens of megabytes; a child of this small program starts in a
   copy of its own. */
#include <errno.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        fprintf(stderr, "usage: %s FILE COMMAND [ARG...]\n", argv[0]);
        return 2;
    }
    const pid_t child = fork();
    if (child < 0)
    {
        perror("trevak_bench_peak_memory: fork");
        return 1;
    }
    if (child == 0)
    {
        execv(argv[2], argv + 2);
        perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    while (wait4(child, &status, 0, &usage) < 0)
    {
        if (errno != EINTR)
        {
            perror("trevak_bench_peak_memory: wait4");
            return 1;
        }
    }
    FILE* out = fopen(argv[1], "w");
    const int written = out != NULL && fprintf(out, "%ld\n", usage.ru_maxrss) > 0;
    if (out == NULL || fclose(out) != 0 || !written)
    {
        perror(argv[1]);
        return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
