// A registration entry that registers whatever name it is given, so that a
// test can see the wide names the host hands to entries.
#include "context.hxx"
#include "function.hxx"

namespace
{

types::Callable::ReturnValue one(std::vector<types::InternalType*>&, int, std::vector<types::InternalType*>& out)
{
    auto* value = new types::Double(1, 1);
    value->get()[0] = 1;
    out.push_back(value);
    return types::Callable::OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int any_name_entry(const wchar_t* name)
{
    symbol::Context::getInstance()->addFunction(types::Function::createFunction(name, one, L"any_name_entry"));
    return 1;
}
