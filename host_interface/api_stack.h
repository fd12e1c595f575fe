/* The host's stack interface: a gateway of the form int(char* fname, void* ctx)
   finds its inputs at positions 1..n of the call, creates its results at
   positions n+1, n+2, ... and names them as outputs 1, 2, ...

   The data operations return an error record by value; a non-zero iErr marks a
   failure, and the gateway hands the record to printError(&record, 0). Its
   message is the host's, kept until the gateway returns (for the last four
   records that failed in the call). Every operation refuses a ctx other
   than that of the call under way, and an address that is not one of the
   call's variables. */
#ifndef KALORIX_API_STACK_H
#define KALORIX_API_STACK_H

#include "kalorix_export.h"
#include "kalorix_version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Type codes returned by getVarType; 0 for a value of none of these types
   (one an object gateway made of a class of its own). */
enum
{
    KAL_TYPE_DOUBLE = 1,  /* matrix of doubles, real or complex */
    KAL_TYPE_BOOLEAN = 4, /* boolean matrix, one int per element */
    KAL_TYPE_STRING = 10  /* matrix of byte strings */
};

/* Error numbers the host puts in iErr. */
enum
{
    KAL_ERR_NONE = 0,
    KAL_ERR_POSITION = 21,          /* no variable at that position */
    KAL_ERR_ADDRESS = 22,           /* not a variable of this call */
    KAL_ERR_READ = 23,              /* the variable could not be read */
    KAL_ERR_TYPE = 24,              /* the variable is not of the type asked for */
    KAL_ERR_ARGUMENT = 25,          /* a size or a pointer the host cannot use */
    KAL_ERR_MEMORY = 26,            /* no memory for a new variable */
    KAL_ERR_TOO_MANY_ELEMENTS = 27  /* element count beyond a 32-bit int */
};

/* The longest message a record holds, with its terminating zero. */
#define KAL_ERR_MESSAGE_SIZE 256

typedef struct
{
    int iErr;            /* 0: success */
    const char* pstMsg;  /* the host's message, zero-terminated; "" on success */
} KalErr;

/* A variable of the call, as getVarAddressFromPosition hands it out. */
typedef struct KalVar KalVar;

typedef int (*KalStackGateway)(char* fname, void* ctx);

/* Argument counts. The checks report error 77 / 78 themselves and return 0
   when the count is outside [min, max], 1 otherwise. */
KALORIX_API int checkInputArgument(void* ctx, int min, int max);
KALORIX_API int checkOutputArgument(void* ctx, int min, int max);
/* Points to the call's input count. */
KALORIX_API int* getNbInputArgument(void* ctx);

/* Locating and reading variables. */
KALORIX_API KalErr getVarAddressFromPosition(void* ctx, int position, KalVar** address);
KALORIX_API KalErr getVarType(void* ctx, KalVar* address, int* type);
KALORIX_API int isDoubleType(void* ctx, KalVar* address);
KALORIX_API int isBooleanType(void* ctx, KalVar* address);
KALORIX_API int isVarComplex(void* ctx, KalVar* address);

/* 0 when the variable is a 1x1 double (its real part is stored), non-zero
   otherwise. */
KALORIX_API int getScalarDouble(void* ctx, KalVar* address, double* value);

/* The data pointers point into the host's storage: read, never write. */
KALORIX_API KalErr getMatrixOfDouble(void* ctx, KalVar* address, int* rows, int* cols, double** data);
KALORIX_API KalErr getMatrixOfBoolean(void* ctx, KalVar* address, int* rows, int* cols, int** data);

/* Strings, in three steps, like the host's own callers use it:
   lengths null: only rows and cols are filled;
   strings null: rows, cols and one length per element (rows * cols ints);
   otherwise: each element is copied, zero-terminated, into strings[k],
   which must have room for lengths[k] + 1 bytes. */
KALORIX_API KalErr getMatrixOfString(void* ctx, KalVar* address, int* rows, int* cols, int* lengths,
                                     char** strings);

/* Creation: the host copies the data into a new variable at position, which
   replaces any it held; createScalarDouble returns 0 on success, the error
   number otherwise. */
KALORIX_API KalErr createMatrixOfDouble(void* ctx, int position, int rows, int cols, const double* data);
KALORIX_API KalErr createMatrixOfBoolean(void* ctx, int position, int rows, int cols, const int* data);
KALORIX_API int createScalarDouble(void* ctx, int position, double value);

/* Output k (from 1) is the variable at the position stored in this slot; the
   slot of an output the call was not asked for is never read. */
KALORIX_API int* assignOutputVariable(void* ctx, int output);
/* 0, or 1 for a ctx that is not the call's; the outputs are taken from
   their slots when the gateway returns. */
KALORIX_API int returnArguments(void* ctx);

/* Reports the record as the call's error and returns 0; lastOnly is kept for
   callers that pass it, the record holds one message. */
KALORIX_API int printError(KalErr* record, int lastOnly);

#ifdef __cplusplus
}
#endif

#endif
