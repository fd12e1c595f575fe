// The host's own functions. Each checks its counts, then its arguments in
// order, and reports the first misuse; none of them ever calls a gateway.
#include "interp/builtins.hxx"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <dlfcn.h>
#include <iomanip>
#include <link.h>
#include <libintl.h>
#include <stdexcept>

#include "ast/value_as.hxx"
#include "context.hxx"
#include "core/core.hxx"
#include "core/trace.hxx"
#include "interp/catalogue_languages.hxx"
#include "interp/display.hxx"
#include "interp/help.hxx"
#include "interp/interface_mark.hxx"
#include "interp/messages.hxx"
#include "kalorix_version.h"
#include "output_stream/error_slot.hxx"

namespace kal::interp
{
namespace
{

using api::Value;
using Values = std::vector<Value>;
using Shape = std::vector<int>;

// Null when the value is not of the generic matrix class. Functions that accept more than one
// element type start here, test for null and only then ask for sizes.
const types::GenericType* asGeneric(const Value& value) { return ast::as<const types::GenericType>(value.get()); }

// Real means not stored as complex, and scalar means exactly one element, so an empty matrix fails
// this test as a longer one does.
bool isRealScalar(const Value& value)
{
    const auto* d = ast::as<const types::Double>(value.get());
    return d != nullptr && d->getSize() == 1 && !d->isComplex();
}

// A string here is one element of a string matrix, whatever its length in characters: "" passes, a
// matrix of two strings does not.
bool isStringScalar(const Value& value)
{
    const auto* s = ast::as<const types::String>(value.get());
    return s != nullptr && s->getSize() == 1;
}

// Arguments are counted from 1 in messages, as gateways count them.
double nonNegativeInteger(const std::string& name, const Values& args, std::size_t index)
{
    // index counts from 0 as the vector does, so args[0] is reported as argument #1.
    const int position = static_cast<int>(index) + 1;
    if (!isRealScalar(args[index]))
    {
        fail(GeneralError, format(gettext("%s: Wrong type for input argument #%d: A real scalar expected.\n"),
                                  name.c_str(), position));
    }
    // The cast is unchecked because isRealScalar has just established both the type and the single
    // element. This relies on fail leaving the function.
    double value = static_cast<const types::Double&>(*args[index]).get()[0];
    // Written as !(value >= 0) so that NaN, which compares false with everything, is refused along
    // with negatives. Infinity equals its own floor and needs its own test. 2.5 fails because its
    // floor is 2.
    if (!(value >= 0) || std::isinf(value) || value != std::floor(value))
    {
        fail(GeneralError, format(gettext("%s: Wrong value for input argument #%d: A non-negative integer expected.\n"),
                                  name.c_str(), position));
    }
    return value;
}

// Checks the type and hands back a copy of the text, which may still be empty or hold NUL bytes;
// pathOrName adds the NUL test for callers that pass it on as a C string.
std::string stringScalar(const std::string& name, const Values& args, std::size_t index)
{
    if (!isStringScalar(args[index]))
    {
        fail(GeneralError, format(gettext("%s: Wrong type for input argument #%d: A string expected.\n"), name.c_str(),
                                  static_cast<int>(index) + 1));
    }
    return static_cast<const types::String&>(*args[index]).get()[0];
}

// Trailing singleton dimensions beyond the second say nothing.
void trim(Shape& shape)
{
    // {2, 1, 3, 1} becomes {2, 1, 3}, and {1, 1, 1} stops at {1, 1}: at least two dimensions are
    // kept, and a 1 in the middle stays, since removing it would change the layout.
    while (shape.size() > 2 && shape.back() == 1)
    {
        shape.pop_back();
    }
}

// Reads the dimensions from args[first] to the end: first is 0 for the filling constructors and 1
// for reshape, whose first argument is the source. The result has at least two dimensions and no
// trailing 1 beyond the second. A 0 is accepted and gives an empty matrix.
Shape dimensions(const std::string& name, const Values& args, std::size_t first)
{
    Shape shape;
    for (std::size_t i = first; i < args.size(); ++i)
    {
        double d = nonNegativeInteger(name, args, i);
        // Tested while still a double: converting a value that int cannot hold is undefined in
        // C++, so the cast below must come after this.
        if (d > INT_MAX)
        {
            tooManyElements(name);
        }
        shape.push_back(static_cast<int>(d));
    }
    if (shape.empty())
    {
        // No dimension given, as in zeros(), means a single element. reshape does not reach this,
        // since it demands at least two dimensions.
        shape = {1, 1};
    }
    else if (shape.size() == 1)
    {
        shape.push_back(shape[0]);  // zeros(n) is n x n
    }
    // Without this, zeros(2, 3, 1) and zeros(2, 3) would have different shapes, and complex, which
    // compares shapes exactly, would refuse to pair them.
    trim(shape);
    return shape;
}

// Builds a value of the given shape, its elements still to be written by the caller. A
// std::length_error from the constructor becomes a report that bears the called function's name;
// other exceptions, such as std::bad_alloc, pass through.
template <typename T>
std::shared_ptr<T> create(const std::string& name, const Shape& shape, bool complex = false)
{
    try
    {
        // Only the Double constructor is given the complex flag. The choice is made at compile
        // time because the other types are built without that argument; for them the flag is
        // ignored.
        if constexpr (std::is_same_v<T, types::Double>)
        {
            return std::make_shared<T>(static_cast<int>(shape.size()), shape.data(), complex);
        }
        else
        {
            return std::make_shared<T>(static_cast<int>(shape.size()), shape.data());
        }
    }
    catch (const std::length_error&)
    {
        tooManyElements(name);
    }
}

// Copies the dimensions out, so that the shape can be compared or reused without holding on to the
// value's own array.
Shape shapeOf(const types::GenericType& value)
{
    return Shape(value.getDimsArray(), value.getDimsArray() + value.getDims());
}

// ---- constructors -------------------------------------------------------------

template <typename T, int fill>
Values filled(const std::string& name, const Values& args, int nout, CallSite&)
{
    // There is no check of the input count because none is wrong: no argument gives 1 x 1, one
    // gives a square, and more give one dimension each.
    checkOutputCount(name, nout, 1, 1);
    auto value = create<T>(name, dimensions(name, args, 0));
    std::fill_n(value->get(), value->getSize(), fill);  // a new value's elements start unwritten
    return {value};
}

// The elements keep their storage order and only the dimensions change. The result is a new value,
// so the argument, which other variables may share, is left as it was.
Values reshape(const std::string& name, const Values& args, int nout, CallSite&)
{
    checkInputCount(name, args.size(), 3, INT_MAX);
    checkOutputCount(name, nout, 1, 1);
    const types::GenericType* source = asGeneric(args[0]);
    if (source == nullptr)
    {
        fail(GeneralError,
             format(gettext("%s: Wrong type for input argument #%d: A matrix expected.\n"), name.c_str(), 1));
    }
    Shape shape = dimensions(name, args, 1);
    // The product is taken in 64 bits, because dimensions that each fit an int can multiply to far
    // more: 65536 x 65536 is 4294967296.
    long long count = 1;
    for (int d : shape)
    {
        // With the cap at 2147483648, the next product is at most that times INT_MAX, below 2 to
        // the 62nd, which long long holds. The capped value is one more than an int can be, so it
        // cannot match getSize() by accident, and a later 0 still brings the count to 0.
        count = std::min<long long>(count * d, static_cast<long long>(INT_MAX) + 1);  // a cap keeps it from overflowing
    }
    // Comparing before create means that a wrong shape is reported as such and nothing of that
    // size is allocated: 6 elements fit 2 x 3 or 3 x 2 x 1, but not 4 x 2.
    if (count != source->getSize())
    {
        const std::string wanted = shapeText(shape.data(), static_cast<int>(shape.size()));
        fail(GeneralError,
             format(gettext("%s: Wrong size for input argument #%d: %d elements cannot be laid out as %s.\n"),
                    name.c_str(), 1, source->getSize(), wanted.c_str()));
    }
    const types::InternalType& x = *args[0];
    if (x.isDouble())
    {
        const auto& d = static_cast<const types::Double&>(x);
        // The complex flag is carried over so that the result has an imaginary part to copy into;
        // getImg is used only under the same condition.
        auto result = create<types::Double>(name, shape, d.isComplex());
        std::copy_n(d.get(), d.getSize(), result->get());
        if (d.isComplex())
        {
            std::copy_n(d.getImg(), d.getSize(), result->getImg());
        }
        return {result};
    }
    if (x.isBool())
    {
        const auto& b = static_cast<const types::Bool&>(x);
        auto result = create<types::Bool>(name, shape);
        std::copy_n(b.get(), b.getSize(), result->get());
        return {result};
    }
    // What is neither double nor boolean is taken to be a string without a further test. A new
    // element type would need its own branch above this line, or the cast would be wrong.
    const auto& s = static_cast<const types::String&>(x);
    auto result = create<types::String>(name, shape);
    std::copy_n(s.get(), s.getSize(), result->get());
    return {result};
}

// Joins two real matrices of the same shape into one complex matrix, the first argument as the
// real part and the second as the imaginary part. A scalar is not spread over a matrix: both must
// have the full shape.
Values complex(const std::string& name, const Values& args, int nout, CallSite&)
{
    checkInputCount(name, args.size(), 2, 2);
    checkOutputCount(name, nout, 1, 1);
    // Borrowed pointers into args, which outlives them; nothing here is to be freed.
    std::array<const types::Double*, 2> parts{};
    for (std::size_t i = 0; i < 2; ++i)
    {
        // The null test must come first, since isComplex is asked through the same pointer. The
        // loop stops at the first argument that is wrong, so argument #1 is reported before #2.
        parts[i] = ast::as<const types::Double>(args[i].get());
        if (parts[i] == nullptr || parts[i]->isComplex())
        {
            fail(GeneralError, format(gettext("%s: Wrong type for input argument #%d: A real matrix expected.\n"),
                                      name.c_str(), static_cast<int>(i) + 1));
        }
    }
    Shape shape = shapeOf(*parts[0]);
    // Both the number of dimensions and each extent must agree, so 1 x 4 and 4 x 1 are refused
    // although both hold four elements.
    if (shape != shapeOf(*parts[1]))
    {
        fail(GeneralError,
             format(gettext("%s: Wrong size for input argument #%d: Same size as input argument #%d expected.\n"),
                    name.c_str(), 2, 1));
    }
    // The complex flag is set whatever the second argument holds, so complex(1, 0) gives a value
    // stored as complex.
    auto result = create<types::Double>(name, shape, true);
    std::copy_n(parts[0]->get(), parts[0]->getSize(), result->get());
    std::copy_n(parts[1]->get(), parts[1]->getSize(), result->getImg());
    return {result};
}

// ---- questions about a value ----------------------------------------------------

const types::GenericType& onlyArgument(const std::string& name, const Values& args, int nout, int maxOut)
{
    // The checks shared by size, typeof and disp. The reference returned points into args[0] and
    // lasts only as long as args holds that value.
    checkInputCount(name, args.size(), 1, 1);
    // With maxOut 1 the bounds are 1 to 1: a result must be taken. With maxOut 0 they are 0 to 1,
    // so that disp is accepted whether it is called with no output or with one, although it
    // returns no value.
    checkOutputCount(name, nout, maxOut == 0 ? 0 : 1, std::max(maxOut, 1));
    const types::GenericType* value = asGeneric(args[0]);
    if (value == nullptr)
    {
        fail(GeneralError,
             format(gettext("%s: Wrong type for input argument #%d: A matrix expected.\n"), name.c_str(), 1));
    }
    return *value;
}

// One row with a column for each dimension, the integers converted to doubles: a 2 x 3 x 4 value
// gives [2 3 4], and an ordinary matrix gives two numbers.
Values size(const std::string& name, const Values& args, int nout, CallSite&)
{
    const types::GenericType& x = onlyArgument(name, args, nout, 1);
    auto result = std::make_shared<types::Double>(1, x.getDims());
    std::copy_n(x.getDimsArray(), x.getDims(), result->get());
    return {result};
}

Values typeOf(const std::string& name, const Values& args, int nout, CallSite&)
{
    const types::GenericType& x = onlyArgument(name, args, nout, 1);
    auto result = std::make_shared<types::String>(1, 1);
    // As in reshape, string is what remains once double and boolean are ruled out. Complex values
    // answer "double" too, being the same class.
    result->get()[0] = x.isDouble() ? "double" : x.isBool() ? "boolean" : "string";
    return {result};
}

Values disp(const std::string& name, const Values& args, int nout, CallSite& site)
{
    // onlyArgument runs while the call's arguments are evaluated, so a misuse is reported before
    // anything is shown.
    showBare(site.out, onlyArgument(name, args, nout, 0));
    return {};
}

// ---- loading ----------------------------------------------------------------------

std::filesystem::path resolve(const std::string& path, const CallSite& site)
{
    // A relative path is taken from the call site's directory and not from the process's working
    // directory, so that a script finds its files wherever it is started from.
    std::filesystem::path p(path);
    return p.is_absolute() ? p : site.directory / p;
}

// A library's entry bears its name: the file name without "lib" and ".so".
std::string libraryName(const std::filesystem::path& path)
{
    // "/opt/x/libc_sum.so" gives "c_sum". Prefix and suffix are removed independently, so
    // "c_sum.so" gives the same name, while "libc_sum.so.1" keeps its ending and gives
    // "c_sum.so.1".
    std::string file = path.filename().string();
    if (file.starts_with("lib"))
    {
        file.erase(0, 3);
    }
    if (file.ends_with(".so"))
    {
        file.erase(file.size() - 3);
    }
    return file;
}

// A C string for the loader, the catalogues or the help's lookup: a NUL
// byte would cut it short, "c_sum\x00" reading as "c_sum".
std::string pathOrName(const std::string& name, const Values& args, std::size_t index)
{
    std::string text = stringScalar(name, args, index);
    // std::string knows its length, so the search covers the whole text, past the place where a C
    // function would stop reading.
    if (text.find('\0') != std::string::npos)
    {
        fail(GeneralError,
             format(gettext("%s: Wrong value for input argument #%d: A string without NUL bytes expected.\n"),
                    name.c_str(), static_cast<int>(index) + 1));
    }
    return text;
}

// Read from the file before it is opened as a library: opening it runs its
// constructors and binds it to host libraries it may not fit.
void checkInterfaceVersion(const std::string& name, const std::filesystem::path& path)
{
    // The overload with an error code does not throw. A missing file, or one whose status cannot
    // be had, is not refused by the test below, which concerns only what exists and is not a
    // regular file, such as a directory. Symbolic links are followed, so a link to a regular file
    // passes.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    {
        fail(GeneralError,
             format(gettext("%s: Cannot load %s: it is not a regular file.\n"), name.c_str(), path.c_str()));
    }
    // Each kind of mismatch has its own message, because the remedy differs. A kind not named
    // below goes on to dlopen, whose own message then explains a refusal.
    const InterfaceMark mark = readInterfaceMark(path);
    if (mark.kind == InterfaceMark::Kind::OtherOrder)
    {
        // The mark says only that the byte order is not the host's. With two orders to choose
        // from, the file's is the opposite one: on a little-endian host the file is called
        // big-endian.
        const bool hostLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
        const char* big = gettext("big-endian");
        const char* little = gettext("little-endian");
        fail(GeneralError, format(gettext("%s: Cannot load %s: it is a %s ELF file, and this host is %s.\n"),
                                  name.c_str(), path.c_str(), hostLittle ? big : little, hostLittle ? little : big));
    }
    if (mark.kind == InterfaceMark::Kind::OtherClass)
    {
        // 8-byte pointers make hostBits 64, so the file, being of the other class, is called
        // 32-bit, and the reverse on a 32-bit host.
        const int hostBits = static_cast<int>(sizeof(void*)) * CHAR_BIT;
        fail(GeneralError, format(gettext("%s: Cannot load %s: it is a %d-bit ELF file, and this host is %d-bit.\n"),
                                  name.c_str(), path.c_str(), hostBits == 64 ? 32 : 64, hostBits));
    }
    if (mark.kind == InterfaceMark::Kind::OtherMachine)
    {
        // A machine without a known name is shown by its number. The result is a std::string,
        // which lives until the whole call to fail is evaluated, so its c_str() is good as an
        // argument there.
        const auto named = [](std::uint16_t machine) {
            const char* known = machineName(machine);
            return known != nullptr ? std::string(known) : format(gettext("machine number %u"), unsigned{machine});
        };
        fail(GeneralError,
             format(gettext("%s: Cannot load %s: it is an ELF file for %s, and this host runs on %s.\n"), name.c_str(),
                    path.c_str(), named(mark.machine).c_str(), named(hostMachine()).c_str()));
    }
    if (mark.kind == InterfaceMark::Kind::Unmarked)
    {
        fail(GeneralError,
             format(gettext("%s: %s carries no interface version, so it was built against an older "
                            "kalorix; this host has interface version %d: rebuild it against this host.\n"),
                    name.c_str(), path.c_str(), KALORIX_INTERFACE_VERSION));
    }
    // The versions must be equal: a library built for a newer interface is refused just as one
    // built for an older interface is.
    if (mark.kind == InterfaceMark::Kind::Marked && mark.version != KALORIX_INTERFACE_VERSION)
    {
        fail(GeneralError,
             format(gettext("%s: %s was built for interface version %u of kalorix, and this host has "
                            "interface version %d: rebuild it against this host.\n"),
                    name.c_str(), path.c_str(), static_cast<unsigned>(mark.version), KALORIX_INTERFACE_VERSION));
    }
}

// The names one call of an entry registered: those whose function is new.
std::vector<std::wstring> registeredSince(const symbol::Context::Functions& before,
                                          const symbol::Context::Functions& after)
{
    // Compares two snapshots of the registry taken around the call. A name held before counts
    // again if it now holds another function object, so a library that registers its function anew
    // passes. Names that have gone are not reported.
    std::vector<std::wstring> added;
    for (const auto& [function, held] : after)
    {
        auto earlier = before.find(function);
        if (earlier == before.end() || earlier->second != held)
        {
            added.push_back(function);
        }
    }
    return added;
}

// One line when the function just registered hides another or is hidden:
// over a function of another library, which it replaces, or by the host's
// own function of that name, which a call finds first. A library that
// registers its own function again hides nothing.
void sayWhatHides(const std::string& name, const std::string& function, const std::wstring& wide,
                  const symbol::Context::Functions& before, const CallSite& site)
{
    // Read from the registry after the entry has run, while before is the snapshot taken ahead of
    // it; the two together show what was replaced.
    const std::shared_ptr<types::Function> registered = symbol::Context::getInstance()->getFunction(wide);
    const auto earlier = before.find(wide);
    if (registered == nullptr ||
        (earlier != before.end() && earlier->second->getModule() == registered->getModule()))
    {
        return;
    }
    // The host's own function takes precedence in the message too: if the name is both a builtin
    // and another library's function, only the line about the builtin is written, since a call
    // finds that one in either case.
    const bool hidden = findBuiltin(function) != nullptr;
    if (!hidden && earlier == before.end())
    {
        return;
    }
    const std::string library = narrow(registered->getModule());
    const std::string line =
        hidden ? format(gettext("%s: %s of %s is hidden by the host's own function %s.\n"), name.c_str(),
                        function.c_str(), library.c_str(), function.c_str())
               : format(gettext("%s: %s of %s hides %s of %s.\n"), name.c_str(), function.c_str(), library.c_str(),
                        function.c_str(), narrow(earlier->second->getModule()).c_str());
    site.out.flush();  // what was shown before comes first on a shared terminal
    site.err << line;
    site.err.flush();
}

// Works in three stages: check all arguments, then load the library and verify its entry, then
// call the entry once for each name and check the registry after each call. A failure in the last
// stage stops there; names already registered are not taken back here.
Values link(const std::string& name, const Values& args, int nout, CallSite& site)
{
    checkInputCount(name, args.size(), 3, 3);
    checkOutputCount(name, nout, 0, 1);
    const std::string library = pathOrName(name, args, 0);
    const std::string entry = pathOrName(name, args, 1);
    const auto* names = ast::as<const types::String>(args[2].get());
    const auto* none = asGeneric(args[2]);
    // An empty matrix of any element type is accepted as a list of no names. The library is then
    // still loaded and its entry verified, but the entry is not called.
    if (names == nullptr && !(none != nullptr && none->getSize() == 0))
    {
        fail(GeneralError,
             format(gettext("%s: Wrong type for input argument #%d: A string matrix expected.\n"), name.c_str(), 3));
    }
    // names may be null only when count is 0, so the loops below, which read through it, do not
    // run in that case.
    const int count = names == nullptr ? 0 : names->getSize();
    std::vector<std::wstring> wideNames;  // all of them first: a name refused registers none
    for (int i = 0; i < count; ++i)
    {
        std::optional<std::wstring> wide = widen(names->get()[i]);
        if (!wide)
        {
            fail(GeneralError,
                 format(gettext("%s: Wrong value for input argument #%d: Element %d is not valid UTF-8.\n"),
                        name.c_str(), 3, i + 1));
        }
        // widen keeps a NUL byte as a character, but the entry receives a C string and would see
        // only what comes before it.
        if (wide->find(L'\0') != std::wstring::npos)
        {
            fail(GeneralError, format(gettext("%s: Wrong value for input argument #%d: Element %d holds a NUL byte.\n"),
                                      name.c_str(), 3, i + 1));
        }
        wideNames.push_back(std::move(*wide));
    }
    const std::filesystem::path path = resolve(library, site);
    // Must stay ahead of dlopen, since loading a library already runs code from it.
    checkInterfaceVersion(name, path);
    // Never closed: the registry keeps pointers to the library's gateways.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        // dlerror hands out its message once and then forgets it, so one call is kept in a
        // variable; it may also be null, hence the "?".
        const char* why = dlerror();
        fail(GeneralError, format(gettext("%s: Cannot load %s: %s\n"), name.c_str(), path.c_str(), why ? why : "?"));
    }
    dlerror();
    void* symbol = dlsym(handle, entry.c_str());
    if (symbol == nullptr)
    {
        fail(GeneralError, format(gettext("%s: %s has no entry %s.\n"), name.c_str(), library.c_str(), entry.c_str()));
    }
    // dlsym also finds what the library's dependencies define: a routine of
    // an arithmetic library, or a gateway, called as an entry would crash.
    link_map* own = nullptr;
    link_map* defining = nullptr;
    Dl_info info{};
    // A loaded object has one link map, so comparing the pointers tells whether the symbol's
    // address lies in the library itself. The tests run from left to right: the pointers are
    // compared only once both calls have succeeded and filled them.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
        dladdr1(symbol, &info, reinterpret_cast<void**>(&defining), RTLD_DL_LINKMAP) == 0 || defining != own)
    {
        fail(GeneralError, format(gettext("%s: %s does not define the entry %s itself.\n"), name.c_str(),
                                  library.c_str(), entry.c_str()));
    }
    // For libc_sum.so the entry must be c_sum. The name is taken from the file, so renaming a
    // library without its entry makes it fail here.
    if (entry != libraryName(path))
    {
        fail(GeneralError, format(gettext("%s: The entry of %s must be named %s, not %s.\n"), name.c_str(),
                                  library.c_str(), libraryName(path).c_str(), entry.c_str()));
    }
    // dlsym gives an address without a type. That the entry takes one wide string and returns an
    // int is a convention with the library, which nothing at this point can verify.
    auto registration = reinterpret_cast<int (*)(const wchar_t*)>(symbol);
    // The registry as it stands before each call of the entry: what one call
    // leaves is what the next one starts from.
    symbol::Context::Functions before = symbol::Context::getInstance()->functions();
    for (int i = 0; i < count; ++i)
    {
        const std::string& function = names->get()[i];
        const std::wstring& wide = wideNames[static_cast<std::size_t>(i)];
        if (trace::enabled()) trace::begin(entry, "entry " + entry + "(" + trace::quoted(wide.c_str()) + ")");
        // The number returned goes to the trace alone. Whether the registration succeeded is
        // judged by the error slot and by what the registry holds afterwards.
        const int returned = registration(wide.c_str());
        if (trace::enabled()) trace::end(std::to_string(returned));
        if (std::optional<output::Error> error = output::takeError())
        {
            fail(error->number, error->message);  // a report during registration belongs to link, not the next call
        }
        // The function asked for, and that one alone, is this library's:
        // a name another library holds already does not count. Another
        // name registered in its place (a misspelling in the entry) is
        // named first.
        symbol::Context::Functions after = symbol::Context::getInstance()->functions();
        const std::vector<std::wstring> added = registeredSince(before, after);
        for (const std::wstring& other : added)
        {
            if (other != wide)
            {
                fail(GeneralError, format(gettext("%s: %s registered %s when asked for %s.\n"), name.c_str(),
                                          library.c_str(), narrow(other).c_str(), function.c_str()));
            }
        }
        // Reached when the entry registered nothing new, for instance because it does not know the
        // name and returned without reporting an error.
        if (std::find(added.begin(), added.end(), wide) == added.end())
        {
            fail(GeneralError, format(gettext("%s: %s registered no function %s.\n"), name.c_str(), library.c_str(),
                                      function.c_str()));
        }
        // Done only once the registration has been confirmed, so that a refused name leaves no
        // note for the help. The function is tied to the directory of the statement that linked
        // it.
        help::linked(function, site.directory);
        // Needs the snapshot from before the call, so it has to precede the line that replaces it.
        sayWhatHides(name, function, wide, before, site);
        before = std::move(after);
    }
    return {};
}

