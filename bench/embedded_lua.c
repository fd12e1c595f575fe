/* Lua 5.4 embedded in a program of its own, with c_sum registered as a C
   function, running a script file: the peer host of the script rows, a
   whole process as kalorix running a script is.
     trevak_bench_lua SCRIPT */
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
#include <stdio.h>

#include "lua_functions.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s SCRIPT\n", argv[0]);
        return 2;
    }
    lua_State* lua = luaL_newstate();
    if (lua == NULL)
    {
        fputs("trevak_bench_lua: not enough memory\n", stderr);
        return 1;
    }
    luaL_openlibs(lua);
    lua_register(lua, "c_sum", luaSum);
    int status = luaL_dofile(lua, argv[1]);
    if (status != LUA_OK)
    {
        fprintf(stderr, "trevak_bench_lua: %s\n", lua_tostring(lua, -1));
    }
    lua_close(lua);
    if (fflush(stdout) != 0 || ferror(stdout))
    {
        perror("trevak_bench_lua: standard output");
        return 1;
    }
    return status == LUA_OK ? 0 : 1;
}
