// One interpreter session: its variables, the values it shows on out and the
// errors it reports on err.
#ifndef KALORIX_INTERP_SESSION_HXX
#define KALORIX_INTERP_SESSION_HXX

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "api/invoke.hxx"
#include "core/core.hxx"
#include "output_stream/error_slot.hxx"

namespace kal::interp
{

struct Expr;
struct Statement;

class Session
{
public:
    Session(std::ostream& out, std::ostream& err);

    // Parses then runs source; false if an error was reported. directory: where
    // relative paths of link/bindtextdomain resolve.
    bool run(std::string_view source, const std::filesystem::path& directory = std::filesystem::current_path(),
             bool keepGoing = false);
    // Runs a script file; its relative paths resolve against its folder.
    bool runFile(const std::filesystem::path& file, bool keepGoing = false);

    // The last error reported, as reported (number, message with its line feed).
    const std::optional<kal::output::Error>& lastError() const;

    // The host heap blocks taken while this session ran its statements.
    const kal::core::HeapAccount& heap() const;

    // Null when unset.
    kal::api::Value variable(const std::string& name) const;
    void setVariable(const std::string& name, kal::api::Value value);
    std::vector<std::string> variableNames() const;

private:
    void execute(const Statement& statement);
    std::vector<api::Value> produce(const Expr& expr, int nout, bool valueNeeded);
    std::vector<api::Value> call(const Expr& expr, int nout, bool valueNeeded);
    api::Value evaluate(const Expr& expr);
    api::Value matrix(const Expr& expr);
    void report(int number, const std::string& message);
    // The registered function of that name, null when none; the name's wide
    // form, the registry's key, is made once per name.
    std::shared_ptr<const types::Function> registered(const std::string& name);

    std::ostream& m_out;
    std::ostream& m_err;
    std::unordered_map<std::string, api::Value> m_variables;
    std::optional<kal::output::Error> m_lastError;
    std::filesystem::path m_directory;  // of the script being run
    kal::core::HeapAccount m_heap;
    std::unordered_map<std::string, std::optional<std::wstring>> m_registryKeys;
};

}  // namespace kal::interp

#endif