Values bindDomain(const std::string& name, const Values& args, int nout, CallSite& site)
{
    checkInputCount(name, args.size(), 2, 2);
    checkOutputCount(name, nout, 0, 1);
    const std::string domain = pathOrName(name, args, 0);
    const std::filesystem::path folder = resolve(pathOrName(name, args, 1), site);
    if (domain.empty())
    {
        fail(GeneralError, format(gettext("%s: Wrong value for input argument #%d: A non-empty string expected.\n"),
                                  name.c_str(), 1));
    }
    // The catalogue's texts are asked for in UTF-8 whatever the locale's character set, the
    // encoding the host uses for strings. The second call is made only if the first succeeded.
    if (::bindtextdomain(domain.c_str(), folder.c_str()) == nullptr ||
        ::bind_textdomain_codeset(domain.c_str(), "UTF-8") == nullptr)
    {
        fail(GeneralError, format(gettext("%s: Cannot bind %s to %s: %s\n"), name.c_str(), domain.c_str(),
                                  folder.c_str(), std::strerror(errno)));
    }
    // Noted only after both bindings have succeeded, so a domain that could not be bound is not
    // recorded.
    noteBoundDomain(domain);
    return {};
}

Values bindHelp(const std::string& name, const Values& args, int nout, CallSite& site)
{
    checkInputCount(name, args.size(), 1, 1);
    checkOutputCount(name, nout, 0, 1);
    const std::filesystem::path file = resolve(pathOrName(name, args, 0), site);
    try
    {
        help::add(file, site.directory);
    }
    catch (const help::Unreadable& unreadable)
    {
        // The first two cases leave through fail and need no break. System leaves the switch to
        // reach the message below, which adds the text of the error number that was caught.
        switch (unreadable.why)
        {
        case help::Unreadable::Why::NotRegular:
            fail(GeneralError,
                 format(gettext("%s: The help file %s is not a regular file.\n"), name.c_str(), file.c_str()));
        case help::Unreadable::Why::TooLarge:
            fail(GeneralError,
                 format(gettext("%s: The help file %s is larger than 4 MiB.\n"), name.c_str(), file.c_str()));
        case help::Unreadable::Why::System:
            break;
        }
        fail(GeneralError, format(gettext("%s: Cannot read the help file %s: %s.\n"), name.c_str(), file.c_str(),
                                  std::strerror(unreadable.error)));
    }
    return {};
}

