/*
 * Does the toolbox's arithmetic on Lua values: a sum of two numbers, and a doubling and negation
 * over matrices held as userdata. A metatable registered per kind lets the argument checks tell
 * the two matrices apart, so openFoo6 must run on a state before matrices are pushed or foo6 is
 * called.
 */
#include "lua_functions.h"

#include <lauxlib.h>
#include <string.h>

#include "floors.h"

int luaSum(lua_State* lua)
{
    if (lua_gettop(lua) != 2)
    {
        return luaL_error(lua, "c_sum: Wrong number of input arguments: 2 expected.");
    }
    /* A string that converts to a number passes too, as "3" does; anything else raises a Lua
       error. */
    const lua_Number a = luaL_checknumber(lua, 1);
    const lua_Number b = luaL_checknumber(lua, 2);
    lua_pushnumber(lua, a + b);
    return 1;
}

static const char doubleMatrix[] = "double matrix";
static const char booleanMatrix[] = "boolean matrix";

/* The elements follow the shape, aligned as a double. */
typedef struct
{
    int rows;
    int cols;
} Shape;

static void* elementsOf(Shape* matrix) { return (char*)matrix + sizeof(Shape); }

static Shape* newMatrix(lua_State* lua, const char* kind, int rows, int cols, size_t elementSize)
{
    /* Raises a Lua error when memory runs out, so the result needs no null test; the new userdata
       stays on top of the stack. */
    Shape* matrix = lua_newuserdatauv(lua, sizeof(Shape) + (size_t)rows * (size_t)cols * elementSize, 0);
    matrix->rows = rows;
    matrix->cols = cols;
    luaL_setmetatable(lua, kind);
    return matrix;
}

static int foo6(lua_State* lua)
{
    if (lua_gettop(lua) != 2)
    {
        return luaL_error(lua, "foo6: Wrong number of input argument(s): 2 expected.");
    }
    Shape* x = luaL_checkudata(lua, 1, doubleMatrix);
    Shape* b = luaL_checkudata(lua, 2, booleanMatrix);
    /* Equal counts are not enough: 2 x 3 against 3 x 2 is refused. */
    if (x->rows != b->rows || x->cols != b->cols)
    {
        return luaL_error(lua, "foo6: Wrong size for input arguments: Same size expected.");
    }
    /* Pushed in the order of the results, doubled then negated; the inputs stay on the stack,
       which keeps them from being collected meanwhile. */
    Shape* doubled = newMatrix(lua, doubleMatrix, x->rows, x->cols, sizeof(double));
    Shape* negated = newMatrix(lua, booleanMatrix, b->rows, b->cols, sizeof(int));
    doubleEach(elementsOf(x), elementsOf(doubled), x->rows * x->cols);
    negateEach(elementsOf(b), elementsOf(negated), b->rows * b->cols);
    return 2;
}

void openFoo6(lua_State* lua)
{
    luaL_newmetatable(lua, doubleMatrix);
    luaL_newmetatable(lua, booleanMatrix);
    /* Each luaL_newmetatable leaves its table on the stack; the registry keeps both. */
    lua_pop(lua, 2);
    lua_register(lua, "foo6", foo6);
}

void pushDoubles(lua_State* lua, const double* elements, int rows, int cols)
{
    Shape* matrix = newMatrix(lua, doubleMatrix, rows, cols, sizeof(double));
    memcpy(elementsOf(matrix), elements, (size_t)rows * (size_t)cols * sizeof(double));
}

void pushBooleans(lua_State* lua, const int* elements, int rows, int cols)
{
    Shape* matrix = newMatrix(lua, booleanMatrix, rows, cols, sizeof(int));
    memcpy(elementsOf(matrix), elements, (size_t)rows * (size_t)cols * sizeof(int));
}
