/* A toolbox of gateways that crash, each in its own way, on the stack
   interface; none takes an input:
     null_read()            reads through a null pointer (SIGSEGV)
     readonly_write()       writes to read-only memory (SIGSEGV)
     wild_read()            reads an address nothing is mapped at (SIGSEGV)
     stack_overflow()       recurses without end (SIGSEGV, on a stack that is full)
     abort_now()            calls abort() (SIGABRT)
     divide_trap()          divides an integer by zero (SIGFPE where the processor traps it)
     illegal_instruction()  runs an instruction that is not one (SIGILL where __builtin_trap makes one)
     bus_error()            reads a mapped page past the end of its file (SIGBUS)
   Each says "NAME: reached" on standard error first, so that a run that
   ran out of memory before the call is told from one that crashed in it.
   And two that do not crash:
     nothing()              the same checks as the others, then gives 0
     thread_hoard()         takes blocks until none is left, then has a thread
                            of its own take one: the allocator finds no address
                            space for the thread's cache of blocks
   kalorix> null_read()
   null_read: reached
   kalorix: null_read crashed (signal 11, Segmentation fault) */
#define _GNU_SOURCE
#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wchar.h>

#include "addfunction.h"
#include "api_stack.h"
#include "kalerror.h"
#include "kalorix_entry.h"

/* Addresses through volatile pointers: the compiler may not replace the
   fault it cannot see coming by a trap of its own. */
static int* volatile nowhere = NULL;
static const char constant[] = "constant";
static char* volatile constantText = (char*)constant;
static int* volatile wild = (int*)0x7a5a5a5a5000UL;  /* far below where mappings go */
static volatile int zero = 0;
static volatile int endless = 1;

static int noArguments(void* ctx) { return checkInputArgument(ctx, 0, 0) && checkOutputArgument(ctx, 0, 1); }

/* The argument checks, then the mark; 0 when the checks fail. */
static int reached(char* fname, void* ctx)
{
    char line[128];
    if (!noArguments(ctx)) return 0;
    if (write(STDERR_FILENO, line, (size_t)snprintf(line, sizeof line, "%s: reached\n", fname)) < 0)
    {
        /* unmarked, the call goes on all the same */
    }
    return 1;
}

static int nullRead(char* fname, void* ctx) { return reached(fname, ctx) ? *nowhere : 0; }

static int readonlyWrite(char* fname, void* ctx)
{
    if (reached(fname, ctx)) *constantText = 'C';
    return 0;
}

static int wildRead(char* fname, void* ctx) { return reached(fname, ctx) ? *wild : 0; }

static int deeper(volatile int depth)
{
    volatile char frame[512];
    frame[0] = (char)depth;
    return endless ? deeper(depth + 1) + frame[0] : 0;  /* not a tail call */
}

static int stackOverflow(char* fname, void* ctx) { return reached(fname, ctx) ? deeper(0) : 0; }

static int abortNow(char* fname, void* ctx)
{
    if (reached(fname, ctx)) abort();
    return 0;
}

static int divideTrap(char* fname, void* ctx)
{
    volatile int one = 1;
    return reached(fname, ctx) ? one / zero : 0;
}

static int illegalInstruction(char* fname, void* ctx)
{
    if (reached(fname, ctx)) __builtin_trap();
    return 0;
}

static int busError(char* fname, void* ctx)
{
    /* The page is had before the mark: under a limit there may be no room
       for it, which is no crash of the call. */
    int file = -1;
    const volatile char* page = MAP_FAILED;
    if (!noArguments(ctx)) return 0;
    file = memfd_create("empty", MFD_CLOEXEC); /* of no length */
    if (file >= 0) page = mmap(NULL, 4096, PROT_READ, MAP_PRIVATE, file, 0);
    if (page == MAP_FAILED)
    {
        if (file >= 0) close(file);
        Kalerror(999, "%s: No page to read.\n", fname);
        return 0;
    }
    return reached(fname, ctx) ? page[0] : 0;
}

static int nothing(char* fname, void* ctx)
{
    (void)fname;
    if (!noArguments(ctx) || createScalarDouble(ctx, 1, 0.0)) return 0;
    *assignOutputVariable(ctx, 1) = 1;
    returnArguments(ctx);
    return 0;
}

static sem_t takeOne;

static void* takeBlock(void* unused)
{
    (void)unused;
    sem_wait(&takeOne);
    return malloc(32);  /* the thread's first block */
}

static int threadHoard(char* fname, void* ctx)
{
    pthread_attr_t small;
    pthread_t thread;
    void** taken = NULL;
    void* block = NULL;
    if (!reached(fname, ctx)) return 0;
    /* Started first, its stack mapped while there is room for it. */
    pthread_attr_init(&small);
    pthread_attr_setstacksize(&small, 64 * 1024);
    sem_init(&takeOne, 0, 0);
    if (pthread_create(&thread, &small, takeBlock, NULL) != 0)
    {
        Kalerror(999, "%s: No more memory for a thread.\n", fname);
        return 0;
    }
    for (void** more = malloc(4096); more != NULL; more = malloc(4096))
    {
        *more = taken;
        taken = more;
    }
    sem_post(&takeOne);
    pthread_join(thread, &block);
    free(block);
    while (taken != NULL)
    {
        void** next = *taken;
        free(taken);
        taken = next;
    }
    Kalerror(999, "%s: No more memory.\n", fname);
    return 0;
}

KALORIX_ENTRY(crashing_gateways);

int crashing_gateways(const wchar_t* function)
{
    static const struct
    {
        const wchar_t* name;
        KalStackGateway gateway;
    } gateways[] = {
        {L"null_read", nullRead},   {L"readonly_write", readonlyWrite},
        {L"wild_read", wildRead},   {L"stack_overflow", stackOverflow},
        {L"abort_now", abortNow},   {L"divide_trap", divideTrap},
        {L"illegal_instruction", illegalInstruction}, {L"bus_error", busError},
        {L"nothing", nothing},      {L"thread_hoard", threadHoard},
    };
    for (size_t k = 0; k < sizeof gateways / sizeof gateways[0]; ++k)
    {
        if (wcscmp(function, gateways[k].name) == 0) addCStackFunction(gateways[k].name, gateways[k].gateway, L"crashing_gateways");
    }
    return 1;
}