// Built from the table itself, so a function added there appears in help() with no text to change:
// "zeros, ones, true" and so on, in table order.
std::string builtinList()
{
    std::string list;
    for (std::string_view builtin : builtinNames())
    {
        list += (list.empty() ? "" : ", ") + std::string(builtin);
    }
    return list;
}

// help(): how to use the host; help("NAME"): the help a toolbox ships for NAME.
Values showHelp(const std::string& name, const Values& args, int nout, CallSite& site)
{
    checkInputCount(name, args.size(), 0, 1);
    checkOutputCount(name, nout, 0, 1);
    if (args.empty())
    {
        site.out << format(gettext("kalorix runs statements one after another: an expression, whose value goes to ans;\n"
                                   "name = expression; or [a, b] = f(...) for several results. A statement that\n"
                                   "ends in ; shows nothing, and # begins a comment.\n"
                                   "  help(\"NAME\")  shows the help of the function NAME\n"
                                   "  functions()   lists the toolboxes' functions, with their libraries\n"
                                   "The host's own functions: %s.\n"),
                           builtinList().c_str());
        return {};
    }
    const std::string function = pathOrName(name, args, 0);
    // The order of the lookups decides the answer: a toolbox's help section comes first, then the
    // host's own functions, then registered functions without help, and last the error. A toolbox
    // that documents a name is therefore shown even if the host has a function of that name.
    if (std::optional<help::Entry> entry = help::find(function))
    {
        site.out << *entry->section;
        return {};
    }
    if (findBuiltin(function) != nullptr)
    {
        site.out << format(gettext("%s is one of the host's own functions: help() lists them.\n"), function.c_str());
        return {};
    }
    const std::optional<std::wstring> wide = widen(function);
    // A name that is not valid UTF-8 cannot be in the registry, whose keys are wide strings; it
    // falls through to the error below.
    const std::shared_ptr<types::Function> registered =
        wide ? symbol::Context::getInstance()->getFunction(*wide) : nullptr;
    if (registered != nullptr)
    {
        // Tells a toolbox that ships help but left this function out from one that ships none at
        // all.
        site.out << format(help::toolboxShipsHelp(function)
                               ? gettext("%s, of %s, has no help: its toolbox's help has no section for it.\n")
                               : gettext("%s, of %s, has no help: its toolbox ships none.\n"),
                           function.c_str(), narrow(registered->getModule()).c_str());
        return {};
    }
    fail(GeneralError, format(gettext("%s: There is no function %s.\n"), name.c_str(), function.c_str()));
}

