#include "statistic/ErrorController.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/Log.h"
#include "scene/Canvas.h"

namespace parlevo::statistic {
namespace {

// A C++ exception carries no stack trace; the report names the failure's dynamic type in its place.
std::string traceOf(const std::exception& e) {
    const char* mangled = typeid(e).name();
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                                &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

// The message of `e`, then of each failure nested inside it; an empty message adds nothing.
void appendMessages(const std::exception& e, std::string& out) {
    out += e.what();
    const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
    if (!nested || !nested->nested_ptr()) return;
    try {
        std::rethrow_exception(nested->nested_ptr());
    } catch (const std::exception& inner) {
        appendMessages(inner, out);
    } catch (...) {
        // A nested value that is no std::exception has no message.
    }
}

}  // namespace

std::string ErrorController::reportText(const std::exception& e) {
    std::string text = "StackTrace: " + traceOf(e) + " ";
    appendMessages(e, text);
    return text;
}

void ErrorController::sendErrorStack(const std::exception& e, const std::string& gameSession, scene::Canvas* canvas) {
    const std::string text = reportText(e);
    platform::Log::error(text);
    if (canvas && canvas->server) canvas->server->sendErrorToServer(text, gameSession);
}

}  // namespace parlevo::statistic
