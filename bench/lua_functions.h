/* The toolbox's work as Lua 5.4 C functions, making the checks its gateways
   make: the peer host's side of the rows that run statements and scripts. */
#ifndef TREVAK_BENCH_LUA_FUNCTIONS_H
#define TREVAK_BENCH_LUA_FUNCTIONS_H

#include <lua.h>

#ifdef __cplusplus
extern "C" {
#endif

/* c_sum(a, b): two numbers, their sum. */
int luaSum(lua_State* lua);

/* Registers foo6(x, b) and the two kinds of matrix it takes and makes, each
   a full userdata holding its shape and then its elements: x doubled and b
   negated, both new, for x a matrix of doubles and b one of booleans (ints)
   of the same shape. */
void openFoo6(lua_State* lua);
/* A new matrix of either kind, of rows x cols elements copied from elements. */
void pushDoubles(lua_State* lua, const double* elements, int rows, int cols);
void pushBooleans(lua_State* lua, const int* elements, int rows, int cols);

#ifdef __cplusplus
}
#endif

#endif