Values injectFault(const std::string& name, const Values& args, int nout, CallSite&)
{
    checkInputCount(name, args.size(), 1, 1);
    checkOutputCount(name, nout, 0, 1);
    double n = nonNegativeInteger(name, args, 0);
    // 0 is let through. The upper bound is tested on the double, before the cast to int, which
    // would be undefined beyond INT_MAX.
    if (n > INT_MAX)
    {
        fail(GeneralError, format(gettext("%s: Wrong value for input argument #%d: At most %d expected.\n"),
                                  name.c_str(), 1, INT_MAX));
    }
    core::armFault(static_cast<int>(n));
    return {};
}

// One line per registered function, in the registry's order: name, library, interface and, when
// its toolbox ships help, its synopsis, in aligned columns.
Values listFunctions(const std::string& name, const Values& args, int nout, CallSite& site)
{
    checkInputCount(name, args.size(), 0, 0);
    checkOutputCount(name, nout, 0, 1);
    struct Row
    {
        std::string name, library;
        const char* interface;
        std::string synopsis;  // from the toolbox's help, if it has one
    };
    // The rows are gathered before any is written, because the width of a column is known only
    // after the longest name has been seen.
    std::vector<Row> rows;
    std::size_t nameWidth = 0;
    std::size_t libraryWidth = 0;
    for (const auto& [wide, function] : symbol::Context::getInstance()->functions())
    {
        std::string functionName = narrow(wide);
        const std::optional<help::Entry> entry = help::find(functionName);
        // The name is moved into the row only now, after the help lookup has used it; from here on
        // it is read through rows.back().
        rows.push_back({std::move(functionName), narrow(function->getModule()),
                        api::interfaceName(function->getInterface()),
                        entry ? entry->call + ": " + entry->synopsis : std::string()});
        nameWidth = std::max(nameWidth, rows.back().name.size());
        libraryWidth = std::max(libraryWidth, rows.back().library.size());
    }
    if (rows.empty())
    {
        site.out << gettext("No function is registered.\n");
    }
    for (const Row& row : rows)
    {
        // setw holds for the next output only, so each column sets its own, while left stays in
        // force for the row.
        site.out << std::left << std::setw(static_cast<int>(nameWidth)) << row.name << "  "
                 << std::setw(static_cast<int>(libraryWidth)) << row.library << "  ";
        if (row.synopsis.empty())
        {
            site.out << row.interface << '\n';
        }
        else
        {
            // The interface is padded to six characters only when a synopsis follows, so that the
            // synopses line up; without one, the line ends at the interface with no trailing
            // blanks.
            site.out << std::setw(6) << row.interface << "  " << row.synopsis << '\n';
        }
    }
    return {};
}

Values traceSwitch(const std::string& name, const Values& args, int nout, CallSite&)
{
    checkInputCount(name, args.size(), 1, 1);
    checkOutputCount(name, nout, 0, 1);
    const auto* on = ast::as<const types::Bool>(args[0].get());
    // Only a boolean will do: trace(true) is accepted, trace(1) is not, since 1 is a double.
    if (on == nullptr || on->getSize() != 1)
    {
        fail(GeneralError,
             format(gettext("%s: Wrong type for input argument #%d: A boolean scalar expected.\n"), name.c_str(), 1));
    }
    trace::setPrinting(on->get()[0] != 0);
    return {};
}

// The one list of the host's functions: calls, help() and the check for hidden names all go by it.
// The last field is true for the functions that return a value and false for those that act or
// print and return none; a new entry should keep to that. One template serves the first four,
// differing in element type and fill.
constexpr BuiltinEntry builtins[] = {
    {"zeros", filled<types::Double, 0>, true},
    {"ones", filled<types::Double, 1>, true},
    {"true", filled<types::Bool, 1>, true},
    {"false", filled<types::Bool, 0>, true},
    {"reshape", reshape, true},
    {"complex", complex, true},
    {"size", size, true},
    {"typeof", typeOf, true},
    {"disp", disp, false},
    {"link", link, false},
    {"bindtextdomain", bindDomain, false},
    {"inject_fault", injectFault, false},
    {"functions", listFunctions, false},
    {"trace", traceSwitch, false},
    {"bindhelp", bindHelp, false},
    {"help", showHelp, false},
};

}  // namespace

// An exact, case-sensitive match. The pointer is into the static table, so it stays good for the
// whole run and is not to be freed; null means the host has no such function.
const BuiltinEntry* findBuiltin(std::string_view name)
{
    for (const BuiltinEntry& entry : builtins)
    {
        if (entry.name == name)
        {
            return &entry;
        }
    }
    return nullptr;
}

// The views refer to the table's own names and so outlive the vector. The order is the table's,
// not the alphabet's.
std::vector<std::string_view> builtinNames()
{
    std::vector<std::string_view> names;
    for (const BuiltinEntry& entry : builtins)
    {
        names.push_back(entry.name);
    }
    return names;
}

namespace
{

// The C library's conversions bound to a UTF-8 locale of their own, not the
// process's: LANG=C leaves that one ASCII-only, and threads would race on
// changing it. (A system without that locale leaves the thread's own.)
struct Utf8Locale
{
    // uselocale installs a locale for this thread alone and returns the one it replaces. Given a
    // null locale it only returns the current one, which is how a failed newlocale changes
    // nothing.
    locale_t previous = uselocale(utf8());
    // Restores the thread's locale on every way out, an exception included. Copying is ruled out
    // because a copy would restore it a second time.
    ~Utf8Locale() { uselocale(previous); }
    Utf8Locale() = default;
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

    static locale_t utf8()
    {
        // Created on the first use and kept for the life of the process; C++ guarantees that
        // threads arriving together initialize a local static once.
        static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return locale;
    }
};

}  // namespace

// Decodes strictly: one malformed sequence anywhere and there is no result, so that callers can
// refuse the text. An empty string gives an empty result, which is not the same as none.
std::optional<std::wstring> widen(std::string_view utf8)
{
    // Must live as long as the loop, since mbrtowc decodes by the thread's current locale.
    Utf8Locale bound;
    std::wstring wide;
    std::mbstate_t state{};
    for (std::size_t at = 0; at < utf8.size();)
    {
        wchar_t code = 0;
        // Returns the number of bytes the character took: for C3 A9 it gives 2 with code 0xE9, and
        // the next round starts two bytes on. The two largest values of size_t stand for a
        // malformed and an incomplete sequence.
        std::size_t used = std::mbrtowc(&code, utf8.data() + at, utf8.size() - at, &state);
        // Not UTF-8, cut short, or past the last code point (which the C
        // library's decoder lets through).
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2) ||
            static_cast<std::uint32_t>(code) > 0x10ffff)
        {
            return std::nullopt;
        }
        wide += code;
        // mbrtowc returns 0 for a NUL byte although it has read one; adding 0 would repeat the
        // same byte forever.
        at += used == 0 ? 1 : used;  // 0: a NUL byte
    }
    return wide;
}

// The counterpart of widen, but for showing text: where widen refuses, this one substitutes, so a
// message can still be written about a name that is not valid. NUL characters are kept.
std::string narrow(std::wstring_view wide)
{
    Utf8Locale bound;
    std::string utf8;
    std::mbstate_t state{};
    // MB_LEN_MAX is the most bytes a character can take in any locale the C library supports, so
    // one conversion fits.
    char bytes[MB_LEN_MAX];
    for (wchar_t code : wide)
    {
        std::size_t used = std::wcrtomb(bytes, code, &state);
        if (used == static_cast<std::size_t>(-1))
        {
            used = std::wcrtomb(bytes, L'\xfffd', &state);  // no character: shown as the replacement one
        }
        // The bytes have no terminating NUL, so the count has to be given.
        utf8.append(bytes, used);
    }
    return utf8;
}

}  // namespace kal::interp
